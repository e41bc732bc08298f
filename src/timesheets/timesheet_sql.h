#pragma once

// Statement texts of the timesheet windows.

#include <QString>
#include <QStringList>

#include "data/shared_sql.h"

namespace sql {

// Journal hours of one day per shift and worker: the source of a month's shift rows.
inline const char *const ShiftDayHours =
    " select smena, w_id, sum(time) as tim from accounts_dep.smena where data=:data group by "
    "smena,w_id;";

// Hours of one day's hourly entries per worker, kind, night flag and group: the source of a
// month's hourly rows.
inline const char *const HourlyDayHours =
    " select f.id_p, f.id_o, f.i_night, sum(f.cnt) as tim, f.id_nom from accounts_dep.fatigue f "
    "where f.d_date =:data group by f.id_p, f.id_o, f.i_night, f.id_nom order by id_p;";

// The day sums of a worker's timesheet rows, "sum(h.d1) as d1, ... sum(h.d31) as d31", and the
// same columns read from the summed rows t.
inline QString daySums() {
    QStringList s;
    for (int d = 1; d <= 31; ++d) s << QStringLiteral("sum(h.d%1) as d%1").arg(d);
    return s.join(QStringLiteral(",\n"));
}
inline QString dayColumns() {
    QStringList s;
    for (int d = 1; d <= 31; ++d) s << QStringLiteral("t.d%1").arg(d);
    return s.join(QStringLiteral(", "));
}

// Piece work per worker: his shift rows, journal hours, money and money per hour (0 when the
// month has no hours).
inline QString pieceWorkMonth() {
    return QStringLiteral("with ") + journalSums() +
           QStringLiteral(
               "\nselect t.fio, t.id, t.i_type, s.hours as i_time, "
               "s.money::numeric(10,2) as f_price,\n"
               "case when coalesce(s.hours,0)::numeric(10,2)=0 then 0 else "
               "coalesce(s.money/s.hours,0)::numeric(10,2) end as average_price,\n") +
           dayColumns() + QStringLiteral("\nfrom (select p.s_caption fio, p.id, h.i_type,\n") +
           daySums() +
           QStringLiteral(
               "\nfrom  cmn_contractor.person p, accounts_dep.h_tabel h\n"
               "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and "
               "i_type=0\n"
               "group by p.id, p.s_caption, h.i_type) t\n"
               "left join s on s.w_id=t.id\n"
               "order by fio");
}

// Hourly work of one kind (7777 maintenance works, 7778 average piece rate) per worker and
// night flag. The money per hour is 0 when there are no hours.
inline QString hourlyMonth(int kind) {
    const QString k = QString::number(kind);
    return QStringLiteral(
               "with f as (select f.id_p, f.i_night, sum(f.cnt) as hours, "
               "sum(f.cnt*f.price) as money\n"
               "  from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 "
               "and f.id_o=%1 group by f.id_p, f.i_night)\n"
               "select t.fio, t.id, t.i_type, t.s_night, t.i_night, f.hours as i_time, "
               "f.money::numeric(10,2) as f_price,\n"
               "case when coalesce(f.hours,0)::numeric(10,2)=0 then 0 else "
               "coalesce(f.money/f.hours,0)::numeric(10,2) end as average_price,\n")
               .arg(k) +
           dayColumns() +
           QStringLiteral(
               "\nfrom (select p.s_caption fio, p.id,h.i_type, case when "
               "h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night,\n") +
           daySums() +
           QStringLiteral(
               "\nfrom  cmn_contractor.person p, accounts_dep.h_tabel h\n"
               "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and "
               "i_type=%1\n"
               "group by p.id, p.s_caption, h.i_type, h.i_night) t\n"
               "left join f on f.id_p=t.id and f.i_night=t.i_night\n"
               "order by fio")
               .arg(k);
}

// Everything per worker: journal and hourly hours and money, each part 0 when empty.
inline QString generalMonth() {
    return QStringLiteral("with ") + journalSums() +
           QStringLiteral(
               ",\nf as (select f.id_p, sum(f.cnt) as hours, sum(f.cnt*f.price) as money\n"
               "  from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 "
               "group by f.id_p)\n"
               "select t.fio, t.id, coalesce(s.hours,0)+coalesce(f.hours,0) as i_time,\n"
               "coalesce(s.money::numeric(10,2),0)+coalesce(f.money::numeric(10,2),0) "
               "as f_price,\n") +
           dayColumns() + QStringLiteral("\nfrom (select p.s_caption fio, p.id,\n") + daySums() +
           QStringLiteral(
               "\nfrom  cmn_contractor.person p, accounts_dep.h_tabel h\n"
               "where h.year=:i_year and h.month=:i_month and h.w_id=p.id\n"
               "group by p.id, p.s_caption) t\n"
               "left join s on s.w_id=t.id\n"
               "left join f on f.id_p=t.id\n"
               "order by fio");
}

// The shop's month totals, each in the field price.
inline const char *const PieceWorkTotal =
    "select sum((s.kol_vo-s.brak)*s.cena)::numeric(100,2) as price from accounts_dep.smena s "
    "where s.data<:d_date1 and s.data>=:d_date2 and s.cena>0 and s.kol_vo>0";

inline QString hourlyTotal(int kind) {
    return QStringLiteral(
               "select sum(f.cnt*f.price)::numeric(100,2) as price from accounts_dep.fatigue f "
               "where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.cnt>0 and f.price>0 and "
               "f.id_o=%1")
        .arg(kind);
}

// Journal money plus the money of hourly entries of every kind; a missing part counts 0, and
// the total is empty only when both parts are.
inline const char *const MonthTotal =
    "select(\n"
    "(select case when a is null and b is null then null else coalesce(a,0)+coalesce(b,0) end "
    "from (select "
    "(select sum((s.kol_vo-s.brak)*s.cena) from accounts_dep.smena s where s.data<:d_date1 and "
    "s.data>=:d_date2 and s.cena>0 and s.kol_vo>0) a,\n"
    "(select sum(f.cnt*f.price) from accounts_dep.fatigue f where f.d_date<:d_date3 and "
    "f.d_date>=:d_date4 and f.cnt>0 and f.price>0) b) parts)::numeric(20,2)) price";

// Years that have timesheet rows.
inline const char *const TimesheetYears =
    "select distinct ht.year from accounts_dep.h_tabel ht order by year";

}  // namespace sql
