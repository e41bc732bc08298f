#include "rules/production/position_writer.h"

#include <algorithm>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/table_columns.h"
#include "data/transaction.h"

namespace {

// The head of the journal's insert, the same for a position and for its helpers.
const char *const InsertHead =
    "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, "
    "time, vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values(";

// The journal's columns a position writes, each with its value in a record: the one list the
// statements' values, the duplicate check and the row as read or written are all taken from.
const TableColumns<PositionRecord> kJournal(
    "accounts_dep.smena", "id",
    {{"w_id", [](const PositionRecord &r) { return QVariant(r.worker); }},
     {"i_id", [](const PositionRecord &r) { return QVariant(r.product); }},
     {"o_id", [](const PositionRecord &r) { return QVariant(r.operation); }},
     // The price is written with at most four decimals.
     {"cena", [](const PositionRecord &r) { return QVariant(r.price.round(4).toString()); }},
     {"kol_vo", [](const PositionRecord &r) { return QVariant(r.quantity); }},
     {"brak", [](const PositionRecord &r) { return QVariant(r.rejects); }},
     {"data", [](const PositionRecord &r) { return QVariant(r.date); }},
     {"smena", [](const PositionRecord &r) { return QVariant(r.shift); }},
     {"color", [](const PositionRecord &r) { return QVariant(r.color); }},
     {"time", [](const PositionRecord &r) { return QVariant(r.hours); }}});

ShiftCell cellOf(const RowImage &row) {
    return {row.value(QStringLiteral("w_id")).toInt(), row.value(QStringLiteral("smena")).toInt(),
            row.value(QStringLiteral("data")).toDate()};
}

// The worker, product and operation of a row still exist; the caller holds their locks shared.
void checkReferences(TDataModule6 &dm, const PositionRecord &r) {
    DataSet &q = dm.kept(
        QStringLiteral("select (select count(*) from accounts_dep.person where id=:w) as w, "
                       "(select count(*) from accounts_dep.izdel where id=:p) as p, "
                       "(select count(*) from accounts_dep.oper where id=:o) as o"));
    q.setParam(QStringLiteral("w"), r.worker);
    q.setParam(QStringLiteral("p"), r.product);
    q.setParam(QStringLiteral("o"), r.operation);
    q.Close();
    q.Open();
    if (q.FieldByName(QStringLiteral("w")).toInt() == 0)
        throw Refusal(QStringLiteral("Работник удален другим пользователем."));
    if (q.FieldByName(QStringLiteral("p")).toInt() == 0)
        throw Refusal(QStringLiteral("Изделие удалено другим пользователем."));
    if (q.FieldByName(QStringLiteral("o")).toInt() == 0)
        throw Refusal(QStringLiteral("Операция удалена другим пользователем."));
}

}  // namespace

// The row's values under the names of their columns; the entry date is today's.
void bindJournalValues(DataSet &q, const PositionRecord &r) {
    kJournal.bind(q, r);
    q.setParam(QStringLiteral("vvod"), QDate::currentDate());
}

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

// A journal row is compared on its written columns and its mark.
RowImage journalImage(const DataSet &journal) {
    return kJournal.shown(journal, {QStringLiteral("ok")});
}

RowImage journalImage(int id, const PositionRecord &r, const QVariant &ok) {
    return kJournal.written(id, r, {{"ok", ok}});
}

std::optional<int> writePosition(TDataModule6 &dm, const PositionRecord &r,
                                 const RowImage &changed) {
    const QString limit = positionLimitError(r);
    if (!limit.isEmpty())
        throw Refusal(limit);
    const int changedId = changed.isNull() ? 0 : changed.key().toInt();
    DataSet &dup = dm.kept(QStringLiteral(
        "select count(id) as cnt from accounts_dep.SMENA where w_id=:w_id and o_id=:o_id "
        "and i_id=:i_id and data=:data and smena=:smena and id<>:id and color=:color"));
    bindJournalValues(dup, r);
    // A new row has no id yet: 0 is no row's id.
    dup.setParam(QStringLiteral("id"), changedId);

    bool duplicate = false;
    const int id = atomically(dm.ADO_DB, [&](Transaction &tx) {
        duplicate = false;
        tx.lockShared(lockscope::Worker, {r.worker});
        tx.lockShared(lockscope::Product, {r.product});
        tx.lockShared(lockscope::Operation, {r.operation});
        daycells::lockMonth(tx, r.date);
        if (!changed.isNull())
            daycells::lockMonth(tx, cellOf(changed).date);
        tx.lock(QStringLiteral("smena.position"),
                {r.worker, r.operation, r.product, r.date, r.shift, r.color});
        checkReferences(dm, r);
        dup.Close();
        dup.Open();
        if (dup.FieldByName(QStringLiteral("cnt")).toInt() > 0) {
            duplicate = true;
            return 0;
        }
        int rowId = changedId;
        if (!changedId) {
            DataSet &ins =
                dm.kept(QString::fromUtf8(InsertHead) +
                        QStringLiteral(":w_id, :i_id, :o_id, :cena, :kol_vo, :brak, :data, :smena, "
                                       ":color, :time, :vvod, 'no', 0, 0, 0, 0, 0, 0) "
                                       "returning id as cur_id"));
            bindJournalValues(ins, r);
            ins.Close();
            ins.Open();
            rowId = ins.FieldByName(QStringLiteral("cur_id")).toInt();
            ins.Close();
        } else {
            DataSet &upd = dm.kept(QStringLiteral(
                "update accounts_dep.SMENA set w_id=:w_id, i_id=:i_id, o_id=:o_id, cena=:cena, "
                "kol_vo=:kol_vo, brak=:brak, data=:data, smena=:smena, color=:color, "
                "time=:time, vvod=:vvod, prize=0, id_doc=0, id_doc_item=0, f_gds_qty_use=0, "
                "id_gds_use=0, id_cons_use=0 where id=:id"));
            bindJournalValues(upd, r);
            upd.setParam(QStringLiteral("id"), changedId);
            execOver(upd, changed);
        }
        const ShiftCell cell{r.worker, r.shift, r.date};
        daycells::upsert(dm, cell);
        if (!changed.isNull()) {
            const ShiftCell old = cellOf(changed);
            if (old.worker != cell.worker || old.shift != cell.shift || old.date != cell.date)
                daycells::recompute(dm, old);
        }
        return rowId;
    });
    // The caller tells the user only now: the transaction and its locks are gone, nobody waits
    // for the box.
    if (duplicate)
        return std::nullopt;
    return id;
}

