#pragma once

#include <QStringList>

// "tabel users list|add|roles|password|disable|enable ... DATABASE [SERVER]": the person
// logins of the database listed and managed from the terminal, without a window. The login
// that connects is libpq's (PGUSER, ~/.pgpass, the service file); changes need the service role.
namespace users_command {

// The whole program in this mode, without a window or display: answers the exit code.
int start(int argc, char *argv[]);
// Runs the mode; args without the program's name and "users". Answers the exit code: 0 done,
// 1 failed or refused, 2 wrong arguments.
int run(const QStringList &args);

}  // namespace users_command
