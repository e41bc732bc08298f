// Screens that follow the changes of another workstation: the journal of the date shown, the
// timesheet by shifts and the maintenance works list read again by themselves, keeping the
// current row and the scroll position; an open entry dialog is left alone until it closes; a
// month rebuild announces itself once; a connection made again reads afresh what was missed; a
// database without the triggers still works, and the migration gives it them.
#include <libpq-fe.h>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "data/live_updates.h"
#include "maintenance/maintenance_list.h"
#include "production/position_dialog.h"
#include "rules/production/day_cells.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "timesheets/month_overview_window.h"
#include "timesheets/shift_timesheet.h"
#include "ui/live_refresh.h"

namespace {
const QDate Day(2026, 11, 4);  // a Wednesday
const int Within = 1000;       // a change reaches the other screen within a second
}  // namespace

class TstLiveScreens : public DbTest {
    Q_OBJECT
    std::unique_ptr<TDataModule6> other;  // the second workstation
    MainWindow *f = nullptr;
    LiveUpdates *live = nullptr;
    int product = 0, op = 0;

    int rowOn(int worker, int shift = 1, QDate date = Day, int hours = 2) {
        return fixture::journalRow(*other, {worker, product, op, date, shift, hours, 3});
    }
    LiveRefresh *refresherOf(QWidget *screen) { return screen->findChild<LiveRefresh *>(); }
    int currentId() { return dm->Smena1->FieldByName("id").toInt(); }
    static bool closedByServer(TDataModule6 &d) {
        const QVariant h = d.ADO_DB.driver()->handle();
        PGconn *conn = *static_cast<PGconn *const *>(h.constData());
        if (!conn)
            return true;
        PQconsumeInput(conn);
        return PQstatus(conn) == CONNECTION_BAD;
    }
    void showJournal(QDate date) {
        f->DateT->setDate(date);
        f->onDateChosen();
    }

private slots:
    void initTestCase() {
        QVERIFY(openProgram());
        f = forms->Form1.get();
        other = db->connect();
        DataModule6 = dm;
        live = dm->findChild<LiveUpdates *>();
        QVERIFY(live && live->listening());
        op = fixture::operation(*dm, "Стеллаж", 2, &product);
        ScriptedRunner runner;
        runner.steps << [](QDialog *) { return int(QDialog::Accepted); };
        forms->Form23->Edit1->setText(TABEL_SERVICE_CODE2);
        forms->Form23->onLogIn();
        f->resize(1000, 300);
        f->show();
        showJournal(Day);
    }

    // Rows another workstation adds appear by themselves; the user's row stays current (by its
    // key, though a row sorted above it came in) and the list stays where it was scrolled.
    void journalFollowsKeepingPlace() {
        QList<int> ids;
        for (int i = 0; i < 30; ++i)
            ids << rowOn(
                fixture::worker(*other, QString("Бригадиров %1").arg(i, 2, 10, QChar('0'))));
        QTRY_COMPARE_WITH_TIMEOUT(f->DBGrid2->model()->rowCount(), 30, Within);
        dm->Smena1->Locate("id", ids[20]);
        f->DBGrid2->verticalScrollBar()->setValue(12);
        const int scrolled = f->DBGrid2->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        rowOn(fixture::worker(*other, "Аксенов"));  // sorts first
        rowOn(fixture::worker(*other, "Аксенов 2"), 2);
        QTRY_COMPARE_WITH_TIMEOUT(f->DBGrid2->model()->rowCount(), 31, Within);
        QCOMPARE(currentId(), ids[20]);
        QCOMPARE(f->DBGrid2->currentIndex().row(), 21);
        QCOMPARE(f->DBGrid2->verticalScrollBar()->value(), scrolled);
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena2->RecordCount(), 1, Within);

