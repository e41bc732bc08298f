// A primary and a streaming standby of the test's own. With synchronous replication the
// primary dies under a workstation's saves and the standby is promoted: the program's next save
// goes to the new primary by itself, every save confirmed before is there, the timesheet cells
// are what their records give, and the live screens hear the new primary; the old primary then
// follows it as its synchronous standby, as the README says. The heaviest reading
// (the yearly report, the month's pay slips, the change log, tabel export --standby) runs on
// the standby, in the login's role, while saves go on through the primary, says so, and falls
// back to the primary when the standby is away.
#include <libpq-fe.h>

#include <QDateEdit>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <mutex>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/live_updates.h"
#include "data/server_rights.h"
#include "data/session.h"
#include "data/standby.h"
#include "reports/change_log.h"
#include "reports/pay_slip_print.h"
#include "reports/report_dialog.h"
#include "rules/production/day_cells.h"
#include "rules/production/position_writer.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/race.h"
#include "support/scripted.h"
#include "support/standby_pair.h"
#include "support/test_db.h"

namespace {

const QDate First(2026, 11, 2);
const QString StandbyNote = QStringLiteral("Данные резервного сервера, отставание ");

// The server (socket folder) a connection is connected to.
QString serverOf(const QSqlDatabase &db) {
    pg_conn *conn = session::libpqHandle(db);
    return conn ? QString::fromUtf8(PQhost(conn)) : QString();
}

QVariant valueOn(const QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    return q.exec(sql) && q.next() ? q.value(0) : QVariant();
}

std::unique_ptr<TDataModule6> connectTo(const StandbyPair &pair, const QString &login) {
    auto dm = std::make_unique<TDataModule6>();
    dm->connectTo(pair.connectionString(login));
    DataModule6 = dm.get();
    return dm;
}

// A shop of three workers and one operation on the pair's primary.
struct Shop {
    int product = 0, op = 0;
    QList<int> workers;
    explicit Shop(TDataModule6 &dm) {
        const int type =
            sqlValue(dm, "insert into accounts_dep.vid_oper(vid) values ('Сборка') returning id")
                .toInt();
        op = fixture::operation(dm, "Тумба", type, &product);
        for (const char *w : {"Иванов И.И.", "Петров П.П.", "Сидоров С.С."})
            workers << fixture::worker(dm, QString::fromUtf8(w));
    }
    // The i-th position of the month: every i gives another key (worker, shift, day).
    PositionRecord position(int i) const {
        return PositionRecord{workers[i % 3], product, op,        Decimal(10),
                              1 + i % 7,      0,       1 + i % 8, First.addDays(i / 12),
                              1 + i / 3 % 4,  0};
    }
};

// The month's timesheet as text, one line per row with its cells.
QStringList timesheet(TDataModule6 &dm) {
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("coalesce(d%1::text,'-')").arg(d);
    QStringList out;
    QSqlQuery q(dm.ADO_DB);
    q.exec(QStringLiteral("select concat_ws(' ', w_id, smena, i_type, i_night, %1) from "
                          "accounts_dep.h_tabel where month=11 and year=2026 order by 1")
               .arg(days.join(QLatin1Char(','))));
    while (q.next()) out << q.value(0).toString();
    return out;
}

QStringList rowsOf(const report::Rows &rows) {
    QStringList out;
    for (int r = 0; r < rows.count(); ++r) {
        QStringList line;
        for (const QString &f : rows.fields()) line << rows.value(r, f).toString();
        out << line.join(QLatin1Char('|'));
    }
    return out;
}

// tabel export of the month's pay slips; the PDF's text ("" when none was written).
QString exportedSlips(const StandbyPair &pair, const QStringList &extra) {
    QTemporaryDir out;
    QProcess p;
    p.start(QStringLiteral(TABEL_BINARY),
            QStringList{"export", "--month", "11.2026", "--what", "payslips", "--out", out.path(),
                        "--host",
                        pair.host(StandbyPair::Standby) + "," + pair.host(StandbyPair::Primary),
                        "--user", "t_office"} +
                extra + QStringList{pair.database()});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return QString();
    }
    return pdftext::layoutText(out.filePath(QStringLiteral("payslips-11-2026.pdf")));
}

}  // namespace

class TstStandby : public QObject {
    Q_OBJECT

private slots:
    // How far behind a standby's data is, in the words reports show; nothing on a primary.
    void lagInWords() {
        using S = standby::Status;
        QCOMPARE(standby::note(S{false, 0}), QString());
        QCOMPARE(standby::note(S{true, 0}), StandbyNote + "0 с");
        QCOMPARE(standby::note(S{true, 59}), StandbyNote + "59 с");
        QCOMPARE(standby::note(S{true, 150}), StandbyNote + "2 мин");
        QCOMPARE(standby::note(S{true, 3 * 3600 + 5 * 60 + 9}), StandbyNote + "3 ч 5 мин");
        QCOMPARE(standby::note(S{true, std::nullopt}), StandbyNote + "неизвестно");
    }

