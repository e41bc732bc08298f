#include "rules/timesheets/month_state.h"

#include <QDate>
#include <QVariant>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "rules/production/month_closing.h"

namespace monthstate {

namespace {

// The month's state, and the hours when asked for, in one statement. The hours' rows come with
// a null closing, the state's rows with the closing (never null) and a day of the calendar.
State readState(TDataModule6 &dm, int year, int month, QHash<int, absences::MonthHours> *hours) {
    State s;
    const QDate first(year, month, 1);
    for (int d = 1; d <= first.daysInMonth(); ++d)
        s.off[d - 1] = workcal::isWeekend(first.addDays(d - 1));
    const bool closing = monthclosing::available(dm);
    const bool calendar = workcal::available(dm.ADO_DB);
    const bool withHours = hours && absences::available(dm);
    if (hours)
        hours->clear();
    if (!first.isValid() || (!closing && !calendar && !withHours))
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
    QString sql = QStringLiteral("select m.closed, c.d, c.kind from %1 m left join %2 c on true")
                      .arg(closed, days);
    int at = 0;  // where the state's fields begin
    if (withHours) {
        sql = QStringLiteral(
                  "select h.w_id, h.norm, h.worked, h.employed, null::bigint as closed, "
                  "null::date as d, null::char(1) as kind from (%1) h\nunion all\n"
                  "select null, null, null, null, m.closed, c.d, c.kind from %2 m "
                  "left join %3 c on true")
                  .arg(absences::monthHoursStatement(), closed, days);
        at = 4;
    }
    DataSet &q = dm.kept(sql);
    if (withHours) {
        q.setParam(QStringLiteral("hy"), year);
        q.setParam(QStringLiteral("hm"), month);
        q.setParam(QStringLiteral("y2"), year);
        q.setParam(QStringLiteral("m2"), month);
    }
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
        const QVariant monthClosed = q.valueAt(r, at);
        if (withHours && monthClosed.isNull()) {
            absences::addMonthHours(*hours, q.valueAt(r, 0), q.valueAt(r, 1), q.valueAt(r, 2),
                                    q.valueAt(r, 3));
            continue;
        }
        s.closed = s.closed || monthClosed.toLongLong() > 0;
        const QDate d = q.valueAt(r, at + 1).toDate();
        if (!d.isValid() || d.year() != year || d.month() != month)
            continue;
        s.off[d.day() - 1] = workcal::isDayOff(workcal::kindOf(q.valueAt(r, at + 2).toString()));
    }
    q.Close();
    return s;
}

}  // namespace

State read(TDataModule6 &dm, int year, int month) {
    return readState(dm, year, month, nullptr);
}

State read(TDataModule6 &dm, int year, int month, QHash<int, absences::MonthHours> &hours) {
    return readState(dm, year, month, &hours);
}

}  // namespace monthstate
