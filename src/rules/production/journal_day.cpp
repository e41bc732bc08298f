#include "rules/production/journal_day.h"

#include <array>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/shared_sql.h"
#include "data/work_calendar.h"
#include "rules/production/month_closing.h"

namespace journalday {

namespace {

const QString kDay = QStringLiteral("data");
const QString kMark = QStringLiteral("ok");

std::array<DataSet *, 4> shiftLists(TDataModule6 &dm) {
    return {dm.Smena1, dm.Smena2, dm.Smena3, dm.Smena4};
}

}  // namespace

QString fourShifts() {
    // Shift 1's own statement orders by more keys than the others': within shift 1 they follow
    // the name, elsewhere they are null and change nothing.
    QString s = sql::smenaN(1);
    s.replace(QStringLiteral("smena.smena=1 and"),
              QStringLiteral("smena.smena between 1 and 4 and"));
    s.replace(QStringLiteral("order by fio"),
              QStringLiteral("order by smena.smena, fio, case when smena.smena=1 then izdel.marka "
                             "end, case when smena.smena=1 then vid_oper.vid end, case when "
                             "smena.smena=1 then oper.naimen end, case when smena.smena=1 then "
                             "color end"));
    return s;
}

void open(TDataModule6 &dm) {
    const auto lists = shiftLists(dm);
    const QVariant day = lists[0]->param(kDay);
    const QVariant mark = lists[0]->param(kMark);
    bool same = true;
    for (const DataSet *q : lists) same = same && q->param(kDay) == day && q->param(kMark) == mark;
    if (!same) {
        for (DataSet *q : lists) q->Close();
        for (DataSet *q : lists) q->Open();
        return;
    }
    DataSet &all = dm.kept(fourShifts());
    // A day's journal is planned the same whatever the day, as each shift's own statement is.
    all.setPlannedOnce(true);
    // Read at every switch of the day: its texts and numbers straight into the rows.
    all.setDirectRead(true);
    all.setParam(kDay, day);
    all.setParam(kMark, mark);
    all.Close();
    all.Open();
    DataSet::OpenEachOn(all, QStringLiteral("smena"), {lists.begin(), lists.end()});
    // The lists hold the rows; the read lets them go.
    all.Close();
}

namespace {

// The day's state statement and its values; an empty statement where the database keeps
// neither closings nor a calendar (the weekend is the day off).
struct StateStatement {
    QString sql;
    QVariantMap values;
};

StateStatement stateStatement(TDataModule6 &dm, const QDate &day) {
    const bool closing = monthclosing::available(dm);
    const bool calendar = workcal::available(dm.ADO_DB);
    if (!day.isValid() || (!closing && !calendar))
        return {};
    const QString closed = closing ? QStringLiteral(
                                         "(select count(*) from accounts_dep.closed_month where "
                                         "year=:y::integer and month=:m::integer)")
                                   : QStringLiteral("0::bigint");
    const QString kind = calendar ? QStringLiteral(
                                        "(select coalesce(kind::text, '') from "
                                        "accounts_dep.calendar(:d1::date, :d2::date) "
                                        "c where c.d=:d3::date limit 1)")
                                  : QStringLiteral("null::text");
    StateStatement st{QStringLiteral("select %1 as closed, %2 as kind").arg(closed, kind), {}};
    if (closing) {
        st.values.insert(QStringLiteral("y"), day.year());
        st.values.insert(QStringLiteral("m"), day.month());
    }
    if (calendar) {
        st.values.insert(QStringLiteral("d1"), day);
        st.values.insert(QStringLiteral("d2"), day.addDays(1));
        st.values.insert(QStringLiteral("d3"), day);
    }
    return st;
}

State stateOf(const QDate &day, const QVariant &closed, const QVariant &kind) {
    State s;
    s.dayOff = workcal::isWeekend(day);
    s.monthClosed = closed.toLongLong() > 0;
    if (!kind.isNull())
        s.dayOff = workcal::isDayOff(workcal::kindOf(kind.toString()));
    return s;
}

State runState(TDataModule6 &dm, const QDate &day, const StateStatement &st) {
    if (st.sql.isEmpty())
        return stateOf(day, {}, {});
    DataSet &q = dm.kept(st.sql);
    q.setPlannedOnce(true);
    for (auto it = st.values.cbegin(); it != st.values.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.Close();
    q.Open();
    const State s =
        stateOf(day, q.value(0, QStringLiteral("closed")), q.value(0, QStringLiteral("kind")));
    q.Close();
    return s;
}

}  // namespace

State state(TDataModule6 &dm, const QDate &day) {
    return runState(dm, day, stateStatement(dm, day));
}

StateBeside::StateBeside(TDataModule6 &dm, const QDate &day) : m_dm(dm), m_day(day) {
    const StateStatement st = stateStatement(dm, day);
    m_sql = st.sql;
    m_values = st.values;
    if (!m_sql.isEmpty())
        m_pending = dm.readBeside(m_sql, m_values);
}

State StateBeside::take() {
    SideReader::Rows rows;
    if (!m_pending.take(rows) || rows.values.size() != 1 || rows.fields.size() != 2)
        return runState(m_dm, m_day, {m_sql, m_values});
    return stateOf(m_day, rows.values[0][0], rows.values[0][1]);
}

}  // namespace journalday