        // A confirmation and a deletion elsewhere show as well; the current row, deleted, gives
        // way to the row now in its place.
        sqlExec(*other, QString("update accounts_dep.smena set ok='ok' where id=%1").arg(ids[3]));
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena1->value(4, "ok").toString(), QString("ok"), Within);
        sqlExec(*other, QString("delete from accounts_dep.smena where id=%1").arg(ids[20]));
        QTRY_COMPARE_WITH_TIMEOUT(f->DBGrid2->model()->rowCount(), 30, Within);
        QCOMPARE(currentId(), ids[21]);
    }

    // The position dialog open in change mode: a change elsewhere neither touches its fields nor
    // moves the journal row it was opened on; the journal is read when the dialog has closed.
    void openDialogIsLeftAlone() {
        showJournal(Day.addDays(1));
        const int w = fixture::worker(*other, "Диалогов");
        const int mine = rowOn(w, 1, Day.addDays(1));
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena1->RecordCount(), 1, Within);
        LiveRefresh *refresher = refresherOf(f);
        QSignalSpy refreshed(refresher, &LiveRefresh::refreshed);
        QSignalSpy deferred(refresher, &LiveRefresh::deferred);
        ScriptedRunner runner;
        QStringList before, during;
        const auto whileOpen = [&](QDialog *d) {
            for (auto *e : d->findChildren<QLineEdit *>()) before << e->text();
            rowOn(fixture::worker(*other, "Абрамов"), 1, Day.addDays(1));
            // The change is heard and, settled, waits for the dialog.
            QTRY_VERIFY_WITH_TIMEOUT(!deferred.isEmpty(), Within);
            QVERIFY(refresher->pending());
            for (auto *e : d->findChildren<QLineEdit *>()) during << e->text();
        };
        runner.steps << [&](QDialog *d) -> int {
            whileOpen(d);
            return QDialog::Rejected;
        };
        dm->Smena1->Locate("id", mine);
        f->onChange();
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(during, before);
        QVERIFY(before.contains("Диалогов"));
        QCOMPARE(refreshed.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena1->RecordCount(), 2, Within);
        QCOMPARE(currentId(), mine);
    }

    // A month rebuild (thousands of timesheet rows deleted and inserted) is announced once.
    void rebuildAnnouncesItselfOnce() {
        const QDate month(2026, 9, 1);
        sqlExec(*other, QString("insert into accounts_dep.person (fio) select 'Массовый ' || g "
                                "from generate_series(1, 200) g"));
        sqlExec(*other, QString("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, "
                                "data, smena, time) select p.id, %1, %2, 1, 1, "
                                "date '2026-09-01' + d, 1 + d % 3, 8 from accounts_dep.person p, "
                                "generate_series(0, 19) d where p.fio like 'Массовый %'")
                            .arg(product)
                            .arg(op));
        // The journal rows' own notifications are heard first.
        const auto hearEnd = [this](QSignalSpy &heard) {
            sqlExec(*other, "notify tabel_live, 'end'");
            QTRY_VERIFY_WITH_TIMEOUT(
                !heard.isEmpty() &&
                    heard.last().at(0).value<LiveChange>().table == LiveChange::Other,
                Within);
        };
        QSignalSpy before(live, &LiveUpdates::changed);
        hearEnd(before);
        QSignalSpy heard(live, &LiveUpdates::changed);
        daycells::rebuildShiftMonth(*other, month.month(), month.year());
        hearEnd(heard);
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.h_tabel where year=2026 and "
                          "month=9")
                     .toInt(),
                 600);
        QCOMPARE(heard.size(), 2);
        const auto c = heard.first().at(0).value<LiveChange>();
        QCOMPARE(c.table, LiveChange::Timesheet);
        QCOMPARE(c.year, 2026);
        QCOMPARE(c.month, 9);
    }

    // A notification that came in while a statement checked the connection (the check reads
    // what the server sent) still reaches the screens.
    void notificationReadByAStatementArrives() {
        QSignalSpy heard(live, &LiveUpdates::changed);
        sqlExec(*other, "notify tabel_live, 'end'");
        QTest::qSleep(300);  // delivered to the socket, not yet taken by the event loop
        QCOMPARE(dm->lookup("select 1 as x", "x").toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), Within);
    }

    // The timesheet by shifts of the month shows a day cell written elsewhere.
    void shiftTimesheetFollows() {
        ShiftTimesheet *t = forms->Form19.get();
        t->prepare(Day);
        t->show();
        const int rows = t->DBGrid2->model()->rowCount();
        PositionRecord r;
        r.worker = fixture::worker(*other, "Табельный");
        r.product = product;
        r.operation = op;
        r.price = *Decimal::parse("2");
        r.quantity = 1;
        r.hours = 7;
        r.date = Day;
        r.shift = 2;
        QVERIFY(writePosition(*other, r));
        QTRY_COMPARE_WITH_TIMEOUT(t->DBGrid2->model()->rowCount(), rows + 1, Within);
        t->hide();
    }

    // The month in charts follows a save elsewhere: the day's output and hours grow by
    // themselves, as the timesheets do.
    void monthOverviewFollows() {
        MonthOverviewWindow *w = forms->overview.get();
        w->prepare(Day);
        w->show();
        const auto dayTotal = [w](const overview::Chart &c) {
            Decimal t;
            for (const overview::Series &s : c.series) t = t + s.values[Day.day() - 1];
            return t;
        };
        const Decimal pieces = dayTotal(w->figures().outputPieces);
        const Decimal hours = dayTotal(w->figures().hours);
        fixture::Row row{fixture::worker(*other, "Обзорный"), product, op, Day, 3, 5, 4};
        fixture::journalRow(*other, row);
        QTRY_COMPARE_WITH_TIMEOUT(dayTotal(w->figures().outputPieces), pieces + Decimal(4), Within);
        QCOMPARE(dayTotal(w->figures().hours), hours + Decimal(5));
        w->hide();
    }

    // The maintenance works list of the day shown follows entries added elsewhere; another
    // day's entries leave it as it is.
    void maintenanceListFollows() {
        MaintenanceList *list = forms->Form25.get();
        list->DTPcker1->setDate(Day);
        list->onActivate();
        list->show();
        QCOMPARE(list->fatigue->RecordCount(), 0);
        const int w = fixture::worker(*other, "Хозяйственный");
        const QString insert(
            "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, "
            "i_mnth, i_year, cnt, price) values (1, 7777, %1, '%2', 11, 2026, 3, 300)");
        QSignalSpy refreshed(refresherOf(list), &LiveRefresh::refreshed);
        sqlExec(*other, insert.arg(w).arg(Day.addDays(1).toString("dd.MM.yyyy")));
        sqlExec(*other, insert.arg(w).arg(Day.toString("dd.MM.yyyy")));
        QTRY_COMPARE_WITH_TIMEOUT(list->fatigue->RecordCount(), 1, Within);
        QCOMPARE(refreshed.count(), 1);
        list->hide();
    }

    // The connection lost and made again: what was missed meanwhile is read, and changes are
    // heard again afterwards.
    void reconnectReadsWhatWasMissed() {
        showJournal(Day.addDays(2));
        const int pid = sessionValue(*dm, "select pg_backend_pid()").toInt();
        sqlExec(*other, QString("select pg_terminate_backend(%1)").arg(pid));
        // The end of the connection has reached this side (the socket is closed).
        QTRY_VERIFY(closedByServer(*dm));
        rowOn(fixture::worker(*other, "Пропущенный"), 1, Day.addDays(2));
        // Any next statement connects again (here a look-up, not the journal's own reading);
        // the journal then reads what it missed.
        QCOMPARE(dm->lookup("select 1 as one", "one").toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena1->RecordCount(), 1, Within);
        QVERIFY(live->listening());
        rowOn(fixture::worker(*other, "Услышанный"), 1, Day.addDays(2));
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena1->RecordCount(), 2, Within);
    }

    // A database without the triggers works (the journal reads as before, nothing is heard);
    // the migration that brings them, run twice on a site that had it by hand, gives them back.
    void withoutTriggersAndMigration() {
        for (const char *t : {"smena", "fatigue", "h_tabel"})
            for (const char *e : {"ins", "upd", "del"})
                sqlExec(*other, QString("drop trigger tabel_live_%1 on accounts_dep.%2").arg(e, t));
        showJournal(Day.addDays(3));
        QSignalSpy heard(live, &LiveUpdates::changed);
        rowOn(fixture::worker(*other, "Старая база"), 1, Day.addDays(3));
        sqlExec(*other, "notify tabel_live, 'end'");
        QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 1, Within);
        QCOMPARE(heard.first().at(0).value<LiveChange>().table, LiveChange::Other);
        f->onRefresh();
        QCOMPARE(dm->Smena1->RecordCount(), 1);

        for (int run = 0; run < 2; ++run) {
            QProcess psql;
            psql.start("psql", {"-X", "-q", "-1", "-v", "ON_ERROR_STOP=1", "-h", db->host(), "-U",
                                "sys", "-d", db->name(), "-f",
                                QStringLiteral(TABEL_SOURCE_DIR "/db/migrations/0002_live.sql")});
            QVERIFY(psql.waitForFinished(30000));
            QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        }
        rowOn(fixture::worker(*other, "Новая база"), 1, Day.addDays(3));
        QTRY_COMPARE_WITH_TIMEOUT(dm->Smena1->RecordCount(), 2, Within);
    }
};

QTEST_MAIN(TstLiveScreens)
#include "tst_live_screens.moc"
