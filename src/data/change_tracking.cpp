#include "data/change_tracking.h"

#include "data/logging.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>
#include <algorithm>

#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/session.h"

namespace {

QHash<QString, changetracking::Availability> &known() {
    static QHash<QString, changetracking::Availability> k;
    return k;
}

const QString kSettingPrefix = QStringLiteral("SELECT set_config('tabel.");

// A text as an SQL string literal (standard strings: only the quote needs doubling).
QString literal(const QString &text) {
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

}  // namespace

namespace changetracking {

Availability detect(QSqlDatabase &db) {
    Availability a;
    const linkwatch::Wait wait(db);
    QSqlQuery q(db);
    const QString sql = QStringLiteral(
        "select to_regclass('accounts_dep.closed_month') is not null, "
        "to_regclass('accounts_dep.change_log') is not null, "
        "to_regprocedure('accounts_dep.close_month(integer,integer,text,jsonb)') is not null, "
        "to_regprocedure('accounts_dep.month_fingerprint(integer,integer)') is not null, "
        "to_regclass('accounts_dep.absence') is not null and "
        "to_regprocedure('accounts_dep.t13_cells(integer,integer)') is not null");
    if (!q.exec(sql) || !q.next()) {
        // A login without the rights to the program's schema learns nothing of it here; what it
        // lacks is said to it in the program's words (the roles it holds).
        known().insert(db.connectionName(), a);
        return a;
    }
    a.closing = q.value(0).toBool();
    a.history = q.value(1).toBool();
    a.closingFunctions = q.value(2).toBool();
    a.monthFingerprint = q.value(3).toBool();
    a.absences = q.value(4).toBool();
    if (!a.closing)
        qCInfo(lcSql,
               "Closed months are not in this database (tabel db upgrade): "
               "months can be neither closed nor opened.");
    if (!a.history)
        qCInfo(lcSql,
               "The history of changes is not in this database (tabel db upgrade): "
               "no history is shown.");
    known().insert(db.connectionName(), a);
    return a;
}

Availability available(const QSqlDatabase &db) {
    return known().value(db.connectionName());
}

void identify(QSqlDatabase &db, const QString &role, const QString &host) {
    QStringList statements = session::startStatementsOf(db);
    statements.erase(std::remove_if(statements.begin(), statements.end(),
                                    [](const QString &s) { return s.startsWith(kSettingPrefix); }),
                     statements.end());
    const QStringList mine{
        kSettingPrefix + QStringLiteral("role', %1, false)").arg(literal(role)),
        kSettingPrefix + QStringLiteral("host', %1, false)").arg(literal(host)),
        QStringLiteral("SET application_name = %1")
            .arg(literal(QStringLiteral("Табель %1@%2").arg(role, host).left(60)))};
    session::setStartStatements(db, statements + mine);
    const linkwatch::Wait wait(db);
    QSqlQuery q(db);
    for (const QString &s : mine)
        if (!q.exec(s))
            throwDbError(q.lastError().databaseText(), s, q.lastError().nativeErrorCode());
}

}  // namespace changetracking
