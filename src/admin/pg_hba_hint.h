#pragma once

#include <QSqlDatabase>
#include <QString>

// Whether person logins (members of tabel_person) can reach the server with a password, read
// from the server's own rules (pg_hba_file_rules, which a superuser may read): on the server
// itself through the socket, and from the workstations over the network. Where they cannot,
// the lines to add to pg_hba.conf, the file's place and how to make the server read it.
namespace pghba {

// Empty when both roads take a password (or cannot be read, for a login that is no
// superuser); otherwise the hint, several lines.
QString hint(QSqlDatabase &db);

}  // namespace pghba
