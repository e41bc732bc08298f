/*
 * Works out the hourly pay of the painting operator and of a brigade's auxiliary worker, and
 * writes it as one journal row. A WorkingList keeps the painting_temp rows this workstation added
 * for one operator, known by their ids. It holds the operator's session advisory lock shared from
 * begin until drop or forget. writeOperatorPay inserts the pay record and deletes those same rows
 * in one transaction, and the caller then lets the operator go with forget.
 */
#include "rules/production/operator_pay.h"

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/production/day_cells.h"

namespace {

using Values = QVariantMap;

}  // namespace

Decimal operatorFactor(OperatorMode mode) {
    return *Decimal::parse(mode == OperatorMode::Painting ? QStringLiteral("1.2")
                                                          : QStringLiteral("0.7"));
}

int operatorKey(OperatorMode mode) {
    return mode == OperatorMode::Painting ? 7780 : 7781;
}

std::optional<Decimal> groupRate(const Decimal &money, const Decimal &hours) {
    return Decimal::divide(money, hours, 2);
}

// The price and the total each divide the full product by hours once, so the total is not the
// rounded hour price times worked: money 100, hours 8, worked 6, Painting gives price 120 / 8 =
// 15.00 and total 720 / 8 = 90.00. If either division gives nothing, no pay is returned.
std::optional<OperatorPay> operatorPay(const Decimal &money, const Decimal &hours, qint64 worked,
                                       OperatorMode mode) {
    const Decimal f = operatorFactor(mode);
    const auto price = Decimal::divide(money * f, hours, 2);
    const auto total = Decimal::divide(money * f * Decimal::fromInteger(worked), hours, 2);
    if (!price || !total)
        return std::nullopt;
    return OperatorPay{*price, *total};
}

namespace {

// Session-level advisory lock calls: they outlive transactions and end with the connection.
bool sessionLock(TDataModule6 &dm, const char *function, int operatorId) {
    // The function name goes into the statement text and the key is bound as bigint from the
    // operator's id; only begin's try call uses the answer.
    return dm
        .lookup(QStringLiteral("select %1(:k::bigint) as r").arg(QLatin1String(function)),
                QStringLiteral("r"),
                {{QStringLiteral("k"),
                  advisoryKey(QStringLiteral("painting_temp.operator"), {operatorId})}})
        .toBool();
}

}  // namespace

void WorkingList::begin(TDataModule6 &dm, int operatorId) {
    // A list still held is dropped first, deleting its rows and letting its operator's shared lock
    // go, so that lock is not left held.
    if (m_operator != 0)
        drop(dm);
    // Nobody else works on the operator: what an earlier use left behind goes.
    if (sessionLock(dm, "pg_try_advisory_lock", operatorId)) {
        dm.exec(QStringLiteral("DELETE FROM accounts_dep.painting_temp WHERE id_p=:p"),
                {{QStringLiteral("p"), operatorId}});
        sessionLock(dm, "pg_advisory_unlock", operatorId);
    }
    // Held for the life of the list, this shared lock makes another workstation's try in begin
    // fail, so its cleanup never deletes these rows.
    sessionLock(dm, "pg_advisory_lock_shared", operatorId);
    m_operator = operatorId;
    m_rows.clear();
}

// Gives a PostgreSQL array literal: rows 5 and 9 give "{5,9}", and an empty list gives "{}", which
// matches no row.
QString WorkingList::ownRows() const {
    QStringList ids;
    for (qint64 id : m_rows) ids << QString::number(id);
    return QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}');
}

// begin must come first, since the row is filed under m_operator, which is 0 otherwise. The
// returned id is kept so that drop and the pay write delete only this list's rows.
void WorkingList::add(TDataModule6 &dm, int worker, int type, const Decimal &rate,
                      const Decimal &hours, qint64 color) {
    const QVariant id = dm.lookup(
        QStringLiteral("insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, "
                       "f_time, color) values(:p, :w, :v, :rate, :hours, :color) returning id"),
        QStringLiteral("id"),
        Values{{QStringLiteral("p"), m_operator},
               {QStringLiteral("w"), worker},
               {QStringLiteral("v"), type},
               {QStringLiteral("rate"), rate.toString()},
               {QStringLiteral("hours"), hours.toString()},
               {QStringLiteral("color"), color}});
    m_rows.append(id.toLongLong());
}

// Ids this list did not add are ignored, so a row of another workstation's list for the same
// operator is never deleted here.
void WorkingList::remove(TDataModule6 &dm, qint64 rowId) {
    if (!m_rows.contains(rowId))
        return;
    dm.exec(QStringLiteral("DELETE FROM accounts_dep.painting_temp WHERE id=:id"),
            {{QStringLiteral("id"), rowId}});
    m_rows.removeAll(rowId);
}

void WorkingList::drop(TDataModule6 &dm) {
    // Deletes only ids this list added, and only under its operator; with no rows no statement
    // runs.
    if (!m_rows.isEmpty())
        dm.exec(QStringLiteral("DELETE FROM accounts_dep.painting_temp WHERE id_p=:p and id = "
                               "any(:own::integer[])"),
                {{QStringLiteral("p"), m_operator}, {QStringLiteral("own"), ownRows()}});
    forget(dm);
}

void WorkingList::forget(TDataModule6 &dm) {
    // Unlocks only when a list was begun, so a forget before begin or a second forget releases
    // nothing.
    if (m_operator != 0)
        sessionLock(dm, "pg_advisory_unlock_shared", m_operator);
    m_operator = 0;
    m_rows.clear();
}

void writeOperatorPay(TDataModule6 &dm, const OperatorRecord &r, const WorkingList &list) {
    if (r.hours > MaxOperatorHours)
        throw Refusal(QStringLiteral("Время не может превышать %1 ч!").arg(MaxOperatorHours));
    // k serves as product, operation and colour of the record, which is written as one piece at
    // the total, no rejects, marked 'no'.
    const int k = operatorKey(r.mode);
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // The operator is held shared so that a deletion of the worker waits for this write, and
        // one already done is caught by the count below.
        tx.lockShared(lockscope::Worker, {r.operatorId});
        daycells::lockMonth(tx, r.date);
        if (dm.lookup(
                  QStringLiteral("select count(*) as cnt from accounts_dep.person where id=:id"),
                  QStringLiteral("cnt"), {{QStringLiteral("id"), r.operatorId}})
                .toInt() == 0)
            throw Refusal(QStringLiteral("Работник удален другим пользователем."));
        // The operator's pay record: its product, operation and colour are the record's key.
        dm.exec(QStringLiteral(
                    "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, "
                    "smena, color, time, vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, "
                    "id_gds_use, id_cons_use) values(:w, :k, :k, :total,1,0, :data, :smena, :k, "
                    ":hours, :vvod, 'no', 0, 0, 0, 0, 0, 0)"),
                Values{{QStringLiteral("w"), r.operatorId},
                       {QStringLiteral("k"), k},
                       {QStringLiteral("total"), r.total.toString()},
                       {QStringLiteral("data"), r.date},
                       {QStringLiteral("smena"), r.shift},
                       {QStringLiteral("hours"), r.hours},
                       {QStringLiteral("vvod"), QDate::currentDate()}});
        // The list's rows go in the same transaction as the record, so both are written or
        // neither; the list is const and keeps its ids, so the caller ends it with forget rather
        // than drop.
        dm.exec(QStringLiteral("DELETE FROM accounts_dep.painting_temp WHERE id_p=:p and id = "
                               "any(:own::integer[])"),
                {{QStringLiteral("p"), r.operatorId}, {QStringLiteral("own"), list.ownRows()}});
    });
}
