/*
 * Turns a statement's result into text lines and checks two such results against each other. Each
 * cell becomes name=value, with SQL null written as "null", and cells are joined by '|'.
 * compareRows first checks sorted copies, which proves the same rows in any order. It then checks
 * the order keys alone in their given order.
 */
#include "support/same_rows.h"

#include "data/data_module.h"
#include "data/dataset.h"

#include <QTest>

QStringList statementRows(TDataModule6 &dm, const QString &sql,
                          const QHash<QString, QVariant> &params) {
    DataSet ds(QStringLiteral("rows"));
    ds.setDatabase(dm.ADO_DB);
    ds.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) ds.setParam(it.key(), it.value());
    ds.Open();
    QStringList lines;
    const QStringList fields = ds.fieldNames();
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < fields.size(); ++c) {
            const QVariant v = ds.valueAt(r, c);
            cells << fields[c] + QLatin1Char('=') +
                         (v.isNull() ? QStringLiteral("null") : v.toString());
        }
        lines << cells.join(QLatin1Char('|'));
    }
    ds.Close();
    return lines;
}

namespace {

// Keeps from each line only the cells whose column is an order key, in column order; for example
// "id=1|name=x" with orderKeys {id} gives "id=1".
QStringList keysOf(const QStringList &rows, const QStringList &orderKeys) {
    QStringList out;
    for (const QString &row : rows) {
        QStringList k;
        for (const QString &cell : row.split(QLatin1Char('|')))
            if (orderKeys.contains(cell.section(QLatin1Char('='), 0, 0)))
                k << cell;
        out << k.join(QLatin1Char('|'));
    }
    return out;
}

}  // namespace

void compareRows(const QStringList &actual, const QStringList &expected,
                 const QStringList &orderKeys) {
    QStringList a = actual, e = expected;
    a.sort();
    e.sort();
    // Sorting makes this check blind to order, so rows that differ only outside the keys may swap.
    QCOMPARE(a, e);
    QCOMPARE(keysOf(actual, orderKeys), keysOf(expected, orderKeys));
}
