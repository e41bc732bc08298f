#include "rules/maintenance/hourly_entries.h"

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/table_columns.h"
#include "data/transaction.h"
#include "rules/production/month_closing.h"

namespace {

// The columns of accounts_dep.fatigue an entry writes, each with its value in the entry. The
// month and year follow the date, so a change is compared on the date alone.
const TableColumns<HourlyEntry> kFatigue(
    "accounts_dep.fatigue", "id",
    {{"id_nom", [](const HourlyEntry &e) { return QVariant(e.group); }},
     {"id_o", [](const HourlyEntry &e) { return QVariant(e.kind); }},
     {"id_p", [](const HourlyEntry &e) { return QVariant(e.worker); }},
     {"d_date", [](const HourlyEntry &e) { return QVariant(e.date); }},
     {"i_mnth", [](const HourlyEntry &e) { return QVariant(e.date.month()); }, false},
     {"i_year", [](const HourlyEntry &e) { return QVariant(e.date.year()); }, false},
     {"i_smena", [](const HourlyEntry &e) { return QVariant(e.shift); }},
     {"cnt", [](const HourlyEntry &e) { return QVariant(e.hours); }},
     {"price", [](const HourlyEntry &e) { return QVariant(e.price.toString()); }},
     {"i_holiday", [](const HourlyEntry &e) { return QVariant(e.holiday ? 1 : 0); }},
     {"i_night", [](const HourlyEntry &e) { return QVariant(e.night ? 1 : 0); }}});

bool sameKey(const HourlyCell &a, const HourlyCell &b) {
    return a.worker == b.worker && a.kind == b.kind && a.group == b.group && a.night == b.night &&
           a.date == b.date;
}

}  // namespace

Decimal hourPrice(const Decimal &norm, bool dayOff, bool night) {
    Decimal price = norm;
    if (dayOff)
        price = price * Decimal(2);
    if (night)
        price = price * *Decimal::parse(QStringLiteral("1.2"));
    return price;
}

RowImage entryImage(const DataSet &list) {
    return kFatigue.shown(list);
}

HourlyCell cellOf(const RowImage &entry) {
    const auto key = [&](const char *c) {
        return entry.value(QLatin1String(c)).toString().trimmed().toLongLong();
    };
    return {int(key("id_p")), int(key("id_o")), key("i_night") != 0 ? 1 : 0, key("id_nom"),
            entry.value(QStringLiteral("d_date")).toDate()};
}

void writeHourlyEntry(TDataModule6 &dm, const HourlyEntry &e, const RowImage &changed) {
    if (e.hours > MaxEntryHours)
        throw Refusal(QStringLiteral("Время не может превышать %1 ч!").arg(MaxEntryHours));
    const QString sql =
        changed.isNull()
            ? QStringLiteral(
                  "INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, "
                  "i_smena, cnt, price, i_holiday, i_night)VALUES(:id_nom, :id_o, :id_p, "
                  ":d_date, :i_mnth, :i_year, :i_smena, :cnt, :price, :i_holiday, :i_night)")
            : QStringLiteral(
                  "UPDATE accounts_dep.fatigue SET id_nom=:id_nom, id_o=:id_o, id_p=:id_p, "
                  "cnt=:cnt, price=:price, i_holiday=:i_holiday, i_night=:i_night where id=:id");
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        tx.lockShared(lockscope::Worker, {e.worker});
        tx.lockShared(lockscope::Group, {e.group});
        // A changed entry keeps its date: its old and new cells lie on the same day.
        const std::optional<HourlyCell> old =
            changed.isNull() ? std::nullopt : std::optional<HourlyCell>(cellOf(changed));
        HourlyCell cell = e.cell();
        if (old)
            cell.date = old->date;
        daycells::lockMonth(tx, cell.date);
        const QVariant refs = dm.lookup(
            QStringLiteral("select (select count(*) from accounts_dep.person where id=:w) * 10 + "
                           "(select count(*) from cmn_classifier.item where id=:g) as cnt"),
            QStringLiteral("cnt"),
            {{QStringLiteral("w"), e.worker}, {QStringLiteral("g"), e.group}});
        if (refs.toInt() / 10 == 0)
            throw Refusal(QStringLiteral("Работник удален другим пользователем."));
        if (refs.toInt() % 10 == 0)
            throw Refusal(QStringLiteral("Номенклатурная группа удалена другим пользователем."));
        DataSet &cmd = dm.kept(sql);
        kFatigue.bind(cmd, e);
        cmd.setParam(QStringLiteral("id"), changed.isNull() ? 0 : changed.key().toInt());
        if (changed.isNull())
            cmd.ExecSQL();
        else
            execOver(cmd, changed);
        daycells::upsert(dm, cell);
        if (old && !sameKey(*old, cell))
            daycells::recompute(dm, *old);
    });
}

