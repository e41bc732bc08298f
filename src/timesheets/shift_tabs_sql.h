#pragma once

// The read of the timesheet by shifts.

#include <QString>

namespace sql {

// The three shift tabs of a month in one read: the rows and fields each shift's own statement
// returns (data_module's H_Tabel_1 to H_Tabel_3), tab after tab, each tab ordered by name. The
// month's journal money is summed once per worker instead of once per tab and row; a worker
// without journal rows in the month shows on no tab, as in the tabs' own statements.
inline QString shiftTabs() {
    QString s;
    for (int k = 1; k <= 31; ++k) {
        if (k > 1)
            s += QLatin1Char('+');
        s += QStringLiteral("coalesce(d%1,0)").arg(k);
    }
    return QStringLiteral(
               "with s as (select s.w_id, sum(s.cena*(kol_vo-brak)) as money\n"
               "  from accounts_dep.smena s where s.data >=:date1 and s.data <:date2 "
               "group by s.w_id)\n"
               "select person.s_caption fio, (%1) as summ, case when (%1)=0 then 0 else "
               "(s.money/(%1)) end ::numeric(10,2) as average_price, "
               "s.money::numeric(10,2) as cena_all, h_tabel.*\n"
               "from accounts_dep.h_tabel join cmn_contractor.person on "
               "h_tabel.w_id=person.s_code::integer\n"
               "join s on s.w_id = h_tabel.w_id\n"
               "where h_tabel.smena between 1 and 3 and h_tabel.month=:mnth and "
               "h_tabel.year=:yea\n"
               "order by h_tabel.smena, fio")
        .arg(s);
}

}  // namespace sql
