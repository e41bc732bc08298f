// What the history of changes costs a save: journal positions saved (added, then changed) with
// the history trigger of the journal on and off, in alternating rounds of one run, and a month
// rebuild of the timesheet with and without the closed-month check of its rows. Prints the
// medians and their ratios; never fails.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

#include "data/connection.h"
#include "data/data_module.h"
#include "rules/production/day_cells.h"
#include "rules/production/position_writer.h"

namespace {

// Runs one statement on the module's connection and discards both its result and any error, so a
// trigger switch that fails is not reported.
void exec(TDataModule6 &dm, const QString &sql) {
    QSqlQuery(dm.ADO_DB).exec(sql);
}

// Takes the samples by value so sorting leaves the caller's vector untouched; for an even count it
// returns the upper middle (4 samples give index 2, the third smallest) and 0 for none.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_history DATABASE SOCKET_DIR [ROUNDS]\n";
        return 2;
    }
    // A ROUNDS argument that is not a number gives 0 from toInt, so no round runs and every median
    // prints as 0.
    const int rounds = args.size() > 3 ? args[3].toInt() : 10;
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    PositionRecord r;
    // The worker is the lowest person id, the operation the lowest id from 10000 up, and the
    // product that operation's i_id; a lookup that finds nothing yields a null that toInt turns
    // into 0.
    r.worker = dm.lookup("select min(id) as v from accounts_dep.person", "v").toInt();
    r.operation =
        dm.lookup("select min(id) as v from accounts_dep.oper where id >= 10000", "v").toInt();
    r.product =
        dm.lookup(QString("select i_id as v from accounts_dep.oper where id=%1").arg(r.operation),
                  "v")
            .toInt();
    r.price = Decimal(10);
    r.quantity = 10;
    r.hours = 8;
    // Every position written here carries this one date, which is how the delete after the rounds
    // finds them all again.
    r.date = QDate(2099, 1, 15);
    int color = 1000;
    const int saves = 40;
    // One position: added, then changed over the row as written.
    const auto save = [&] {
        // Each save writes the next color, starting at 1001.
        r.color = ++color;
        r.quantity = 10;
        // writePosition gives the new row's id when it has one, otherwise 0; journalImage then
        // captures the row as written so the second write is a change of that row rather than a
        // new one.
        const int id = writePosition(dm, r).value_or(0);
        const RowImage image = journalImage(id, r, "no");
        r.quantity = 12;
        writePosition(dm, r, image);
    };
    // Gives the mean milliseconds per call: 40 saves taking 200,000,000 ns give 200 / 40 = 5 ms.
    const auto timed = [](int n, const std::function<void()> &f) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) f();
        return t.nsecsElapsed() / 1e6 / n;
    };
    const QDate rebuilt = QDate::currentDate().addMonths(-2);
    std::vector<double> with, without, rebuildWith, rebuildWithout;
    // Ten unrecorded saves before the rounds.
    timed(10, save);  // warm-up
    for (int i = 0; i < rounds; ++i) {
        // Each round times the trigger-off case first and the trigger-on case second, and turns
        // the triggers back on before the second half so both halves run against the same tables.
        exec(dm, "alter table accounts_dep.smena disable trigger smena_history");
        without.push_back(timed(saves, save));
        // The user keyword turns off every user-defined trigger of h_tabel, not one named trigger.
        exec(dm, "alter table accounts_dep.h_tabel disable trigger user");
        rebuildWithout.push_back(
            timed(1, [&] { daycells::rebuildShiftMonth(dm, rebuilt.month(), rebuilt.year()); }));
        exec(dm, "alter table accounts_dep.h_tabel enable trigger user");
        exec(dm, "alter table accounts_dep.smena enable trigger smena_history");
        with.push_back(timed(saves, save));
        rebuildWith.push_back(
            timed(1, [&] { daycells::rebuildShiftMonth(dm, rebuilt.month(), rebuilt.year()); }));
    }
    // Removes the rows the saves wrote: with 10 rounds that is 10 warm-up saves plus 2 x 40 x 10 =
    // 810 positions.
    exec(dm, "delete from accounts_dep.smena where data = '15.01.2099'");
    QTextStream out(stdout);
    // Pads the label to 44 characters, left-aligned (negative width), and prints the ratio as with
    // over without: 2.00 and 2.50 give x1.25.
    const auto line = [&](const char *what, double a, double b) {
        out << QStringLiteral("%1 | %2 ms | %3 ms | x%4\n")
                   .arg(QLatin1String(what), -44)
                   .arg(a, 8, 'f', 2)
                   .arg(b, 8, 'f', 2)
                   .arg(b / a, 0, 'f', 2);
    };
    out << "(without | with | ratio), medians of " << rounds << " rounds\n";
    line("position save (add + change), history", median(without), median(with));
    line("shift month rebuild, closed-month check", median(rebuildWithout), median(rebuildWith));
    return 0;
}
