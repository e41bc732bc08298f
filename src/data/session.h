#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QStringList>

// The life of the program's connection: the statements every new connection starts with, and
// connecting again after the server went away (a restart, a network break). Nothing is retried
// inside a transaction: a transaction cut off by a lost connection is reported, and the next
// action connects again.
struct pg_conn;

namespace session {

// libpq's own handle of an open connection (null when there is none).
pg_conn *libpqHandle(const QSqlDatabase &db);

// Remembers the statements run right after every connect of db (date style, encoding).
void setStartStatements(const QSqlDatabase &db, const QStringList &statements);
void runStartStatements(QSqlDatabase &db);

// How the session plans the statements kept prepared on it: for each run's values (as the start
// statements set it), or once for any values and reused; unknown after a transaction that set
// it rolled back. The data sets switch it as their statements need (DataSet::setPlannedOnce).
enum class PlanMode { Unknown, ForValues, Once };
PlanMode planMode(const QSqlDatabase &db);
void setPlanMode(const QSqlDatabase &db, PlanMode mode);
QStringList startStatementsOf(const QSqlDatabase &db);

// Before a statement outside any transaction: when the server has closed the connection since
// the last statement, connects again. Throws ConnectionLost when the server is still away.
void ensureConnected(QSqlDatabase &db);

// After a failed statement: the failure was the loss of the connection. sqlState is the
// failure's code: a server that ends the session (a transaction idle too long, the
// administrator, a crash) says so before its end of the connection arrives, and such a
// connection is made again by the next action even while its end is still on the way.
bool lost(const QSqlDatabase &db, const QString &sqlState = QString());
// The code names a failure after which the server ends the session.
bool endsSession(const QString &sqlState);

// What happens to the program's connections, for those that keep something on them (the
// channels a connection listens on are gone with the connection it replaces).
class SessionEvents : public QObject {
    Q_OBJECT
signals:
    // The connection was made again after it was lost.
    void reconnected(const QString &connectionName);
};
SessionEvents &events();

// Closes the dead connection and opens it again with the same settings and start statements;
// false when the server cannot be reached.
bool reconnect(QSqlDatabase &db);

}  // namespace session
