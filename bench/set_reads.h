#pragma once

// The set-based floor of the screens' benchmark: for a window, one statement (or the fewest)
// that returns exactly the rows and figures the window shows, and the check that what it
// returns is what the window shows, cell by cell, in the order shown.
#include <QAbstractItemModel>
#include <QHeaderView>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTableView>
#include <QVariantMap>
#include <memory>

#include "data/dataset.h"
#include "timesheets/grouped_grid.h"

namespace bench {

// A cell as compared: numbers by their value to the kopeck ("158,4" and 158.40 agree), other
// text trimmed; empty stays empty.
inline QString sameText(QString text) {
    text = text.trimmed();
    bool ok = false;
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (ok)
        return QString::number(v, 'f', 2);
    return text;
}

// One set-based read: its statement prepared once on a connection and run with the values
// named in it, every row read; the rows of the last run kept for the check.
class SetRead {
public:
    explicit SetRead(QString sql) : m_sql(std::move(sql)) {}

    void run(const QSqlDatabase &db, const QVariantMap &values, bool keep = false) {
        if (!m_query || m_db != db.connectionName()) {
            m_query = std::make_unique<QSqlQuery>(db);
            m_query->setForwardOnly(true);
            if (!m_query->prepare(m_sql))
                qFatal("%s", qPrintable(m_query->lastError().text()));
            m_db = db.connectionName();
        }
        static const QRegularExpression re(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
        auto it = re.globalMatch(m_sql);
        while (it.hasNext()) {
            const QString n = it.next().captured(1);
            if (!values.contains(n))
                qFatal("set-based read: no value for %s", qPrintable(n));
            m_query->bindValue(QLatin1Char(':') + n, values.value(n));
        }
        if (!m_query->exec())
            qFatal("%s", qPrintable(m_query->lastError().text()));
        if (keep) {
            m_rows.clear();
            m_names.clear();
            const QSqlRecord rec = m_query->record();
            for (int c = 0; c < rec.count(); ++c) m_names << rec.fieldName(c).toLower();
        }
        while (m_query->next()) {
            if (!keep)
                continue;
            QVariantMap row;
            for (int c = 0; c < m_names.size(); ++c) row.insert(m_names[c], m_query->value(c));
            m_rows << row;
        }
        m_query->finish();  // the result let go: the program's memory is measured after
    }
    const QList<QVariantMap> &rows() const { return m_rows; }
    void clear() { m_rows.clear(); }

private:
    QString m_sql;
    QString m_db;
    std::unique_ptr<QSqlQuery> m_query;
    QStringList m_names;
    QList<QVariantMap> m_rows;
};

// The values of a window's data sets by parameter name, for a read that uses the same names.
inline QVariantMap valuesOf(std::initializer_list<const DataSet *> sets, const QStringList &names,
                            QVariantMap extra = {}) {
    for (const QString &n : names)
        for (const DataSet *ds : sets)
            if (!extra.contains(n) && !ds->param(n).isNull())
                extra.insert(n, ds->param(n));
    return extra;
}

// What a grid shows: the text of every shown cell of its data rows (a grouped grid's group and
// footer rows left out), the shown columns only, each row led by the tab's mark.
inline QList<QStringList> shownRows(const QTableView *view, const QString &tab = {}) {
    QList<QStringList> rows;
    const QAbstractItemModel *m = view->model();
    const auto *grouped = qobject_cast<const GroupedGridModel *>(m);
    for (int r = 0; r < m->rowCount(); ++r) {
        if (view->isRowHidden(r) ||
            (grouped && grouped->rowKind(r) != GroupedGridModel::RowKind::Data))
            continue;
        QStringList row{tab};
        for (int c = 0; c < m->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                row << sameText(m->index(r, c).data(Qt::DisplayRole).toString());
        rows << row;
    }
    return rows;
}

// The read's rows in the same form: fields named per grid column (in the grid's order), those
// of hidden columns left out, each row led by the value of tabField (none when empty).
inline QList<QStringList> readRows(const QTableView *view, const QList<QVariantMap> &rows,
                                   const QStringList &fields, const QString &tabField = {},
                                   const QString &tab = {}) {
    QList<QStringList> out;
    for (const QVariantMap &row : rows) {
        if (!tabField.isEmpty() && row.value(tabField).toString() != tab)
            continue;
        QStringList line{tab};
        for (int c = 0; c < fields.size(); ++c) {
            if (view->isColumnHidden(c))
                continue;
            const QVariant v = row.value(fields[c]);
            line << sameText(v.isNull() ? QString() : v.toString());
        }
        out << line;
    }
    return out;
}

// "equal", or where the first difference is.
inline QString compared(const QList<QStringList> &shown, const QList<QStringList> &read) {
    if (shown.size() != read.size())
        return QStringLiteral("DIFFERS: %1 rows shown, %2 read").arg(shown.size()).arg(read.size());
    for (int r = 0; r < shown.size(); ++r)
        if (shown[r] != read[r])
            for (int c = 0; c < std::max(shown[r].size(), read[r].size()); ++c)
                if (shown[r].value(c) != read[r].value(c))
                    return QStringLiteral("DIFFERS at row %1, cell %2: shown '%3', read '%4'")
                        .arg(r + 1)
                        .arg(c)
                        .arg(shown[r].value(c), read[r].value(c));
    return QStringLiteral("equal (%1 rows)").arg(shown.size());
}

}  // namespace bench
