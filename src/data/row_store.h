#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <vector>

#include "core/text_key.h"

// Rows of values kept compactly: one eight-byte cell per value instead of a QVariant of its own.
// A whole number is kept in its cell, an exact number that arrives as text ("1234.50") is kept
// in its cell as digits and the place of its point, and every other value (a name, a date, a
// null) once per column in a list of the column's values, the cell holding its place there: a
// text that comes again in a column is kept once. A value is made a QVariant again only when it
// is read, of the same type and with the same text it had. Rows are stored in blocks, so that
// a growing store never copies the rows it holds.
class RowStore {
public:
    explicit RowStore(int columns = 0);
    RowStore(const RowStore &other);
    RowStore &operator=(const RowStore &other);
    ~RowStore();

    int columnCount() const { return int(m_columns.size()); }
    int rowCount() const { return m_rows; }

    // Adds a row whose every value is an invalid QVariant; answers its number.
    int addRow();
    // Adds a row of the values given: those past the store's columns are dropped, the columns
    // past the values stay invalid.
    void append(const QVector<QVariant> &row);
    // Puts the value into a cell of a row already added.
    void set(int row, int column, const QVariant &value);
    // Puts a text that arrived as UTF-8 into a cell, as set() puts the QString decoded from it:
    // a text the column has met before is found by its bytes, without decoding it again.
    void setUtf8(int row, int column, const char *utf8, int size);
    // Puts into a cell of a row the value the same column holds in another row, as it is kept
    // there.
    void copy(int row, int column, int fromRow) {
        if (row >= 0 && row < m_rows && fromRow >= 0 && fromRow < m_rows && column >= 0 &&
            column < columnCount())
            cell(row, column) = cellAt(fromRow, column);
    }
    // The value of a cell; an invalid QVariant outside the store.
    QVariant value(int row, int column) const;
    // A key of a cell's value within its column: two cells of one column with the same key hold
    // the same value (one value may still be kept under two keys). NoKey outside the store.
    static constexpr quint64 NoKey = ~quint64(0);
    quint64 key(int row, int column) const {
        if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
            return NoKey;
        return cellAt(row, column);
    }

    // The store holds no more values than it has: the look-ups that find a text kept before
    // are let go (later values of the column are no longer matched to earlier ones).
    void squeeze();

private:
    struct Column {
        QVector<QVariant> values{QVariant()};      // [0]: the invalid QVariant
        QHash<TextKey, quint32> texts;             // text -> place in values
        QHash<Utf8Key, quint64> utf8;              // a text's bytes -> its cell
        QHash<QPair<int, qint64>, quint32> keyed;  // (type, key) -> place, for small values
        int intType = 0;                           // the type of the whole numbers kept in cells
        bool matching = true;                      // the look-ups are kept
    };
    static constexpr int BlockRows = 256;

    quint64 &cell(int row, int column) {
        return m_blocks[size_t(row) / BlockRows]
                       [size_t(row % BlockRows) * m_columns.size() + size_t(column)];
    }
    quint64 cellAt(int row, int column) const {
        return m_blocks[size_t(row) / BlockRows]
                       [size_t(row % BlockRows) * m_columns.size() + size_t(column)];
    }
    static quint64 encode(Column &c, const QVariant &value);
    static quint64 listed(Column &c, const QVariant &value);

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<quint64[]>> m_blocks;
    int m_rows = 0;
};
