#pragma once

#include <QString>

// The password file libpq reads (PGPASSFILE, else ~/.pgpass): one line per server, port,
// database and login, ':' and '\' escaped with '\', the file readable by its owner only (libpq
// ignores a file others can read).
namespace pgpass {

QString path();

// One field as libpq reads it.
QString escaped(const QString &field);

// Puts the password of host:port:database:user into the file, in place of an entry for the same
// four; the file is written whole (never half) with mode 600. Empty host, port or database are
// written as libpq looks them up ("localhost", "5432", "*"). False when the file cannot be
// written.
bool remember(const QString &host, int port, const QString &database, const QString &user,
              const QString &password);

}  // namespace pgpass
