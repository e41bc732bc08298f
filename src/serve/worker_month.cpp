/*
 * Reads one worker's month for the page and the months it may show. Each query text is rewritten
 * by throughViews onto worker_page views, taken from this thread's cache of prepared DataSets by
 * statement, bound to the month's date range and opened. The statements carry no worker condition
 * of their own: the rows they see are the rows the views give. read builds the days from the
 * timesheet cells and the absences, then adds the journal and hourly rows and sums their hours by
 * day to find the days the timesheet disagrees with. It then adds the payroll summary rows
 * matching the worker key and the first pay slip.
 */
#include "serve/worker_month.h"

#include <QHash>
#include <QRegularExpression>
#include <map>
#include <memory>

#include "data/dataset.h"
#include "rules/timesheets/payroll_sql.h"
#include "timesheets/timesheet_sql.h"

namespace workerpage {

namespace {

// The worker's journal rows of the month with their product and operation.
const char *const JournalSql = R"(
select s.data, s.smena, coalesce(iz.marka,'') as product, coalesce(vo.vid,'') as operation,
  s.kol_vo, s.brak, s.cena, s.ok, s.time
from accounts_dep.smena s
left join accounts_dep.izdel iz on iz.id=s.i_id
left join accounts_dep.oper o on o.id=s.o_id
left join accounts_dep.vid_oper vo on vo.id=o.vid
where s.data<:d_date1 and s.data>=:d_date2
order by s.data, s.smena, s.id)";

// His hourly entries of the month.
const char *const HourlySql = R"(
select f.d_date, coalesce(vo.vid,'') as kind, f.cnt, f.price, f.i_night, f.i_holiday
from accounts_dep.fatigue f
left join accounts_dep.vid_oper vo on vo.id=f.id_o
where f.d_date<:d_date1 and f.d_date>=:d_date2
order by f.d_date, f.id)";

// His timesheet rows of the month, the day cells added up later.
const char *const TimesheetSql = R"(
select h.* from accounts_dep.h_tabel h where h.year=:i_year and h.month=:i_month)";

// The absence codes of the month, one row per dated absence.
const char *const AbsenceSql = R"(
select a.d_date, a.code from accounts_dep.absence a
where a.d_date<:d_date1 and a.d_date>=:d_date2)";

// Newest first; offeredMonths relies on this order to stop at the first closed month before the
// current one.
const char *const ClosedSql = R"(
select c.year, c.month from accounts_dep.closed_month c order by c.year desc, c.month desc)";

// Binds the half-open range from the month's first day up to, but not including, the next month's
// first day. For month 12 of year Y, d_date2 is 1 December Y and d_date1 is 1 January Y+1. Only a
// statement whose text names :i_month also gets i_month and i_year; of this file's statements that
// is the timesheet one.
void setMonth(DataSet &q, int month, int year) {
    const QDate start(year, month, 1);
    q.setParam(QStringLiteral("d_date2"), start);
    q.setParam(QStringLiteral("d_date1"), start.addMonths(1));
    if (q.sqlText().contains(QStringLiteral(":i_month"))) {
        q.setParam(QStringLiteral("i_month"), month);
        q.setParam(QStringLiteral("i_year"), year);
    }
}

// A month of 0 skips binding, which is how the closed-months statement is opened. The reference
// points into the thread's cache: a later statement call with the same text closes it, and
// forgetStatements destroys it.
const DataSet &opened(const QSqlDatabase &db, const char *sql, int month, int year) {
    DataSet &q = statement(db, throughViews(QString::fromUtf8(sql)));
    if (month)
        setMonth(q, month, year);
    q.Open();
    return q;
}

// The statements kept prepared on this thread's connection, by text. Made once for the thread
// and never destroyed: they go with the process (see PageServer::connection).
using Kept = std::map<QString, std::unique_ptr<DataSet>>;
// Allocated on this thread's first statement call and reachable only from this thread.
thread_local Kept *kept = nullptr;

// Only the exact words "ok" or "да" count, after trimming and with case kept. Anything else,
// including an empty or null mark, is unconfirmed.
bool confirmed(const QString &ok) {
    const QString t = ok.trimmed();
    return t == QLatin1String("ok") || t == QStringLiteral("да");
}

}  // namespace

