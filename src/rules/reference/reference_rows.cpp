/*
 * Deletes shared reference rows and checks rows a save refers to. It counts uses, words the in-use
 * message and runs a deletion in one transaction under the row's exclusive lock: the recount, the
 * cleanup statements, then the delete over the row's image.
 */
#include "rules/reference/reference_rows.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/transaction.h"

QString inUseText(const QString &subject, int count, bool plural) {
    // 21 gives "записи" (21 % 10 is 1, 21 % 100 is 21), while 11 and 12 give "записях".
    const bool one = count % 10 == 1 && count % 100 != 11;
    return QStringLiteral("%1 %2 в %3 %4. Удаление невозможно.")
        .arg(subject, plural ? QStringLiteral("используются") : QStringLiteral("используется"))
        .arg(count)
        .arg(one ? QStringLiteral("записи") : QStringLiteral("записях"));
}

int countOf(TDataModule6 &dm, const QString &statement, const QVariantMap &values) {
    return dm.lookup(statement, QStringLiteral("cnt"), values).toInt();
}

void refuseInUse(const QString &subject, int count, bool plural) {
    if (count > 0)
        throw InUse(inUseText(subject, count, plural));
}

void deleteUnused(TDataModule6 &dm, const RowDeletion &d) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Exclusive, unlike the shared locks saves take, so the uses counted next cannot grow
        // before the commit.
        tx.lock(d.lockScope, {d.key});
        if (d.refuseIfUsed)
            d.refuseIfUsed();
        // The values are bound once, before any statement is set, for the cleanup statements and
        // the delete.
        DataSet cmd(QStringLiteral("delete_row"));
        cmd.setDatabase(dm.ADO_DB);
        for (auto it = d.values.begin(); it != d.values.end(); ++it)
            cmd.setParam(it.key(), it.value());
        for (const QString &statement : d.cleanup) {
            cmd.setSql(statement);
            cmd.ExecSQL();
        }
        // The cleanup runs first, so working-list rows that point at the row are gone before it is
        // deleted.
        cmd.setSql(d.deleteStatement);
        execOver(cmd, d.row);
    });
}

void requireRow(TDataModule6 &dm, const QString &statement, const QString &text,
                const QVariantMap &values) {
    if (countOf(dm, statement, values) == 0)
        throw Refusal(text);
}
