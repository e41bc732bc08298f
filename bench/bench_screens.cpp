// The screens' actions timed through the windows' own handlers (the windows shown), next to
// their floor: the statements the action reads, alone, on the same connection
// in the same run (each prepared once, run with the action's values, every row read). For each
// action also the round trips to the server, counted by a proxy on the loopback, and the time
// over a link that holds each packet half a millisecond each way (a round trip of about 1 ms).
// The painting of the windows that follows each action is timed apart: it costs the same
// whatever the shop's size (only the rows in view are drawn). Then, with the windows still open,
// the worker reports of the month and of the year through the report dialog's own buttons up to
// the preview's first page. Prints one table for the database it is given, then the program's
// peak memory after the screens, and after the screens and the reports.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/main_window.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "link_proxy.h"
#include "reports/report_dialog.h"
#include "rules/production/day_cells.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "ui/modal_runner.h"

#include "first_page_runner.h"

namespace {

QTextStream out(stdout);

// The statements of data sets alone, as the program last ran them: each prepared once on the
// connection, run with the data set's values, every row read.
class Floor {
public:
    void run(const std::vector<DataSet *> &sets) {
        for (DataSet *ds : sets) {
            auto &q = m_prepared[ds];
            const QString sql = ds->sqlText();
            if (!q || q->lastQuery() != sql) {
                q = std::make_unique<QSqlQuery>(ds->database());
                q->setForwardOnly(true);
                if (!q->prepare(sql))
                    qFatal("%s", qPrintable(q->lastError().text()));
            }
            static const QRegularExpression re(
                QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
            auto it = re.globalMatch(sql);
            while (it.hasNext()) {
                const QString n = it.next().captured(1);
                q->bindValue(QLatin1Char(':') + n, ds->param(n));
            }
            if (!q->exec())
                qFatal("%s", qPrintable(q->lastError().text()));
            while (q->next()) {
            }
        }
    }

private:
    std::map<DataSet *, std::unique_ptr<QSqlQuery>> m_prepared;
};

// The windows of one connection, shown as the user sees them.
struct Screens {
    explicit Screens(TDataModule6 *dm)
        : dm(dm), journal(dm), shifts(dm), group(dm), piece(dm), payroll(dm) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{&journal, &shifts, &group, &piece, &payroll}) {
            w->resize(1280, 720);
            w->show();
        }
    }
    TDataModule6 *dm;
    TForm1 journal;
    TForm19 shifts;
    TForm31 group;
    TForm27 piece;
    TForm30 payroll;
    Floor floor;
};

struct Action {
    QString name;
    // The action run for the i-th time through the windows, and its statements alone as the
    // program ran them the same time.
    std::function<void(Screens &, int i)> program;
    std::function<void(Screens &, int i)> floor;
};

struct Timing {
    double program = 0, floor = 0, paint = 0;
};

// Medians of runs of the action and its floor, alternated; the first run of each warms.
Timing time(Screens &s, const Action &a, int runs) {
    std::vector<double> p, f, paint;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        a.program(s, i);
        const double pm = t.nsecsElapsed() / 1e6;
        t.restart();
        QCoreApplication::processEvents();  // laid out and painted
        const double paintMs = t.nsecsElapsed() / 1e6;
        t.restart();
        a.floor(s, i);
        const double fm = t.nsecsElapsed() / 1e6;
        if (i > 0) {
            p.push_back(pm);
            f.push_back(fm);
            paint.push_back(paintMs);
        }
    }
    std::sort(p.begin(), p.end());
    std::sort(f.begin(), f.end());
    std::sort(paint.begin(), paint.end());
    return {p[p.size() / 2], f[f.size() / 2], paint[paint.size() / 2]};
}

// The worker reports of the month and of the year opened through the report dialog's buttons,
// each up to its preview's first page, as the user opens them with the screens still open.
QStringList openWorkerReports(TDataModule6 *dm, const QDate &first) {
    bench::FirstPageRunner runner;
    ModalRunner::install(&runner);
    TForm18 dialog(dm);
    QStringList times;
    const QDate next = first.addMonths(1);
    for (const auto &[from, label] : {std::pair{first, QStringLiteral("month")},
                                      std::pair{next.addYears(-1), QStringLiteral("year")}}) {
        dialog.DTPicker1->setDate(from);
        dialog.DTPicker2->setDate(next);
        for (const auto &[click, name] :
             {std::pair{&TForm18::Button4Click, QStringLiteral("\"Отчет по рабочим\"")},
              std::pair{&TForm18::Button1Click,
                        QStringLiteral("\"Детальный отчет по рабочим\"")}}) {
            QElapsedTimer t;
            t.start();
            (dialog.*click)();
            times << QStringLiteral("%1, %2: %3 ms")
                         .arg(name, label)
                         .arg(t.nsecsElapsed() / 1e6, 0, 'f', 0);
        }
    }
    ModalRunner::install(nullptr);
    return times;
}

long vmHwmKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:"))
            return l.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_screens DATABASE SOCKET_DIR [RUNS] [LINK_RUNS]\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args[3].toInt() : 5;
    const int linkRuns = args.size() > 4 ? args[4].toInt() : 3;
    const QString database = args[1], server = args[2];

    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(database, server));
    // The same program over the proxy: its round trips counted, its time over a slow link.
    QTemporaryDir linkDir;
    LinkProxy proxy(server, linkDir.path());
    TDataModule6 linkDm;
    linkDm.connectTo(connection::connectionStringFor(database, linkDir.path()));
    for (TDataModule6 *d : {&dm, &linkDm})
        for (int s = 1; s <= 4; ++s)
            d->smenaQuery(s)->setParam(QStringLiteral("ok"), QStringLiteral("ta"));

    const QDate today = QDate::currentDate();
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate next = first.addMonths(1);
    const QDate working = first.addDays(14);
    const int m = first.month(), y = first.year();
    out << "journal rows: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.smena"), "c").toString()
        << ", workers: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.person"), "c")
               .toString()
        << ", month " << first.toString(QStringLiteral("MM.yyyy")) << "\n";

    std::vector<Action> actions;
    // A day of the generated years for each switch, the same days for the program and floor.
    const auto day = [today](int i) { return today.addDays(-int((i * 7919L) % 1800)); };
    actions.push_back({QStringLiteral("journal date switch"),
                       [&](Screens &s, int i) {
                           s.journal.DateT->setDate(day(i));
                           s.journal.DateTCloseUp(false);
                       },
                       [&](Screens &s, int) {
                           s.floor.run({s.dm->Smena1, s.dm->Smena2, s.dm->Smena3, s.dm->Smena4});
                       }});
    actions.push_back({QStringLiteral("timesheet by shifts, month opened"),
                       [&](Screens &s, int) { s.shifts.prepare(working); },
                       [&](Screens &s, int) {
                           s.floor.run({s.dm->H_Tabel_1, s.dm->H_Tabel_2, s.dm->H_Tabel_3});
                       }});
    for (const int kind : {TForm31::Maintenance, TForm31::AverageRate})
        actions.push_back({QStringLiteral("group timesheet, kind %1").arg(kind),
                           [&, kind](Screens &s, int) { s.group.prepare(kind, working); },
                           [&](Screens &s, int) {
                               s.floor.run({s.group.q_year, s.group.CurrentQuery31});
                           }});
    for (const auto mode :
         {TForm27::PieceWork, TForm27::Maintenance, TForm27::AverageRate, TForm27::General})
        actions.push_back({QStringLiteral("piece-work timesheet, mode %1").arg(int(mode)),
                           [&, mode](Screens &s, int) {
                               s.piece.today = [&] { return working; };
                               s.piece.prepare(mode);
                           },
                           [&](Screens &s, int) {
                               s.floor.run({s.piece.q_year, s.piece.CurrentQuery27, s.piece.price,
                                            s.piece.price7, s.piece.price8, s.piece.all_price});
                           }});
    actions.push_back({QStringLiteral("payroll summary, month opened"),
                       [&](Screens &s, int) { s.payroll.prepare(working); },
                       [&](Screens &s, int) {
                           s.floor.run({s.payroll.q_year, s.payroll.H_Tabel});
                       }});

    // Rebuilds: the program's rebuild against the same rows deleted and written by two plain
    // statements in one transaction.
    const auto rawRebuild = [&](QSqlDatabase db, const QString &family, const QString &insert) {
        QSqlQuery q(db);
        db.transaction();
        q.exec(QStringLiteral("delete from accounts_dep.h_tabel where %1 and month=%2 and year=%3")
                   .arg(family)
                   .arg(m)
                   .arg(y));
        if (!q.exec(insert))
            qFatal("%s", qPrintable(q.lastError().text()));
        db.commit();
    };
    QStringList cols, cells;
    for (int d = 1; d <= 31; ++d) {
        cols << QStringLiteral("d%1").arg(d);
        cells << QStringLiteral("sum(t) filter (where dd=%1)::integer").arg(d);
    }
    const QString bounds = QStringLiteral(">='%1' and %3<'%2'")
                               .arg(first.toString(Qt::ISODate), next.toString(Qt::ISODate));
    const QString shiftInsert =
        QStringLiteral(
            "insert into accounts_dep.h_tabel(smena, w_id, month, year, %1) select "
            "smena, w_id, %2, %3, %4 from (select smena, w_id, extract(day from "
            "data)::int dd, coalesce(sum(\"time\"),0) t from accounts_dep.smena where "
            "data%5 group by smena, w_id, data) x group by smena, w_id")
            .arg(cols.join(','))
            .arg(m)
            .arg(y)
            .arg(cells.join(','))
            .arg(QString(bounds).replace(QStringLiteral("%3"), "data"));
    const QString hourlyInsert =
        QStringLiteral(
            "insert into accounts_dep.h_tabel(i_type, w_id, i_night, id_nom, month, "
            "year, %1) select id_o, id_p, i_night, id_nom, %2, %3, %4 from (select "
            "id_o, id_p, i_night, id_nom, extract(day from d_date)::int dd, "
            "coalesce(sum(cnt),0) t from accounts_dep.fatigue where d_date%5 group by "
            "id_o, id_p, i_night, id_nom, d_date) x group by id_o, id_p, i_night, "
            "id_nom")
            .arg(cols.join(','))
            .arg(m)
            .arg(y)
            .arg(cells.join(','))
            .arg(QString(bounds).replace(QStringLiteral("%3"), "d_date"));
    actions.push_back({QStringLiteral("month rebuild by shifts"),
                       [&](Screens &s, int) { daycells::rebuildShiftMonth(*s.dm, m, y); },
                       [&](Screens &s, int) {
                           rawRebuild(s.dm->ADO_DB, QStringLiteral("smena>0"), shiftInsert);
                       }});
    actions.push_back({QStringLiteral("month rebuild, hourly"),
                       [&](Screens &s, int) { daycells::rebuildHourlyMonth(*s.dm, m, y); },
                       [&](Screens &s, int) {
                           rawRebuild(s.dm->ADO_DB, QStringLiteral("smena=0"), hourlyInsert);
                       }});

    // BENCH_ONLY names the actions to run (a part of their names), for a profiler.
    if (const QString only = qEnvironmentVariable("BENCH_ONLY"); !only.isEmpty())
        std::erase_if(actions, [&](const Action &a) { return !a.name.contains(only); });

    // The month's timesheet as a shop's server keeps it: rebuilt, dead rows cleared, statistics
    // up to date.
    daycells::rebuildShiftMonth(dm, m, y);
    daycells::rebuildHourlyMonth(dm, m, y);
    QSqlQuery(dm.ADO_DB).exec(QStringLiteral("vacuum analyze accounts_dep.h_tabel"));

    // The program's own connection first: times and peak memory with its windows alone.
    std::vector<Timing> times;
    long peakKb = 0, reportsPeakKb = 0;
    QStringList reportTimes;
    {
        Screens screens(&dm);
        for (const Action &a : actions) times.push_back(time(screens, a, runs));
        peakKb = vmHwmKb();
        // BENCH_REPORTS=0 leaves the reports out (a profiler's run of the screens alone).
        if (qEnvironmentVariable("BENCH_REPORTS") != QLatin1String("0")) {
            reportTimes = openWorkerReports(&dm, first);
            reportsPeakKb = vmHwmKb();
        }
    }
    const auto printPeaks = [&] {
        out << "peak memory (VmHWM) after the screens: " << peakKb / 1024 << " MB\n";
        if (reportsPeakKb > 0)
            out << "peak memory (VmHWM) after the screens and the worker reports ("
                << reportTimes.join(QStringLiteral("; ")) << "): " << reportsPeakKb / 1024
                << " MB\n";
    };
    if (linkRuns <= 0) {
        for (size_t n = 0; n < actions.size(); ++n)
            out << actions[n].name << ": " << times[n].program << " ms, floor " << times[n].floor
                << " ms, painted in " << times[n].paint << " ms\n";
        printPeaks();
        return 0;
    }
    Screens linked(&linkDm);
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8\n")
               .arg(QStringLiteral("action"), -40)
               .arg(QStringLiteral("program"), 12)
               .arg(QStringLiteral("floor"), 12)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("trips"), 9)
               .arg(QStringLiteral("1 ms link"), 12)
               .arg(QStringLiteral("its floor"), 12)
               .arg(QStringLiteral("painting"), 12);
    for (size_t n = 0; n < actions.size(); ++n) {
        const Action &a = actions[n];
        const Timing t = times[n];
        // Round trips of one run each, after a run that warms.
        proxy.setDelayUs(0);
        a.program(linked, 0);
        QCoreApplication::processEvents();
        a.floor(linked, 0);
        long before = proxy.turns();
        a.program(linked, 1);
        QCoreApplication::processEvents();
        const long trips = proxy.turns() - before;
        before = proxy.turns();
        a.floor(linked, 1);
        const long floorTrips = proxy.turns() - before;
        proxy.setDelayUs(500);
        const Timing overLink = time(linked, a, linkRuns);
        proxy.setDelayUs(0);
        out << QStringLiteral("%1 | %2 ms | %3 ms | %4x | %5 | %6 ms | %7 ms | %8 ms\n")
                   .arg(a.name, -40)
                   .arg(t.program, 9, 'f', 1)
                   .arg(t.floor, 9, 'f', 1)
                   .arg(t.floor > 0 ? t.program / t.floor : 0, 5, 'f', 1)
                   .arg(QStringLiteral("%1/%2").arg(trips).arg(floorTrips), 9)
                   .arg(overLink.program, 9, 'f', 1)
                   .arg(overLink.floor, 9, 'f', 1)
                   .arg(t.paint, 9, 'f', 1);
        out.flush();
    }
    printPeaks();
    return 0;
}
