/*
 * Checks and writes rows of the journal accounts_dep.smena together with their timesheet day
 * cells, each write inside one transaction run by atomically. positionLimitError bounds a row's
 * quantity, rejects, hours and pay. journalImage builds the RowImage a row is compared on, either
 * from the journal's current row or from a PositionRecord. writePosition refuses out-of-range
 * rows, then takes shared locks on the worker, product and operation, the month locks and a lock
 * on the row's duplicate key, then checks references and duplicates before it inserts or updates.
 * deletePosition and setPositionMark take the month lock and pass the caller's row image to
 * execOver with their statement.
 */
#include "production/position_writer.h"

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "ui/prompter.h"

namespace {

// Two-digit day and month and a four-digit year, the form that the to_date(..., 'DD.MM.YYYY')
// calls in the statements below parse.
QString dmy(const QDate &d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The columns a journal row is compared on before it is changed, confirmed or deleted.
const QStringList kJournalColumns{
    QStringLiteral("w_id"), QStringLiteral("i_id"),   QStringLiteral("o_id"),
    QStringLiteral("cena"), QStringLiteral("kol_vo"), QStringLiteral("brak"),
    QStringLiteral("data"), QStringLiteral("smena"),  QStringLiteral("color"),
    QStringLiteral("time"), QStringLiteral("ok")};

// The table named in every image built here, keyed by its id column.
const QString kJournalTable = QStringLiteral("accounts_dep.smena");

// The timesheet cell a journal row counts toward, taken from its image; gives the old cell of a
// changed row and the cell of a deleted or marked row.
ShiftCell cellOf(const RowImage &row) {
    return {row.value(QStringLiteral("w_id")).toInt(), row.value(QStringLiteral("smena")).toInt(),
            row.value(QStringLiteral("data")).toDate()};
}

// The worker, product and operation of a row still exist; the caller holds their locks shared.
void checkReferences(TDataModule6 &dm, const PositionRecord &r) {
    // One select counts all three references in a single round trip. The first missing one, in the
    // order worker, product, operation, is thrown as a Refusal out of the caller's transaction
    // lambda.
    DataSet q(QStringLiteral("position_refs"));
    q.setDatabase(dm.ADO_DB);
    q.SQL << QStringLiteral(
                 "select (select count(*) from accounts_dep.person where id=%1) as w, "
                 "(select count(*) from accounts_dep.izdel where id=%2) as p, "
                 "(select count(*) from accounts_dep.oper where id=%3) as o")
                 .arg(r.worker)
                 .arg(r.product)
                 .arg(r.operation);
    q.Open();
    if (q.FieldByName(QStringLiteral("w")).toInt() == 0)
        throw Refusal(QStringLiteral("Работник удален другим пользователем."));
    if (q.FieldByName(QStringLiteral("p")).toInt() == 0)
        throw Refusal(QStringLiteral("Изделие удалено другим пользователем."));
    if (q.FieldByName(QStringLiteral("o")).toInt() == 0)
        throw Refusal(QStringLiteral("Операция удалена другим пользователем."));
}

}  // namespace

// Returns the first broken limit, checking quantity, rejects, hours and then pay, or an empty
// string when the row fits. Pay is (quantity - rejects) * price in Decimal: quantity 10, rejects 2
// and price 1.5 give 8 * 1.5 = 12, which is compared with MaxRowPay.
QString positionLimitError(const PositionRecord &r) {
    if (r.quantity > MaxRowQuantity)
        return QStringLiteral("Количество не может превышать %1!").arg(MaxRowQuantity);
    if (r.rejects > MaxRowRejects)
        return QStringLiteral("Брак не может превышать %1!").arg(MaxRowRejects);
    if (r.hours > MaxRowHours)
        return QStringLiteral("Время не может превышать %1 ч!").arg(MaxRowHours);
    // The pay of the row: worked out exactly (a product past the range is refused as such).
    if (Decimal::fromInteger(r.quantity - r.rejects) * r.price > MaxRowPay)
        return QStringLiteral("Сумма позиции не может превышать 9999999,99!");
    return {};
}

// The journal's current row over kJournalColumns: the state that a later change, mark or deletion
// is compared against.
RowImage journalImage(const DataSet &journal) {
    return RowImage::fromDataSet(kJournalTable, QStringLiteral("id"), journal, kJournalColumns);
}

// The same image assembled from a record with a given id and mark. The price is rounded to four
// decimals exactly as writePosition writes it.
RowImage journalImage(int id, const PositionRecord &r, const QVariant &ok) {
    RowImage image(kJournalTable, QStringLiteral("id"), id);
    image.add(QStringLiteral("w_id"), r.worker);
    image.add(QStringLiteral("i_id"), r.product);
    image.add(QStringLiteral("o_id"), r.operation);
    image.add(QStringLiteral("cena"), r.price.round(4).toString());
    image.add(QStringLiteral("kol_vo"), QString::number(r.quantity));
    image.add(QStringLiteral("brak"), r.rejects);
    image.add(QStringLiteral("data"), r.date);
    image.add(QStringLiteral("smena"), r.shift);
    image.add(QStringLiteral("color"), r.color);
    image.add(QStringLiteral("time"), r.hours);
    image.add(QStringLiteral("ok"), ok);
    return image;
}

// Answers the id of the inserted or changed row, or nullopt for a duplicate. A null changed image
// inserts; otherwise the row with changed's key is updated.
std::optional<int> writePosition(TDataModule6 &dm, const PositionRecord &r,
                                 const RowImage &changed) {
    const QString limit = positionLimitError(r);
    if (!limit.isEmpty())
        throw Refusal(limit);
    const QString price = r.price.round(4).toString();
    const QString today = dmy(QDate::currentDate());
    // 0 means insert. A changed row's own id is left out of the duplicate count, so saving it with
    // its key unchanged is not counted against itself.
    const int changedId = changed.isNull() ? 0 : changed.key().toInt();
    QString dup = QStringLiteral(
                      "select count(id) as cnt from accounts_dep.SMENA where w_id=%1 and o_id=%2 "
                      "and i_id=%3 and data=to_date('%4', 'DD.MM.YYYY') and smena=%5")
                      .arg(r.worker)
                      .arg(r.operation)
                      .arg(r.product)
                      .arg(dmy(r.date))
                      .arg(r.shift);
    if (changedId)
        dup += QStringLiteral(" and id<>%1").arg(changedId);
    // Colour is part of the duplicate key. Worker 7, operation 3, product 12 and shift 2 give "...
    // w_id=7 and o_id=3 and i_id=12 and data=... and smena=2", plus "and id<>N" when row N is
    // changed, then "and color=0".
    dup += QStringLiteral(" and color=%1").arg(r.color);

    // The row's values in the order both statements name them (%1 to %11).
    const auto withValues = [&](const QString &text) {
        // QString::arg replaces the lowest-numbered marker still left, so the chain fills %1 to
        // %11 in turn. The update adds its %12 with one more arg afterwards.
        return text.arg(r.worker)
            .arg(r.product)
            .arg(r.operation)
            .arg(price)
            .arg(r.quantity)
            .arg(r.rejects)
            .arg(dmy(r.date))
            .arg(r.shift)
            .arg(r.color)
            .arg(r.hours)
            .arg(today);
    };

    // Set inside the transaction and read after it, so the message is shown only once atomically
    // has returned.
    bool duplicate = false;
    const int id = atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Cleared on each entry to the lambda, so a value left by an earlier run of it cannot
        // carry over.
        duplicate = false;
        // Held shared, as checkReferences expects, while a row that refers to these three is
        // written.
        tx.lockShared(lockscope::Worker, {r.worker});
        tx.lockShared(lockscope::Product, {r.product});
        tx.lockShared(lockscope::Operation, {r.operation});
        // Locks the month of the new date, and also the month of the changed row's old date,
        // because cells of both months may be written.
        daycells::lockMonth(tx, r.date);
        if (!changed.isNull())
            daycells::lockMonth(tx, cellOf(changed).date);
        // Locks the duplicate key itself. Two workstations saving the same worker, operation,
        // product, date, shift and colour then run the count and the write one after the other,
        // not side by side.
        tx.lock(QStringLiteral("smena.position"),
                {r.worker, r.operation, r.product, r.date, r.shift, r.color});
        checkReferences(dm, r);
        // A duplicate returns 0 from the lambda and writes nothing; the flag, not the id, tells
        // the caller.
        if (dm.lookup(dup, QStringLiteral("cnt")).toInt() > 0) {
            duplicate = true;
            return 0;
        }
        int rowId = changedId;
        if (!changedId) {
            // New rows start with ok 'no' and the document fields set to 0. vvod is stamped with
            // today, and "returning id" gives the new key.
            DataSet ins(QStringLiteral("ins_smena"));
            ins.setDatabase(dm.ADO_DB);
            ins.SQL << QStringLiteral(
                "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, "
                "data, smena, color, time, vvod,ok, prize, id_doc, id_doc_item, "
                "f_gds_qty_use, id_gds_use, id_cons_use) values(%1, %2, %3, %4,%5, "
                "%6, to_date('%7', 'DD.MM.YYYY HH24:MI:SS'), %8, %9, %10, "
                "to_date('%11', 'DD.MM.YYYY'), 'no', 0, 0, 0, 0, 0, 0) returning id "
                "as cur_id");
            // The statement is the last SQL line, and the values are filled into it in place.
            ins.SQL.last() = withValues(ins.SQL.last());
            ins.Open();
            rowId = ins.FieldByName(QStringLiteral("cur_id")).toInt();
        } else {
            // Rewrites every column but ok, so the row keeps its mark. It resets the same document
            // fields to 0, stamps vvod with today and runs through execOver with the changed
            // image.
            DataSet upd(QStringLiteral("SmenaIU"));
            upd.setDatabase(dm.ADO_DB);
            upd.SQL << QStringLiteral(
                "update accounts_dep.SMENA set w_id=%1, i_id=%2, o_id=%3, cena=%4, "
                "kol_vo=%5, brak=%6, data=to_date('%7', 'DD.MM.YYYY'), smena=%8, "
                "color=%9, time=%10, vvod=to_date('%11', 'DD.MM.YYYY'), prize=0, "
                "id_doc=0, id_doc_item=0, f_gds_qty_use=0, id_gds_use=0, "
                "id_cons_use=0 where id=%12");
            upd.SQL.last() = withValues(upd.SQL.last()).arg(changedId);
            execOver(upd, changed);
        }
        // The new cell is upserted. If a change moved the row, for instance from shift 1 to shift
        // 2, the old cell (same worker, shift 1, same date) is recomputed as well, since it lost
        // this row.
        const ShiftCell cell{r.worker, r.shift, r.date};
        daycells::upsert(dm, cell);
        if (!changed.isNull()) {
            const ShiftCell old = cellOf(changed);
            if (old.worker != cell.worker || old.shift != cell.shift || old.date != cell.date)
                daycells::recompute(dm, old);
        }
        return rowId;
    });
    if (duplicate) {
        // Told only now: the transaction and its locks are gone, nobody waits for the box.
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Позиция с такими параметрами уже заведена!"));
        return std::nullopt;
    }
    // The new row's id from the insert, or changedId for an update.
    return id;
}

// Deletes the row by the image's key and recomputes the day cell it counted toward, in one
// transaction under that month's lock.
void deletePosition(TDataModule6 &dm, const RowImage &row) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        const ShiftCell cell = cellOf(row);
        daycells::lockMonth(tx, cell.date);
        DataSet del(QStringLiteral("DelSmena"));
        del.setDatabase(dm.ADO_DB);
        del.SQL << QStringLiteral("delete from accounts_dep.smena where id=") +
                       QString::number(row.key().toInt());
        execOver(del, row);
        daycells::recompute(dm, cell);
    });
}

// Writes mark into the row's ok column through bound parameters, not spliced text.
void setPositionMark(TDataModule6 &dm, const RowImage &row, const QString &mark) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Held shared like every writer of the month: a closing waits for it, and it for one.
        daycells::lockMonth(tx, cellOf(row).date);
        DataSet upd(QStringLiteral("updtOK"));
        upd.setDatabase(dm.ADO_DB);
        upd.setSql(QStringLiteral("update accounts_dep.smena set ok=:ok where id=:id"));
        upd.setParam(QStringLiteral("ok"), mark);
        upd.setParam(QStringLiteral("id"), row.key().toInt());
        execOver(upd, row);
    });
}
