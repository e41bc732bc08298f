/*
 * Builds the warning text with one query about the session's login: whether it is a superuser, and
 * whether accounts_dep.smena is owned by tabel_owner. A missing table or a missing tabel_owner
 * role reads as false and gives the roles reason. Each finding adds a reason with the command to
 * run; a failed query or a missing row gives empty text.
 */
#include "admin/rights_warning.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace rightswarning {

QString text(QSqlDatabase &db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral(
            "SELECT r.rolsuper, session_user, current_database(), "
            "coalesce((SELECT c.relowner = to_regrole('tabel_owner') FROM pg_class c "
            "WHERE c.oid = to_regclass('accounts_dep.smena')), false) "
            "FROM pg_roles r WHERE r.rolname = session_user")) ||
        !q.next())
        return {};
    QStringList why;
    if (q.value(0).toBool())
        why << QStringLiteral(
                   "вход под суперпользователем %1 (войдите личным пользователем, "
                   "tabel users add)")
                   .arg(q.value(1).toString());
    if (!q.value(3).toBool())
        why << QStringLiteral("в базе %1 не включены роли (tabel db upgrade %1)")
                   .arg(q.value(2).toString());
    if (why.isEmpty())
        return {};
    return QStringLiteral("Права не защищены сервером: ") + why.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}

}  // namespace rightswarning
