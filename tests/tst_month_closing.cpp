// Closed months: every writer refuses a change that touches a closed month with one message and
// writes nothing, and works on an open month; the database refuses plain SQL too; closing and
// opening by role; a database without closed months and history works as before.
#include <QMenu>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <functional>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/day_cells.h"
#include "rules/production/month_closing.h"
#include "rules/production/operator_pay.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "timesheets/piece_work_timesheet.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Both dates share day 14, so each writer's case differs only by month: October 2026 is the one
// closed in the tests and September 2026 stays open.
const QDate Closed(2026, 10, 14);
const QDate Open(2026, 9, 14);
// Every refusal must carry exactly this text, whether it comes from a program writer or from the
// database's own check, which is compared after MonthClosed::cleaned.
const QString ClosedText = QStringLiteral("Месяц 10.2026 закрыт. Изменения запрещены.");

// Everything the writers could change, as one text.
QString state(TDataModule6 &dm) {
    // Each of the four tables adds "count:md5" of its rows, sorted by their text form, followed by
    // '|', so any insert, delete or changed column changes the result. coalesce keeps an empty
    // table as just its count of 0 with no hash.
    QString s;
    for (const char *t : {"accounts_dep.smena", "accounts_dep.fatigue", "accounts_dep.h_tabel",
                          "accounts_dep.change_log"})
        s += sqlValue(dm, QStringLiteral("select count(*) || ':' || coalesce(md5(string_agg("
                                         "t::text, ',' order by t::text)), '') from %1 t")
                              .arg(QLatin1String(t)))
                 .toString() +
             QLatin1Char('|');
    // Comparing two results of this function shows whether a writer changed anything at all,
    // including the change log.
    return s;
}

// Rereads one row by id and turns it into a RowImage through the given builder, such as
// journalImage or entryImage. Writers take this as the row's image before a change or delete, so
// it must be read after any earlier edit.
RowImage imageOf(TDataModule6 &dm, const QString &table, int id,
                 RowImage (*make)(const DataSet &)) {
    DataSet q(QStringLiteral("row"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QStringLiteral("select * from %1 where id=%2").arg(table).arg(id));
    q.Open();
    return make(q);
}

// Runs the history migration through the scripts/pg wrapper as psql with -1, so the whole file
// applies in one transaction or not at all. A nonzero exit fails the calling test.
void runMigration(const TestDb &db) {
    const QString pg = QStringLiteral(TABEL_SOURCE_DIR "/scripts/pg");
    QCOMPARE(
        QProcess::execute(QStringLiteral("bash"),
                          {pg, QStringLiteral("psql"), db.host(), QStringLiteral("-d"), db.name(),
                           QStringLiteral("-1"), QStringLiteral("-f"),
                           QStringLiteral(TABEL_SOURCE_DIR "/db/migrations/0001_history.sql")}),
        0);
}

}  // namespace

// Runs against a test database from DbTest. worker, product and op are created once in
// initTestCase and shared by every slot, so each slot clears closed_month itself before closing a
// month.
class TstMonthClosing : public DbTest {
    Q_OBJECT
    int worker = 0, product = 0, op = 0;

    // Builds a journal record for the shared worker, product and operation: price 12.5, quantity
    // 10, hours 8. color is the only field the cases vary, so rows written by different cases can
    // be told apart.
    PositionRecord position(const QDate &d, int color = 0) {
        PositionRecord r;
        r.worker = worker;
        r.product = product;
        r.operation = op;
        r.price = *Decimal::parse(QStringLiteral("12.5"));
        r.quantity = 10;
        r.hours = 8;
        r.date = d;
        r.color = color;
        return r;
    }
    // An hourly entry of group 1 at the average-rate kind: 4 hours at 300 on day d.
    HourlyEntry entry(const QDate &d) {
        HourlyEntry e;
        e.group = 1;
        e.kind = KindAverageRate;
        e.worker = worker;
        e.date = d;
        e.hours = 4;
        e.price = Decimal(300);
        return e;
    }

private slots:
    // fixture::operation returns the operation's id and writes the product's id through its last
    // argument.
    void initTestCase() {
        openDatabase();
        worker = fixture::worker(*dm, QStringLiteral("Иванов И.И."));
        op = fixture::operation(*dm, QStringLiteral("Стол СТ-1"), 2, &product);
    }

