#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The program's SQL: the first release's schema, the numbered migrations after it and the
// rights of roles.sql. Built into the program from db/; TABEL_SQL_DIR names a folder laid out
// as db/ to read them from instead (an administrator's copy, or a test's).
namespace sqlfiles {

// Where the files are read from, for messages: the folder, or "встроенные в программу".
QString origin();

// A file by its path under db/ ("schema.sql", "migrations/0001_history.sql"); nothing when
// it is not there.
std::optional<QByteArray> read(const QString &path);

// The migration files' names ("0001_history.sql"), in their order.
QStringList migrations();

}  // namespace sqlfiles
