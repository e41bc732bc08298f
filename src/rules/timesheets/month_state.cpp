#include "rules/timesheets/month_state.h"

#include <QDate>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "rules/production/month_closing.h"

namespace monthstate {

State read(TDataModule6 &dm, int year, int month) {
    State s;
    const QDate first(year, month, 1);
    for (int d = 1; d <= first.daysInMonth(); ++d)
        s.off[d - 1] = workcal::isWeekend(first.addDays(d - 1));
    const bool closing = monthclosing::available(dm);
    const bool calendar = workcal::available(dm.ADO_DB);
    if (!first.isValid() || (!closing && !calendar))
        return s;
    const QString closed = closing ? QStringLiteral(
                                         "(select count(*) as closed from "
                                         "accounts_dep.closed_month where "
                                         "year=:y::integer and month=:m::integer)")
                                   : QStringLiteral("(select 0::bigint as closed)");
    const QString days = calendar ? QStringLiteral("accounts_dep.calendar(:d1::date, :d2::date)")
                                  : QStringLiteral(
                                        "(select null::date as d, null::char(1) as "
                                        "kind where false)");
    // One row per day of the calendar, each with the month's closing; the closing alone when
    // there are no days to give.
    DataSet &q =
        dm.kept(QStringLiteral("select m.closed, c.d, c.kind from %1 m left join %2 c on true")
                    .arg(closed, days));
    if (closing) {
        q.setParam(QStringLiteral("y"), year);
        q.setParam(QStringLiteral("m"), month);
    }
    if (calendar) {
        q.setParam(QStringLiteral("d1"), first);
        q.setParam(QStringLiteral("d2"), first.addMonths(1));
    }
    q.Close();
    q.Open();
    for (int r = 0; r < q.RecordCount(); ++r) {
        s.closed = s.closed || q.valueAt(r, 0).toLongLong() > 0;
        const QDate d = q.valueAt(r, 1).toDate();
        if (!d.isValid() || d.year() != year || d.month() != month)
            continue;
        s.off[d.day() - 1] = workcal::isDayOff(workcal::kindOf(q.valueAt(r, 2).toString()));
    }
    q.Close();
    return s;
}

}  // namespace monthstate
