#include "data/transaction.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtEndian>

#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/session.h"

namespace {
// Depth of open guards per connection name: only the outermost begins and ends. Connections
// live in the thread that made them, and so do their depths.
QHash<QString, int> &depths() {
    thread_local QHash<QString, int> d;
    return d;
}

}  // namespace

qint64 advisoryKey(const QString &scope, const QVariantList &key) {
    QByteArray text = scope.toUtf8();
    for (const QVariant &v : key) text += '\x1f' + v.toString().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
    return qFromBigEndian<qint64>(hash.constData());
}

namespace {
constexpr int kAttempts = 5;
}  // namespace

Transaction::Transaction(QSqlDatabase db) : m_db(db) {
    int &depth = depths()[m_db.connectionName()];
    if (depth == 0) {
        session::ensureConnected(m_db);
        const linkwatch::Wait wait(m_db, linkwatch::Kind::Save);
        if (!m_db.transaction()) {
            if (session::lost(m_db, m_db.lastError().nativeErrorCode()))
                throw ConnectionLost(QStringLiteral("BEGIN"), m_db.lastError().text(),
                                     m_db.lastError().nativeErrorCode());
            throw DbError(m_db.lastError().text(), QStringLiteral("BEGIN"),
                          m_db.lastError().nativeErrorCode());
        }
        m_owner = true;
    }
    ++depth;
}

Transaction::~Transaction() {
    --depths()[m_db.connectionName()];
    if (m_owner && !m_done) {
        const linkwatch::Wait wait(m_db, linkwatch::Kind::Save);
        m_db.rollback();
        // A planning mode set inside the transaction went with it.
        session::setPlanMode(m_db, session::PlanMode::Unknown);
    }
}

static void takeLock(QSqlDatabase &db, const char *function, qint64 key) {
    const linkwatch::Wait wait(db, linkwatch::Kind::Save);
    QSqlQuery q(db);
    const QString sql = QStringLiteral("select %1(%2)").arg(QLatin1String(function)).arg(key);
    if (!q.exec(sql)) {
        if (session::lost(db, q.lastError().nativeErrorCode()))
            throw ConnectionLost(sql, q.lastError().databaseText(),
                                 q.lastError().nativeErrorCode());
        throwDbError(q.lastError().databaseText(), sql, q.lastError().nativeErrorCode());
    }
}

void Transaction::lock(const QString &scope, const QVariantList &key) {
    takeLock(m_db, "pg_advisory_xact_lock", advisoryKey(scope, key));
}

void Transaction::lockShared(const QString &scope, const QVariantList &key) {
    takeLock(m_db, "pg_advisory_xact_lock_shared", advisoryKey(scope, key));
}

void Transaction::commit() {
    if (m_done)
        return;
    m_done = true;
    const linkwatch::Wait wait(m_db, linkwatch::Kind::Save);
    if (m_owner && !m_db.commit()) {
        if (session::lost(m_db, m_db.lastError().nativeErrorCode()))
            throw ConnectionLost(QStringLiteral("COMMIT"), m_db.lastError().text(),
                                 m_db.lastError().nativeErrorCode());
        throwDbError(m_db.lastError().text(), QStringLiteral("COMMIT"),
                     m_db.lastError().nativeErrorCode());
    }
}

bool Transaction::isOpen(const QSqlDatabase &db) {
    return depths().value(db.connectionName()) > 0;
}

bool Transaction::anyOpen() {
    const auto &d = depths();
    for (auto it = d.cbegin(); it != d.cend(); ++it)
        if (it.value() > 0)
            return true;
    return false;
}

namespace txdetail {

void runAtomically(QSqlDatabase db, const std::function<void(Transaction &)> &action) {
    const bool nested = Transaction::isOpen(db);
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            action(tx);
            tx.commit();
            return;
        } catch (const DbError &e) {
            if (nested || !e.retryable())
                throw;
            if (attempt >= kAttempts)
                throw Refusal(DbError::busyText());
        }
        // A short random pause lets the other workstation finish first.
        QThread::msleep(20 * attempt + QRandomGenerator::global()->bounded(30));
    }
}

}  // namespace txdetail
