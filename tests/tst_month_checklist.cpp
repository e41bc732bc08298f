// Closing a month with its checklist: each finding counted on a month holding one case of each
// and none on a clean month; the closing dialog lists them with their records at hand, closes
// with findings only after the user agrees and keeps them with the closing, refuses when the
// records changed after the check (another workstation), rebuilds the timesheet; opening asks
// for a reason kept in the history; records of a closed month open for reading only.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/month_close_dialog.h"
#include "core/access_role.h"
#include "data/change_history.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "maintenance/maintenance_entry.h"
#include "production/position_dialog.h"
#include "rules/production/day_cells.h"
#include "rules/production/month_closing.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "timesheets/drill_down.h"

namespace {

const QDate Unfinished(2026, 7, 1);  // one case of each finding
const QDate Clean(2026, 6, 1);

const QStringList Codes{"unconfirmed",  "timesheet",    "zero_price",
                        "no_hours",     "bad_entries",  "open_lists",
                        "hours_no_pay", "pay_no_hours", "unmarked_days"};

QMap<QString, qint64> counts(const QVector<monthclosing::Finding> &f) {
    QMap<QString, qint64> m;
    for (const auto &x : f) m.insert(x.code, x.count);
    return m;
}

}  // namespace

class TstMonthChecklist : public DbTest {
    Q_OBJECT
    int ivanov = 0, petrov = 0, sidorov = 0, product = 0, op = 0;

    int row(int worker, const QDate &d, int hours, double price, const char *ok = "ok") {
        return fixture::journalRow(
            *dm, {worker, product, op, d, 1, hours, 10, 0, QString::fromUtf8(ok), price});
    }
    void entry(int worker, const QDate &d, int hours, const QString &price) {
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                             "i_year, cnt, price) values (1, 7777, %1, '%2', %3, %4, %5, %6)")
                         .arg(worker)
                         .arg(d.toString("dd.MM.yyyy"))
                         .arg(d.month())
                         .arg(d.year())
                         .arg(hours)
                         .arg(price));
    }
    void rebuild(const QDate &d) {
        daycells::rebuildShiftMonth(*dm, d.month(), d.year());
        daycells::rebuildHourlyMonth(*dm, d.month(), d.year());
    }