    // Each writer on a day of a closed month and of an open one. Rows it needs are made while
    // the month is still open; then the month is closed (or not) and the writer runs.
    void writers_data() {
        // writer picks an entry of run[] in writers(), so the order of names must stay the same as
        // the order of the lambdas there.
        QTest::addColumn<int>("writer");
        QTest::addColumn<bool>("closed");
        const char *names[] = {"add",
                               "change",
                               "copy",
                               "delete",
                               "confirm",
                               "operator pay",
                               "hourly add",
                               "hourly change",
                               "hourly delete",
                               "shift rebuild",
                               "hourly rebuild",
                               "average rate",
                               "day cell upkeep",
                               "product rows deleted",
                               "journal moved into the month"};
        // Each of the 15 names gives two rows, closed and open, so there are 30 rows in all. For
        // example, "delete" is i = 3, used as the index into run[].
        for (int i = 0; i < int(std::size(names)); ++i) {
            QTest::addRow("%s, closed", names[i]) << i << true;
            QTest::addRow("%s, open", names[i]) << i << false;
        }
    }
    void writers() {
        QFETCH(int, writer);
        QFETCH(bool, closed);
        ScriptedPrompter p;
        // Clearing first matters because an earlier row may have left October closed, which would
        // make the setup writes below fail.
        emptyTables({"closed_month"});
        const QDate day = closed ? Closed : Open;
        // Color 100 + writer*2 + closed is distinct for each data row: "delete, closed" gives 107
        // and "delete, open" gives 106. value() fails the row if the write returned nothing.
        const int row = writePosition(*dm, position(day, 100 + writer * 2 + closed)).value();
        // A second row, always in September, so the "journal moved" case has an open-month row to
        // move.
        const int other =
            writePosition(*dm, position(Open.addDays(1), 300 + writer * 2 + closed)).value();
        writeHourlyEntry(*dm, entry(day));
        // The id of the entry just written is the largest id, because nothing else writes to
        // fatigue in between.
        const int entryId = sqlValue(*dm, "select max(id) from accounts_dep.fatigue").toInt();
        // Closing comes after all setup writes, since those writes would themselves be refused in
        // a closed month.
        if (closed)
            monthclosing::closeMonth(*dm, day.month(), day.year(), "Офис");
        QCOMPARE(monthclosing::isClosed(*dm, day), closed);

        // A lambda, not a value, so the image is read at the moment the writer runs.
        const auto journal = [&] { return imageOf(*dm, "accounts_dep.smena", row, &journalImage); };
        // Indexed by writer. Most cases reuse day, so the open variant of each case writes into
        // September.
        const std::function<void()> run[] = {
            [&] { writePosition(*dm, position(day, 1)); },
            [&] {
                // Same color as row, so this is an edit of the existing journal row with a new
                // quantity.
                PositionRecord r = position(day, 100 + writer * 2 + closed);
                r.quantity = 12;
                writePosition(*dm, r, journal());
            },
            [&] { writePosition(*dm, position(day, 2)); },
            [&] { deletePosition(*dm, journal()); },
            [&] { setPositionMark(*dm, journal(), "ok"); },
            [&] {
                WorkingList list;
                list.begin(*dm, worker);
                writeOperatorPay(
                    *dm, OperatorRecord{worker, OperatorMode::Painting, Decimal(500), 8, day, 1},
                    list);
                // The list begun above is dropped even when the pay write succeeds, so it does not
                // carry over to the next row.
                list.forget(*dm);
            },
            [&] { writeHourlyEntry(*dm, entry(day)); },
            [&] {
                HourlyEntry e = entry(day);
                e.hours = 6;
                writeHourlyEntry(*dm, e,
                                 imageOf(*dm, "accounts_dep.fatigue", entryId, &entryImage));
            },
            [&] {
                deleteHourlyEntry(*dm, imageOf(*dm, "accounts_dep.fatigue", entryId, &entryImage));
            },
            [&] { daycells::rebuildShiftMonth(*dm, day.month(), day.year()); },
            [&] { daycells::rebuildHourlyMonth(*dm, day.month(), day.year()); },
            [&] { calculateAverageRate(*dm, day.month(), day.year()); },
            [&] {
                daycells::upsert(*dm, ShiftCell{worker, 1, day});
            },
            [&] {
                // Deletes every journal row of the test's product by plain SQL through the
                // module's own dataset. The closed case fails because the product has a row in
                // October.
                dm->DelSmena->setSql(QStringLiteral("delete from accounts_dep.smena s where "
                                                    "s.i_id = %1")
                                         .arg(product));
                dm->DelSmena->ExecSQL();
            },
            [&] {
                // A row of an open month moved into the closed one.
                PositionRecord r = position(day, 300 + writer * 2 + closed);
                // The image is of the September row, while the new record is dated day, so in the
                // closed case the row would move into October.
                writePosition(*dm, r, imageOf(*dm, "accounts_dep.smena", other, &journalImage));
            },
        };
        // The day cell upkeep has nothing to change on a month rebuilt just now: make it differ.
        if (writer == 12) {
            // The closed month refuses plain SQL too, so it is opened for the setup update and
            // closed again afterwards.
            if (closed)
                monthclosing::openMonth(*dm, day.month(), day.year(), "Проверка");
            // Sets the day's column d<day> of shift 1 to 1, so the upkeep has a differing cell to
            // correct. For Closed this is d14.
            sqlExec(*dm, QString("update accounts_dep.h_tabel set d%1=1 where w_id=%2 and smena=1 "
                                 "and month=%3 and year=%4")
                             .arg(day.day())
                             .arg(worker)
                             .arg(day.month())
                             .arg(day.year()));
            if (closed)
                monthclosing::closeMonth(*dm, day.month(), day.year(), "Офис");
        }
        // Taken after all setup, so any difference is the writer's alone.
        const QString before = state(*dm);
        QString refused;
        // Only MonthClosed is caught: any other exception fails the row, and an open case must not
        // throw at all.
        try {
            run[writer]();
        } catch (const MonthClosed &e) {
            refused = e.text();
        }
        // A refusal must roll back whatever transaction the writer began.
        QVERIFY(!Transaction::anyOpen());
        if (closed) {
            QCOMPARE(refused, ClosedText);
            QCOMPARE(state(*dm), before);
        } else {
            QCOMPARE(refused, QString());
            // Each writer must change something on an open month, otherwise the closed case would
            // prove nothing.
            QVERIFY(state(*dm) != before);
        }
        // Product rows go with the test's product: make the journal whole again.
        emptyTables({"closed_month"});
    }

