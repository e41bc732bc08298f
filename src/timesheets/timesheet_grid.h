#pragma once

#include <QColor>
#include <QDate>
#include <QHash>

#include "ui/dataset_model.h"

// A grid model of the timesheet windows: the columns of a data set, and column titles that
// can carry a colour of their own (red weekends, silver days past the month's end).
class TimesheetGridModel : public DataSetModel {
    Q_OBJECT
public:
    using DataSetModel::DataSetModel;

    void setTitleColor(int column, const QColor &color);
    QColor titleColor(int column) const { return m_titleColors.value(column); }
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    QHash<int, QColor> m_titleColors;
};

namespace timesheet {

// Colours the timesheet grids use.
inline QColor totalsBackground() {
    return QColor(225, 228, 255);
}
inline QColor silver() {
    return QColor(192, 192, 192);
}
inline QColor lightGreen() {
    return QColor(192, 220, 192);
}

// The text of a day sum as the spreadsheet gets it (empty stays empty).
QString fieldText(const QVariant &v);

}  // namespace timesheet
