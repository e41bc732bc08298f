#pragma once

#include <QStringList>

// "tabel export --month MM.YYYY --what payslips|piece-work|payroll|shifts|hours|reports --out DIR
// [--host SERVER] [--port PORT] [--user LOGIN] [--standby] [DATABASE [SERVER]]": the month's
// papers written to DIR without a window, with progress on the terminal; hours and reports are
// the printed hours timesheet and the four period reports of the month as the PDFs their
// previews save. The connection is made as every PostgreSQL tool makes it: the values of the
// command line, the rest from libpq (PGHOST, PGPORT, PGDATABASE, PGUSER, PGSERVICE, the service
// file, PGPASSWORD and ~/.pgpass). Servers and ports may be lists (the primary and its
// standbys); with --standby the run reads on a standby among them when one answers, otherwise on
// the primary, and says which.
namespace export_command {

// The whole program in this mode, without a window or display: answers the exit code.
int start(int argc, char *argv[]);
// Runs the mode; args without the program's name and "export". Answers the exit code: 0 done
// (or the usage asked for with --help), 1 failed (no connection, no right, an error while
// writing: nothing the run made is left), 2 wrong arguments, 3 nothing recorded in the month
// (nothing written).
int run(const QStringList &args);

}  // namespace export_command
