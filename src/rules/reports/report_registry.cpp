/*
 * Keeps a compile-time table of the printable reports, with one entry per report kind. Each entry
 * holds function pointers for the report's name, its statement, how a period is bound to that
 * statement and how the rows become a laid-out report. The four period reports get their entries
 * from one family of templates over period_reports::Kind. The hours timesheet uses its own three
 * functions. make runs an entry in a fixed order: create the statement, bind the period, open it,
 * then build the report from the rows.
 */
#include "rules/reports/report_registry.h"

#include <memory>

#include "data/dataset.h"
#include "rules/reports/hours_timesheet.h"
#include "rules/reports/period_reports.h"

namespace reports {

// The first of anyDay's month and the first of the following month, so end is exclusive. addMonths
// carries a December day into January of the next year.
Period Period::month(const QDate &anyDay) {
    const QDate first(anyDay.year(), anyDay.month(), 1);
    return Period{first, first.addMonths(1)};
}

namespace {

using period_reports::Kind;

// The four period reports share their statements and layouts by kind.
template <Kind K>
QString periodName() {
    return period_reports::name(K);
}
template <Kind K>
DataSet *periodStatement(const QSqlDatabase &db, QObject *parent) {
    return period_reports::makeQuery(K, db, parent);
}
template <Kind K>
void periodBind(DataSet &q, const Period &p) {
    period_reports::setPeriod(q, K, p.start, p.end);
}
template <Kind K>
report::Report periodBuild(const report::Rows &rows, const Period &p) {
    return period_reports::prepare(K, rows, p.start, p.end);
}
// Bundles the four template instances for one period kind into an entry exported with the reports
// set. Being constexpr keeps the whole table a compile-time constant.
template <Kind K>
constexpr ReportEntry periodEntry(ReportKind kind, const char *file) {
    return ReportEntry{
        kind,          file,          ExportSet::Reports, periodName<K>, periodStatement<K>,
        periodBind<K>, periodBuild<K>};
}

DataSet *hoursStatement(const QSqlDatabase &db, QObject *parent) {
    auto *q = new DataSet(QStringLiteral("H_Tabel"), parent);
    q->setDatabase(db);
    q->setSql(QString::fromUtf8(hours_timesheet::Sql));
    return q;
}
// Only the month and year of start are bound and end is not read, so the hours timesheet always
// covers the whole calendar month that holds start.
void hoursBind(DataSet &q, const Period &p) {
    q.setParam(QStringLiteral("mnth"), p.start.month());
    q.setParam(QStringLiteral("yea"), p.start.year());
}
report::Report hoursBuild(const report::Rows &rows, const Period &p) {
    return hours_timesheet::prepare(rows, p.start.month(), p.start.year());
}

constexpr ReportEntry Reports[] = {
    periodEntry<Kind::Workers>(ReportKind::Workers, "workers"),
    periodEntry<Kind::Products>(ReportKind::Products, "products"),
    periodEntry<Kind::WorkerDetail>(ReportKind::WorkerDetail, "worker-detail"),
    periodEntry<Kind::ProductDetail>(ReportKind::ProductDetail, "product-detail"),
    {ReportKind::HoursTimesheet, "hours", ExportSet::Hours,
     [] { return QStringLiteral("Табель по времени"); }, hoursStatement, hoursBind, hoursBuild},
};

// entry() indexes the table by the enum's value, so slot i must hold kind i and the table must
// stop at HoursTimesheet. A reordered, missing or extra entry fails the static_assert below.
constexpr bool inKindOrder() {
    for (std::size_t i = 0; i < std::size(Reports); ++i)
        if (Reports[i].kind != ReportKind(i))
            return false;
    return std::size(Reports) == std::size_t(ReportKind::HoursTimesheet) + 1;
}
static_assert(inKindOrder(), "one entry per report kind, in the kinds' order");

}  // namespace

std::span<const ReportEntry> all() {
    return Reports;
}

const ReportEntry &entry(ReportKind kind) {
    return Reports[std::size_t(kind)];
}

report::Report make(ReportKind kind, const QSqlDatabase &db, const Period &period, int *rowCount) {
    const ReportEntry &e = entry(kind);
    // Created without a Qt parent and owned by the unique_ptr, so the statement is deleted on
    // return and also when bind, Open or build throws.
    const std::unique_ptr<DataSet> q(e.statement(db, nullptr));
    e.bind(*q, period);
    q->Open();
    if (rowCount)
        *rowCount = q->RecordCount();
    return e.build(report::Rows::fromDataSet(*q), period);
}

}  // namespace reports
