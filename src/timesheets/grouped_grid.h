#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include "data/decimal.h"
#include "ui/dataset_model.h"

class DataSet;
class QTableView;

// A grid over a query's rows, grouped by one field: each group opens with a row that shows its
// name and closes with a footer row showing "ИТОГО:" under one column and the sums of the
// summed columns. The rows must come ordered by the group. load() lays out the groups and their
// sums; the cells are read from the query as the grid asks for them (no second copy of a month
// of rows), so the query stays open while the grid shows it and is loaded again once reopened.
class GroupedGridModel : public QAbstractTableModel, public ShownKeys {
    Q_OBJECT
public:
    enum class RowKind { Header, Data, Footer };

    // groupField tells the groups apart, captionField names them in the group row; the footer
    // shows "ИТОГО:" in labelField's column and the sums of sumFields (numbers with the
    // column's decimals).
    struct Grouping {
        QString groupField;
        QString captionField;
        QString labelField;
        QStringList sumFields;
    };

    explicit GroupedGridModel(QObject *parent = nullptr);

    void setColumns(const QVector<ColumnSpec> &columns);
    const QVector<ColumnSpec> &columns() const { return m_columns; }
    int columnOf(const QString &field) const;
    void setGrouping(const Grouping &grouping) { m_grouping = grouping; }

    // Shows every row of the open data set (an empty grid when it is not open), read from the
    // data set as the grid asks for them: the data set stays open while the grid shows it.
    void load(const DataSet &ds);
    void clear();

    // Cell font colour of a column (invalid colour: the grid's own) and title font colour.
    void setColumnColor(int column, const QColor &color);
    void setTitleColor(int column, const QColor &color);

    RowKind rowKind(int row) const { return m_layout.at(row).kind; }
    // The query row (0-based) shown in a data row; -1 for group and footer rows.
    int dataRow(int row) const;
    int groupCount() const { return m_groups.size(); }
    QString groupCaption(int group) const { return m_groups.at(group).caption; }
    // Sum of a summed field over one group's rows.
    Decimal groupSum(int group, const QString &field) const;
    // The group a grid row belongs to.
    int groupOf(int row) const { return m_layout.at(row).group; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // A data row's cell shows its field's value; group and total rows are measured themselves.
    quint64 shownKey(int row, int column) const override;
    // Only a group's header and total rows have a font of their own, and they have no key.
    bool keyedFonts(int) const override { return false; }

private:
    struct Line {
        RowKind kind;
        int group;
        int row;  // query row for data lines
    };
    struct Group {
        QString caption;
        QHash<QString, Decimal> sums;
    };
    QString cellText(const ColumnSpec &c, const QVariant &v) const;
    QVariant cellValue(int row, int column) const;

    QVector<ColumnSpec> m_columns;
    Grouping m_grouping;
    QPointer<const DataSet> m_ds;
    QVector<int> m_fields;  // the data set's field of each column
    QVector<Line> m_layout;
    QVector<Group> m_groups;
    QHash<int, QColor> m_columnColors;
    QHash<int, QColor> m_titleColors;
};

// Puts the grouped model into the grid: whole rows selected, no row indicator, centred bold
// titles, widths and hidden columns from the column specs; a group row shows the group's name
// in the name column (labelField).
void attachGroupedGrid(QTableView *view, GroupedGridModel *model);
// The column specs' widths, or wider where a value, a group's name or a title would be cut;
// the stretching columns share the grid's width (column_fit.h), also when it changes.
void fitGroupedGrid(QTableView *view, const GroupedGridModel *model);
