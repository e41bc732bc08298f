#include "data/session.h"

#include <QHash>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <libpq-fe.h>

#include "data/dataset.h"
#include "data/db_error.h"

namespace {

QHash<QString, QStringList> &startStatements() {
    static QHash<QString, QStringList> s;
    return s;
}

PGconn *handleOfDb(const QSqlDatabase &db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    // The driver names the handle's type after libpq's struct.
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 &&
                         qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(v.constData());
}

}  // namespace

namespace session {

pg_conn *libpqHandle(const QSqlDatabase &db) { return handleOfDb(db); }

SessionEvents &events() {
    static SessionEvents e;
    return e;
}

void setStartStatements(const QSqlDatabase &db, const QStringList &statements) {
    startStatements().insert(db.connectionName(), statements);
}

QStringList startStatementsOf(const QSqlDatabase &db) {
    return startStatements().value(db.connectionName());
}

void runStartStatements(QSqlDatabase &db) {
    QSqlQuery q(db);
    for (const QString &s : startStatements().value(db.connectionName())) {
        if (!q.exec(s)) {
            if (lost(db)) throw ConnectionLost(s);
            throw DbError(q.lastError().databaseText(), s, q.lastError().nativeErrorCode());
        }
    }
}

bool lost(const QSqlDatabase &db) {
    PGconn *conn = handleOfDb(db);
    if (!db.isOpen() || !conn) return false;
    // A server that ended the session sends its farewell first and the end of the connection
    // after it: read what is there before deciding.
    if (PQstatus(conn) != CONNECTION_BAD) PQconsumeInput(conn);
    return PQstatus(conn) == CONNECTION_BAD;
}

void ensureConnected(QSqlDatabase &db) {
    // Only a connection that was made once and remembers how it starts is brought back.
    if (!startStatements().contains(db.connectionName())) return;
    PGconn *conn = handleOfDb(db);
    if (conn && db.isOpen()) {
        // Reads what the server may have sent meanwhile without waiting: a server that
        // closed the connection (restart, administrator) marks it bad here. Its farewell
        // message comes first and the end of the connection with the next read.
        for (int i = 0; i < 3 && PQstatus(conn) != CONNECTION_BAD; ++i)
            if (!PQconsumeInput(conn)) break;
        if (PQstatus(conn) != CONNECTION_BAD) return;
    }
    if (!reconnect(db)) throw ConnectionLost(QStringLiteral("connect"));
}

bool reconnect(QSqlDatabase &db) {
    // Statements prepared on the old connection do not exist on the new one.
    DataSet::releasePrepared(db);
    db.close();
    if (!db.open()) return false;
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
