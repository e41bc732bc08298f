/*
 * Shows a DataSet's records as a flat table model in which each ColumnSpec gives a column its
 * field or computed value, title, alignment, decimals and style. Field positions are cached until
 * the data set, its fields generation or the columns change. attachGrid wires a view to the model,
 * sets its look and fitted columns, and keeps the view's current row and the data set's record
 * number in step both ways.
 */
#include "ui/dataset_model.h"

#include "data/db_error.h"
#include "data/decimal.h"
#include "ui/column_fit.h"
#include "ui/grid_cell_delegate.h"
#include "ui/grid_lines.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QStyledItemDelegate>
#include <QTableView>

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

// Any rowsChanged of the new set resets the whole model, and the old set's connection is dropped
// first. Clearing m_indexedDs makes fieldOf rebuild its positions.
void DataSetModel::setDataSet(DataSet *ds) {
    beginResetModel();
    if (m_rowsConn)
        disconnect(m_rowsConn);
    m_ds = ds;
    m_indexedDs = nullptr;
    if (m_ds)
        m_rowsConn = connect(m_ds, &DataSet::rowsChanged, this, &DataSetModel::reset);
    endResetModel();
}

void DataSetModel::setColumns(const QVector<ColumnSpec> &columns) {
    beginResetModel();
    m_columns = columns;
    m_indexedDs = nullptr;
    endResetModel();
}

int DataSetModel::columnOf(const QString &field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Rebuilds the cached positions when the data set, its fields generation or the column count
// differs from when they were built. Callers check that m_ds is set first.
int DataSetModel::fieldOf(int column) const {
    if (m_indexedDs != m_ds || m_indexedGeneration != m_ds->fieldsGeneration() ||
        m_fieldIndex.size() != m_columns.size()) {
        m_fieldIndex.resize(m_columns.size());
        for (int i = 0; i < m_columns.size(); ++i)
            m_fieldIndex[i] = m_ds->fieldIndex(m_columns[i].field);
        m_indexedDs = m_ds;
        m_indexedGeneration = m_ds->fieldsGeneration();
    }
    return m_fieldIndex[column];
}

void DataSetModel::reset() {
    beginResetModel();
    endResetModel();
}

int DataSetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() || !m_ds ? 0 : m_ds->RecordCount();
}

int DataSetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_columns.size();
}

// Dates and date-times show only the day as dd.MM.yyyy, and doubles keep up to 15 significant
// digits, so 1234.5 gives "1234.5" and 1e20 gives "1e+20". A null gives an empty string.
QString DataSetModel::displayText(const QVariant &v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
        case QMetaType::QDate:
            return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
        case QMetaType::QDateTime:
            return v.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        case QMetaType::Double:
            return QString::number(v.toDouble(), 'g', 15);
        default:
            return v.toString();
    }
}

// When the value cannot be taken as a Decimal and a Refusal is thrown, the plain text is shown
// instead.
QString DataSetModel::decimalText(const QVariant &v, int decimals) {
    try {
        return localNumber(Decimal::fromVariant(v).toString(decimals));
    } catch (const Refusal &) {
        return displayText(v);
    }
}

// Every '.' becomes the locale's decimal point, so "12.5" shows as "12,5" where that point is a
// comma.
QString DataSetModel::localNumber(QString text) {
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const {
    if (!m_ds || !index.isValid() || index.column() >= m_columns.size())
        return {};
    const ColumnSpec &c = m_columns[index.column()];
    switch (role) {
        case Qt::DisplayRole: {
            const int field = fieldOf(index.column());
            QVariant v = c.value ? c.value(*m_ds, index.row()) : m_ds->valueAt(index.row(), field);
            // nullShownAs stands in for a null and is then formatted like any other value.
            if (v.isNull() && c.nullShownAs.isValid())
                v = c.nullShownAs;
            // A column with decimals >= 0 shows fixed places. Otherwise doubles and values of
            // fractional fields get the locale's point.
            if (c.decimals >= 0 && !v.isNull())
                return decimalText(v, c.decimals);
            if (v.typeId() == QMetaType::Double || (!v.isNull() && m_ds->isFractionalField(field)))
                return localNumber(displayText(v));
            return displayText(v);
        }
        case Qt::EditRole:
            if (c.value)
                return c.value(*m_ds, index.row());
            return m_ds->valueAt(index.row(), fieldOf(index.column()));
        case Qt::TextAlignmentRole:
            return int(c.align);
        case Qt::ForegroundRole:
        case Qt::BackgroundRole:
        case Qt::FontRole:
            // Colours and font come from the column's style function, which is asked with the
            // role.
            return c.style ? c.style(*m_ds, index.row(), role) : QVariant();
        default:
            return {};
    }
}

// Cells with the same key show the same text. A computed column, or a field not found (negative
// position), gives NoKey, so the column fit measures each such cell on its own.
quint64 DataSetModel::shownKey(int row, int column) const {
    if (!m_ds || column < 0 || column >= m_columns.size() || m_columns[column].value)
        return NoKey;
    const int field = fieldOf(column);
    return field < 0 ? NoKey : m_ds->valueKey(row, field);
}

// A styled column may show one key in different fonts, so the fit reads each cell's font. A column
// out of range counts as styled.
bool DataSetModel::keyedFonts(int column) const {
    return column < 0 || column >= m_columns.size() || bool(m_columns[column].style);
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].title;
    return {};
}

