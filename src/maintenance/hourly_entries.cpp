#include "maintenance/hourly_entries.h"

#include "data/data_module.h"
#include "data/transaction.h"

namespace {

QString num(qint64 v) {
    return QString::number(v);
}
QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

void exec(TDataModule6 &dm, const QString &sql) {
    dm.SQL_exec->SQL.clear();
    dm.SQL_exec->SQL << sql;
    dm.SQL_exec->ExecSQL();
}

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

void writeHourlyEntry(TDataModule6 &dm, const HourlyEntry &e, int changedId,
                      std::optional<HourlyCell> movedFrom) {
    const QString price = e.price.toString();
    QString sql;
    if (changedId == 0) {
        sql = QStringLiteral(
                  "INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, "
                  "i_smena, cnt, price, i_holiday, i_night)VALUES(") +
              num(e.group) + QStringLiteral(", ") + num(e.kind) + QStringLiteral(" ,") +
              num(e.worker) + QStringLiteral(", '") +
              e.date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral("', ") +
              num(e.date.month()) + QStringLiteral(", ") + num(e.date.year()) +
              QStringLiteral(", ") + num(e.shift) + QStringLiteral(", ") + num(e.hours) +
              QStringLiteral(", ") + price + QStringLiteral(", ") + flag(e.holiday) +
              QStringLiteral(", ") + flag(e.night) + QStringLiteral(")");
    } else {
        sql = QStringLiteral("UPDATE accounts_dep.fatigue SET id_nom=") + num(e.group) +
              QStringLiteral(", id_o=") + num(e.kind) + QStringLiteral(", id_p=") + num(e.worker) +
              QStringLiteral(", cnt=") + num(e.hours) + QStringLiteral(", price=") + price +
              QStringLiteral(", i_holiday=") + flag(e.holiday) + QStringLiteral(", i_night=") +
              flag(e.night) + QStringLiteral(" where id=") + num(changedId);
    }
    Transaction tx(dm.ADO_DB);
    exec(dm, sql);
    const HourlyCell cell = e.cell();
    daycells::upsert(dm, cell);
    if (movedFrom && !sameKey(*movedFrom, cell))
        daycells::recompute(dm, *movedFrom);
    tx.commit();
}

void deleteHourlyEntry(TDataModule6 &dm, int id, const HourlyCell &cell) {
    Transaction tx(dm.ADO_DB);
    exec(dm, QStringLiteral("delete from accounts_dep.fatigue where id=") + num(id));
    daycells::recompute(dm, cell);
    tx.commit();
}

QString averageRateStatement(int month, int year) {
    const int nextMonth = month == 12 ? 1 : month + 1;
    const int nextYear = month == 12 ? year + 1 : year;
    // The money is summed as numeric, not as the double the price column holds, so a rate
    // that ends in a half cent rounds the same way every time; and the products are not joined
    // in: that join only multiplied both sums by the number of products, at the cost of seconds.
    return QStringLiteral(
               "UPDATE accounts_dep.fatigue f SET price=coalesce((select case when "
               "coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else  "
               "coalesce(sum((s.kol_vo-s.brak)*((s.cena::numeric+s.cena::numeric*f.i_night*0.2)*"
               "(case when f.i_holiday = 0 then 1 else 2 end)))/sum(time),0)::numeric(10,2) end "
               "as price  from accounts_dep.smena s, accounts_dep.person p where  s.data<'01.") +
           num(nextMonth) + QStringLiteral(".") + num(nextYear) +
           QStringLiteral("' and s.data>='01.") + num(month) + QStringLiteral(".") + num(year) +
           QStringLiteral(
               "' and p.id=s.w_id and p.id=f.id_p group by p.id order by fio),0) "
               "where i_mnth = ") +
           num(month) + QStringLiteral(" and i_year = ") + num(year) +
           QStringLiteral(" and id_o =7778");
}

void calculateAverageRate(TDataModule6 &dm, int month, int year) {
    exec(dm, averageRateStatement(month, year));
}
