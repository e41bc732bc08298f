// The history of changes: every kind of write leaves a row with the values before and after and
// who made it; a reconnect keeps naming the workstation; the history of a row and the change log
// show it in words and export it to a workbook.
#include <QComboBox>
#include <QDateEdit>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include "app/history_view.h"
#include "data/change_history.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/session.h"
#include "reports/change_log.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/month_closing.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "support/workbook.h"

namespace {

const QDate Day(2026, 11, 5);

struct Logged {
    QString action, before, after, role, host, user;
};

// Returns the newest change_log row for a table and row key, taken by the highest id, so each
// check right after a write sees the row that write left. The key is compared as text, so numeric
// ids must be passed as strings.
Logged last(TDataModule6 &dm, const QString &table, const QString &key) {
    DataSet q("last");
    q.setDatabase(dm.ADO_DB);
    // The before and after images are cast to text so the tests can look for a `"column": value`
    // fragment in them. The insert and delete checks expect the missing image to read back as an
    // empty string.
    q.setSql(
        "select action, before::text as b, after::text as a, who_role, who_host, db_user "
        "from accounts_dep.change_log where table_name=:t::text and row_key=:k::text "
        "order by id desc limit 1");
    q.setParam("t", table);
    q.setParam("k", key);
    q.Open();
    return {q.FieldByName("action").toString(),   q.FieldByName("b").toString(),
            q.FieldByName("a").toString(),        q.FieldByName("who_role").toString(),
            q.FieldByName("who_host").toString(), q.FieldByName("db_user").toString()};
}

}  // namespace

// Each test runs on the database that DbTest opens. The ids of the worker, product and operation
// are set once in initTestCase and reused by the later tests.
class TstChangeHistory : public DbTest {
    Q_OBJECT
    int worker = 0, product = 0, op = 0;

private slots:
    // The role and workstation must be set before any write. everyKind and journalRowInWords
    // compare the logged who_role and who_host with exactly these two values.
    void initTestCase() {
        openDatabase();
        changetracking::identify(dm->ADO_DB, "Мастер", "цех-2");
        worker = fixture::worker(*dm, "Петров П.П.");
        op = fixture::operation(*dm, "Шкаф Ш-2", 2, &product);
    }

