#include "data/transaction.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include "data/db_error.h"

namespace {
// Depth of open guards per connection name: only the outermost begins and ends.
QHash<QString, int> &depths() {
    static QHash<QString, int> d;
    return d;
}
}  // namespace

Transaction::Transaction(QSqlDatabase db) : m_db(db) {
    int &depth = depths()[m_db.connectionName()];
    if (depth == 0) {
        if (!m_db.transaction())
            throw DbError(m_db.lastError().text(), QStringLiteral("BEGIN"));
        m_owner = true;
    }
    ++depth;
}

Transaction::~Transaction() {
    --depths()[m_db.connectionName()];
    if (m_owner && !m_done) m_db.rollback();
}

void Transaction::lock(const QString &scope, const QVariantList &key) {
    QByteArray text = scope.toUtf8();
    for (const QVariant &v : key) text += '\x1f' + v.toString().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha1);
    const qint64 k = qFromBigEndian<qint64>(hash.constData());
    QSqlQuery q(m_db);
    const QString sql = QStringLiteral("select pg_advisory_xact_lock(%1)").arg(k);
    if (!q.exec(sql)) throw DbError(q.lastError().databaseText(), sql);
}

void Transaction::commit() {
    if (m_done) return;
    m_done = true;
    if (m_owner && !m_db.commit())
        throw DbError(m_db.lastError().text(), QStringLiteral("COMMIT"));
}
