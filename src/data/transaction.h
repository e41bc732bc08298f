#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// Runs the statements of one action as a whole: begins on construction, rolls back in the
// destructor unless commit() was called. Nested guards on one connection join the outer one.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Serializes this action with any other holding the same key until the transaction ends
    // (pg_advisory_xact_lock). Keys are combined into one 64-bit hash.
    void lock(const QString &scope, const QVariantList &key);
    void commit();

private:
    QSqlDatabase m_db;
    bool m_owner = false;
    bool m_done = false;
};
