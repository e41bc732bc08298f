// What the server's rights cost: the same journal positions added and the
// same month rebuilt on two copies of one shop, one served as the shared user (sys) and one where
// the server holds the roles, there as a person login acting in the foreman's role (saves) and in
// the service role (the rebuild). Alternating rounds of one run; prints the medians and their
// ratios; never fails.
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
#include "data/server_rights.h"
#include "rules/production/day_cells.h"
#include "rules/production/position_writer.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        QTextStream(stderr)
            << "usage: bench_rights SHARED_DB ROLES_DB SOCKET_DIR PERSON_LOGIN [ROUNDS]\n";
        return 2;
    }
    const int rounds = args.size() > 5 ? args[5].toInt() : 5;
    TDataModule6 shared, held;
    shared.connectTo(connection::connectionStringFor(args[1], args[3], QStringLiteral("sys")));
    held.connectTo(connection::connectionStringFor(args[2], args[3], args[4]));
    PositionRecord r;
    r.worker = shared.lookup("select min(id) as v from accounts_dep.person", "v").toInt();
    r.operation =
        shared.lookup("select min(id) as v from accounts_dep.oper where id >= 10000", "v").toInt();
    r.product =
        shared
            .lookup(QString("select i_id as v from accounts_dep.oper where id=%1").arg(r.operation),
                    "v")
            .toInt();
    r.price = Decimal(10);
    r.hours = 8;
    r.date = QDate(2099, 1, 15);
    int color = 1000;
    const int saves = 40;
    // The foreman adds positions; changing them is the service's.
    const auto save = [&](TDataModule6 &dm) {
        r.color = ++color;
        r.quantity = 10;
        writePosition(dm, r);
    };
    const auto timed = [](int n, const std::function<void()> &f) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < n; ++i) f();
        return t.nsecsElapsed() / 1e6 / n;
    };
    const QDate month = QDate::currentDate().addMonths(-2);
    const auto rebuild = [&](TDataModule6 &dm) {
        daycells::rebuildShiftMonth(dm, month.month(), month.year());
    };
    std::vector<double> saveShared, saveHeld, rebuildShared, rebuildHeld;
    serverrights::actAs(held.ADO_DB, QStringLiteral("tabel_foreman"), QStringLiteral("Мастер"));
    timed(10, [&] { save(shared); });  // warm-up
    timed(10, [&] { save(held); });
    for (int i = 0; i < rounds; ++i) {
        saveShared.push_back(timed(saves, [&] { save(shared); }));
        serverrights::actAs(held.ADO_DB, QStringLiteral("tabel_foreman"), QStringLiteral("Мастер"));
        saveHeld.push_back(timed(saves, [&] { save(held); }));
        rebuildShared.push_back(timed(1, [&] { rebuild(shared); }));
        serverrights::actAs(held.ADO_DB, QStringLiteral("tabel_service"), QStringLiteral("Служба"));
        rebuildHeld.push_back(timed(1, [&] { rebuild(held); }));
    }
    for (TDataModule6 *dm : {&shared, &held})
        QSqlQuery(dm->ADO_DB).exec("delete from accounts_dep.smena where data = '15.01.2099'");
    QTextStream out(stdout);
    const auto line = [&](const char *what, double a, double b) {
        out << QStringLiteral("%1 | %2 ms | %3 ms | x%4\n")
                   .arg(QLatin1String(what), -44)
                   .arg(a, 8, 'f', 2)
                   .arg(b, 8, 'f', 2)
                   .arg(b / a, 0, 'f', 2);
    };
    out << "(shared user | rights held by the server | ratio), medians of " << rounds
        << " rounds\n";
    line("position added, foreman", median(saveShared), median(saveHeld));
    line("shift month rebuild, service", median(rebuildShared), median(rebuildHeld));
    return 0;
}