    // The database itself refuses: plain statements of any program, with its own code.
    void plainSqlRefused() {
        emptyTables({"closed_month"});
        // A journal row in October, so the update and delete below have rows to hit.
        fixture::journalRow(*dm, {worker, product, op, Closed});
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, month, year, smena, d1) "
                             "values (%1, 10, 2026, 2, 5)")
                         .arg(worker));
        // Closed by a direct insert, without monthclosing, so only the database's check can refuse
        // what follows.
        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2026, 10)");
        const QString before = state(*dm);
        // Covers update, delete and insert into October, and moves from September into October in
        // both smena and h_tabel.
        const QStringList statements{
            "update accounts_dep.smena set kol_vo = kol_vo + 1 where data = '14.10.2026'",
            "delete from accounts_dep.smena where data = '14.10.2026'",
            QString("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena) values "
                    "(%1, 7779, 7779, '01.10.2026', 1)")
                .arg(worker),
            "update accounts_dep.smena set data = '31.10.2026' where data = '14.09.2026'",
            QString("insert into accounts_dep.fatigue(id_p, id_o, id_nom, d_date, cnt, price) "
                    "values (%1, 7777, 1, '02.10.2026', 1, 1)")
                .arg(worker),
            "update accounts_dep.h_tabel set d2 = 3 where month = 10 and year = 2026",
            "delete from accounts_dep.h_tabel where month = 10 and year = 2026",
            "update accounts_dep.h_tabel set month = 10 where month = 9 and year = 2026",
        };
        for (const QString &s : statements) {
            QSqlQuery q(dm->ADO_DB);
            // Each statement must fail on its own connection query. The statement is printed when
            // one passes.
            QVERIFY2(!q.exec(s), qPrintable(s));
            // The native error code lets the program tell this refusal from other database errors.
            QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("TBC01"));
            // After cleaning, the server's text matches the writers' message word for word.
            QCOMPARE(MonthClosed::cleaned(q.lastError().databaseText()), ClosedText);
        }
        QCOMPARE(state(*dm), before);
        // Another month is not touched by it.
        QSqlQuery q(dm->ADO_DB);
        // September is not in closed_month, so the trigger must let this update through.
        QVERIFY(q.exec("update accounts_dep.h_tabel set d3 = 1 where month = 9 and year = 2026"));
        emptyTables({"closed_month"});
    }

    // Closing twice or opening an open month is refused; the program's messages before typing.
    void closeAndOpen() {
        ScriptedPrompter p;
        emptyTables({"closed_month"});
        monthclosing::closeMonth(*dm, 10, 2026, "Офис");
        // A second close of the same month throws Refusal.
        QVERIFY_THROWS_EXCEPTION(Refusal, monthclosing::closeMonth(*dm, 10, 2026, "Офис"));
        try {
            // A third call, made to read the refusal's text.
            monthclosing::closeMonth(*dm, 10, 2026, "Офис");
        } catch (const Refusal &e) {
            QCOMPARE(e.text(), QStringLiteral("Месяц 10.2026 уже закрыт."));
        }
        // Who closed is the session's login, read by the server (the role's name where the
        // server holds no roles).
        QCOMPARE(sqlValue(*dm, "select closed_by from accounts_dep.closed_month").toString(),
                 TestDb::defaultLogin());
        monthclosing::openMonth(*dm, 10, 2026, "Исправление");
        try {
            // After opening, October is open, so opening it again must throw.
            monthclosing::openMonth(*dm, 10, 2026, "Исправление");
            QFAIL("an open month was opened");
        } catch (const Refusal &e) {
            QCOMPARE(e.text(), QStringLiteral("Месяц 10.2026 не закрыт."));
        }
        // Month 13 is refused as out of range.
        QVERIFY_THROWS_EXCEPTION(Refusal, monthclosing::closeMonth(*dm, 13, 2026, "Офис"));
    }

    // A timesheet showing a closed month says so in its caption, and stops saying it when the
    // month is opened again or another month is shown.
    void timesheetCaptions() {
        ScriptedPrompter p;
        emptyTables({"closed_month"});
        monthclosing::closeMonth(*dm, 10, 2026, "Офис");
        PieceWorkTimesheet f(dm);
        // The today hook picks the month the timesheet shows.
        f.today = [] { return QDate(2026, 10, 15); };
        f.prepare(PieceWorkTimesheet::PieceWork);
        QCOMPARE(f.windowTitle(), QStringLiteral("Табель сделка (27) — месяц 10.2026 закрыт"));
        f.today = [] { return QDate(2026, 11, 15); };
        f.prepare(PieceWorkTimesheet::PieceWork);
        // November is not closed, so no suffix is added.
        QCOMPARE(f.windowTitle(), QStringLiteral("Табель сделка (27)"));
        monthclosing::openMonth(*dm, 10, 2026, "Исправление");
        // With October opened again, captionWithState strips the closed suffix from an existing
        // caption.
        QCOMPARE(monthclosing::captionWithState("Табель (19) — месяц 10.2026 закрыт", *dm,
                                                QDate(2026, 10, 1)),
                 QStringLiteral("Табель (19)"));
    }

    // The main window on a closed date: "Добавить", "Изменить", "Удалить", confirmation and the
    // operator buttons tell at once and open nothing; the caption names the month.
    void mainWindowOnClosedDate() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        // Starts the whole program on the test database; forms owns its windows.
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        MainWindow *f = forms.Form1.get();
        emptyTables({"closed_month"});
        fixture::journalRow(*dm, {worker, product, op, Closed});
        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2026, 10)");
        f->today = [] { return Closed; };
        // The service code's role, so every button is available and only the closed month stops
        // them.
        f->RoleWord = TABEL_SERVICE_CODE1;
        f->onActivate();
        QCOMPARE(f->windowTitle(), QStringLiteral("Табель — месяц 10.2026 закрыт"));
        // Each button is clicked with the prompter cleared first, so exactly one message, the
        // closed text, is expected per click.
        for (QPushButton *b : {f->Button1, f->Button2, f->Button3, f->Button6, f->Button7}) {
            p.clear();
            b->click();
            QCOMPARE(p.texts(), QStringList{ClosedText});
        }
        p.clear();
        // Space is the confirmation key and must be refused the same way.
        f->pressKey(Qt::Key_Space);
        QCOMPARE(p.texts(), QStringList{ClosedText});
        // No dialog ran, so nothing was opened behind the message.
        QVERIFY(runner.ran.isEmpty());
        f->DateT->setDate(Open);
        f->onDateChosen();
        // On September the caption loses its suffix.
        QCOMPARE(f->windowTitle(), QStringLiteral("Табель"));
        emptyTables({"closed_month"});
    }

    // Who reaches closing, opening, the change log and a row's history.
    void menusByRole_data() {
        QTest::addColumn<QString>("word");
        // One character per check, in order: N24, N25, N26, N27, then the timesheets item; '1'
        // means reachable.
        QTest::addColumn<QString>("enabled");  // N24 N25 N26 N27, timesheets of "Табель"
        QTest::newRow("office") << TABEL_ROLE_OFFICE << "10110";
        // The history (every worker's rates and amounts) is the office's and the service's.
        QTest::newRow("foreman") << TABEL_ROLE_FOREMAN << "00000";
        QTest::newRow("storekeeper") << TABEL_ROLE_STOREKEEPER << "00000";
        // Only the service reaches all five; the office reaches N24, N26 and N27.
        QTest::newRow("service") << TABEL_SERVICE_CODE1 << "11111";
    }
    void menusByRole() {
        QFETCH(QString, word);
        QFETCH(QString, enabled);
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        MainWindow *f = forms.Form1.get();
        QString seen;
        // The runner calls this on the first dialog shown after login, so it reads the menus as
        // the role left them, then accepts.
        runner.steps << [&](QDialog *) {
            // An action counts only if it is visible and enabled and its parent menu is enabled:
            // N7 for N26, N11 for the others.
            const auto on = [&](QAction *a) {
                return a->isVisible() && a->isEnabled() &&
                               MainWindow::menuEnabled(a == f->N26 ? f->N7 : f->N11)
                           ? '1'
                           : '0';
            };
            // N27 is checked without a parent menu. The last character needs both N11 enabled and
            // N9 enabled.
            seen = QString() + on(f->N24) + on(f->N25) + on(f->N26) +
                   (f->N27->isVisible() && f->N27->isEnabled() ? '1' : '0') +
                   (MainWindow::menuEnabled(f->N11) && f->N9->isEnabled() ? '1' : '0');
            return int(QDialog::Accepted);
        };
        forms.Form23->Edit1->setText(word);
        // Logging in with the word sets the role and shows the dialog that the step above reads.
        forms.Form23->onLogIn();
        QCOMPARE(seen, enabled);
    }

    // The migration runs twice without harm; a database without it works as before and offers
    // neither closing nor history; the migration then brings both.
    void migrationAndOldSchema() {
        runMigration(*db);
        // The second run must succeed too.
        runMigration(*db);
        // Exactly one smena_history trigger after two runs, so the second run made no duplicate.
        QCOMPARE(
            sqlValue(*dm, "select count(*) from pg_trigger where tgname = 'smena_history'").toInt(),
            1);
        // Drops the migration's tables and functions, while smena_history stays. cascade also
        // drops the triggers that use the functions, leaving a schema without closed months or the
        // change log.
        sqlExec(*dm,
                "drop table accounts_dep.closed_month, accounts_dep.change_log cascade; "
                "drop function accounts_dep.refuse_closed_month, accounts_dep.log_change, "
                "accounts_dep.smena_closed_check, accounts_dep.fatigue_closed_check, "
                "accounts_dep.h_tabel_closed_new, accounts_dep.h_tabel_closed_old cascade");
        {
            ScriptedPrompter p;
            ScriptedRunner runner;
            Forms forms;
            QVERIFY(startProgram({db->name(), db->host()}, forms));
            // The new program's own data module, connected to the reduced schema.
            TDataModule6 &old = *forms.DataModule6;
            QVERIFY(!changetracking::available(old.ADO_DB).closing);
            QVERIFY(!changetracking::available(old.ADO_DB).history);
            QVERIFY(!monthclosing::isClosed(old, Closed));
            // With no closed_month table, a write dated October goes through.
            QVERIFY(writePosition(old, position(Closed, 77)).has_value());
            MainWindow *f = forms.Form1.get();
            // Starts true so the check fails if the step never runs.
            bool shown = true;
            runner.steps << [&](QDialog *) {
                shown = f->N24->isVisible() || f->N25->isVisible() || f->N26->isVisible() ||
                        f->N27->isVisible();
                return int(QDialog::Accepted);
            };
            forms.Form23->Edit1->setText(TABEL_SERVICE_CODE1);
            forms.Form23->onLogIn();
            QVERIFY(!shown);
            // The old schema must bring no messages at login.
            QVERIFY(p.shown.isEmpty());
        }
        // Running the migration again restores the dropped tables and functions.
        runMigration(*db);
        // The check uses a new connection after the migration.
        auto fresh = db->connect();
        QVERIFY(changetracking::available(fresh->ADO_DB).closing);
        QVERIFY(changetracking::available(fresh->ADO_DB).history);
        fresh.reset();
        // Points DataModule6 back at the test's own module for the slots that follow.
        DataModule6 = dm;
    }
};

// QTEST_MAIN runs the private slots in the order they are declared.
QTEST_MAIN(TstMonthClosing)
#include "tst_month_closing.moc"