void deleteHourlyEntry(TDataModule6 &dm, const RowImage &entry) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        const HourlyCell cell = cellOf(entry);
        daycells::lockMonth(tx, cell.date);
        DataSet &del = dm.kept(QStringLiteral("delete from accounts_dep.fatigue where id=:id"));
        del.setParam(QStringLiteral("id"), entry.key().toInt());
        execOver(del, entry);
        daycells::recompute(dm, cell);
    });
}

QString averageRateStatement() {
    const QString entries = QStringLiteral("i_mnth = :m and i_year = :y and id_o =7778");
    // The month's journal is summed once per worker of the month's entries, not once per
    // entry: each entry's price is its worker's sum of pieces times price, raised by the entry's
    // own night and day-off factors, over the worker's hours. Numeric products and sums are
    // exact, and their scale is the largest of their terms', so that sum times the factors
    // is the very number, to its scale, that summing each journal row already raised gave
    // before: the division and the rounded price are the same to the last digit. A worker
    // without journal rows in the month gets 0 as before; an empty worker key is matched as
    // equal to itself.
    // The money is summed as numeric, not as the double the price column holds, so a rate
    // that ends in a half cent rounds the same way every time; and the products are not joined
    // in: that join only multiplied both sums by the number of products, at the cost of seconds.
    // The worker key is compared as the integer the worker's key is, so indexes are used.
    const QString worker = QStringLiteral(
        "(case when %1.id_p between -2147483648 and 2147483647 then %1.id_p::integer end)");
    return QStringLiteral("with k as (select distinct ") + worker.arg(QStringLiteral("e")) +
           QStringLiteral(" as w_id from accounts_dep.fatigue e where ") + entries +
           QStringLiteral(
               "), r as (select k.w_id, sum(s.time) as hours, "
               "sum((s.kol_vo-s.brak)*s.cena::numeric) as money from k left join "
               "(accounts_dep.smena s join accounts_dep.person p on p.id=s.w_id) on "
               "s.w_id=k.w_id and s.data<") +
           QStringLiteral(":next and s.data>=:first") +
           QStringLiteral(
               " group by k.w_id) UPDATE accounts_dep.fatigue f SET price=case when "
               "coalesce(r.hours,0)::numeric(10,2)=0 then 0 else  coalesce(r.money*((1+f.i_night*"
               "0.2)*(case when f.i_holiday = 0 then 1 else 2 end))/r.hours,0)::numeric(10,2) end "
               "from r where coalesce(r.w_id,0)=coalesce(") +
           worker.arg(QStringLiteral("f")) + QStringLiteral(",0) and (r.w_id is null)=(") +
           worker.arg(QStringLiteral("f")) + QStringLiteral(" is null) and f.") +
           QString(entries).replace(QStringLiteral(" and "), QStringLiteral(" and f."));
}

QVariantMap averageRateValues(int month, int year) {
    const QDate first(year, month, 1);
    return {{QStringLiteral("m"), month},
            {QStringLiteral("y"), year},
            {QStringLiteral("first"), first},
            {QStringLiteral("next"), first.addMonths(1)}};
}

void calculateAverageRate(TDataModule6 &dm, int month, int year) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // A closed month keeps its prices, also where it has no average-rate entry to refuse.
        const QDate first(year, month, 1);
        daycells::lockMonth(tx, first);
        monthclosing::refuseIfClosed(dm, first);
        dm.exec(averageRateStatement(), averageRateValues(month, year));
    });
}
