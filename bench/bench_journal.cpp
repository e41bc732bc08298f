// Switching the journal date: close the four shift queries, set the new date, open them again.
// Prints the median and the slowest of many switches over random dates of the generated years,
// next to the floor: the same four statements, prepared once, run for the same dates and every
// row read, without the program's data sets.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <vector>

#include "data/connection.h"
#include "data/data_module.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_journal DATABASE SOCKET_DIR [DAYS]\n";
        return 2;
    }
    const int days = args.size() > 3 ? args[3].toInt() : 1825;
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    for (int s = 1; s <= 4; ++s)
        dm.smenaQuery(s)->setParam(QStringLiteral("ok"), QStringLiteral("ta"));

    // The floor's statements: the shift queries' own texts with their parameters bound by name.
    std::vector<QSqlQuery> floor;
    for (int s = 1; s <= 4; ++s) {
        floor.emplace_back(dm.ADO_DB);
        floor.back().setForwardOnly(true);
        floor.back().prepare(dm.smenaQuery(s)->sqlText());
    }

    QRandomGenerator rng(42);
    std::vector<double> ms, floorMs;
    long rows = 0;
    const int runs = 200;
    for (int i = 0; i < runs + 10; ++i) {
        const QDate d = QDate::currentDate().addDays(-int(rng.bounded(days)));
        QElapsedTimer t;
        t.start();
        for (int s = 1; s <= 4; ++s) dm.smenaQuery(s)->Close();
        for (int s = 1; s <= 4; ++s) {
            dm.smenaQuery(s)->setParam(QStringLiteral("data"), d);
            dm.smenaQuery(s)->Open();
        }
        const double elapsed = t.nsecsElapsed() / 1e6;
        t.restart();
        for (int s = 1; s <= 4; ++s) {
            QSqlQuery &q = floor[s - 1];
            q.bindValue(QStringLiteral(":data"), d);
            q.bindValue(QStringLiteral(":ok"), dm.smenaQuery(s)->param(QStringLiteral("ok")));
            q.exec();
            while (q.next()) {
            }
        }
        const double floorElapsed = t.nsecsElapsed() / 1e6;
        if (i >= 10) {  // the first switches warm the caches
            ms.push_back(elapsed);
            floorMs.push_back(floorElapsed);
            for (int s = 1; s <= 4; ++s) rows += dm.smenaQuery(s)->RecordCount();
        }
    }
    std::sort(floorMs.begin(), floorMs.end());
    std::sort(ms.begin(), ms.end());
    const long total = dm.lookup(QStringLiteral("select count(*) as cnt from accounts_dep.smena"),
                                 QStringLiteral("cnt"))
                           .toLongLong();
    QTextStream(stdout) << "journal rows: " << total << "\n"
                        << "date switches: " << runs << ", rows shown per switch: " << rows / runs
                        << "\n"
                        << QStringLiteral(
                               "switch (4 queries): median %1 ms, p95 %2 ms, max %3 ms\n")
                               .arg(ms[ms.size() / 2], 0, 'f', 2)
                               .arg(ms[ms.size() * 95 / 100], 0, 'f', 2)
                               .arg(ms.back(), 0, 'f', 2)
                        << QStringLiteral(
                               "floor (statements alone): median %1 ms, p95 %2 ms; "
                               "ratio %3x\n")
                               .arg(floorMs[floorMs.size() / 2], 0, 'f', 2)
                               .arg(floorMs[floorMs.size() * 95 / 100], 0, 'f', 2)
                               .arg(ms[ms.size() / 2] / floorMs[floorMs.size() / 2], 0, 'f', 1);
    return 0;
}
