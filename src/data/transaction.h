#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <functional>
#include <type_traits>

// Runs the statements of one action as a whole: begins on construction, rolls back in the
// destructor unless commit() was called. Nested guards on one connection join the outer one.
//
// Lock order, one for the whole program, so that two workstations never wait on each other in
// a circle: reference rows (worker, product, operation, operation type, group: lockscope::) first,
// then the worker's timesheet month, then the key of the journal or timesheet row.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Serializes this action with any other holding the same key until the transaction ends
    // (pg_advisory_xact_lock). Keys are combined into one 64-bit hash.
    void lock(const QString &scope, const QVariantList &key);
    // The same key taken in shared mode: shared holders run side by side and only wait for an
    // exclusive holder (pg_advisory_xact_lock_shared).
    void lockShared(const QString &scope, const QVariantList &key);
    void commit();

    // A transaction is open on this connection / on any connection of the program.
    static bool isOpen(const QSqlDatabase &db);
    static bool anyOpen();

private:
    QSqlDatabase m_db;
    bool m_owner = false;
    bool m_done = false;
};

// Scopes of the reference-row locks: a save that refers to the row takes its lock shared, a
// deletion of the row takes it exclusive, so no save lands on a row being deleted.
namespace lockscope {
inline const QString Worker = QStringLiteral("ref.worker");
inline const QString Product = QStringLiteral("ref.product");
inline const QString Operation = QStringLiteral("ref.operation");
inline const QString OperationType = QStringLiteral("ref.operation_type");
inline const QString Group = QStringLiteral("ref.group");
}  // namespace lockscope

// The 64-bit advisory-lock key of a scope and key values (the same for every workstation).
qint64 advisoryKey(const QString &scope, const QVariantList &key);

namespace txdetail {
void runAtomically(QSqlDatabase db, const std::function<void(Transaction &)> &action);
}

// Runs one action in a transaction of its own and commits it. A deadlock or a serialization
// failure rolls the action back and runs it again, a few times with a short pause, before the
// user is told in the system's words; the action must therefore change nothing but the database
// until it returns. Inside an outer transaction the action joins it, and the outermost retries.
template <typename F>
auto atomically(QSqlDatabase db, F &&action) -> std::invoke_result_t<F, Transaction &> {
    using R = std::invoke_result_t<F, Transaction &>;
    if constexpr (std::is_void_v<R>) {
        txdetail::runAtomically(db, [&](Transaction &tx) { action(tx); });
    } else {
        R result{};
        txdetail::runAtomically(db, [&](Transaction &tx) { result = action(tx); });
        return result;
    }
}