    // Each table: insert, update and delete leave I, U, D with the row before and after.
    void everyKind_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("insert");  // returns id
        QTest::addColumn<QString>("update");  // %1: id
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("oldValue");
        QTest::addColumn<QString>("newValue");
        QTest::newRow("workers")
            << "accounts_dep.person"
            << "insert into accounts_dep.person(fio) values ('Сидоров С.С.') returning id"
            << "update accounts_dep.person set fio='Сидоров С.А.' where id=%1"
            << "fio"
            << "\"Сидоров С.С.\""
            << "\"Сидоров С.А.\"";
        QTest::newRow("products")
            << "cmn_gds_and_srv.gds_and_srv"
            << "insert into cmn_gds_and_srv.gds_and_srv(s_caption) values ('Полка') returning id"
            << "update cmn_gds_and_srv.gds_and_srv set s_caption='Полка 2' where id=%1"
            << "s_caption"
            << "\"Полка\""
            << "\"Полка 2\"";
        QTest::newRow("operation types")
            << "accounts_dep.vid_oper"
            << "insert into accounts_dep.vid_oper(vid) values ('Сварка') returning id"
            << "update accounts_dep.vid_oper set vid='Сварка ручная' where id=%1"
            << "vid"
            << "\"Сварка\""
            << "\"Сварка ручная\"";
        QTest::newRow("operations")
            << "accounts_dep.oper"
            << "insert into accounts_dep.oper(vid, i_id, cena_new) values (2, 7777, 5) returning id"
            << "update accounts_dep.oper set cena_new=6 where id=%1"
            << "cena_new"
            << "5"
            << "6";
        QTest::newRow("norms")
            << "accounts_dep.norm"
            << "insert into accounts_dep.norm(o_id, norma, prize, price) values (7777, 1, 0, 10) "
               "returning id"
            << "update accounts_dep.norm set price=12.5 where id=%1"
            << "price"
            << "10"
            << "12.5";
        QTest::newRow("groups")
            << "cmn_classifier.item"
            << "insert into cmn_classifier.item(s_caption) values ('Мебель') returning id"
            << "update cmn_classifier.item set b_excluded=1 where id=%1"
            << "b_excluded"
            << "0"
            << "1";
        QTest::newRow("hourly entries")
            << "accounts_dep.fatigue"
            << "insert into accounts_dep.fatigue(id_p, id_o, id_nom, d_date, cnt, price) values "
               "(1, 7777, 1, '05.11.2026', 2, 300) returning id"
            << "update accounts_dep.fatigue set cnt=3 where id=%1"
            << "cnt"
            << "2"
            << "3";
    }
    // The steps must run in this order, because each one reads the last log row for the same id:
    // insert, update, an update that changes nothing, then delete.
    void everyKind() {
        QFETCH(QString, table);
        QFETCH(QString, insert);
        QFETCH(QString, update);
        QFETCH(QString, column);
        QFETCH(QString, oldValue);
        QFETCH(QString, newValue);
        // Written on the program's own session, which names its role and workstation.
        const QString id = sessionValue(*dm, insert).toString();
        Logged l = last(*dm, table, id);
        QCOMPARE(l.action, QStringLiteral("I"));
        QVERIFY(l.before.isEmpty());
        QVERIFY2(l.after.contains("\"" + column + "\": " + oldValue), qPrintable(l.after));
        QCOMPARE(l.role, QStringLiteral("Мастер"));
        QCOMPARE(l.host, QStringLiteral("цех-2"));
        // Who is the session's login, read by the server.
        QCOMPARE(l.user, TestDb::defaultLogin());
        sessionExec(*dm, update.arg(id));
        l = last(*dm, table, id);
        QCOMPARE(l.action, QStringLiteral("U"));
        QVERIFY(l.before.contains("\"" + column + "\": " + oldValue));
        QVERIFY(l.after.contains("\"" + column + "\": " + newValue));
        // An update that changes nothing leaves nothing.
        const int before = sqlValue(*dm, "select count(*) from accounts_dep.change_log").toInt();
        sessionExec(*dm, QString("update %1 set %2=%2 where id=%3").arg(table, column, id));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.change_log").toInt(), before);
        // The delete's before image must hold the updated value, not the inserted one.
        sessionExec(*dm, QString("delete from %1 where id=%2").arg(table, id));
        l = last(*dm, table, id);
        QCOMPARE(l.action, QStringLiteral("D"));
        QVERIFY(l.before.contains("\"" + column + "\": " + newValue));
        QVERIFY(l.after.isEmpty());
    }

    // A journal row through the program: add, change, confirm, delete; the history in words,
    // newest first; operator pay rows and month closings are there too. A reconnect keeps the
    // workstation's name.
    void journalRowInWords() {
        ScriptedPrompter p;
        // Quantity 10, rejects 0, 8 hours, shift 1. The history is expected to show these as
        // "Количество: 10 → 12; Брак: 0 → 1" and the label as "смена 1".
        PositionRecord r{worker, product, op, Decimal(10), 10, 0, 8, Day, 1, 0};
        const int id = writePosition(*dm, r).value();
        // The image is built from r before r is changed, so the update below is checked against
        // the row as it was stored.
        RowImage image = journalImage(id, r, "no");
        r.quantity = 12;
        r.rejects = 1;
        writePosition(*dm, r, image);
        // The mark below is written on the new connection. The role read back afterwards shows
        // that the workstation's identity survived the reconnect.
        QVERIFY(session::reconnect(dm->ADO_DB));
        // The image is built from the updated r with mark "no", matching the stored row, and the
        // mark is moved to "ok".
        setPositionMark(*dm, journalImage(id, r, "no"), "ok");
        QCOMPARE(last(*dm, history::table::Journal, QString::number(id)).role,
                 QStringLiteral("Мастер"));
        HistoryView view(dm);
        view.load(history::table::Journal, id);
        // There are three history rows, newest first: confirmation, the quantity and rejects
        // change, and the addition.
        QCOMPARE(view.model()->rowCount(), 3);
        QCOMPARE(view.model()->item(0, 2)->text(),
                 QStringLiteral("Подтверждение: не подтверждена → подтверждена"));
        QCOMPARE(view.model()->item(1, 2)->text(),
                 QStringLiteral("Количество: 10 → 12; Брак: 0 → 1"));
        QVERIFY(view.model()->item(2, 2)->text().startsWith(
            QStringLiteral("Добавлена: Работник: Петров П.П.; Изделие: Шкаф Ш-2;")));
        // Who: the role, the person's database login and the workstation.
        QCOMPARE(view.model()->item(0, 1)->text(), QStringLiteral("Мастер (t_all), цех-2"));
        QCOMPARE(view.Label1->text(), QStringLiteral("Журнал: Петров П.П., 05.11.2026, смена 1"));
        // Shown, each row is as tall as its wrapped text: the addition's few lines, not a
        // column of words measured before the window had its width.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int line = view.DBGrid1->fontMetrics().lineSpacing();
        for (int r = 0; r < 3; ++r)
            QTRY_VERIFY2(view.DBGrid1->rowHeight(r) <= 4 * line + 12,
                         qPrintable(QString::number(view.DBGrid1->rowHeight(r))));
        // The confirmation's one-line text must stay under two lines.
        QVERIFY(view.DBGrid1->rowHeight(0) < 2 * line + 12);
        view.hide();
        // An hourly entry's history, loaded into the window as it opens again.
        const int entry = sessionValue(*dm, QString("insert into accounts_dep.fatigue(id_nom, "
                                                    "id_o, id_p, d_date, i_mnth, i_year, cnt, "
                                                    "price, i_night) values (1, 7777, %1, "
                                                    "'05.11.2026', 11, 2026, 8, 100, 0) "
                                                    "returning id")
                                                .arg(worker))
                              .toInt();
        // The hidden view is reused: load replaces the journal row's history before the view is
        // shown again.
        view.load(history::table::Hourly, entry);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.model()->rowCount(), 1);
        QTRY_VERIFY2(view.DBGrid1->rowHeight(0) <= 3 * line + 12,
                     qPrintable(QString::number(view.DBGrid1->rowHeight(0))));
        view.hide();
        // The image carries mark "ok" because the row was confirmed above. The newest history row
        // then describes the deletion.
        deletePosition(*dm, journalImage(id, r, "ok"));
        view.load(history::table::Journal, id);
        QVERIFY(view.model()->item(0, 2)->text().startsWith(QStringLiteral("Удалена: ")));
    }

    // The change log: by period, worker, product and kind; exported to a workbook.
    void changeLogFiltersAndExport() {
        ScriptedPrompter p;
        const int other = fixture::worker(*dm, "Кузнецов К.К.");
        // A shift-2 row for a second worker, and the closing of October 2026, give the filters and
        // the newest log row something to find.
        writePosition(*dm, PositionRecord{other, product, op, Decimal(5), 3, 0, 4, Day, 2, 0});
        monthclosing::closeMonth(*dm, 10, 2026, "Офис");
        ChangeLogWindow log(dm);
        const QDate today = QDate::currentDate();
        // The log rows are dated by when they were written, so the period is today and not Day.
        // More than five rows includes the writes of the earlier tests.
        log.prepare(today);
        const auto rows = [&] { return log.model()->rowCount(); };
        QVERIFY(rows() > 5);
        // The log says what the month was closed with (nothing was unfinished in it).
        QCOMPARE(log.model()->item(0, 4)->text(),
                 QStringLiteral("Месяц 10.2026 закрыт без замечаний"));
        QCOMPARE(log.model()->item(0, 2)->text(), QStringLiteral("Закрытие месяцев"));
        log.ComboBox2->setCurrentIndex(log.ComboBox2->findText("Кузнецов К.К."));
        log.onShowChanges();
        // The worker himself and his journal row.
        QCOMPARE(rows(), 2);
        QCOMPARE(log.model()->item(0, 3)->text(),
                 QStringLiteral("Кузнецов К.К., 05.11.2026, смена 2"));
        log.ComboBox2->setCurrentIndex(0);
        // The table combo is chosen by its data, not its text. Every row left must then name the
        // workers table.
        log.ComboBox1->setCurrentIndex(log.ComboBox1->findData(history::table::Workers));
        log.onShowChanges();
        for (int r = 0; r < rows(); ++r)
            QCOMPARE(log.model()->item(r, 2)->text(), QStringLiteral("Рабочие"));
        log.ComboBox1->setCurrentIndex(0);
        log.ComboBox3->setCurrentIndex(log.ComboBox3->findText("Шкаф Ш-2"));
        log.onShowChanges();
        QVERIFY(rows() >= 5);  // the product, its operation and its journal rows
        // A period wholly after today matches nothing, and the counter label says so.
        log.DateEdit1->setDate(today.addDays(1));
        log.DateEdit2->setDate(today.addDays(2));
        log.onShowChanges();
        QCOMPARE(rows(), 0);
        QCOMPARE(log.Label3->text(), QStringLiteral("Изменений: 0"));

        // DateEdit2 stays at today plus 2, so the period again covers today. With the worker
        // filter back on, two rows are expected.
        log.DateEdit1->setDate(today);
        log.ComboBox3->setCurrentIndex(0);
        log.ComboBox2->setCurrentIndex(log.ComboBox2->findText("Кузнецов К.К."));
        log.onShowChanges();
        FakeSpreadsheetProgram soffice;
        // The export goes to a spreadsheet program that is watched for the file it is given. The
        // sheet must hold a header row and the two rows, so A4 is empty and D2 matches the first
        // row.
        log.onExcel();
        const SheetContent sheet = readSheet(soffice.waitForFile());
        QCOMPARE(sheet.cells.value("A1").value, QStringLiteral("Когда"));
        QCOMPARE(sheet.cells.value("E1").value, QStringLiteral("Изменения"));
        QCOMPARE(sheet.cells.value("D2").value, log.model()->item(0, 3)->text());
        QVERIFY(!sheet.has("A4"));
        // No prompt may appear during the filtering or the export.
        QVERIFY(p.shown.isEmpty());
        // The closed October is removed so that the closing does not outlive this test.
        emptyTables({"closed_month"});
    }
};

// QTEST_MAIN runs the private slots in declaration order. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstChangeHistory)
#include "tst_change_history.moc"
