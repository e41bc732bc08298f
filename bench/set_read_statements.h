#pragma once

// The set-based reads of the screens' benchmark: each returns, in one statement, the rows and
// figures one window shows after its action.
#include <QString>
#include <QStringList>

#include "data/shared_sql.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/timesheet_sql.h"

namespace bench::reads {

inline QString dayList(const QString &alias) {
    QStringList s;
    for (int d = 1; d <= 31; ++d) s << QStringLiteral("%1.d%2").arg(alias).arg(d);
    return s.join(QStringLiteral(", "));
}

inline QString daySum(const QString &alias) {
    QStringList s;
    for (int d = 1; d <= 31; ++d) s << QStringLiteral("coalesce(%1.d%2,0)").arg(alias).arg(d);
    return s.join(QLatin1Char('+'));
}

// The journal of a day, its four shifts at once.
inline QString journalDay() {
    QString s = sql::smenaN(1);
    s.replace(QStringLiteral("smena.smena=1"), QStringLiteral("smena.smena between 1 and 4"));
    s.replace(QStringLiteral("order by fio"), QStringLiteral("order by smena.smena, fio"));
    return s;
}

// The three shift tabs of a month: the rows of the workers with journal rows in the month,
// their hours, and their month against the norm over all their rows.
inline QString shiftTabs() {
    return QStringLiteral(
               "with s as (select w_id from accounts_dep.smena where data>=:date1 and "
               "data<:date2 group by w_id),\n"
               "n as (select coalesce(n.w_id, h.w_id) as w_id, n.norm, coalesce(h.hours, 0) as "
               "worked, n.w_id is not null as employed\n"
               "  from accounts_dep.norm_hours(:ny::integer, :nm::integer) n full join (\n"
               "  select t.w_id, sum(%1)::bigint as hours from accounts_dep.h_tabel t\n"
               "  where t.year=:ny2::integer and t.month=:nm2::integer group by t.w_id) h "
               "on h.w_id=n.w_id)\n"
               "select h.smena as tab, p.s_caption as fio, %2, %3 as summ,\n"
               "case when n.employed then n.norm end as norm, n.worked,\n"
               "case when n.employed then n.worked-n.norm end as dev\n"
               "from accounts_dep.h_tabel h join cmn_contractor.person p on "
               "h.w_id=p.s_code::integer\n"
               "join s on s.w_id=h.w_id left join n on n.w_id=h.w_id\n"
               "where h.smena between 1 and 3 and h.month=:mnth and h.year=:yea\n"
               "order by h.smena, fio")
        .arg(daySum(QStringLiteral("t")), dayList(QStringLiteral("h")),
             daySum(QStringLiteral("h")));
}

// The group timesheet of a kind: its month statement is one set-based read already.
inline QString groupMonth(int kind) {
    return GroupTimesheet::statement(kind);
}

// The piece-work timesheet of a mode: its rows and the month's four totals under the grid.
inline QString pieceWork(const QString &rows) {
    return QStringLiteral(
               "with r as (%1),\n"
               "tot as (select (%2) as p, (%3) as p7, (%4) as p8, (%5) as pa)\n"
               "select r.*, tot.* from tot left join r on true order by r.fio")
        .arg(rows, QString::fromUtf8(sql::PieceWorkTotal), sql::hourlyTotal(7777),
             sql::hourlyTotal(7778), QString::fromUtf8(sql::MonthTotal));
}

// The fields of the grids' columns, in the grids' order.
inline QStringList withDays(const QStringList &before, const QStringList &after) {
    QStringList f = before;
    for (int d = 1; d <= 31; ++d) f << QStringLiteral("d%1").arg(d);
    return f + after;
}

}  // namespace bench::reads