// Keyed by the exact SQL text, so two texts that differ only in spacing get two entries. db is
// used only when the entry is first made; later calls reuse that DataSet as it is. Every call
// closes the DataSet, so the caller must bind and open it again.
DataSet &statement(const QSqlDatabase &db, const QString &sql) {
    if (!kept)
        kept = new Kept;
    std::unique_ptr<DataSet> &q = (*kept)[sql];
    if (!q) {
        q = std::make_unique<DataSet>(QStringLiteral("worker_page"));
        q->setDatabase(db);
        q->setSql(sql);
    }
    q->Close();
    return *q;
}

// Destroys every cached DataSet, so no reference handed out earlier may be used afterwards.
void forgetStatements() {
    if (kept)
        kept->clear();
}

// Copies the text between matches unchanged and replaces each schema.table match. For example,
// "from accounts_dep.smena s" becomes "from worker_page.smena s". The match ignores case, and the
// replacement is lowercased, so "ACCOUNTS_DEP.Smena" also becomes "worker_page.smena".
QString throughViews(const QString &sql) {
    // Every table the page's statements and the pay slip's name, and the view that holds the
    // signed-in worker's rows of it. A name not here stays as written and is refused.
    static const QRegularExpression table(
        QStringLiteral(R"(\b(accounts_dep|cmn_contractor|cmn_gds_and_srv|cmn_classifier)\.(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QStringList views{QStringLiteral("smena"),        QStringLiteral("fatigue"),
                                   QStringLiteral("h_tabel"),      QStringLiteral("absence"),
                                   QStringLiteral("person"),       QStringLiteral("izdel"),
                                   QStringLiteral("oper"),         QStringLiteral("norm"),
                                   QStringLiteral("vid_oper"),     QStringLiteral("item"),
                                   QStringLiteral("gds_and_srv"),  QStringLiteral("absence_kind"),
                                   QStringLiteral("closed_month"), QStringLiteral("v_nom_s"),
                                   QStringLiteral("v_nom_f")};
    QString out;
    qsizetype at = 0;
    auto it = table.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        out += sql.mid(at, m.capturedStart() - at);
        const QString schema = m.captured(1).toLower(), name = m.captured(2).toLower();
        // cmn_contractor is special: its person table becomes worker_page.contractor_person, and
        // any other cmn_contractor table is left as written even if its name is in the list.
        if (schema == QLatin1String("cmn_contractor") && name == QLatin1String("person"))
            out += QStringLiteral("worker_page.contractor_person");
        else if (views.contains(name) && schema != QLatin1String("cmn_contractor"))
            out += QStringLiteral("worker_page.") + name;
        else
            out += m.captured(0);
        at = m.capturedEnd();
    }
    // Appends the tail after the last match; with no match the text comes back whole.
    return out + sql.mid(at);
}

