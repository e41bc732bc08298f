// The screens' actions timed through the windows' own handlers (the windows shown), as the user
// waits for them: from the action to the window painted with its rows (column fitting, frozen
// columns and totals included). Next to each, two floors measured on the same connection in the
// same run: the specified statements the action reads, alone (each prepared once, run with the
// action's values, every row read), and a set-based read: one statement (or the fewest) that
// returns exactly the rows and figures the window shows, checked equal to what it shows. For
// each action also the round trips to the server, counted by a proxy on the loopback, and the
// time over a link that holds each packet half a millisecond each way (a round trip of about
// 1 ms). Then, with the windows still open, the worker reports of the month and of the year
// through the report dialog's own buttons up to the preview's first page. Prints one table for
// the database it is given, then the program's peak memory after the screens, and after the
// screens and the reports.
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "app/app_setup.h"
#include "app/main_window.h"
#include "core/time_zone.h"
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
#include "set_read_statements.h"
#include "set_reads.h"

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
    MainWindow journal;
    ShiftTimesheet shifts;
    GroupTimesheet group;
    PieceWorkTimesheet piece;
    PayrollSummary payroll;
    Floor floor;
    // The set-based reads of this connection, by action.
    std::map<QString, std::unique_ptr<bench::SetRead>> reads;
    bench::SetRead &read(const QString &key, const QString &sql) {
        auto &r = reads[key];
        if (!r)
            r = std::make_unique<bench::SetRead>(sql);
        return *r;
    }
};

struct Action {
    QString name;
    // The action run for the i-th time through the windows, and its statements alone as the
    // program ran them the same time.
    std::function<void(Screens &, int i)> program;
    std::function<void(Screens &, int i)> floor;
    // The set-based read of what the window shows after the action (rows kept when asked),
    // and the comparison of the kept rows with what the window shows; none for actions that
    // show nothing new.
    std::function<void(Screens &, bool keep)> read;
    std::function<QString(Screens &)> check;
};

struct Timing {
    double program = 0, floor = 0, paint = 0, read = 0;
};

// Medians of runs of the action (to its paint) and its floors, alternated; the first run of each
// warms.
Timing time(Screens &s, const Action &a, int runs) {
    std::vector<double> p, f, paint, r;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer t;
        t.start();
        a.program(s, i);
        const qint64 handled = t.nsecsElapsed();
        QCoreApplication::processEvents();  // laid out and painted
        const double pm = t.nsecsElapsed() / 1e6;
        const double paintMs = (t.nsecsElapsed() - handled) / 1e6;
        t.restart();
        a.floor(s, i);
        const double fm = t.nsecsElapsed() / 1e6;
        t.restart();
        if (a.read)
            a.read(s, false);
        const double rm = t.nsecsElapsed() / 1e6;
        if (i > 0) {
            p.push_back(pm);
            f.push_back(fm);
            paint.push_back(paintMs);
            r.push_back(rm);
        }
    }
    const auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    return {median(p), median(f), median(paint), median(r)};
}

