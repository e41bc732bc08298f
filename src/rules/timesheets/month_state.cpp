/*
 * Reads a month's closing flag and its days off in one SQL statement, optionally with every
 * worker's month hours, and turns the rows into a State. Statement builds the text and its
 * parameter values from what the database offers. state() parses rows from any source through a
 * value callback, so run() (a kept data set on the module's connection) and ReadBeside (rows read
 * beside another statement) share one parser. With no closing table, calendar or absences, the
 * statement is left empty and plain weekends serve as the days off.
 */
#include "rules/timesheets/month_state.h"

#include <QDate>
#include <QVariant>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "rules/production/month_closing.h"

namespace monthstate {

namespace {

// The weekends of a month: its days off where the database keeps no calendar.
State weekends(int year, int month) {
    // The value-initialized off array keeps days past the month's end false; a 30-day month leaves
    // off[30] false.
    State s;
    const QDate first(year, month, 1);
    for (int d = 1; d <= first.daysInMonth(); ++d)
        s.off[d - 1] = workcal::isWeekend(first.addDays(d - 1));
    return s;
}

}  // namespace

// The month's state, and the hours when asked for, in one statement. The hours' rows come with
// a null closing, the state's rows with the closing (never null) and a day of the calendar.
Statement::Statement(TDataModule6 &dm, int year, int month, bool hours) : year(year), month(month) {
    const QDate first(year, month, 1);
    const bool closing = monthclosing::available(dm);
    const bool calendar = workcal::available(dm.ADO_DB);
    withHours = hours && absences::available(dm);
    // An invalid date, or a database with none of the three parts, leaves sql empty; run() and
    // ReadBeside both take that as "use the weekends".
    if (!first.isValid() || (!closing && !calendar && !withHours))
        return;
    // Both forms yield exactly one row with a non-null closed. This keeps the state's rows apart
    // from the hours' rows, whose closed is null, and lets the left join give at least one row.
    const QString closed = closing ? QStringLiteral(
                                         "(select count(*) as closed from "
                                         "accounts_dep.closed_month where "
                                         "year=:y::integer and month=:m::integer)")
                                   : QStringLiteral("(select 0::bigint as closed)");
    // Without a calendar the days part is an empty set with the same columns, so the join yields
    // the closing row alone with a null date and kind.
    const QString days = calendar ? QStringLiteral("accounts_dep.calendar(:d1::date, :d2::date)")
                                  : QStringLiteral(
                                        "(select null::date as d, null::char(1) as "
                                        "kind where false)");
    // One row per day of the calendar, each with the month's closing; the closing alone when
    // there are no days to give.
    sql = QStringLiteral("select m.closed, c.d, c.kind from %1 m left join %2 c on true")
              .arg(closed, days);
    if (withHours) {
        sql = QStringLiteral(
                  "select h.w_id, h.norm, h.worked, h.employed, null::bigint as closed, "
                  "null::date as d, null::char(1) as kind from (%1) h\nunion all\n"
                  "select null, null, null, null, m.closed, c.d, c.kind from %2 m "
                  "left join %3 c on true")
                  .arg(absences::monthHoursStatement(), closed, days);
        // These four values are bound only here, because only the with-hours text uses them;
        // likewise y/m and d1/d2 below are set only where their part is in the statement.
        values.insert(QStringLiteral("hy"), year);
        values.insert(QStringLiteral("hm"), month);
        values.insert(QStringLiteral("y2"), year);
        values.insert(QStringLiteral("m2"), month);
    }
    if (closing) {
        values.insert(QStringLiteral("y"), year);
        values.insert(QStringLiteral("m"), month);
    }
    if (calendar) {
        values.insert(QStringLiteral("d1"), first);
        values.insert(QStringLiteral("d2"), first.addMonths(1));
    }
}

State Statement::state(int rows, const std::function<QVariant(int, int)> &value,
                       QHash<int, absences::MonthHours> *hours) const {
    State s = weekends(year, month);
    // With hours the columns are w_id, norm, worked, employed, closed, d, kind, so closed is field
    // 4; without hours the state's columns start at 0.
    const int at = withHours ? 4 : 0;  // where the state's fields begin
    for (int r = 0; r < rows; ++r) {
        const QVariant monthClosed = value(r, at);
        // Only the hours' rows have a null closing. They feed the hours map when one was given and
        // never touch the state.
        if (withHours && monthClosed.isNull()) {
            if (hours)
                absences::addMonthHours(*hours, value(r, 0), value(r, 1), value(r, 2), value(r, 3));
            continue;
        }
        // Every state row carries the same count, and any positive count marks the month closed.
        s.closed = s.closed || monthClosed.toLongLong() > 0;
        const QDate d = value(r, at + 1).toDate();
        // The null date of the no-calendar row and any day outside the asked month keep the
        // weekend default. A calendar day overrides it, so a Saturday the calendar marks as a
        // working day turns false.
        if (!d.isValid() || d.year() != year || d.month() != month)
            continue;
        s.off[d.day() - 1] = workcal::isDayOff(workcal::kindOf(value(r, at + 2).toString()));
    }
    return s;
}

State Statement::run(TDataModule6 &dm, QHash<int, absences::MonthHours> *hours) const {
    // Cleared before the early return too, so an empty statement leaves the caller's hours empty
    // rather than stale.
    if (hours)
        hours->clear();
    if (sql.isEmpty())
        return weekends(year, month);
    DataSet &q = dm.kept(sql);
    for (auto it = values.cbegin(); it != values.cend(); ++it) q.setParam(it.key(), it.value());
    // Closing and then opening re-runs the kept data set with the values just set, rather than
    // reusing the rows of its last run.
    q.Close();
    q.Open();
    const State s = state(
        q.RecordCount(), [&q](int r, int f) { return q.valueAt(r, f); }, hours);
    q.Close();
    return s;
}

State read(TDataModule6 &dm, int year, int month) {
    return Statement(dm, year, month, false).run(dm, nullptr);
}

State read(TDataModule6 &dm, int year, int month, QHash<int, absences::MonthHours> &hours) {
    return Statement(dm, year, month, true).run(dm, &hours);
}

ReadBeside::ReadBeside(TDataModule6 &dm, int year, int month, bool hours)
    : m_dm(dm), m_statement(dm, year, month, hours) {
    // Nothing is begun for an empty statement. take() then falls back to run(), which returns the
    // weekends.
    if (!m_statement.sql.isEmpty())
        m_pending = dm.readBeside(m_statement.sql, m_statement.values);
}

State ReadBeside::take() {
    return take(nullptr);
}

State ReadBeside::take(QHash<int, absences::MonthHours> &hours) {
    return take(&hours);
}

State ReadBeside::take(QHash<int, absences::MonthHours> *hours) {
    SideReader::Rows rows;
    // When the side read gave no rows, the statement runs now on the module's connection, and
    // run() clears hours itself.
    if (!m_pending.take(rows))
        return m_statement.run(m_dm, hours);
    if (hours)
        hours->clear();
    const QVector<QVector<QVariant>> &v = rows.values;
    return m_statement.state(
        int(v.size()), [&v](int r, int f) { return v[r].value(f); }, hours);
}

}  // namespace monthstate
