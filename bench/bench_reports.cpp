// The printed reports of the report dialog timed through its own buttons: the statement, the
// report prepared and its preview shown up to its first page painted, next to the statement
// alone on the same connection in the same run (the floor); median of several runs, with the
// ratio. Then the whole report laid out (every page known, as the page count and a print need)
// and written to a PDF, as figures of their own. Prints one table for the database it is given.
#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_setup.h"
#include "core/time_zone.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "output/banded_report.h"
#include "reports/report_dialog.h"
#include "rules/reports/period_reports.h"
#include "ui/modal_runner.h"

#include "bench_support.h"
#include "first_page_runner.h"

using namespace bench;

int main(int argc, char *argv[]) {
    // Started as the program starts: its time zone, locale and texts.
    settleTimeZone();
    QApplication app(argc, argv);
    setUpApplication(app);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_reports DATABASE SOCKET_DIR [RUNS [ONLY]]\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args[3].toInt() : 5;
    // The actions whose name contains this text only (a profiler's run).
    const QString only = args.value(4);
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    QSqlDatabase db = dm.ADO_DB;
    const QDate today = QDate::currentDate();
    const QDate next(today.year(), today.month(), 1);
    const QDate first = next.addMonths(-1);

    out << "journal rows: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.smena"), "c").toString()
        << ", workers: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.person"), "c")
               .toString()
        << ", month " << first.toString(QStringLiteral("MM.yyyy")) << "\n";
    out << QStringLiteral("%1 | %2 | %3 | ratio\n")
               .arg(QStringLiteral("report action (first page shown)"), -48)
               .arg(QStringLiteral("program"), 12)
               .arg(QStringLiteral("floor"), 12);

    FirstPageRunner runner;
    ModalRunner::install(&runner);
    ReportDialog dialog(&dm);
    using period_reports::Kind;
    struct Action {
        Kind kind;
        QString name;
        void (ReportDialog::*click)();
    };
    const std::vector<Action> actions{
        {Kind::Workers, QStringLiteral("\"Отчет по рабочим\""), &ReportDialog::onWorkersReport},
        {Kind::WorkerDetail, QStringLiteral("\"Детальный отчет по рабочим\""),
         &ReportDialog::onWorkerDetailReport},
        {Kind::Products, QStringLiteral("\"Отчет по продукции\""), &ReportDialog::onProductsReport},
        {Kind::ProductDetail, QStringLiteral("\"Детальный отчет по продукции\""),
         &ReportDialog::onProductDetailReport},
    };
    QTemporaryDir dir;
    QStringList whole;
    for (const auto &[from, label] : {std::pair{first, QStringLiteral("month")},
                                      std::pair{next.addYears(-1), QStringLiteral("year")}}) {
        dialog.DTPicker1->setDate(from);
        dialog.DTPicker2->setDate(next);
        for (const Action &a : actions) {
            if (!(a.name + QStringLiteral(", ") + label).contains(only))
                continue;
            std::unique_ptr<DataSet> q(period_reports::makeQuery(a.kind, dm.ADO_DB, nullptr));
            const QString sql = q->sqlText();
            const double program = medianMs(runs, [&] { (dialog.*a.click)(); });
            const double floor = medianMs(runs, [&] { fetchAll(db, sql, period(from, next, 11)); });
            line(a.name + QStringLiteral(", ") + label, program, floor);
            // The whole report: every page laid out, and written to a PDF.
            const report::Report &r = dialog.preparedReport();
            // BENCH_PDF_DIR keeps each PDF there, to compare the text of two builds.
            const QString keep = qEnvironmentVariable("BENCH_PDF_DIR");
            const QString file =
                keep.isEmpty()
                    ? dir.filePath(QStringLiteral("r.pdf"))
                    : QStringLiteral("%1/%2-%3.pdf").arg(keep).arg(int(a.kind)).arg(label);
            int pages = 0;
            const double pdf = medianMs(std::max(1, runs / 2), [&] { report::renderPdf(r, file); });
            (void)pages;
            whole << QStringLiteral("%1 | %2 rows | PDF %3 ms, %4 KB")
                         .arg(a.name + QStringLiteral(", ") + label, -48)
                         .arg(r.rows.count(), 6)
                         .arg(pdf, 9, 'f', 1)
                         .arg(QFileInfo(file).size() / 1024);
        }
    }
    ModalRunner::install(nullptr);
    out << "the whole report written to a PDF:\n" << whole.join(QLatin1Char('\n')) << "\n";
    return 0;
}
