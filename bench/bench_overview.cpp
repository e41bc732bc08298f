// The month in charts timed through its window, from choosing the month to the window painted
// with every chart, next to its statements alone (each run as it stands, every row fetched),
// on the same connection in the same run: median of several runs, with the ratio. Once for the
// office (pay included) and once for the foreman (no pay). Prints one table for the database it
// is given; bench/run runs it at each size of shop.
#include <QApplication>
#include <QDate>
#include <QTabWidget>

#include "app/app_setup.h"
#include "core/access_role.h"
#include "core/time_zone.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/work_calendar.h"
#include "rules/month_year.h"
#include "rules/overview/month_overview_sql.h"
#include "rules/timesheets/payroll_sql.h"
#include "timesheets/month_overview_window.h"

#include "bench_support.h"

using namespace bench;

namespace {

// The statements the window sends for a month, alone.
void statements(QSqlDatabase db, int year, int month, bool pay) {
    const auto b = monthyear::bounds(month, year);
    const QVariantMap range{{QStringLiteral("d_from"), b.start}, {QStringLiteral("d_to"), b.end}};
    const QVariantMap ym{{QStringLiteral("y"), year}, {QStringLiteral("m"), month}};
    workcal::daysOff(db, year, month);
    fetchAll(db, QString::fromUtf8(overview::OutputSql), range);
    fetchAll(db, QString::fromUtf8(overview::HoursSql), range);
    fetchAll(db, QString::fromUtf8(overview::WorkerHoursSql), ym);
    if (!pay)
        return;
    fetchAll(db, QString::fromUtf8(overview::PayByTypeSql), range);
    for (int back = 0; back < 4; ++back) {
        const QDate first = b.start.addMonths(-back);
        fetchAll(db, QString::fromUtf8(payroll::MonthSql), period(first, first.addMonths(1), 2));
    }
    workcal::month(db, year, month);
    fetchAll(db, QString::fromUtf8(overview::NormSql), ym);
}

}  // namespace

int main(int argc, char *argv[]) {
    // Started as the program starts: its time zone, locale and texts.
    settleTimeZone();
    QApplication app(argc, argv);
    setUpApplication(app);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_overview DATABASE SOCKET_DIR [RUNS]\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args[3].toInt() : 5;
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    const QDate today = QDate::currentDate();
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    out << "workers: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.person"), "c")
               .toString()
        << ", month " << first.toString(QStringLiteral("MM.yyyy")) << "\n";
    for (const AccessRole role : {AccessRole::Office, AccessRole::Foreman}) {
        setCurrentRole(role);
        MonthOverviewWindow w(&dm);
        w.resize(1366, 768);
        w.show();
        const bool pay = role == AccessRole::Office;
        const double window = medianMs(runs, [&] {
            w.prepare(first);
            // Every tab painted, as a user turning them over sees them.
            for (int t = 0; t < w.Tabs->count(); ++t) {
                w.Tabs->setCurrentIndex(t);
                w.grab();
            }
        });
        const double alone =
            medianMs(runs, [&] { statements(dm.ADO_DB, first.year(), first.month(), pay); });
        line(pay ? QStringLiteral("month in charts, office (pay included)")
                 : QStringLiteral("month in charts, foreman (no pay)"),
             window, alone);
        w.hide();
    }
    return 0;
}
