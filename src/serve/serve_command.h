#pragma once

#include <QStringList>

// "tabel serve": the worker page's web server, run until it is stopped (systemd, Ctrl+C).
namespace serve_command {

bool wanted(int argc, char *argv[]);
// args: the arguments after "serve". The application object exists (no windows are needed).
int run(const QStringList &args);

}  // namespace serve_command