void deletePosition(TDataModule6 &dm, const RowImage &row) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        const ShiftCell cell = cellOf(row);
        daycells::lockMonth(tx, cell.date);
        DataSet &del = dm.kept(QStringLiteral("delete from accounts_dep.smena where id=:id"));
        del.setParam(QStringLiteral("id"), row.key().toInt());
        execOver(del, row);
        daycells::recompute(dm, cell);
    });
}

void setPositionMark(TDataModule6 &dm, const RowImage &row, const QString &mark) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Held shared like every writer of the month: a closing waits for it, and it for one.
        daycells::lockMonth(tx, cellOf(row).date);
        DataSet &upd = dm.kept(QStringLiteral("update accounts_dep.smena set ok=:ok where id=:id"));
        upd.setParam(QStringLiteral("ok"), mark);
        upd.setParam(QStringLiteral("id"), row.key().toInt());
        execOver(upd, row);
    });
}

void writeHelperRows(TDataModule6 &dm, const HelperRows &rows) {
    if (rows.helpers.isEmpty())
        return;
    Transaction tx(dm.ADO_DB);
    // Reference rows first, as every save: the helpers and the product are taken shared, so
    // that a deletion of any of them waits for this save and then sees its rows, and a deletion
    // that came first is found here.
    QList<int> helpers;
    for (const HelperRows::Helper &h : rows.helpers) helpers << h.worker;
    std::sort(helpers.begin(), helpers.end());
    helpers.erase(std::unique(helpers.begin(), helpers.end()), helpers.end());
    for (const int w : helpers) tx.lockShared(lockscope::Worker, {w});
    tx.lockShared(lockscope::Product, {rows.product});
    DataSet cmd(QStringLiteral("SmenaIU"));
    cmd.setDatabase(dm.ADO_DB);
    cmd.setSql(QStringLiteral("select count(*) as cnt from accounts_dep.person where id=:id"));
    for (const int w : helpers) {
        cmd.setParam(QStringLiteral("id"), w);
        cmd.Open();
        const bool gone = cmd.FieldByName(QStringLiteral("cnt")).toInt() == 0;
        cmd.Close();
        if (gone)
            throw Refusal(QStringLiteral("Работник удален другим пользователем."));
    }
    // Each helper's journal row; the helper leaves the list in the same transaction.
    const QString insert = QString::fromUtf8(InsertHead) +
                           QStringLiteral(
                               ":w_id, :i_id, 7779, :cena,1,0, :data, :smena, :color, :time, "
                               "Now(), 'no', 0, 0, 0, 0, 0, 0)");
    const QString drop = QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id=:id");
    for (const HelperRows::Helper &h : rows.helpers) {
        cmd.setSql(insert);
        cmd.setParam(QStringLiteral("w_id"), h.worker);
        cmd.setParam(QStringLiteral("i_id"), rows.product);
        cmd.setParam(QStringLiteral("cena"), h.amount.round(4).toString());
        cmd.setParam(QStringLiteral("data"), rows.date);
        cmd.setParam(QStringLiteral("smena"), rows.shift);
        cmd.setParam(QStringLiteral("color"), rows.color);
        cmd.setParam(QStringLiteral("time"), h.hours.round(0).toString());
        cmd.ExecSQL();
        cmd.setSql(drop);
        cmd.setParam(QStringLiteral("id"), h.listId);
        cmd.ExecSQL();
    }
    tx.commit();
}
