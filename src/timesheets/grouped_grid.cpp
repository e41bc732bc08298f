/*
 * A table model that lays a grouped query out as header, data and footer lines, plus helpers that
 * set up and fit a QTableView over it. setColumns and setGrouping come before load, which resolves
 * each column's field index once, builds m_layout and the group sums, and keeps a guarded pointer
 * to the data set. data(), shownKey() and cellValue() map a view row through m_layout to a group
 * or a query row, and read data cells from the query as they are asked for.
 */
#include "timesheets/grouped_grid.h"

#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QTableView>

#include "data/dataset.h"
#include "ui/column_fit.h"
#include "ui/grid_cell_delegate.h"
#include "ui/grid_lines.h"

namespace {

const QColor GroupBackground(0xE4, 0xE9, 0xF2);
const QColor FooterBackground(0xF0, 0xF0, 0xF0);

}  // namespace

GroupedGridModel::GroupedGridModel(QObject *parent) : QAbstractTableModel(parent) {}

// Drops the loaded layout as well, since the cached field indexes in m_fields follow the old
// columns; load must run again to show rows.
void GroupedGridModel::setColumns(const QVector<ColumnSpec> &columns) {
    beginResetModel();
    m_columns = columns;
    m_ds.clear();
    m_fields.clear();
    m_layout.clear();
    m_groups.clear();
    endResetModel();
}

// Position of the first column whose field matches case-insensitively, or -1 when none does.
int GroupedGridModel::columnOf(const QString &field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void GroupedGridModel::clear() {
    beginResetModel();
    m_ds.clear();
    m_fields.clear();
    m_layout.clear();
    m_groups.clear();
    endResetModel();
}

// One pass over the ordered rows: a change of the group key closes the open group with a footer
// and opens a header. For keys A, A, B the layout is Header 0, Data 0, Data 1, Footer 0, Header 1,
// Data 2, Footer 1, which is seven lines for three rows. A data set that is not active leaves the
// model empty.
void GroupedGridModel::load(const DataSet &ds) {
    beginResetModel();
    m_ds.clear();
    m_fields.clear();
    m_layout.clear();
    m_groups.clear();
    if (ds.Active()) {
        QVariant current;
        bool first = true;
        // The fields are found once, not for every cell.
        m_ds = &ds;
        for (const ColumnSpec &c : m_columns) m_fields << ds.fieldIndex(c.field);
        const int groupField = ds.fieldIndex(m_grouping.groupField);
        QVector<int> sumFields;
        for (const QString &f : m_grouping.sumFields) sumFields << ds.fieldIndex(f);
        for (int r = 0; r < ds.RecordCount(); ++r) {
            const QVariant key = ds.valueAt(r, groupField);
            // The first flag opens the first group even when its key equals the
            // default-constructed current, such as a null key.
            if (first || key != current) {
                if (!first)
                    m_layout << Line{RowKind::Footer, int(m_groups.size()) - 1, -1};
                first = false;
                current = key;
                m_groups << Group{ds.value(r, m_grouping.captionField).toString().trimmed(), {}};
                m_layout << Line{RowKind::Header, int(m_groups.size()) - 1, -1};
            }
            Group &g = m_groups.last();
            for (int i = 0; i < sumFields.size(); ++i) {
                // QHash's operator[] inserts a default-constructed Decimal on a group's first row,
                // and each row's value is then added to it.
                Decimal &sum = g.sums[m_grouping.sumFields[i]];
                sum = sum + Decimal::fromVariant(ds.valueAt(r, sumFields[i]));
            }
            m_layout << Line{RowKind::Data, int(m_groups.size()) - 1, r};
        }
        // Only when at least one row was read, so an empty data set gets no footer.
        if (!first)
            m_layout << Line{RowKind::Footer, int(m_groups.size()) - 1, -1};
    }
    endResetModel();
}

// Only Data rows answer ForegroundRole with this colour. The signal covers every line of the
// column so views repaint it. With nothing loaded, the colour is only stored until rows come.
void GroupedGridModel::setColumnColor(int column, const QColor &color) {
    m_columnColors[column] = color;
    if (!m_layout.isEmpty())
        emit dataChanged(index(0, column), index(m_layout.size() - 1, column),
                         {Qt::ForegroundRole});
}

void GroupedGridModel::setTitleColor(int column, const QColor &color) {
    // A title told again its colour changes nothing: the header would measure every title
    // again.
    if (m_titleColors.value(column) == color)
        return;
    m_titleColors[column] = color;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int GroupedGridModel::dataRow(int row) const {
    const Line &l = m_layout.at(row);
    return l.kind == RowKind::Data ? l.row : -1;
}

// A field outside sumFields yields a default-constructed Decimal from QHash::value.
Decimal GroupedGridModel::groupSum(int group, const QString &field) const {
    return m_groups.at(group).sums.value(field);
}

int GroupedGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_layout.size();
}

int GroupedGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_columns.size();
}

