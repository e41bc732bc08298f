#include "data/server_rights.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/session.h"

namespace serverrights {

namespace {

QVariant value(QSqlDatabase &db, const QString &sql, const QString &bound = QString()) {
    const linkwatch::Wait wait(db);
    QSqlQuery q(db);
    q.prepare(sql);
    if (!bound.isNull())
        q.addBindValue(bound);
    if (!q.exec())
        throwDbError(q.lastError().databaseText(), sql, q.lastError().nativeErrorCode());
    return q.next() ? q.value(0) : QVariant();
}

const QString kSetRole = QStringLiteral("SET ROLE ");
const QString kHolds = QStringLiteral(
    "select coalesce((select pg_has_role(session_user, r.oid, 'MEMBER') from pg_roles r "
    "where r.rolname = ?), false)");

}  // namespace

bool enabled(QSqlDatabase &db) {
    static QHash<QString, bool> known;
    const QString key = db.connectionName() + QLatin1Char('|') + db.hostName() + QLatin1Char('|') +
                        db.databaseName();
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    // The roles are the server's, shared by its databases; this database holds them when its
    // tables belong to the owner role.
    const bool on =
        value(db, QStringLiteral("select coalesce((select c.relowner = r.oid "
                                 "from pg_class c join pg_namespace n on n.oid = c.relnamespace, "
                                 "pg_roles r where n.nspname = 'accounts_dep' "
                                 "and c.relname = 'smena' and r.rolname = 'tabel_owner'), false)"))
            .toBool();
    known.insert(key, on);
    return on;
}

QString login(QSqlDatabase &db) {
    return value(db, QStringLiteral("select session_user")).toString();
}

bool holds(QSqlDatabase &db, const QString &groupRole) {
    return value(db, kHolds, groupRole).toBool();
}

QString notHeldText(const QString &login, const QString &caption) {
    return QStringLiteral(
               "Пользователю базы данных «%1» не дана роль «%2». "
               "Роли дает служба.")
        .arg(login, caption);
}

void actAs(QSqlDatabase &db, const QString &groupRole, const QString &caption) {
    static const QRegularExpression ownName(QStringLiteral("^tabel_[a-z]+$"));
    if (!ownName.match(groupRole).hasMatch())
        throw Refusal(notHeldText(login(db), caption));
    if (!holds(db, groupRole))
        throw Refusal(notHeldText(login(db), caption));
    // The role's name is one of the program's own (checked above): safe to write as a name.
    QSqlQuery q(db);
    const QString statement = kSetRole + groupRole;
    QStringList statements = session::startStatementsOf(db);
    statements.erase(std::remove_if(statements.begin(), statements.end(),
                                    [](const QString &s) { return s.startsWith(kSetRole); }),
                     statements.end());
    statements << statement;
    session::setStartStatements(db, statements);
    const linkwatch::Wait wait(db);
    if (!q.exec(statement))
        throwDbError(q.lastError().databaseText(), statement, q.lastError().nativeErrorCode());
}

}  // namespace serverrights
