#pragma once

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The connection string of the program, in the ODBC form the program has always built, and
// the small parser that hands its DATABASE, SERVER, PORT, UID, PWD and SSLmode to the
// PostgreSQL driver.
namespace connection {

// args are the command-line arguments without the program name. The database and server of
// the arguments are used only when a non-empty second argument is given.
QString buildConnectionString(const QStringList &args);
// The database login of a connection string made from the command line: PGUSER when set,
// otherwise the shared user sys.
QString defaultUser();
QString connectionStringFor(const QString &database, const QString &server);
// The same string for another login than defaultUser().
QString connectionStringFor(const QString &database, const QString &server, const QString &user);

// A connection chosen without recompiling: from the libpq environment (all empty: libpq
// decides from PGHOST, PGDATABASE, PGPORT, PGUSER, PGSERVICE and ~/.pgpass) or typed into the
// connection window. Empty fields are left to libpq.
struct Settings {
    // One server, or several separated by commas (the primary and its standbys, libpq's host
    // list): the program writes only where the server accepts writes, the primary.
    QString server;
    // One port for every server, or one per server separated by commas; empty: libpq's.
    QString port;
    QString database;
    QString user;
    QString password;
    // The link's encryption (libpq's sslmode: prefer, require, verify-full; empty: the default
    // "prefer", which PGSSLMODE or the service file may override) and, for verify-full, the
    // file of the server's root certificate (empty: PGSSLROOTCERT or ~/.postgresql/root.crt).
    QString sslmode;
    QString sslrootcert;
    // Not part of the connection: the heaviest reports read on a standby among the servers
    // when one answers (TDataModule6::reportsFromStandby). Remembered with the rest.
    bool reportsFromStandby = false;
};
QString connectionStringFor(const Settings &settings);

// The connection the command line names: "DATABASE SERVER", and anywhere among them
// "--port PORT" or "--port=PORT" (one port for every server, or one per server). Without it
// the port is PGPORT's, else 5432; the login PGUSER's, else the shared user. server is empty
// when the command line names no server (none, or an empty second argument).
Settings commandLineSettings(const QStringList &args);
// The arguments without the "--port" option.
QStringList positionalArguments(const QStringList &args);
// Any of PGHOST, PGHOSTADDR, PGDATABASE, PGPORT, PGUSER, PGSERVICE is set.
bool libpqEnvironmentSet();

// Keys in upper case, values as written.
QMap<QString, QString> parse(const QString &connectionString);

// The servers and ports of a list, as typed: empty when libpq can take them; otherwise what is
// wrong, in the user's words (a port out of 1..65535, an empty name in the list, more or fewer
// ports than servers).
QString serverListError(const QString &servers, const QString &ports);

// The same connection for reading only, preferring a standby server among the servers given
// (libpq's target_session_attrs=prefer-standby): with none answering it is made to the primary.
QString forReading(const QString &connectionString);

// Gives the connection its parameters from the string. A SERVER starting with "/" is a socket
// directory; several servers (and ports) separated by commas are tried in turn, and the
// connection is made only to one that accepts writes (the primary) unless the string asks for
// reading (forReading) or PGTARGETSESSIONATTRS says otherwise. PGPASSWORD, when set, takes the
// place of PWD; an empty PWD leaves the password to libpq (~/.pgpass). Every link bounds its
// waits: TCP keepalives and a user timeout notice a dead link within about 30 seconds, and the
// program's watch of each wait a link that stays open but silent (link_watch.h).
void configure(QSqlDatabase &db, const QString &connectionString);

}  // namespace connection
