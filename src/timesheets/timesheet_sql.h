#pragma once

// Statement texts of the timesheet windows, as the program has always sent them.

#include <QString>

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

// The day sums closing every pay-view query: sum(h.d1) as d1, … sum(h.d31) as d31.
inline QString daySums() {
    QString s;
    for (int d = 1; d <= 31; ++d) {
        s += QStringLiteral("sum(h.d%1) as d%1").arg(d);
        s += d < 31 ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    return s;
}

// Piece work per worker: his shift rows, journal hours, money and money per hour (0 when the
// month has no hours).
inline QString pieceWorkMonth() {
    return QStringLiteral(
               "select p.s_caption fio, p.id,h.i_type,\n"
               "(select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and "
               "s.data>=:d_date2 and s.w_id=p.id) i_time,\n"
               "(select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s "
               "where s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id) f_price,\n"
               "(select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else "
               "coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end from "
               "accounts_dep.smena s where s.data<:d_date5 and s.data>=:d_date6 and "
               "s.w_id=p.id) average_price,\n") +
           daySums() +
           QStringLiteral("from  cmn_contractor.person p, accounts_dep.h_tabel h\n"
                          "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and "
                          "i_type=0\n"
                          "group by p.id, p.s_caption, h.i_type\n"
                          "order by fio");
}

// Hourly work of one kind (7777 maintenance works, 7778 average piece rate) per worker and
// night flag. The money per hour is 0 when there are no hours.
inline QString hourlyMonth(int kind) {
    const QString k = QString::number(kind);
    return QStringLiteral(
               "select p.s_caption fio, p.id,h.i_type, case when h.i_night=0 then 'дн.' else "
               "'ноч.' end as s_night, h.i_night,\n"
               "(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and "
               "f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) "
               "i_time,\n"
               "(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where "
               "f.d_date<:d_date3 and f.d_date>=:d_date4 and f.id_p=p.id and f.id_o=%1 and "
               "f.i_night=h.i_night) f_price,\n"
               "(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else "
               "coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end \n"
               "from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and "
               "f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) average_price,\n")
               .arg(k) +
           daySums() +
           QStringLiteral("from  cmn_contractor.person p, accounts_dep.h_tabel h\n"
                          "where h.year=:i_year and h.month=:i_month and h.w_id=p.id and "
                          "i_type=%1 \n"
                          "group by p.id, p.s_caption, h.i_type, h.i_night\n"
                          "order by fio")
               .arg(k);
}

// Everything per worker: journal and hourly hours and money, each part 0 when empty.
inline QString generalMonth() {
    return QStringLiteral(
               "select p.s_caption fio, p.id,\n"
               "coalesce((select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and "
               "s.data>=:d_date2 and s.w_id=p.id),0)+\n"
               "coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date7 "
               "and f.d_date>=:d_date8 and f.id_p=p.id),0) i_time,\n"
               "coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from "
               "accounts_dep.smena s where s.data<:d_date3 and s.data>=:d_date4 and "
               "s.w_id=p.id),0)+ \n"
               "coalesce((select sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f "
               "where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id),0) f_price,\n") +
           daySums() +
           QStringLiteral("from  cmn_contractor.person p, accounts_dep.h_tabel h\n"
                          "where h.year=:i_year and h.month=:i_month and h.w_id=p.id\n"
                          "group by p.id, p.s_caption\n"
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
