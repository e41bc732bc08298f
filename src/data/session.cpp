#include "data/session.h"

#include <libpq-fe.h>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <mutex>

#include "data/dataset.h"
#include "data/db_error.h"
#include "data/link_watch.h"

namespace {

// The statements and plan modes of every connection, by its name: connections of several
// threads (the worker page's server) reach them at once.
std::mutex namedMutex;

QHash<QString, QStringList> &startStatements() {
    static QHash<QString, QStringList> s;
    return s;
}

// Connections whose session the server said it ends: made again before the next statement.
// Connections live in the thread that made them, and so does this mark.
QSet<QString> &ended() {
    thread_local QSet<QString> s;
    return s;
}

PGconn *handleOfDb(const QSqlDatabase &db) {
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver names the handle's type after libpq's struct.
    if (!v.isValid() ||
        (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

}  // namespace

namespace session {

pg_conn *libpqHandle(const QSqlDatabase &db) {
    return handleOfDb(db);
}

SessionEvents &events() {
    static SessionEvents e;
    return e;
}

void setStartStatements(const QSqlDatabase &db, const QStringList &statements) {
    const std::lock_guard lock(namedMutex);
    startStatements().insert(db.connectionName(), statements);
}

QStringList startStatementsOf(const QSqlDatabase &db) {
    const std::lock_guard lock(namedMutex);
    return startStatements().value(db.connectionName());
}

namespace {
QHash<QString, PlanMode> &planModes() {
    static QHash<QString, PlanMode> modes;
    return modes;
}
}  // namespace

PlanMode planMode(const QSqlDatabase &db) {
    const std::lock_guard lock(namedMutex);
    return planModes().value(db.connectionName(), PlanMode::Unknown);
}

void setPlanMode(const QSqlDatabase &db, PlanMode mode) {
    const std::lock_guard lock(namedMutex);
    planModes().insert(db.connectionName(), mode);
}

void runStartStatements(QSqlDatabase &db) {
    const linkwatch::Wait wait(db, linkwatch::Kind::Read);
    QSqlQuery q(db);
    const QStringList statements = startStatementsOf(db);
    setPlanMode(db, statements.contains(QStringLiteral("SET plan_cache_mode = force_custom_plan"))
                        ? PlanMode::ForValues
                        : PlanMode::Unknown);
    for (const QString &s : statements) {
        if (!q.exec(s)) {
            if (lost(db, q.lastError().nativeErrorCode()))
                throw ConnectionLost(s, q.lastError().databaseText(),
                                     q.lastError().nativeErrorCode());
            throw DbError(q.lastError().databaseText(), s, q.lastError().nativeErrorCode());
        }
    }
}

bool endsSession(const QString &sqlState) {
    // Connection exceptions; idle in a transaction too long; administrator command, crash,
    // database dropped, idle session too long.
    static const QSet<QString> ending{QStringLiteral("25P03"), QStringLiteral("57P01"),
                                      QStringLiteral("57P02"), QStringLiteral("57P04"),
                                      QStringLiteral("57P05")};
    return sqlState.startsWith(QLatin1String("08")) || ending.contains(sqlState);
}

bool lost(const QSqlDatabase &db, const QString &sqlState) {
    PGconn *conn = handleOfDb(db);
    if (!conn)
        return false;
    // A server that ended the session sends its farewell first and the end of the connection
    // after it: read what is there before deciding. The driver may already have marked the
    // connection closed (a statement that failed to be prepared on a dead link).
    if (db.isOpen() && PQstatus(conn) != CONNECTION_BAD)
        PQconsumeInput(conn);
    if (PQstatus(conn) == CONNECTION_BAD)
        return true;
    if (!db.isOpen())
        return false;
    // The farewell came and the end is still on its way (or held up by the network).
    if (!endsSession(sqlState))
        return false;
    ended().insert(db.connectionName());
    return true;
}

void ensureConnected(QSqlDatabase &db) {
    // Only a connection that was made once and remembers how it starts is brought back.
    {
        const std::lock_guard lock(namedMutex);
        if (!startStatements().contains(db.connectionName()))
            return;
    }
    PGconn *conn = handleOfDb(db);
    if (conn && db.isOpen() && !ended().contains(db.connectionName())) {
        // Reads what the server may have sent meanwhile without waiting: a server that
        // closed the connection (restart, administrator) marks it bad here. Its farewell
        // message comes first and the end of the connection with the next read.
        for (int i = 0; i < 3 && PQstatus(conn) != CONNECTION_BAD; ++i)
            if (!PQconsumeInput(conn))
                break;
        if (PQstatus(conn) != CONNECTION_BAD)
            return;
    }
    if (!reconnect(db))
        throw ConnectionLost(QStringLiteral("connect"), db.lastError().text());
}

bool reconnect(QSqlDatabase &db) {
    ended().remove(db.connectionName());
    // Statements prepared on the old connection do not exist on the new one.
    DataSet::releasePrepared(db);
    db.close();
    if (!db.open())
        return false;
    try {
        runStartStatements(db);
    } catch (const DbError &) {
        db.close();
        return false;
    }
    emit events().reconnected(db.connectionName());
    return true;
}

}  // namespace session
