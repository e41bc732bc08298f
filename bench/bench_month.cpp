// The month's heavy actions timed through the program's own windows and data layer, next to
// the minimal set-based SQL that gives the same figures (the floor), on the same server in the
// same run: median of several runs each, with the ratio. Prints one table for the database it
// is given; bench/run compares two sizes of shop.
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/app_setup.h"
#include "core/time_zone.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/day_cells.h"
#include "rules/reports/period_reports.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"

#include "bench_support.h"

using namespace bench;

int main(int argc, char *argv[]) {
    // Started as the program starts: its time zone, locale and texts.
    settleTimeZone();
    QApplication app(argc, argv);
    setUpApplication(app);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_month DATABASE SOCKET_DIR [RUNS]\n";
        return 2;
    }
    const int runs = args.size() > 3 ? args[3].toInt() : 5;
    // The export hands its workbook to a stand-in spreadsheet program that does nothing.
    QTemporaryDir bin;
    {
        QFile f(bin.path() + QStringLiteral("/soffice"));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ExeOwner | QFile::ReadOwner);
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
    }
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    QSqlDatabase db = dm.ADO_DB;
    const QDate today = QDate::currentDate();
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate next = first.addMonths(1);
    const int m = first.month(), y = first.year();

    out << "journal rows: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.smena"), "c").toString()
        << ", hourly entries: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.fatigue"), "c")
               .toString()
        << ", workers: "
        << dm.lookup(QStringLiteral("select count(*) as c from accounts_dep.person"), "c")
               .toString()
        << ", month " << first.toString(QStringLiteral("MM.yyyy")) << "\n";
    out << QStringLiteral("%1 | %2 | %3 | ratio\n")
               .arg(QStringLiteral("action"), -48)
               .arg(QStringLiteral("program"), 12)
               .arg(QStringLiteral("floor"), 12);

    // Rebuilds: the program's rebuild against the same rows deleted and written by two plain
    // statements in one transaction.
    const auto rawRebuild = [&](const QString &family, const QString &insert) {
        QSqlQuery q(db);
        db.transaction();
        q.exec(QStringLiteral("delete from accounts_dep.h_tabel where %1 and month=%2 and year=%3")
                   .arg(family)
                   .arg(m)
                   .arg(y));
        q.exec(insert);
        db.commit();
    };
    QStringList cols, cells;
    for (int d = 1; d <= 31; ++d) {
        cols << QStringLiteral("d%1").arg(d);
        cells << QStringLiteral("sum(t) filter (where dd=%1)::integer").arg(d);
    }
    const QString bounds = QStringLiteral(">='%1' and %3<'%2'")
                               .arg(first.toString(Qt::ISODate), next.toString(Qt::ISODate));
    line(QStringLiteral("rebuild by shifts (month)"),
         medianMs(runs, [&] { daycells::rebuildShiftMonth(dm, m, y); }), medianMs(runs, [&] {
             rawRebuild(QStringLiteral("smena>0"),
                        QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, "
                                       "%1) select smena, w_id, %2, %3, %4 from (select smena, "
                                       "w_id, extract(day from data)::int dd, "
                                       "coalesce(sum(\"time\"),0) t from accounts_dep.smena "
                                       "where data%5 group by smena, w_id, data) x "
                                       "group by smena, w_id")
                            .arg(cols.join(','))
                            .arg(m)
                            .arg(y)
                            .arg(cells.join(','))
                            .arg(QString(bounds).replace(QStringLiteral("%3"), "data")));
         }));
    line(QStringLiteral("hourly rebuild (month)"),
         medianMs(runs, [&] { daycells::rebuildHourlyMonth(dm, m, y); }), medianMs(runs, [&] {
             rawRebuild(QStringLiteral("smena=0"),
                        QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, i_night, "
                                       "id_nom, month, year, %1) select id_o, id_p, i_night, "
                                       "id_nom, %2, %3, %4 from (select id_o, id_p, i_night, "
                                       "id_nom, extract(day from d_date)::int dd, "
                                       "coalesce(sum(cnt),0) t from accounts_dep.fatigue where "
                                       "d_date%5 group by id_o, id_p, i_night, id_nom, d_date) x "
                                       "group by id_o, id_p, i_night, id_nom")
                            .arg(cols.join(','))
                            .arg(m)
                            .arg(y)
                            .arg(cells.join(','))
                            .arg(QString(bounds).replace(QStringLiteral("%3"), "d_date")));
         }));
    daycells::rebuildShiftMonth(dm, m, y);
    daycells::rebuildHourlyMonth(dm, m, y);
    // The timesheet as a shop's server keeps it: dead rows of the repeated rebuilds cleared and
    // its statistics up to date.
    QSqlQuery(db).exec(QStringLiteral("vacuum analyze accounts_dep.h_tabel"));

    // Group timesheets: the window loading the month against its statement alone.
    for (const int kind : {GroupTimesheet::Maintenance, GroupTimesheet::AverageRate}) {
        GroupTimesheet f(&dm);
        QVariantMap p{{QStringLiteral("i_year"), y}, {QStringLiteral("i_month"), m}};
        for (int i = 1; i <= 8; ++i)
            p.insert(QStringLiteral("d_date%1").arg(i), i % 2 ? next : first);
        line(QStringLiteral("group timesheet, kind %1 (month)").arg(kind),
             medianMs(runs, [&] { f.prepare(kind, first.addDays(14)); }),
             medianMs(runs, [&] { fetchAll(db, GroupTimesheet::statement(kind), p); }));
    }

    // Worker reports: statement and the report prepared against the statement alone (the
    // report actions up to the preview's first page are bench_reports').
    using period_reports::Kind;
    for (const auto &[from, label] : {std::pair{first, QStringLiteral("month")},
                                      std::pair{next.addYears(-1), QStringLiteral("year")}}) {
        for (const auto &[kind, name] :
             {std::pair{Kind::Workers, QStringLiteral("\"Отчет по рабочим\"")},
              std::pair{Kind::WorkerDetail, QStringLiteral("\"Детальный отчет по рабочим\"")}}) {
            std::unique_ptr<DataSet> q(period_reports::makeQuery(kind, dm.ADO_DB, nullptr));
            const QString sql = q->sqlText();
            line(name + QStringLiteral(", ") + label,
                 medianMs(runs,
                          [&] {
                              q->Close();
                              period_reports::setPeriod(*q, kind, from, next);
                              q->Open();
                              period_reports::build(kind, report::Rows::fromDataSet(*q),
                                                    period_reports::title(kind, from, next));
                          }),
                 medianMs(runs, [&] { fetchAll(db, sql, period(from, next, 11)); }));
        }
    }

    // The average piece rate of a month's entries against the simplest update that writes
    // each entry with piece work its worker's rate.
    line(QStringLiteral("average piece rate (month)"),
         medianMs(runs, [&] { calculateAverageRate(dm, m, y); }), medianMs(runs, [&] {
             QSqlQuery q(db);
             q.prepare(QStringLiteral(
                 "update accounts_dep.fatigue f set price=r.rate from (select w_id, "
                 "(sum((kol_vo-brak)*cena::numeric)/nullif(sum(\"time\"),0))::numeric(10,2) rate "
                 "from accounts_dep.smena where data>=:first and data<:next group by w_id) r "
                 "where r.w_id=f.id_p and f.i_mnth=:m and f.i_year=:y and f.id_o=7778"));
             q.bindValue(QStringLiteral(":first"), first);
             q.bindValue(QStringLiteral(":next"), next);
             q.bindValue(QStringLiteral(":m"), m);
             q.bindValue(QStringLiteral(":y"), y);
             if (!q.exec())
                 qFatal("%s", qPrintable(q.lastError().text()));
         }));

    // Piece-work timesheet: the window opening each mode against the mode's query and the month
    // totals alone.
    {
        PieceWorkTimesheet f(&dm);
        f.today = [&] { return first.addDays(14); };
        for (const auto mode : {PieceWorkTimesheet::PieceWork, PieceWorkTimesheet::Maintenance,
                                PieceWorkTimesheet::AverageRate, PieceWorkTimesheet::General}) {
            const double program = medianMs(runs, [&] { f.prepare(mode); });
            DataSet *q = f.CurrentQuery27;
            line(QStringLiteral("piece-work timesheet, mode %1").arg(int(mode)), program,
                 medianMs(runs, [&] {
                     for (DataSet *d : {q, f.price, f.price7, f.price8, f.all_price}) {
                         d->Close();
                         d->Open();
                     }
                 }));
        }
    }

    // Exports with the window shown against the same export with the window hidden.
    {
        ShiftTimesheet f(&dm);
        f.today = [&] { return first.addDays(14); };
        f.prepare(first.addDays(14));
        f.show();
        const double shown = medianMs(runs, [&] { f.onExcel(); });
        f.hide();
        line(QStringLiteral("export, timesheet by shifts (shown / hidden)"), shown,
             medianMs(runs, [&] { f.onExcel(); }));
    }
    {
        PayrollSummary f(&dm);
        f.prepare(first.addDays(14));
        f.show();
        const double shown = medianMs(runs, [&] { f.onExcel(); });
        f.hide();
        line(QStringLiteral("export, payroll summary (shown / hidden)"), shown,
             medianMs(runs, [&] { f.onExcel(); }));
    }

    // Just-in-time compilation on the expensive statements, for the program's connection.
    {
        std::unique_ptr<DataSet> q(
            period_reports::makeQuery(Kind::WorkerDetail, dm.ADO_DB, nullptr));
        const QString sql = q->sqlText();
        const QVariantMap p = period(next.addYears(-1), next, 11);
        QSqlQuery(db).exec(QStringLiteral("set jit = on"));
        const double on = medianMs(runs, [&] { fetchAll(db, sql, p); });
        QSqlQuery(db).exec(QStringLiteral("set jit = off"));
        const double off = medianMs(runs, [&] { fetchAll(db, sql, p); });
        line(QStringLiteral("worker detail, year: jit on / jit off"), on, off);
    }
    return 0;
}
