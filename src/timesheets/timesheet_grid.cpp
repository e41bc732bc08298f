#include "timesheets/timesheet_grid.h"

#include <QBrush>

void TimesheetGridModel::setTitleColor(int column, const QColor &color) {
    if (m_titleColors.value(column) == color)
        return;
    m_titleColors.insert(column, color);
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant TimesheetGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && role == Qt::ForegroundRole) {
        const QColor c = m_titleColors.value(section);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
    }
    return DataSetModel::headerData(section, o, role);
}

namespace timesheet {

QString fieldText(const QVariant &v) {
    return DataSetModel::displayText(v);
}

}  // namespace timesheet
