/*
 * Works out the hourly operator's pay and writes it by building SQL text for
 * accounts_dep.painting_temp and accounts_dep.SMENA, running each statement on the data module's
 * SQL_exec query. operatorPay scales the working list's money by the mode factor and divides it by
 * the list's hours. writeOperatorPay then inserts one journal row and deletes the operator's
 * working list inside one Transaction, whose commit comes only after both statements.
 */
#include "production/operator_pay.h"

#include "data/data_module.h"
#include "data/transaction.h"

namespace {

QString num(qint64 v) {
    return QString::number(v);
}
QString dmy(const QDate &d) {
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The one shared query's text is replaced on each call, so statements run strictly one after
// another on the same object.
void exec(TDataModule6 &dm, const QString &sql) {
    dm.SQL_exec->SQL.clear();
    dm.SQL_exec->SQL << sql;
    dm.SQL_exec->ExecSQL();
}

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

std::optional<OperatorPay> operatorPay(const Decimal &money, const Decimal &hours, qint64 worked,
                                       OperatorMode mode) {
    const Decimal f = operatorFactor(mode);
    // Money is multiplied before the single division, so each result is rounded once. For example,
    // money 100, hours 8, worked 6, Painting: price = 120 / 8 = 15.00 and total = 120 × 6 / 8 =
    // 90.00.
    const auto price = Decimal::divide(money * f, hours, 2);
    const auto total = Decimal::divide(money * f * Decimal(int(worked)), hours, 2);
    // A division that gives nothing, as with zero hours, leaves no pay at all rather than a
    // partial one.
    if (!price || !total)
        return std::nullopt;
    return OperatorPay{*price, *total};
}

void addWorkGroup(TDataModule6 &dm, int operatorId, int worker, int type, const Decimal &rate,
                  const Decimal &hours, qint64 color) {
    exec(dm, QStringLiteral("insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, "
                            "f_time, color) values(") +
                 num(operatorId) + QStringLiteral(", ") + num(worker) + QStringLiteral(", ") +
                 num(type) + QStringLiteral(", ") + rate.toString() + QStringLiteral(", ") +
                 hours.toString() + QStringLiteral(", ") + num(color) + QStringLiteral(")"));
}

void dropWorkingList(TDataModule6 &dm, int operatorId) {
    exec(dm,
         QStringLiteral("DELETE FROM accounts_dep.painting_temp WHERE id_p=") + num(operatorId));
}

void writeOperatorPay(TDataModule6 &dm, const OperatorRecord &r) {
    const QString k = num(operatorKey(r.mode));
    // commit is reached only after both the insert and the delete have run, so an exception from
    // either skips it.
    Transaction tx(dm.ADO_DB);
    // The mode key fills product, operation and colour alike. Quantity 1 and rejects 0 make the
    // row pay one piece at the total. The worked hours go to time, today's date to vvod, and ok is
    // 'no'.
    exec(dm, QStringLiteral("insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, "
                            "data, smena, color, time, vvod,ok, prize, id_doc, id_doc_item, "
                            "f_gds_qty_use, id_gds_use, id_cons_use) values(") +
                 num(r.operatorId) + QStringLiteral(", ") + k + QStringLiteral(", ") + k +
                 QStringLiteral(", ") + r.total.toString() + QStringLiteral(",1,0, to_date('") +
                 dmy(r.date) + QStringLiteral("', 'DD.MM.YYYY HH24:MI:SS'), ") + num(r.shift) +
                 QStringLiteral(", ") + k + QStringLiteral(",") + num(r.hours) +
                 QStringLiteral(", '") + dmy(QDate::currentDate()) +
                 QStringLiteral("', 'no', 0, 0, 0, 0, 0, 0)"));
    dropWorkingList(dm, r.operatorId);
    tx.commit();
}