private slots:
    void initTestCase() {
        openDatabase();
        ivanov = fixture::worker(*dm, "Иванов И.И.");
        petrov = fixture::worker(*dm, "Петров П.П.");
        sidorov = fixture::worker(*dm, "Сидоров С.С.");
        op = fixture::operation(*dm, "Стол СТ-1", 2, &product);
        // The clean month: confirmed, priced rows with hours, an entry, the timesheet rebuilt.
        row(ivanov, Clean.addDays(2), 8, 12.5);
        entry(ivanov, Clean.addDays(3), 4, "300");
        rebuild(Clean);
        // The unfinished month.
        row(ivanov, Unfinished.addDays(1), 8, 12.5);        // as it should be
        row(ivanov, Unfinished.addDays(2), 8, 12.5, "no");  // unconfirmed
        row(petrov, Unfinished.addDays(3), 2, 0);           // priced 0: hours, no pay
        entry(petrov, Unfinished.addDays(3), 4, "0");       // an entry without a price
        row(sidorov, Unfinished.addDays(4), 0, 2);          // no hours: pay, no hours
        // Hired on the month's last day, a Friday, with neither hours nor an absence on it.
        const int kozlov = fixture::worker(*dm, "Козлов К.К.");
        sqlExec(
            *dm,
            QString("update accounts_dep.person set d_hire='2026-07-31' where id=%1").arg(kozlov));
        rebuild(Unfinished);
        sqlExec(*dm, QString("update accounts_dep.h_tabel set d2=9 where w_id=%1 and smena=1 "
                             "and month=7 and year=2026")
                         .arg(ivanov));  // not rebuilt since
        sqlExec(*dm, QString("insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, "
                             "f_time) values (%1, %2, 2, 10, 1)")
                         .arg(petrov)
                         .arg(ivanov));
    }

    void checklist_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("unfinished");
        QTest::addColumn<qint64>("clean");
        for (const QString &c : Codes) QTest::newRow(qPrintable(c)) << c << qint64(1) << qint64(0);
    }
    // Each finding counts its one case on the unfinished month and nothing on the clean one
    // (the open working list belongs to no month: the clean month is checked without it).
    void checklist() {
        QFETCH(QString, code);
        QFETCH(qint64, unfinished);
        QFETCH(qint64, clean);
        const auto f = monthclosing::findings(*dm, Unfinished.month(), Unfinished.year());
        QCOMPARE(f.size(), Codes.size());
        QCOMPARE(counts(f).value(code, -1), unfinished);
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.painting_temp").toInt(), 1);
        emptyTables({"painting_temp"});
        const auto c = monthclosing::findings(*dm, Clean.month(), Clean.year());
        sqlExec(*dm, QString("insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, "
                             "f_time) values (%1, %2, 2, 10, 1)")
                         .arg(petrov)
                         .arg(ivanov));
        QCOMPARE(counts(c).value(code, -1), clean);
    }

    // The records behind a journal or entry finding are the ones the list of a figure shows.
    void recordsOfAFinding() {
        setCurrentRole(AccessRole::Service);
        DrillDownWindow dd(dm);
        drill::Source s;
        s.from = Unfinished;
        s.to = Unfinished.addMonths(1);
        s.journal = true;
        s.finding = "unconfirmed";
        dd.prepare(s, QString());
        QCOMPARE(dd.journal->RecordCount(), 1);
        QCOMPARE(dd.journal->FieldByName("s_ok").toString(), QString("нет"));
        s.journal = false;
        s.hourly = true;
        s.finding = "bad_entries";
        dd.prepare(s, QString());
        QCOMPARE(dd.hourly->RecordCount(), 1);
        QCOMPARE(dd.hourly->FieldByName("id_p").toInt(), petrov);
        setCurrentRole(AccessRole::None);
    }

    // The dialog lists the checklist; closing with findings asks with a warning, No writes
    // nothing; records changed after the check refuse the closing and the checklist is read
    // again; Yes closes and keeps the findings, listed with who closed and when.
    void closeWithFindings() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        MonthCloseDialog f(dm);
        QList<drill::Source> opened;
        f.openRecords = [&opened](const drill::Source &s) { opened << s; };
        f.prepare(MonthCloseDialog::Close, QDate(2026, 8, 15), "Офис");
        QCOMPARE(f.ComboBox1->currentIndex(), 6);  // July
        QCOMPARE(f.DBGrid1->rowCount(), Codes.size());
        QCOMPARE(f.DBGrid1->item(0, 0)->text(), QString("Неподтвержденные позиции журнала"));
        QCOMPARE(f.DBGrid1->item(0, 1)->text(), QString("1"));
        QCOMPARE(f.Label2->text(),
                 QString("Не закончено в месяце 07.2026: замечаний 9. Месяц можно "
                         "закрыть и с ними; они сохранятся вместе с закрытием."));
        // With TABEL_SHOTS set to a folder: a picture of the checklist there.
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty()) {
            sqlExec(*dm,
                    "insert into accounts_dep.closed_month(year, month, closed_by, findings) "
                    "values (2026, 5, 't_office', '{\"unconfirmed\": 2}')");
            f.prepare(MonthCloseDialog::Close, QDate(2026, 8, 15), "Офис");
            f.show();
            QTest::qWait(200);
            QVERIFY(f.grab().save(shots + "/close_checklist.png"));
            f.hide();
            emptyTables({"closed_month"});
            f.prepare(MonthCloseDialog::Close, QDate(2026, 8, 15), "Офис");
        }
        // The records of the first finding.
        f.DBGrid1->setCurrentCell(0, 0);
        f.onShowRecords();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().finding, QString("unconfirmed"));
        QVERIFY(opened.first().journal && !opened.first().hourly);
        // The timesheet's differences in a list of their own.
        f.DBGrid1->setCurrentCell(1, 0);
        QStringList differences;
        runner.steps << [&](QDialog *d) {
            auto *rows = d->findChild<QTableView *>("DBGrid1");
            for (int r = 0; rows && r < rows->model()->rowCount(); ++r)
                for (int c = 0; c < rows->model()->columnCount(); ++c)
                    differences << rows->model()->index(r, c).data().toString();
            return int(QDialog::Rejected);
        };
        f.onShowRecords();
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(differences, (QStringList{"Иванов И.И.", "смена 1", "2", "9", "8"}));
        // The operators' open lists carry no date: their list names no month.
        f.DBGrid1->setCurrentCell(int(Codes.indexOf("open_lists")), 0);
        QString heading;
        runner.steps << [&](QDialog *d) {
            heading = d->findChild<QLabel *>("Label1")->text();
            return int(QDialog::Rejected);
        };
        f.onShowRecords();
        QCOMPARE(heading, QString("Незакрытые рабочие списки операторов: все, что открыты сейчас "
                                  "(у списков нет даты)"));

        p.answers << false;
        f.onCloseOrOpen();
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown.first().icon, Prompter::Icon::Warning);
        QVERIFY(
            p.shown.first().text.startsWith("В месяце 07.2026 не закончено:\n• Неподтвержденные "
                                            "позиции журнала: 1\n"));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.closed_month").toInt(), 0);

        // Another workstation confirms a row after the check: the closing is refused.
        sqlExec(*dm, "update accounts_dep.smena set ok='ok' where ok='no'");
        p.clear();
        p.answers << true;
        f.onCloseOrOpen();
        QCOMPARE(p.texts().last(), QString("Записи месяца 07.2026 изменились после проверки. "
                                           "Проверьте месяц снова."));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.closed_month").toInt(), 0);
        QCOMPARE(f.DBGrid1->item(0, 1)->text(), QString("0"));  // read again

        // "Перестроить" mends the timesheet.
        f.onRebuild();
        QCOMPARE(counts(f.checklist()).value("timesheet"), 0);

        p.clear();
        p.answers << true;
        f.onCloseOrOpen();
        QCOMPARE(p.texts().last(), QString("Месяц 07.2026 закрыт."));
        QCOMPARE(sqlValue(*dm,
                          "select findings::text from accounts_dep.closed_month where "
                          "month=7 and year=2026")
                     .toString(),
                 QString("{\"no_hours\": 1, \"open_lists\": 1, \"zero_price\": 1, \"bad_entries\": "
                         "1, \"hours_no_pay\": 1, \"pay_no_hours\": 1, \"unmarked_days\": 1}"));
        f.prepare(MonthCloseDialog::Close, QDate(2026, 8, 15), "Офис");
        QCOMPARE(f.Label1->text(), QString("Закрытые месяцы:"));
        QCOMPARE(f.DBGrid2->item(0, 0)->text(), QString("07.2026"));
        QCOMPARE(f.DBGrid2->item(0, 2)->text(), TestDb::defaultLogin());
        QVERIFY(f.DBGrid2->item(0, 3)->text().startsWith("Позиции с ценой 0: 1;"));
    }

    // A clean month closes with the plain question and keeps an empty list of findings.
    void closeCleanMonth() {
        ScriptedPrompter p;
        emptyTables({"painting_temp"});
        MonthCloseDialog f(dm);
        f.prepare(MonthCloseDialog::Close, QDate(2026, 7, 15), "Офис");
        QCOMPARE(f.Label2->text(), QString("Замечаний нет: месяц 06.2026 можно закрыть."));
        p.answers << true;
        f.onCloseOrOpen();
        QCOMPARE(p.texts(), (QStringList{"Закрыть месяц 06.2026? Записи месяца нельзя будет "
                                         "изменить.",
                                         "Месяц 06.2026 закрыт."}));
        QCOMPARE(sqlValue(*dm,
                          "select findings::text from accounts_dep.closed_month where "
                          "month=6")
                     .toString(),
                 QString("{}"));
    }

    // A drill-down in a closed month opens its journal row and its entry for reading only.
    void closedMonthReadOnly() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        setCurrentRole(AccessRole::Service);
        PositionDialog pos(dm);
        MaintenanceEntryDialog entryDialog(dm);
        DrillDownWindow dd(dm);
        QList<bool> readOnly;
        dd.changeJournalRow = [&](DataSet *rows, bool ro) {
            readOnly << ro;
            const JournalContext ctx{rows, rows->FieldByName("data").toDate(), 1, false};
            ro ? pos.openView(ctx) : pos.openChange(ctx, false);
        };
        dd.changeHourlyRow = [&](DataSet *rows, bool ro) {
            readOnly << ro;
            const HourlyListContext ctx{rows, rows->FieldByName("d_date").toDate(), false, 1};
            ro ? entryDialog.prepareView(ctx) : entryDialog.prepareChange(ctx);
        };
        drill::Source s;
        s.from = Clean;
        s.to = Clean.addMonths(1);
        s.worker = ivanov;
        s.journal = s.hourly = true;
        dd.prepare(s, QString());
        QVERIFY(dd.closedMonth());
        QVERIFY(dd.DBGrid1->toolTip().contains("просмотр"));
        bool saveRefused = false;
        runner.steps << [&](QDialog *d) {
            auto *f = qobject_cast<PositionDialog *>(d);
            f->onActivate();
            saveRefused = !f->Button1->isEnabled() && !f->Edit3->isEnabled() &&
                          f->Button2->isEnabled() && !f->onSave();
            return int(QDialog::Rejected);
        };
        dd.onJournalRow();
        QVERIFY(saveRefused);
        QVERIFY(pos.windowTitle().endsWith("месяц 06.2026 закрыт"));
        dd.onHourlyEntry();
        QCOMPARE(readOnly, (QList<bool>{true, true}));
        QVERIFY(entryDialog.readOnly());
        QVERIFY(!entryDialog.Button1->isEnabled());
        QVERIFY(!entryDialog.onSave());
        QVERIFY(!dd.changed());
        QVERIFY(p.shown.isEmpty());
        setCurrentRole(AccessRole::None);
    }

    // Opening asks for a reason; it is kept in the history of the closing's removal.
    void openWithReason() {
        ScriptedPrompter p;
        MonthCloseDialog f(dm);
        f.prepare(MonthCloseDialog::Open, QDate(2026, 8, 15), "Служба");
        QVERIFY(f.Edit1->isVisibleTo(&f));
        QCOMPARE(f.ComboBox1->currentIndex(), 6);  // the last closed month, July
        p.answers << true;
        f.onCloseOrOpen();
        QCOMPARE(p.texts(), QStringList{"Укажите причину открытия месяца."});
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.closed_month").toInt(), 2);
        // A reason pasted with a NUL in it is refused before any statement.
        p.clear();
        f.Edit1->setText(QString("Перерасчет") + QChar(0) + "премии");
        f.onCloseOrOpen();
        QCOMPARE(p.texts(), QStringList{"Поле «Причина открытия» содержит недопустимые символы."});
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.closed_month").toInt(), 2);
        f.Edit1->setText("  Перерасчет премии  ");
        f.onCloseOrOpen();
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.closed_month").toInt(), 1);
        QCOMPARE(sqlValue(*dm,
                          "select reason || ' ' || row_key from accounts_dep.change_log where "
                          "table_name='accounts_dep.closed_month' and action='D'")
                     .toString(),
                 QString("Перерасчет премии 07.2026"));
        // The change log says why.
        const QList<history::Change> log =
            history::rowHistory(*dm, history::table::ClosedMonths, QVariant("07.2026"));
        QVERIFY(!log.isEmpty());
        QCOMPARE(history::describe(log.first(), history::Names{}),
                 QString("Месяц 07.2026 открыт, причина: Перерасчет премии"));
        QVERIFY_THROWS_EXCEPTION(Refusal, monthclosing::openMonth(*dm, 6, 2026, " "));
    }

    // Another workstation changes the month's records while the closing dialog is open, without
    // changing any count of the checklist: "Закрыть месяц" → "Да" is refused, the checklist read
    // again, and the next "Да" closes the month as it now stands.
    void closeRefusedAfterUncountedChange_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("quantity of a confirmed row times 10")
            << "update accounts_dep.smena set kol_vo = kol_vo * 10 where id = %1";
        QTest::newRow("one row confirmed, another unconfirmed")
            << "update accounts_dep.smena set ok = case when ok = 'ok' then 'no' else 'ok' end "
               "where id in (%1, %2)";
        QTest::newRow("a row deleted and the same one entered again")
            << "with d as (delete from accounts_dep.smena where id = %1 returning *) "
               "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, "
               "smena, time, ok) select w_id, i_id, o_id, cena, kol_vo, brak, data, smena, time, "
               "ok from d";
        QTest::newRow("price of an hourly entry")
            << "update accounts_dep.fatigue set price = price + 10 where d_date = '05.03.2026'";
        QTest::newRow("an absence marked")
            << "insert into accounts_dep.absence (w_id, d_date, code) "
               "select w_id, '10.03.2026', 'ДО' from accounts_dep.smena where id = %1";
    }
    void closeRefusedAfterUncountedChange() {
        QFETCH(QString, change);
        const QDate march(2026, 3, 1);
        if (!sqlValue(*dm, "select count(*) from accounts_dep.smena where data = '02.03.2026'")
                 .toInt()) {
            row(ivanov, march.addDays(1), 8, 12.5);
            row(petrov, march.addDays(2), 8, 12.5, "no");
            entry(sidorov, march.addDays(4), 4, "300");
            rebuild(march);
        }
        const auto ids = [&] {
            return QStringList{
                sqlValue(*dm, "select id from accounts_dep.smena where data='02.03.2026'")
                    .toString(),
                sqlValue(*dm, "select id from accounts_dep.smena where data='03.03.2026'")
                    .toString()};
        };
        ScriptedPrompter p;
        MonthCloseDialog f(dm);
        f.prepare(MonthCloseDialog::Close, QDate(2026, 4, 15), "Офис");
        QCOMPARE(f.ComboBox1->currentIndex(), 2);  // March
        const auto seen = counts(f.checklist());

        // The other workstation, on a connection of its own, after the check.
        auto other = db->connect();
        sessionExec(*other, change.arg(ids().at(0), ids().at(1)));
        QCOMPARE(counts(monthclosing::findings(*other, 3, 2026)), seen);

        p.answers << true;
        f.onCloseOrOpen();
        QCOMPARE(p.texts().last(), QString("Записи месяца 03.2026 изменились после проверки. "
                                           "Проверьте месяц снова."));
        QCOMPARE(
            sqlValue(*dm, "select count(*) from accounts_dep.closed_month where month=3").toInt(),
            0);

        p.clear();
        p.answers << true;
        f.onCloseOrOpen();
        QCOMPARE(p.texts().last(), QString("Месяц 03.2026 закрыт."));
        sqlExec(*dm, "delete from accounts_dep.closed_month where month=3 and year=2026");
    }
};

QTEST_MAIN(TstMonthChecklist)
#include "tst_month_checklist.moc"