// The worker reports of the month and of the year opened through the report dialog's buttons,
// each up to its preview's first page, as the user opens them with the screens still open.
QStringList openWorkerReports(TDataModule6 *dm, const QDate &first) {
    bench::FirstPageRunner runner;
    ModalRunner::install(&runner);
    ReportDialog dialog(dm);
    QStringList times;
    const QDate next = first.addMonths(1);
    for (const auto &[from, label] : {std::pair{first, QStringLiteral("month")},
                                      std::pair{next.addYears(-1), QStringLiteral("year")}}) {
        dialog.DTPicker1->setDate(from);
        dialog.DTPicker2->setDate(next);
        for (const auto &[click, name] :
             {std::pair{&ReportDialog::onWorkersReport, QStringLiteral("\"Отчет по рабочим\"")},
              std::pair{&ReportDialog::onWorkerDetailReport,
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
    // Started as the program starts: its time zone, locale and texts.
    settleTimeZone();
    QApplication app(argc, argv);
    setUpApplication(app);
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
                           s.journal.onDateChosen(false);
                       },
                       [&](Screens &s, int) {
                           s.floor.run({s.dm->Smena1, s.dm->Smena2, s.dm->Smena3, s.dm->Smena4});
                       },
                       [&](Screens &s, bool keep) {
                           s.read(QStringLiteral("journal"), bench::reads::journalDay())
                               .run(s.dm->ADO_DB,
                                    bench::valuesOf({s.dm->Smena1},
                                                    {QStringLiteral("data"), QStringLiteral("ok")}),
                                    keep);
                       },
                       [&](Screens &s) {
                           // The four shifts' rows, each shift's rows by their keys.
                           QList<QStringList> shown, read;
                           for (int shift = 1; shift <= 4; ++shift) {
                               DataSet *q = s.dm->smenaQuery(shift);
                               QStringList ids;
                               for (int r = 0; r < q->RecordCount(); ++r)
                                   ids << q->value(r, QStringLiteral("id")).toString();
                               QStringList readIds;
                               for (const QVariantMap &row :
                                    s.reads[QStringLiteral("journal")]->rows())
                                   if (row.value(QStringLiteral("smena")).toInt() == shift)
                                       readIds << row.value(QStringLiteral("id")).toString();
                               ids.sort();
                               readIds.sort();
                               for (const QString &id : ids)
                                   shown << QStringList{QString::number(shift), id};
                               for (const QString &id : readIds)
                                   read << QStringList{QString::number(shift), id};
                           }
                           return bench::compared(shown, read);
                       }});
    const QStringList shiftFields = bench::reads::withDays(
        {QStringLiteral("fio")}, {QStringLiteral("summ"), QStringLiteral("norm"),
                                  QStringLiteral("worked"), QStringLiteral("dev")});
    actions.push_back(
        {QStringLiteral("timesheet by shifts, month opened"),
         [&](Screens &s, int) { s.shifts.prepare(working); },
         [&](Screens &s, int) {
             s.floor.run({s.dm->H_Tabel_1, s.dm->H_Tabel_2, s.dm->H_Tabel_3});
         },
         [&](Screens &s, bool keep) {
             const DataSet *q = s.dm->H_Tabel_1;
             s.read(QStringLiteral("shifts"), bench::reads::shiftTabs())
                 .run(s.dm->ADO_DB,
                      bench::valuesOf({q},
                                      {QStringLiteral("mnth"), QStringLiteral("yea"),
                                       QStringLiteral("date1"), QStringLiteral("date2")},
                                      {{QStringLiteral("ny"), q->param(QStringLiteral("yea"))},
                                       {QStringLiteral("ny2"), q->param(QStringLiteral("yea"))},
                                       {QStringLiteral("nm"), q->param(QStringLiteral("mnth"))},
                                       {QStringLiteral("nm2"), q->param(QStringLiteral("mnth"))}}),
                      keep);
         },
         [&](Screens &s) {
             QList<QStringList> shown, read;
             for (int shift = 1; shift <= 3; ++shift) {
                 const QString tab = QString::number(shift);
                 shown += bench::shownRows(s.shifts.grid(shift), tab);
                 read += bench::readRows(s.shifts.grid(shift),
                                         s.reads[QStringLiteral("shifts")]->rows(), shiftFields,
                                         QStringLiteral("tab"), tab);
             }
             return bench::compared(shown, read);
         }});
    const QStringList groupFields = bench::reads::withDays(
        {QStringLiteral("s_nom"), QStringLiteral("fio"), QStringLiteral("s_night")},
        {QStringLiteral("f_price"), QStringLiteral("i_time"), QStringLiteral("average_price")});
    for (const int kind : {GroupTimesheet::Maintenance, GroupTimesheet::AverageRate}) {
        const QString key = QStringLiteral("group %1").arg(kind);
        actions.push_back(
            {QStringLiteral("group timesheet, kind %1").arg(kind),
             [&, kind](Screens &s, int) { s.group.prepare(kind, working); },
             [&](Screens &s, int) {
                 s.floor.run({s.group.q_year, s.group.CurrentQuery31});
             },
             [&, kind, key](Screens &s, bool keep) {
                 s.read(key, bench::reads::groupMonth(kind))
                     .run(s.dm->ADO_DB,
                          bench::valuesOf({s.group.CurrentQuery31},
                                          {QStringLiteral("i_month"), QStringLiteral("i_year"),
                                           QStringLiteral("d_date1"), QStringLiteral("d_date2")}),
                          keep);
             },
             [&, key](Screens &s) {
                 return bench::compared(
                     bench::shownRows(s.group.DBGridEh1),
                     bench::readRows(s.group.DBGridEh1, s.reads[key]->rows(), groupFields));
             }});
    }
    const QStringList pieceFields = bench::reads::withDays(
        {QStringLiteral("fio"), QStringLiteral("s_night")},
        {QStringLiteral("f_price"), QStringLiteral("i_time"), QStringLiteral("average_price")});
    for (const auto mode : {PieceWorkTimesheet::PieceWork, PieceWorkTimesheet::Maintenance,
                            PieceWorkTimesheet::AverageRate, PieceWorkTimesheet::General}) {
        const QString key = QStringLiteral("piece %1").arg(int(mode));
        actions.push_back(
            {QStringLiteral("piece-work timesheet, mode %1").arg(int(mode)),
             [&, mode](Screens &s, int) {
                 s.piece.today = [&] { return working; };
                 s.piece.prepare(mode);
             },
             [&](Screens &s, int) {
                 s.floor.run({s.piece.q_year, s.piece.CurrentQuery27, s.piece.price, s.piece.price7,
                              s.piece.price8, s.piece.all_price});
             },
             [&, key](Screens &s, bool keep) {
                 const DataSet *q = s.piece.CurrentQuery27;
                 QStringList names;
                 for (int i = 1; i <= 4; ++i) names << QStringLiteral("d_date%1").arg(i);
                 s.read(key, bench::reads::pieceWork(q->sqlText()))
                     .run(s.dm->ADO_DB,
                          bench::valuesOf({q}, names + QStringList{QStringLiteral("i_month"),
                                                                   QStringLiteral("i_year")}),
                          keep);
             },
             [&, key](Screens &s) {
                 const auto &rows = s.reads[key]->rows();
                 QList<QStringList> shown = bench::shownRows(s.piece.DBGrid);
                 QList<QStringList> read;
                 for (const QVariantMap &row : rows)
                     if (!row.value(QStringLiteral("fio")).isNull())
                         read += bench::readRows(s.piece.DBGrid, {row}, pieceFields);
                 // The month's totals under the grid.
                 QStringList totals, readTotals;
                 for (QLabel *l :
                      {s.piece.DBText1, s.piece.DBText2, s.piece.DBText3, s.piece.DBText4})
                     totals << bench::sameText(l->text());
                 for (const char *f : {"p8", "p7", "p", "pa"}) {
                     const QVariant v = rows.value(0).value(QString::fromLatin1(f));
                     readTotals << bench::sameText(v.isNull() ? QString() : v.toString());
                 }
                 shown << totals;
                 read << readTotals;
                 return bench::compared(shown, read);
             }});
    }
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
    QStringList checks;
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
        // What each window shows after its action, against its set-based read: after the peaks
        // are taken, the read's rows kept only while compared.
        for (size_t n = 0; n < actions.size(); ++n) {
            const Action &a = actions[n];
            if (!a.read) {
                checks << QString();
                continue;
            }
            a.program(screens, runs);
            QCoreApplication::processEvents();
            a.read(screens, true);
            checks << a.check(screens);
            for (auto &[key, read] : screens.reads) read->clear();
        }
    }
    const auto printPeaks = [&] {
        out << "peak memory (VmHWM) after the screens: " << peakKb / 1024 << " MB\n";
        if (reportsPeakKb > 0)
            out << "peak memory (VmHWM) after the screens and the worker reports ("
                << reportTimes.join(QStringLiteral("; ")) << "): " << reportsPeakKb / 1024
                << " MB\n";
    };
    const auto ratio = [](double a, double b) {
        return b > 0 ? QStringLiteral("%1x").arg(a / b, 5, 'f', 1) : QStringLiteral("     -");
    };
    const auto ms = [](double v, bool shown = true) {
        return shown ? QStringLiteral("%1 ms").arg(v, 9, 'f', 1)
                     : QStringLiteral("%1").arg(QStringLiteral("-"), 12);
    };
    if (linkRuns <= 0) {
        for (size_t n = 0; n < actions.size(); ++n)
            out << actions[n].name << ": " << times[n].program << " ms to the paint (painting "
                << times[n].paint << " ms), floor " << times[n].floor << " ms, set-based read "
                << times[n].read << " ms, " << checks[n] << "\n";
        printPeaks();
        return 0;
    }
    Screens linked(&linkDm);
    out << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13\n")
               .arg(QStringLiteral("action"), -40)
               .arg(QStringLiteral("program"), 12)
               .arg(QStringLiteral("floor"), 12)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("set read"), 12)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("trips p/f/r"), 11)
               .arg(QStringLiteral("1 ms link"), 12)
               .arg(QStringLiteral("its floor"), 12)
               .arg(QStringLiteral("its read"), 12)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("painting"), 12)
               .arg(QStringLiteral("shown against the read"));
    for (size_t n = 0; n < actions.size(); ++n) {
        const Action &a = actions[n];
        const Timing t = times[n];
        // Round trips of one run each, after a run that warms.
        proxy.setDelayUs(0);
        a.program(linked, 0);
        QCoreApplication::processEvents();
        a.floor(linked, 0);
        if (a.read)
            a.read(linked, false);
        long before = proxy.turns();
        a.program(linked, 1);
        QCoreApplication::processEvents();
        const long trips = proxy.turns() - before;
        before = proxy.turns();
        a.floor(linked, 1);
        const long floorTrips = proxy.turns() - before;
        before = proxy.turns();
        if (a.read)
            a.read(linked, false);
        const long readTrips = proxy.turns() - before;
        proxy.setDelayUs(500);
        const Timing overLink = time(linked, a, linkRuns);
        proxy.setDelayUs(0);
        const bool hasRead = bool(a.read);
        out << QStringLiteral(
                   "%1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13\n")
                   .arg(a.name, -40)
                   .arg(ms(t.program))
                   .arg(ms(t.floor))
                   .arg(ratio(t.program, t.floor))
                   .arg(ms(t.read, hasRead))
                   .arg(ratio(t.program, hasRead ? t.read : 0))
                   .arg(QStringLiteral("%1/%2/%3")
                            .arg(trips)
                            .arg(floorTrips)
                            .arg(hasRead ? QString::number(readTrips) : QStringLiteral("-")),
                        11)
                   .arg(ms(overLink.program))
                   .arg(ms(overLink.floor))
                   .arg(ms(overLink.read, hasRead))
                   .arg(ratio(overLink.program, hasRead ? overLink.read : 0))
                   .arg(ms(t.paint))
                   .arg(checks[n]);
        out.flush();
    }
    printPeaks();
    return 0;
}
