#pragma once

#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <optional>

#include "data/dataset.h"
#include "data/db_error.h"

// The values of one row as a screen read them. A change saved over them names them all, so a
// row that another workstation changed or deleted in the meantime is left as it is and the
// user is told (StaleRow), instead of the last save silently winning.
class RowImage {
public:
    RowImage() = default;
    RowImage(const QString &table, const QString &keyColumn, const QVariant &key);

    // The current row of a data set: columns named as the data set's fields, or "column=field"
    // where the data set names the field otherwise.
    static RowImage fromDataSet(const QString &table, const QString &keyColumn, const DataSet &ds,
                                const QStringList &columns);

    void add(const QString &column, const QVariant &value);
    bool isNull() const { return m_table.isEmpty(); }
    QString table() const { return m_table; }
    QVariant key() const { return m_key; }
    QVariant value(const QString &column) const;

    // " and col is not distinct from :_ri0 ..." for the where clause of a statement that names
    // the row by its key, and the values for those placeholders.
    QString condition() const;
    void bind(DataSet &cmd) const;

    // The same columns read afresh from the table; nothing when the row is gone.
    std::optional<RowImage> reread(const QSqlDatabase &db) const;

private:
    QString m_table;
    QString m_keyColumn;
    QVariant m_key;
    QVector<QPair<QString, QVariant>> m_values;
};

// Runs cmd (an update or delete whose text ends with the where clause naming the row by its key)
// only over the row as it was read. When no row is touched, throws StaleRow: deleted when the
// key is gone, changed otherwise. Answers the number of rows touched.
int execOver(DataSet &cmd, const RowImage &image);
// The same for a statement with "returning": opens cmd over the image, throws StaleRow when it
// gives no row.
void openOver(DataSet &cmd, const RowImage &image);

// Runs a change made over a row as read; when the row was changed or deleted meanwhile, the data
// set the user looks at is read afresh before the refusal goes on to be shown (saying so).
template <typename F>
void rereadOnStale(DataSet *shown, F &&change) {
    try {
        change();
    } catch (const StaleRow &e) {
        if (!shown || !shown->Active())
            throw;
        shown->Reopen();
        throw StaleRow(e.deleted(), true);
    }
}
