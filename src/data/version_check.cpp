#include "data/version_check.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/server_rights.h"
#include "data/session.h"
#include "data/transaction.h"

namespace {

struct VersionRow {
    bool exists = false;
    int d = 0;
    int t = 0;
    QString delim;
};

void run(const QSqlDatabase &db, QSqlQuery &q, const QString &sql, const QVariantMap &values = {}) {
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (auto it = values.begin(); it != values.end(); ++it)
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
        ok = q.exec();
    }
    if (!ok) {
        if (session::lost(db, q.lastError().nativeErrorCode()))
            throw ConnectionLost(sql, q.lastError().databaseText(),
                                 q.lastError().nativeErrorCode());
        throw DbError(q.lastError().databaseText(), sql, q.lastError().nativeErrorCode());
    }
}

VersionRow readRow(QSqlDatabase db) {
    if (!Transaction::isOpen(db))
        session::ensureConnected(db);
    QSqlQuery q(db);
    run(db, q, QStringLiteral("select d, t, delim from accounts_dep.ver limit 1"));
    VersionRow r;
    if (q.next()) {
        r.exists = true;
        r.d = q.value(0).toInt();
        r.t = q.value(1).toInt();
        r.delim = q.value(2).toString();
    }
    return r;
}

// The stamp moves through the owner's function: the server holds the rights and the database
// has been brought up to date with it (until then it is written as it always was).
bool throughFunction(QSqlDatabase db) {
    if (!serverrights::enabled(db))
        return false;
    QSqlQuery q(db);
    run(db, q,
        QStringLiteral("select to_regprocedure('accounts_dep.version_stamp(integer,integer)') "
                       "is not null"));
    return q.next() && q.value(0).toBool();
}

bool less(int d1, int t1, int d2, int t2) {
    return d1 < d2 || (d1 == d2 && t1 < t2);
}

}  // namespace

bool buildIsOlderThanStamp(TDataModule6 &dm, BuildStamp build) {
    VersionRow row = readRow(dm.ADO_DB);
    dm.DecimalDelim = row.delim;
    if (!row.exists || less(row.d, row.t, build.date, build.time)) {
        QSqlQuery q(dm.ADO_DB);
        // Where the server holds the rights, the row is written only by the owner's function,
        // which refuses a stamp that is no build's; elsewhere as the program always wrote it.
        const QString sql =
            throughFunction(dm.ADO_DB)
                ? QStringLiteral("select accounts_dep.version_stamp(:d::integer, :t::integer)")
            : row.exists ? QStringLiteral(
                               "update accounts_dep.ver set d=:d, t=:t where ctid = "
                               "(select ctid from accounts_dep.ver limit 1)")
                         : QStringLiteral("insert into accounts_dep.ver(d, t) values (:d, :t)");
        run(dm.ADO_DB, q, sql,
            {{QStringLiteral("d"), build.date}, {QStringLiteral("t"), build.time}});
        row = readRow(dm.ADO_DB);
    }
    return less(build.date, build.time, row.d, row.t);
}
