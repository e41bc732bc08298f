#pragma once

#include <QSqlDatabase>
#include <QString>

// Rights held by the database server (db/roles.sql): each person logs in with a login of his
// own, members of the group roles of the program's four roles, and the server refuses what the
// role may not do. A database without the roles is served as the program always served it: one
// shared user, the login word alone deciding.
namespace serverrights {

// The database holds the roles (asked once per connection, remembered).
bool enabled(QSqlDatabase &db);

// The session's database login (session_user).
QString login(QSqlDatabase &db);

// The login holds the server's group role (a superuser holds every role).
bool holds(QSqlDatabase &db, const QString &groupRole);

// The connection acts in the group role from now on, reconnects included (SET ROLE), so that
// the server grants exactly that role's rights. Throws Refusal with the message the user sees
// when the login does not hold the role; caption is the role's name ("Мастер").
void actAs(QSqlDatabase &db, const QString &groupRole, const QString &caption);

// The message for a role the login does not hold.
QString notHeldText(const QString &login, const QString &caption);

}  // namespace serverrights
