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

State state(TDataModule6 &dm, const QDate &day) {
    State s;
    const bool closing = monthclosing::available(dm);
    const bool calendar = workcal::available(dm.ADO_DB);
    s.dayOff = workcal::isWeekend(day);
    if (!day.isValid() || (!closing && !calendar))
        return s;
    const QString closed = closing ? QStringLiteral(
                                         "(select count(*) from accounts_dep.closed_month where "
                                         "year=:y::integer and month=:m::integer)")
                                   : QStringLiteral("0::bigint");
    const QString kind = calendar ? QStringLiteral(
                                        "(select coalesce(kind::text, '') from "
                                        "accounts_dep.calendar(:d1::date, :d2::date) "
                                        "c where c.d=:d3::date limit 1)")
                                  : QStringLiteral("null::text");
    DataSet &q = dm.kept(QStringLiteral("select %1 as closed, %2 as kind").arg(closed, kind));
    q.setPlannedOnce(true);
    if (closing) {
        q.setParam(QStringLiteral("y"), day.year());
        q.setParam(QStringLiteral("m"), day.month());
    }
    if (calendar) {
        q.setParam(QStringLiteral("d1"), day);
        q.setParam(QStringLiteral("d2"), day.addDays(1));
        q.setParam(QStringLiteral("d3"), day);
    }
    q.Close();
    q.Open();
    s.monthClosed = q.value(0, QStringLiteral("closed")).toLongLong() > 0;
    const QVariant k = q.value(0, QStringLiteral("kind"));
    if (!k.isNull())
        s.dayOff = workcal::isDayOff(workcal::kindOf(k.toString()));
    q.Close();
    return s;
}

}  // namespace journalday
