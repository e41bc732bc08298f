#pragma once

#include <QAbstractTableModel>
#include <QVector>
#include <functional>

#include "data/dataset.h"
#include "ui/shown_keys.h"

class QTableView;

// Width of a grid column whose spec leaves it to the grid.
inline constexpr int DefaultColumnWidth = 64;

// One column of a grid over a data set: the field it shows, its title and width (-1: default),
// alignment, visibility, and optionally the colour and font of its cells.
struct ColumnSpec {
    QString field;
    QString title;
    int width = -1;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool visible = true;
    // Numbers shown with this many decimals (halves to even); -1 shows the value as it comes.
    int decimals = -1;
    // For Qt::ForegroundRole, Qt::BackgroundRole and Qt::FontRole; row is 0-based.
    std::function<QVariant(const DataSet &, int row, int role)> style;
    // What a null value shows as (an invalid value: nothing); a figure the statement defines as
    // 0 where it has no value, for example.
    QVariant nullShownAs;
    // A name or text column: it takes the grid's spare width when the grid grows, and gives up
    // width down to what its values need when another column would otherwise be pushed out of
    // view.
    bool stretch = false;
    // A value worked out from the row instead of read from the field (the field names the
    // column only); empty: the field's value.
    std::function<QVariant(const DataSet &, int row)> value;
};

// Shows a data set in a grid. Rows follow the data set's visible rows; the grid's current row
// and the data set's cursor are kept in step by attachGrid().
class DataSetModel : public QAbstractTableModel, public ShownKeys {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);

    void setDataSet(DataSet *ds);
    DataSet *dataSet() const { return m_ds; }
    void setColumns(const QVector<ColumnSpec> &columns);
    const QVector<ColumnSpec> &columns() const { return m_columns; }
    int columnOf(const QString &field) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // A column's text follows its field's value alone, unless the column works its value out.
    quint64 shownKey(int row, int column) const override;
    bool keyedFonts(int column) const override;

    // Text of a value as it comes (dates as DD.MM.YYYY, numbers with a point).
    static QString displayText(const QVariant &v);
    // A number's text with the decimal point of the user's locale: the decimal comma, as
    // every screen writes numbers.
    static QString localNumber(QString text);
    // A number with the given decimals and the decimal comma; a value that is no number (or
    // one out of range) shows as it comes rather than failing the grid's painting.
    static QString decimalText(const QVariant &v, int decimals);

private:
    void reset();
    // The data set's position of a column's field, found by name once per open of the data set
    // rather than for every cell.
    int fieldOf(int column) const;
    DataSet *m_ds = nullptr;
    QVector<ColumnSpec> m_columns;
    mutable QVector<int> m_fieldIndex;
    mutable const DataSet *m_indexedDs = nullptr;
    mutable quint64 m_indexedGeneration = 0;
    QMetaObject::Connection m_rowsConn;
};

// Puts the model into the grid: whole-row selection, Tab leaving the grid, bold centred titles,
// column widths and hidden columns from the specs, and the grid's current row following the data
// set's cursor and the other way round. The model may be switched later with setModel + attachGrid
// again.
void attachGrid(QTableView *view, DataSetModel *model);

// Marks the given columns as name or text columns that stretch.
inline void setStretching(QVector<ColumnSpec> &columns, std::initializer_list<int> stretching) {
    for (int c : stretching) columns[c].stretch = true;
}
// The specs' widths (-1 where the grid decides) and the columns that stretch.
QVector<int> columnWidths(const QVector<ColumnSpec> &columns);
QVector<int> stretchingColumns(const QVector<ColumnSpec> &columns);
// The columns fitted again to their specs, their values and the grid's width (column_fit.h).
void fitGridColumns(QTableView *view, const QVector<ColumnSpec> &columns);