namespace {

// Cells with a colour of their own keep it on the selected row as well.
class ColouredCellDelegate : public GridCellDelegate {
public:
    using GridCellDelegate::GridCellDelegate;

protected:
    // Copies the foreground role into the palette's HighlightedText, which the style uses for the
    // text of selected cells. Cells without a colour keep the palette's.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        GridCellDelegate::initStyleOption(option, index);
        const QVariant fg = index.data(Qt::ForegroundRole);
        if (fg.canConvert<QColor>())
            option->palette.setColor(QPalette::HighlightedText, fg.value<QColor>());
    }
};

}  // namespace

QVector<int> columnWidths(const QVector<ColumnSpec> &columns) {
    QVector<int> widths;
    for (const ColumnSpec &c : columns) widths << c.width;
    return widths;
}

QVector<int> stretchingColumns(const QVector<ColumnSpec> &columns) {
    QVector<int> stretching;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].stretch)
            stretching << i;
    return stretching;
}

void fitGridColumns(QTableView *view, const QVector<ColumnSpec> &columns) {
    fitColumns(view, columnWidths(columns), stretchingColumns(columns));
}

void attachGrid(QTableView *view, DataSetModel *model) {
    // Disconnect what an earlier attach of this grid wired up.
    QObject::disconnect(view->property("tabelCursorConn").value<QMetaObject::Connection>());
    // Drops connections from the current selection model to this grid, among them the row follower
    // connected below.
    if (view->selectionModel())
        QObject::disconnect(view->selectionModel(), nullptr, view, nullptr);

    view->setModel(model);
    if (!dynamic_cast<ColouredCellDelegate *>(view->itemDelegate()))
        view->setItemDelegate(new ColouredCellDelegate(view));
    GridLines::install(view);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the grid; the arrow keys move in it.
    view->setTabKeyNavigation(false);
    // Rows are the font's height plus 6 pixels, so a 16-pixel font gives 22-pixel rows.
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
        // These are the starting widths before the fit, and a width of 0 or less takes
        // DefaultColumnWidth.
        view->setColumnWidth(i, cols[i].width > 0 ? cols[i].width : DefaultColumnWidth);
    }
    // Nothing shown cut: a column is wider than its width where a value or its title needs it.
    keepColumnsFitted(view, columnWidths(cols), stretchingColumns(cols));

    DataSet *ds = model->dataSet();
    if (!ds)
        return;
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, view,
                     [ds](const QModelIndex &cur) {
                         // Record numbers count from 1 and rows from 0, so row 4 is record 5.
                         // Setting only a different record stops this handler and follow from
                         // calling each other endlessly.
                         if (cur.isValid() && cur.row() + 1 != ds->RecNo())
                             ds->setRecNo(cur.row() + 1);
                     });
    const auto follow = [view, model, ds](int recNo) {
        // Ignores a grid that has since been attached to another model, and a record number of 0
        // or less.
        if (view->model() != model || recNo <= 0)
            return;
        const int col = std::max(0, view->currentIndex().column());
        const QModelIndex idx = model->index(recNo - 1, col);
        if (view->currentIndex().row() != idx.row()) {
            view->selectionModel()->setCurrentIndex(
                idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view->scrollTo(idx);
        }
    };
    auto conn = QObject::connect(ds, &DataSet::cursorMoved, view, follow);
    // Kept so the next attach of this grid can disconnect it.
    view->setProperty("tabelCursorConn", QVariant::fromValue(conn));
    follow(ds->RecNo());
}