// Order of choice: a null value is first replaced by the column's nullShownAs if that is set. A
// non-null value in a column with decimals >= 0 then gets fixed decimals. Otherwise a double is
// shown in local number form, and anything else goes through displayText.
QString GroupedGridModel::cellText(const ColumnSpec &c, const QVariant &value) const {
    const QVariant v = value.isNull() && c.nullShownAs.isValid() ? c.nullShownAs : value;
    if (c.decimals >= 0 && !v.isNull())
        return DataSetModel::decimalText(v, c.decimals);
    if (v.typeId() == QMetaType::Double)
        return DataSetModel::localNumber(DataSetModel::displayText(v));
    return DataSetModel::displayText(v);
}

// row is a query row, not a view row. m_ds is a QPointer, so once the data set is destroyed this
// answers an invalid QVariant.
QVariant GroupedGridModel::cellValue(int row, int column) const {
    return m_ds ? m_ds->valueAt(row, m_fields.value(column, -1)) : QVariant();
}

// Header and footer lines answer their roles in the first switch and return. Only Data lines fall
// through to the second switch, which reads the query.
QVariant GroupedGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_layout.size() || index.column() >= m_columns.size())
        return {};
    const Line &l = m_layout.at(index.row());
    const ColumnSpec &c = m_columns.at(index.column());
    switch (l.kind) {
        case RowKind::Header:
            // The group's name in the name column, which is as wide as the longest name.
            if (role == Qt::DisplayRole)
                return c.field.compare(m_grouping.labelField, Qt::CaseInsensitive) == 0
                           ? QVariant(m_groups.at(l.group).caption)
                           : QVariant();
            if (role == Qt::FontRole) {
                QFont f;
                f.setBold(true);
                return f;
            }
            if (role == Qt::BackgroundRole)
                return QBrush(GroupBackground);
            return {};
        case RowKind::Footer:
            if (role == Qt::DisplayRole) {
                if (c.field.compare(m_grouping.labelField, Qt::CaseInsensitive) == 0)
                    return QStringLiteral("ИТОГО:");
                // A summed column shows its group's sum with the column's decimals, or with two
                // when the column sets none; other columns stay empty.
                for (const QString &f : m_grouping.sumFields)
                    if (c.field.compare(f, Qt::CaseInsensitive) == 0)
                        return DataSetModel::localNumber(
                            groupSum(l.group, f).toString(c.decimals >= 0 ? c.decimals : 2));
                return {};
            }
            if (role == Qt::TextAlignmentRole)
                return int(c.align);
            if (role == Qt::FontRole) {
                QFont f;
                f.setBold(true);
                return f;
            }
            if (role == Qt::BackgroundRole)
                return QBrush(FooterBackground);
            return {};
        case RowKind::Data:
            break;
    }
    switch (role) {
        case Qt::DisplayRole:
            return cellText(c, cellValue(l.row, index.column()));
        case Qt::EditRole:
            return cellValue(l.row, index.column());
        case Qt::TextAlignmentRole:
            return int(c.align);
        case Qt::ForegroundRole: {
            const QColor color = m_columnColors.value(index.column());
            return color.isValid() ? QVariant(QBrush(color)) : QVariant();
        }
        default:
            return {};
    }
}

// NoKey for anything but a data line, for a missing or destroyed data set, and for a column whose
// field the data set did not resolve (a negative index).
quint64 GroupedGridModel::shownKey(int row, int column) const {
    if (!m_ds || row < 0 || row >= m_layout.size() || m_layout.at(row).kind != RowKind::Data)
        return NoKey;
    const int field = m_fields.value(column, -1);
    return field < 0 ? NoKey : m_ds->valueKey(m_layout.at(row).row, field);
}

QVariant GroupedGridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    if (role == Qt::ForegroundRole) {
        const QColor color = m_titleColors.value(section);
        return color.isValid() ? QVariant(QBrush(color)) : QVariant();
    }
    return {};
}

// An existing GridCellDelegate is kept and any other delegate is replaced. Rows are the font
// height plus 6 pixels, and editing is off. A column without a positive width gets
// DefaultColumnWidth. Hidden columns and widths are read from the specs at this moment, so run
// this after setColumns.
void attachGroupedGrid(QTableView *view, GroupedGridModel *model) {
    view->setModel(model);
    if (!dynamic_cast<GridCellDelegate *>(view->itemDelegate()))
        view->setItemDelegate(new GridCellDelegate(view));
    GridLines::install(view);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->setVisible(false);
    QFont titleFont = view->horizontalHeader()->font();
    titleFont.setBold(true);
    view->horizontalHeader()->setFont(titleFont);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->horizontalHeader()->setHighlightSections(false);
    const auto &cols = model->columns();
    for (int i = 0; i < cols.size(); ++i) {
        view->setColumnHidden(i, !cols[i].visible);
        view->setColumnWidth(i, cols[i].width > 0 ? cols[i].width : DefaultColumnWidth);
    }
}

void fitGroupedGrid(QTableView *view, const GroupedGridModel *model) {
    keepColumnsFitted(view, columnWidths(model->columns()), stretchingColumns(model->columns()));
}
