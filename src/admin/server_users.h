#pragma once

#include <QStringList>

// "tabel-server users list|add|roles|password|disable|enable ... DATABASE [SERVER]": the person
// logins managed on the database server, without the workstation's libraries. The same
// arguments, texts and exit codes as the workstation's "tabel users"; the login that connects
// is libpq's, and the changes need the service role (a superuser holds it), checked by the
// server.
namespace server_users {

// args without the program's name and "users". Exit code: 0 done, 1 refused or failed,
// 2 wrong arguments.
int run(const QStringList &args);

}  // namespace server_users
