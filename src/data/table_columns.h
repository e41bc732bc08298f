#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <vector>

#include "data/dataset.h"
#include "data/row_image.h"

// The columns of one of the program's tables that a writer fills from its record, written once:
// the values its statements bind (under the columns' names), the row as written and the row as
// a list shows it (the images a change is saved over) are all taken from here. A column derived
// from another (a month from the date) is written but not compared.
template <typename Record>
class TableColumns {
public:
    struct Column {
        const char *name;
        QVariant (*value)(const Record &);
        bool compared = true;
    };

    TableColumns(const char *table, const char *key, std::initializer_list<Column> columns)
        : m_table(QLatin1String(table)), m_key(QLatin1String(key)), m_columns(columns) {}

    QString table() const { return m_table; }

    // The names of the columns a change is compared on, then `extra`.
    QStringList compared(const QStringList &extra = {}) const {
        QStringList names;
        for (const Column &c : m_columns)
            if (c.compared)
                names << QLatin1String(c.name);
        return names + extra;
    }

    // Binds every column's value of r under the column's name.
    void bind(DataSet &q, const Record &r) const {
        for (const Column &c : m_columns) q.setParam(QLatin1String(c.name), c.value(r));
    }

    // The row with key `key` as r writes it; `extra` columns and values are added after.
    RowImage written(const QVariant &key, const Record &r,
                     std::initializer_list<std::pair<const char *, QVariant>> extra = {}) const {
        RowImage image(m_table, m_key, key);
        for (const Column &c : m_columns)
            if (c.compared)
                image.add(QLatin1String(c.name), c.value(r));
        for (const auto &[name, value] : extra) image.add(QLatin1String(name), value);
        return image;
    }

    // The current row of a list that reads the table, its fields named as the columns.
    RowImage shown(const DataSet &list, const QStringList &extra = {}) const {
        return RowImage::fromDataSet(m_table, m_key, list, compared(extra));
    }

private:
    QString m_table;
    QString m_key;
    std::vector<Column> m_columns;
};