    // The primary dies between two saves of another workstation; the standby is promoted.
    void failoverKeepsEveryConfirmedSave() {
        StandbyPair pair(QStringLiteral("tabel_failover"), true);
        QVERIFY2(pair.error.isEmpty(), qPrintable(pair.error));
        auto dm = connectTo(pair, QStringLiteral("t_all"));
        // Listed after the standby, the primary is where the program writes.
        QCOMPARE(serverOf(dm->ADO_DB), pair.host(StandbyPair::Primary));
        const Shop shop(*dm);
        LiveUpdates live(dm->ADO_DB);
        QVERIFY(live.start());
        QList<LiveChange> heard;
        QObject::connect(&live, &LiveUpdates::changed, this,
                         [&heard](const LiveChange &c) { heard << c; });

        // Another workstation saves one position after another until the primary dies under
        // it; a save is confirmed when writePosition came back with its id.
        std::mutex m;
        QList<int> confirmed;
        std::atomic<int> count{0};
        race::Workstation saving(pair.connectionString(), [&](TDataModule6 &d) {
            for (int i = 0; i < 300; ++i) {
                const std::optional<int> id = writePosition(d, shop.position(i));
                if (!id)
                    throw Refusal(QStringLiteral("duplicate"));
                std::lock_guard<std::mutex> lock(m);
                confirmed << *id;
                ++count;
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(count >= 25, 20000);
        QCOMPARE(pair.stopPrimaryHard(), QString());
        // The save under way when the primary died is not confirmed: the user is told.
        QVERIFY(!saving.finish().isEmpty());
        QCOMPARE(pair.promoteStandby(), QString());

        // The program's next save, on the connection it had, finds the new primary itself.
        const int before = count;
        const std::optional<int> next = writePosition(*dm, shop.position(before + 1));
        QVERIFY(next.has_value());
        QCOMPARE(serverOf(dm->ADO_DB), pair.host(StandbyPair::Standby));
        QCOMPARE(sessionValue(*dm, "select pg_is_in_recovery()").toBool(), false);

        QStringList ids;
        for (int id : confirmed) ids << QString::number(id);
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.smena where id in (" +
                                   ids.join(',') + ")")
                     .toInt(),
                 confirmed.size());
        // Every cell of the timesheet is what a rebuild from the records gives.
        const QStringList kept = timesheet(*dm);
        QVERIFY(kept.size() >= 3);
        daycells::rebuildShiftMonth(*dm, 11, 2026);
        QCOMPARE(timesheet(*dm), kept);

        // The live screens listen on the new primary: they were told to read afresh, and hear
        // the next change of another workstation.
        QVERIFY(live.listening());
        QVERIFY(!heard.isEmpty() && heard.last().everything);
        heard.clear();
        const PositionRecord r = shop.position(before + 2);
        QCOMPARE(race::Workstation(pair.connectionString(),
                                   [&r](TDataModule6 &d) { writePosition(d, r); })
                     .finish(),
                 QString());
        QTRY_VERIFY(std::any_of(heard.cbegin(), heard.cend(), [&r](const LiveChange &c) {
            return c.table == LiveChange::Journal && c.date == r.date && c.shift == r.shift;
        }));

        // The old primary made the new standby as the README says: the new primary waits for it
        // again (a confirmed save is on both), and the program saves on as before.
        QCOMPARE(pair.switchBack(), QString());
        QVERIFY(pair.streaming(true));
        QCOMPARE(pair.value(StandbyPair::Primary, "show synchronous_standby_names").toString(),
                 QString("tabel_standby"));
        const std::optional<int> after = writePosition(*dm, shop.position(before + 3));
        QVERIFY(after.has_value());
        QCOMPARE(serverOf(dm->ADO_DB), pair.host(StandbyPair::Primary));
        QVERIFY(pair.standbyCaughtUp());
        QCOMPARE(pair.value(StandbyPair::Standby,
                            QString("select count(*) from accounts_dep.smena where id in (%1, %2)")
                                .arg(*next)
                                .arg(*after))
                     .toInt(),
                 2);
    }

    // The yearly report, the month's pay slips and the change log read on the standby in the
    // office's role while another workstation saves through the primary; with the standby
    // stopped they read on the primary, and again on the standby once it is back.
    void heavyReportsReadOnTheStandby() {
        StandbyPair pair(QStringLiteral("tabel_reports"), true);
        QVERIFY2(pair.error.isEmpty(), qPrintable(pair.error));
        ScriptedPrompter prompter;
        auto writer = connectTo(pair, QStringLiteral("t_all"));
        const Shop shop(*writer);
        for (int i = 0; i < 12; ++i) QVERIFY(writePosition(*writer, shop.position(i)));
        auto dm = connectTo(pair, QStringLiteral("t_office"));
        serverrights::actAs(dm->ADO_DB, QStringLiteral("tabel_office"), QStringLiteral("Офис"));
        dm->reportsFromStandby = true;
        dm->standbyRetryMs = 0;
        QVERIFY(pair.standbyCaughtUp());

        ReportDialog f(dm.get());
        f.DTPicker1->setDate(QDate(2026, 1, 1));
        f.DTPicker2->setDate(QDate(2027, 1, 1));
        ScriptedRunner runner;
        QStringList captions;
        const auto report = [&] {
            runner.steps << [&captions](QDialog *d) {
                captions << d->windowTitle();
                return int(QDialog::Rejected);
            };
            f.onWorkersReport();
            return captions.takeLast();
        };
        // The year's report while another workstation saves: the saves are not held up.
        race::Workstation saving(pair.connectionString(), [&shop](TDataModule6 &d) {
            for (int i = 12; i < 36; ++i) writePosition(d, shop.position(i));
        });
        QString caption = report();
        QCOMPARE(saving.finish(), QString());
        QVERIFY2(caption.startsWith("Предварительный просмотр - " + StandbyNote),
                 qPrintable(caption));
        QCOMPARE(f.t_Report16->database().connectionName(), dm->ADO_Standby.connectionName());
        QCOMPARE(serverOf(dm->ADO_Standby), pair.host(StandbyPair::Standby));
        // The same login in the same role reads there.
        QCOMPARE(valueOn(dm->ADO_Standby, "select current_user").toString(),
                 QStringLiteral("tabel_office"));
        QVERIFY(pair.standbyCaughtUp());
        report();
        QVERIFY(f.preparedReport().sourceNote.startsWith(StandbyNote));
        const QStringList onStandby = rowsOf(f.preparedReport().rows);
        QVERIFY(!onStandby.isEmpty());

        // The month's slips: the page's foot says where they come from.
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("slips.pdf"));
        QVERIFY(payslip::savePdf(*dm, {11, 2026, 0}, pdf));
        QString text = pdftext::layoutText(pdf);
        QVERIFY2(text.contains(StandbyNote) && text.contains(QStringLiteral("Петров П.П.")),
                 qPrintable(text));
        QVERIFY(exportedSlips(pair, {"--standby"}).contains(StandbyNote));
        QVERIFY(!exportedSlips(pair, {}).contains(StandbyNote));

        // The change log in its caption.
        ChangeLogWindow log(dm.get());
        log.prepare(QDate::currentDate());
        QVERIFY2(log.windowTitle().startsWith("Журнал изменений (136) - " + StandbyNote),
                 qPrintable(log.windowTitle()));
        QVERIFY(log.model()->rowCount() >= 36);

        // The standby stops: the reports read on the primary, and say nothing of a standby.
        QCOMPARE(pair.stopStandby(), QString());
        caption = report();
        QCOMPARE(caption, QStringLiteral("Предварительный просмотр"));
        QCOMPARE(f.t_Report16->database().connectionName(), dm->ADO_DB.connectionName());
        QCOMPARE(rowsOf(f.preparedReport().rows), onStandby);
        QVERIFY(payslip::savePdf(*dm, {11, 2026, 0}, pdf));
        text = pdftext::layoutText(pdf);
        QVERIFY(!text.contains(StandbyNote) && text.contains(QStringLiteral("Петров П.П.")));
        QVERIFY(!exportedSlips(pair, {"--standby"}).contains(StandbyNote));
        log.onShowChanges();
        QCOMPARE(log.windowTitle(), QStringLiteral("Журнал изменений (136)"));
        // Nothing failed: the only words shown are the offers to open each saved file.
        for (const QString &t : prompter.texts())
            QVERIFY2(t.startsWith(QStringLiteral("Расчетные листки сохранены")), qPrintable(t));

        // Saves go on once the administrator lets the primary confirm without the standby;
        // the standby back, the reports read there again.
        QCOMPARE(pair.confirmWithoutStandby(), QString());
        QVERIFY(writePosition(*writer, shop.position(40)));
        QCOMPARE(pair.startStandby(), QString());
        QVERIFY(pair.standbyCaughtUp());
        QVERIFY(report().startsWith("Предварительный просмотр - " + StandbyNote));
        QCOMPARE(serverOf(dm->ADO_Standby), pair.host(StandbyPair::Standby));
    }
};

QTEST_MAIN(TstStandby)
#include "tst_standby.moc"
