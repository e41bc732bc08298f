// All pay slips of a month to one PDF for a generated shop: the statements, the report and the
// PDF, timed separately over a few runs, next to the goal for the shop (3 s for 300 workers;
// bench/run gives 10 s for the shop of 6000). The month is the last whole month with records.
// Prints the figures; never fails.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "output/banded_report.h"
#include "rules/reports/pay_slip.h"

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_payslips DATABASE SOCKET_DIR [RUNS [GOAL_MS]]\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args[3].toInt() : 3;
    const int goal = args.size() > 4 ? args[4].toInt() : 3000;
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    // The last whole month with records: the one before the latest record's month, where the
    // records go back that far.
    DataSet last(QStringLiteral("last"));
    last.setDatabase(dm.ADO_DB);
    last.setSql(QStringLiteral("select min(data) as f, max(data) as d from accounts_dep.smena"));
    last.Open();
    QDate d = last.FieldByName(QStringLiteral("d")).toDate();
    if (last.FieldByName(QStringLiteral("f")).toDate() <
        QDate(d.year(), d.month(), 1).addMonths(-1))
        d = d.addMonths(-1);
    const int month = d.month(), year = d.year();
    QTemporaryDir dir;
    std::vector<double> load, pdf, all;
    int slips = 0, pages = 0;
    qint64 size = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const auto s = payslip::load(dm, month, year);
        const double l = t.nsecsElapsed() / 1e6;
        // BENCH_PDF_DIR keeps the PDF there, to compare the text of two builds.
        const QString keep = qEnvironmentVariable("BENCH_PDF_DIR");
        const QString file = keep.isEmpty() ? dir.filePath(QStringLiteral("slips.pdf"))
                                            : keep + QStringLiteral("/slips.pdf");
        report::renderPdf(payslip::build(s, month, year), file);
        const double a = t.nsecsElapsed() / 1e6;
        load.push_back(l);
        pdf.push_back(a - l);
        all.push_back(a);
        slips = s.size();
        size = QFileInfo(file).size();
    }
    (void)pages;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    out << QStringLiteral("month %1.%2: %3 slips, PDF %4 KB\n")
               .arg(month, 2, 10, QLatin1Char('0'))
               .arg(year)
               .arg(slips)
               .arg(size / 1024);
    out << QStringLiteral("statements %1 ms | report and PDF %2 ms | all %3 ms (goal %4 ms)\n")
               .arg(median(load), 0, 'f', 1)
               .arg(median(pdf), 0, 'f', 1)
               .arg(median(all), 0, 'f', 1)
               .arg(goal);
    return 0;
}
