#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "admin/login_rules.h"

class DbError;

// Person logins: the PostgreSQL logins of the shop's people, members of tabel_person and of the
// group roles of the four roles. They are read from the server's catalogue and changed only
// through the administration functions of the database, which the service role alone may call.
// A password never leaves the workstation: the server receives its SCRAM verifier.
namespace personlogins {

// WorkerPage: the login of the worker page's server (tabel serve), given on the command line
// only; the users window manages the four roles of the workstations (allRoles()).
enum class Role { Office, Foreman, Storekeeper, Service, WorkerPage };

// The name the database functions take ("office") and the name the user knows ("Офис").
QString key(Role role);
QString title(Role role);
std::optional<Role> roleFromKey(const QString &key);
const QVector<Role> &allRoles();

struct Login {
    QString name;
    bool active = false;  // may log in
    QVector<Role> roles;  // in the order of allRoles()
    // The login's password was given until a day now past (VALID UNTIL): the server refuses it
    // although it is not disabled. validUntil is that day, DD.MM.YYYY.
    bool expired = false;
    QString validUntil;
};

// What the column "Вход" says of a login: "разрешен", "отключен", or "срок истек DD.MM.YYYY".
QString entryText(const Login &login);

// Every member of tabel_person, by name. Readable by any login.
QVector<Login> list(QSqlDatabase &db);

// The database's own rule for the name of a new login; the same text as the server's refusal,
// empty when the name is acceptable.
QString nameRefusal(const QString &login);

// A new password: at least MinPasswordLength characters and not the login's own name (in any
// case); the reason in the user's words, empty when the password is acceptable.
inline constexpr int MinPasswordLength = loginrules::MinPasswordLength;
QString passwordRefusal(const QString &login, const QString &password);

// The changes; each is one call of the database's function. A password the rule above refuses
// is refused (Refusal) before anything is sent. The server's refusals arrive as
// Refusal with its reason in the user's words (a name not found, a role unknown) or NoRights
// for a caller without the service role; anything else as DbError.
void create(QSqlDatabase &db, const QString &login, const QString &password,
            const QVector<Role> &roles);
void setRoles(QSqlDatabase &db, const QString &login, const QVector<Role> &roles);
void setPassword(QSqlDatabase &db, const QString &login, const QString &password);
void setActive(QSqlDatabase &db, const QString &login, bool active);

// The SCRAM-SHA-256 verifier of a password, made by libpq on this workstation.
QString verifier(QSqlDatabase &db, const QString &login, const QString &password);

// What the user is told of a statement that failed for a reason other than a refusal (those
// come as Refusal in the server's words): never the server's own English text.
QString failureText(const DbError &e);

}  // namespace personlogins
