// A journal save on the primary while the yearly report runs elsewhere: the same saves timed
// with nothing else running, with the report "Отчет по рабочим" of the last full year running
// over and over on the standby (another workstation with the heaviest reports read there), and
// with the same report running on the primary. The saves commit synchronously: each waits until
// the standby has it, as a shop with a standby runs. Prints the figures; never fails.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/session.h"
#include "rules/production/position_writer.h"
#include "rules/reports/period_reports.h"

namespace {

struct Figures {
    double median = 0, p95 = 0, max = 0;
    int reports = 0;
};

// The yearly report, run again and again on a connection of its own until stopped.
void reportLoop(const QString &cs, bool fromStandby, const QDate &year, std::atomic<bool> &stop,
                std::atomic<int> &runs, std::atomic<bool> &started, QString &where) {
    TDataModule6 dm;
    dm.connectTo(cs);
    dm.reportsFromStandby = fromStandby;
    const ReportSource source = dm.reportSource();
    where = source.status.standby ? QStringLiteral("standby") : QStringLiteral("primary");
    DataSet *q = period_reports::makeQuery(period_reports::Kind::Workers, dm.ADO_DB, &dm);
    q->setDatabase(source.db);
    period_reports::setPeriod(*q, period_reports::Kind::Workers, year, year.addYears(1));
    while (!stop) {
        started = true;
        q->Open();
        q->Close();
        ++runs;
    }
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 4) {
        QTextStream(stderr) << "usage: bench_standby DATABASE PRIMARY_SOCKET STANDBY_SOCKET "
                               "[SAVES]\n";
        return 2;
    }
    const int saves = args.size() > 4 ? args[4].toInt() : 200;
    // The servers as a workstation lists them: the primary is found among them.
    const QString cs =
        connection::connectionStringFor(args[1], args[3] + QLatin1Char(',') + args[2]);
    TDataModule6 dm;
    dm.connectTo(cs);
    // A save is confirmed once the standby has it (the server of the benchmarks runs without).
    QStringList start = session::startStatementsOf(dm.ADO_DB);
    start << QStringLiteral("SET synchronous_commit = on");
    session::setStartStatements(dm.ADO_DB, start);
    session::runStartStatements(dm.ADO_DB);

    DataSet pick(QStringLiteral("pick"));
    pick.setDatabase(dm.ADO_DB);
    pick.setSql(QStringLiteral(
        "select o.id as op, o.i_id as product, (select max(data) from accounts_dep.smena) as "
        "last, (select array_agg(id order by id) from (select id from accounts_dep.person "
        "order by id limit 300) p)::text as workers from accounts_dep.oper o where o.id = "
        "(select min(o.id) from accounts_dep.oper o join accounts_dep.izdel i on i.id = o.i_id "
        "where o.id not between 7777 and 7781)"));
    pick.Open();
    if (pick.IsEmpty()) {
        QTextStream(stderr) << "bench_standby: no operation of a product in the database\n";
        return 1;
    }
    const int op = pick.FieldByName(QStringLiteral("op")).toInt();
    const int product = pick.FieldByName(QStringLiteral("product")).toInt();
    QList<int> workers;
    for (const QString &w :
         pick.FieldByName(QStringLiteral("workers")).toString().remove('{').remove('}').split(','))
        workers << w.toInt();
    const QDate last = pick.FieldByName(QStringLiteral("last")).toDate();
    // The generated journal ends today: last year is a whole year of it.
    const QDate year(QDate::currentDate().year() - 1, 1, 1);
    // Saves go after the journal, a month of their own for each round, and are taken away at
    // the end, so that a run finds the database as the generator left it.
    const QDate firstDay = QDate(last.year(), last.month(), 1).addMonths(2);
    const auto cleanUp = [&dm, &firstDay] {
        DataSet del(QStringLiteral("del"));
        del.setDatabase(dm.ADO_DB);
        del.setSql(QStringLiteral("delete from accounts_dep.smena where data >= :d"));
        del.setParam(QStringLiteral("d"), firstDay);
        del.ExecSQL();
        del.setSql(
            QStringLiteral("delete from accounts_dep.h_tabel where year * 12 + month >= "
                           ":m::integer"));
        del.setParam(QStringLiteral("m"), firstDay.year() * 12 + firstDay.month());
        del.ExecSQL();
    };

    const auto round = [&](int n, const QString &report, QString &where) {
        std::atomic<bool> stop{false}, started{false};
        std::atomic<int> runs{0};
        std::thread reader;
        if (!report.isEmpty()) {
            reader =
                std::thread(reportLoop, cs, report == QLatin1String("standby"), year,
                            std::ref(stop), std::ref(runs), std::ref(started), std::ref(where));
            while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The report is well under way on its server.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        const QDate month = firstDay.addMonths(n);
        std::vector<double> ms;
        for (int i = 0; i < saves; ++i) {
            PositionRecord r{workers[i % workers.size()],
                             product,
                             op,
                             Decimal(10),
                             5,
                             0,
                             2,
                             month.addDays(i / (workers.size() * 4) % 28),
                             1 + i / int(workers.size()) % 4,
                             0};
            QElapsedTimer t;
            t.start();
            writePosition(dm, r);
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
        stop = true;
        if (reader.joinable())
            reader.join();
        std::sort(ms.begin(), ms.end());
        return Figures{ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back(), runs.load()};
    };

    out << QStringLiteral(
               "journal saves: %1 per round, synchronous commit; report: \"Отчет по "
               "рабочим\" %2\n")
               .arg(saves)
               .arg(year.year());
    QString none, onStandby, onPrimary;
    cleanUp();                  // what an interrupted run left
    round(9, QString(), none);  // warms the caches
    const Figures quiet = round(0, QString(), none);
    const Figures standby = round(1, QStringLiteral("standby"), onStandby);
    const Figures primary = round(2, QStringLiteral("primary"), onPrimary);
    const auto line = [&out, &quiet](const QString &what, const Figures &f) {
        out << QStringLiteral(
                   "%1 save: median %2 ms, p95 %3 ms, max %4 ms; x%5 of quiet "
                   "(reports run: %6)\n")
                   .arg(what, -34)
                   .arg(f.median, 0, 'f', 2)
                   .arg(f.p95, 0, 'f', 2)
                   .arg(f.max, 0, 'f', 2)
                   .arg(quiet.median > 0 ? f.median / quiet.median : 0, 0, 'f', 2)
                   .arg(f.reports);
    };
    line(QStringLiteral("nothing else running"), quiet);
    line(QStringLiteral("report on the ") + onStandby, standby);
    line(QStringLiteral("report on the ") + onPrimary, primary);
    out << QStringLiteral(
               "save with the report on the primary / on the standby: median x%1, "
               "p95 x%2\n")
               .arg(standby.median > 0 ? primary.median / standby.median : 0, 0, 'f', 2)
               .arg(standby.p95 > 0 ? primary.p95 / standby.p95 : 0, 0, 'f', 2);
    cleanUp();
    return 0;
}
