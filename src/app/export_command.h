#pragma once

#include <QStringList>

// "tabel export --month MM.YYYY --what payslips|piece-work|payroll|shifts --out DIR DATABASE
// [SERVER]": the month's papers written to DIR without a window, with progress on the
// terminal. The connection is made as the program makes it.
namespace export_command {

// The first argument (after the program's name) that starts this mode.
bool wanted(int argc, char *argv[]);
// Runs the mode; args without the program's name and "export". Answers the exit code: 0 done,
// 1 failed, 2 wrong arguments.
int run(const QStringList &args);

}  // namespace export_command
