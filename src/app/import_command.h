#pragma once

#include <QStringList>

// "tabel import KIND FILE DATABASE [SERVER] [--dry-run] [--leave-out-refused]": the shop's own
// lists of workers, products, operation types or operations with norms brought in from an xlsx,
// ods or CSV file, without a window. The dry run is printed first, always. The login that
// connects is libpq's (PGUSER, ~/.pgpass, the service file); writing needs the service role.
namespace import_command {

// The whole program in this mode, without a window or display: answers the exit code.
int start(int argc, char *argv[]);
// Runs the mode; args without the program's name and "import". Answers the exit code: 0 done,
// 1 refused or no connection, 2 wrong arguments.
int run(const QStringList &args);

}  // namespace import_command
