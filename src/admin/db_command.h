#pragma once

#include <QStringList>

// "tabel db init|upgrade|check DATABASE [SERVER]": the administrator's commands that build a
// shop's database, bring it up to date and compare it with what the release expects. The
// login is libpq's (PGUSER, ~/.pgpass, the service file); init and upgrade need a superuser
// (or the postgres system user on the server), except an upgrade in the legacy mode.
namespace db_command {

// args without the program's name and "db". Exit code: 0 done (check: nothing differs),
// 1 refused, failed, no connection or (check) differences found, 2 wrong arguments.
int run(const QStringList &args);

}  // namespace db_command