Month read(const QSqlDatabase &db, int worker, int month, int year, bool closed) {
    Month m;
    m.month = month;
    m.year = year;
    const QDate first(year, month, 1);
    m.closed = closed;
    // Days: the timesheet's cells of all his rows, the absences, the weekends.
    QHash<int, qint64> hours;
    {
        // Several timesheet rows add into the same day. Null cells are skipped, so a day whose
        // cells are all null never enters the hash.
        const DataSet &t = opened(db, TimesheetSql, month, year);
        for (int r = 0; r < t.RecordCount(); ++r)
            for (int d = 1; d <= first.daysInMonth(); ++d) {
                const QVariant v = t.value(r, QStringLiteral("d%1").arg(d));
                if (!v.isNull())
                    hours[d] += v.toLongLong();
            }
    }
    // For example, 6 journal hours and 2 hourly hours on the 5th give 8 under key 5.
    QHash<int, qint64> records;  // the hours of his journal rows and hourly entries by day
    QHash<int, QString> absent;
    {
        // A second absence on the same day replaces the first one in the hash.
        const DataSet &a = opened(db, AbsenceSql, month, year);
        for (int r = 0; r < a.RecordCount(); ++r)
            absent.insert(a.value(r, QStringLiteral("d_date")).toDate().day(),
                          a.value(r, QStringLiteral("code")).toString().trimmed());
    }
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        Day day;
        day.day = d;
        // Left empty when the timesheet has no non-null cell for the day, which is not the same as
        // 0 hours.
        if (hours.contains(d))
            day.hours = hours.value(d);
        day.absence = absent.value(d);
        // dayOfWeek is 6 for Saturday and 7 for Sunday.
        day.weekend = QDate(year, month, d).dayOfWeek() >= 6;
        m.days << day;
    }
    {
        const DataSet &j = opened(db, JournalSql, month, year);
        for (int r = 0; r < j.RecordCount(); ++r) {
            const auto v = [&](const char *f) { return j.value(r, QString::fromLatin1(f)); };
            JournalRow row;
            row.date = v("data").toDate();
            row.shift = v("smena").toInt();
            row.product = v("product").toString().trimmed();
            row.operation = v("operation").toString().trimmed();
            row.quantity = Decimal::fromVariant(v("kol_vo"));
            row.rejects = Decimal::fromVariant(v("brak"));
            row.price = Decimal::fromVariant(v("cena"));
            // Rejects are taken off before pricing, rounded half up to cents. For example,
            // quantity 3, rejects 0 and price 0.125 give 0.375, which becomes 0.38.
            row.amount = ((row.quantity - row.rejects) * row.price).roundHalfUp(2);
            row.confirmed = confirmed(v("ok").toString());
            if (!row.confirmed)
                ++m.unconfirmed;
            records[row.date.day()] += v("time").toLongLong();
            m.journal << row;
        }
    }
    {
        const DataSet &f = opened(db, HourlySql, month, year);
        for (int r = 0; r < f.RecordCount(); ++r) {
            const auto v = [&](const char *c) { return f.value(r, QString::fromLatin1(c)); };
            HourlyRow row;
            row.date = v("d_date").toDate();
            row.kind = v("kind").toString().trimmed();
            row.hours = Decimal::fromVariant(v("cnt"));
            row.price = Decimal::fromVariant(v("price"));
            row.amount = (row.hours * row.price).roundHalfUp(2);
            row.night = v("i_night").toInt() != 0;
            row.dayOff = v("i_holiday").toInt() != 0;
            // The hourly hours add into the same day totals as the journal's time column.
            records[row.date.day()] += v("cnt").toLongLong();
            m.hourly << row;
        }
    }
    // Days whose timesheet hours are not the records' hours: what a rebuild would change.
    for (int d = 1; d <= first.daysInMonth(); ++d)
        if (records.value(d) != hours.value(d))
            m.behindDays << d;
    // His rows of the payroll summary, by the summary's own statement.
    {
        // The summary's statement takes two date pairs; both get the same month range. The summary
        // is not filtered by the statement: rows are kept here only when id_p equals the worker
        // key.
        DataSet &p = statement(db, throughViews(QString::fromUtf8(payroll::MonthSql)));
        p.setParam(QStringLiteral("data1"), first);
        p.setParam(QStringLiteral("data2"), first.addMonths(1));
        p.setParam(QStringLiteral("data3"), first);
        p.setParam(QStringLiteral("data4"), first.addMonths(1));
        p.Open();
        for (int r = 0; r < p.RecordCount(); ++r) {
            if (p.value(r, QStringLiteral("id_p")).toInt() != worker)
                continue;
            const GroupPay g{p.value(r, QStringLiteral("s_nom")).toString().trimmed(),
                             Decimal::fromVariant(p.value(r, QStringLiteral("sum_all")))};
            m.payroll << g;
            m.payrollTotal = m.payrollTotal + g.amount;
        }
    }
    // The pay slip reader gets throughViews to rewrite its own statements. When several slips come
    // back only the first is kept; with none, slip stays empty.
    const QVector<payslip::Slip> slips = payslip::load(db, month, year, worker, throughViews);
    if (!slips.isEmpty())
        m.slip = slips.first();
    return m;
}

// Months are counted as year*12 + month - 1, so March of year Y is Y*12 + 2.
Offered offeredMonths(const QSqlDatabase &db, const QDate &today) {
    Offered o;
    const int current = today.year() * 12 + today.month() - 1;
    const DataSet &closed = opened(db, ClosedSql, 0, 0);
    for (int r = 0; r < closed.RecordCount(); ++r)
        o.closed << closed.value(r, QStringLiteral("year")).toInt() * 12 +
                        closed.value(r, QStringLiteral("month")).toInt() - 1;
    // Newest first: the first closed before the current month is the last closed.
    int last = current - 1;
    // Closed months at or after the current one are skipped. With no closed month before the
    // current one, the month before the current one is offered instead.
    for (int m : std::as_const(o.closed))
        if (m < current) {
            last = m;
            break;
        }
    o.months = {current, last};
    return o;
}

}  // namespace workerpage
