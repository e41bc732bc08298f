// Maintenance works: the entry dialog's checks and prices, the day list with its day-off box,
// entries added, changed and deleted with their timesheet day cells, the monthly average
// piece rate, and the main window's button that opens the list.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "maintenance/maintenance_entry.h"
#include "maintenance/maintenance_list.h"
#include "rules/maintenance/hourly_entries.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "ui/column_fit.h"
#include "ui/dataset_model.h"

namespace {
const QDate Wednesday(2026, 3, 11), Saturday(2026, 3, 14), Sunday(2026, 3, 15);
}

class TstMaintenanceWorks : public DbTest {
    Q_OBJECT
    std::unique_ptr<MaintenanceEntryDialog> form24;
    std::unique_ptr<MaintenanceList> form25;
    int ivanov = 0, petrov = 0;
    qint64 chairs = 0, tables = 0;
    std::optional<ChosenItem> nextWorker, nextGroup;

    // The day list as it stands after opening on a day (the opener sets the date, the list
    // reads it when it becomes active).
    void showDay(const QDate &d, bool dayOff = false) {
        {
            const QSignalBlocker block(form25->DTPcker1);
            form25->DTPcker1->setDate(d);
        }
        form25->CBox1->setChecked(dayOff);
        form25->onActivate();
    }
    // One entry through the dialog, as a user makes it; answers whether it was written.
    bool enter(int worker, qint64 group, int kind, const QString &hours, bool night = false) {
        ScriptedRunner runner;
        bool written = false;
        runner.steps << [&](QDialog *d) {
            if (d != form24.get())
                return int(QDialog::Rejected);
            form24->setResult(-1);  // as when it is shown: not closed yet
            if (worker) {
                nextWorker = ChosenItem{worker, worker == ivanov ? "Иванов И.И." : "Петров П.П."};
                form24->onChooseWorker();
            }
            if (group) {
                nextGroup = ChosenItem{group, group == chairs ? "Стулья" : "Столы"};
                form24->onChooseGroup();
            }
            form24->setKind(kind);
            form24->Edit6->setText(hours);
            form24->CBox1->setChecked(night);
            written = form24->onSave();
            return form24->result();
        };
        form25->onAdd();
        return written;
    }
    QVariant cell(int worker, int kind, qint64 group, int night, const QDate &d) {
        return sqlValue(*dm, QString("select d%1 from accounts_dep.h_tabel where w_id=%2 and "
                                     "i_type=%3 and id_nom=%4 and i_night=%5 and month=%6 and "
                                     "year=%7 and smena=0")
                                 .arg(d.day())
                                 .arg(worker)
                                 .arg(kind)
                                 .arg(group)
                                 .arg(night)
                                 .arg(d.month())
                                 .arg(d.year()));
    }
    int rows(const QString &table, const QString &where = "true") {
        return sqlValue(*dm, "select count(*) from accounts_dep." + table + " where " + where)
            .toInt();
    }
    QString priceOf(int id) {
        return sqlValue(
                   *dm,
                   QString(
                       "select price::numeric(10,2)::text from accounts_dep.fatigue where id=%1")
                       .arg(id))
            .toString();
    }
    int entry(int worker, int kind, const QDate &d, bool night = false, bool holiday = false,
              qint64 group = 0, int hours = 8) {
        return sqlValue(*dm,
                        QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                                "i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) "
                                "values (%1, %2, %3, '%4', %5, %6, 1, %7, 1, %8, %9) returning id")
                            .arg(group ? group : chairs)
                            .arg(kind)
                            .arg(worker)
                            .arg(d.toString("dd.MM.yyyy"))
                            .arg(d.month())
                            .arg(d.year())
                            .arg(hours)
                            .arg(holiday ? 1 : 0)
                            .arg(night ? 1 : 0))
            .toInt();
    }

private slots:
    void initTestCase() {
        openDatabase();
        ivanov = fixture::worker(*dm, "Иванов И.И.");
        petrov = fixture::worker(*dm, "Петров П.П.");
        chairs =
            sqlValue(*dm,
                     "insert into cmn_classifier.item(s_caption) values ('Стулья') returning id")
                .toLongLong();
        tables =
            sqlValue(*dm,
                     "insert into cmn_classifier.item(s_caption) values ('Столы') returning id")
                .toLongLong();
        sqlExec(*dm, "update accounts_dep.norm set price=100 where o_id=7777");
        form24 = std::make_unique<MaintenanceEntryDialog>(dm);
        form25 = std::make_unique<MaintenanceList>(dm, form24.get());
        form24->choosers.worker = [this] {
            auto w = nextWorker;
            nextWorker.reset();
            return w;
        };
        form24->choosers.group = [this] {
            auto g = nextGroup;
            nextGroup.reset();
            return g;
        };
    }
    void init() { emptyTables({"fatigue", "h_tabel", "smena"}); }

    void screens() {
        QCOMPARE(form25->windowTitle(), QStringLiteral("Хоз. работы (25)"));
        QCOMPARE(form24->windowTitle(), QStringLiteral("Хоз. работы/среднесдельная (24)"));
        auto *m = form25->DBGrid1->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"ФИО", "Номенклатура", "Работа", "Цена", "Кол-во", "Итого",
                                      "Вых.", "Ноч."}));
        const QList<int> widths{300, 267, 156, 80, DefaultColumnWidth, 80, 33, 33};
        // As given, or wider where a title or value would be cut ("Вых." in bold).
        for (int c = 0; c < widths.size(); ++c)
            QCOMPARE(form25->DBGrid1->columnWidth(c),
                     std::max(widths[c], neededColumnWidth(form25->DBGrid1, c)));
        QStringList captions;
        for (QPushButton *b :
             {form25->Button5, form25->Button6, form25->Button7, form25->Button1, form25->Button8})
            captions << b->text();
        QCOMPARE(captions,
                 (QStringList{"Добавить", "Изменить", "Удалить", "Расчитать ср.сд.", "Выход"}));
        QCOMPARE(form24->Button1->text(), QStringLiteral("Записать"));
        QVERIFY(form24->Button1->isDefault());
    }

    // A new entry starts empty with maintenance works at the norm price; a night entry on a day
    // off with a norm of 100 costs 240 an hour.
    void nightOnDayOff() {
        showDay(Saturday, true);
        ScriptedRunner runner;
        QStringList seen;
        runner.steps << [&](QDialog *) {
            seen << form24->Edit1->text() << form24->Edit2->text() << form24->Edit6->text()
                 << QString::number(form24->CBox1->isChecked())
                 << QString::number(form24->CBox1->isEnabled()) << QString::number(form24->kind())
                 << form24->cb_type_work->currentText() << form24->DBEdit1->text();
            form24->Edit6->setText("3");
            seen << form24->DBEdit2->text();
            // Choosing the other kind shows its price.
            form24->cb_type_work->setCurrentIndex(form24->cb_type_work->findText("ср. сдельная"));
            seen << QString::number(form24->kind()) << form24->DBEdit1->text();
            return int(QDialog::Rejected);
        };
        form25->onAdd();
        QCOMPARE(seen, (QStringList{"", "", "0", "0", "1", "7777", "хоз. работы", "100", "300",
                                    "7778", "320"}));
        QVERIFY(!form24->type_work->Active());

        QVERIFY(enter(ivanov, chairs, KindMaintenance, "6", true));
        QCOMPARE(
            rows("fatigue", QString("id_p=%1 and id_o=7777 and id_nom=%2 and d_date='14.03.2026' "
                                    "and i_mnth=3 and i_year=2026 and i_smena=1 and cnt=6 and "
                                    "price=240 and i_holiday=1 and i_night=1")
                                .arg(ivanov)
                                .arg(chairs)),
            1);
        QCOMPARE(form24->result(), int(QDialog::Accepted));
        // The list shows the entry with its marks.
        QCOMPARE(form25->fatigue->RecordCount(), 1);
        auto *m = form25->DBGrid1->model();
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Иванов И.И."));
        QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("Стулья"));
        QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("хоз. работы"));
        QCOMPARE(m->index(0, 3).data().toString(), QStringLiteral("240.00"));
        QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("1440.00"));
        QCOMPARE(m->index(0, 6).data().toString(), QStringLiteral("+"));
        QCOMPARE(m->index(0, 7).data().toString(), QStringLiteral("+"));

        // Weekday, day work: the norm price as it is.
        showDay(Wednesday);
        QVERIFY(enter(petrov, tables, KindAverageRate, "4"));
        QCOMPARE(rows("fatigue",
                      QString("id_p=%1 and price=320 and i_holiday=0 and i_night=0").arg(petrov)),
                 1);
        QCOMPARE(form25->DBGrid1->model()->index(0, 6).data().toString(), QString());
    }

    void refusals_data() {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("message");
        const QString all = "Все поля должны быть заполнены!", hours = "Нужно завести количество!";
        QTest::newRow("no worker") << false << true << "5" << all;
        QTest::newRow("no group") << true << false << "5" << all;
        QTest::newRow("hours left at 0") << true << true << "0" << hours;
        QTest::newRow("no hours") << true << true << "" << hours;
    }
    void refusals() {
        QFETCH(bool, worker);
        QFETCH(bool, group);
        QFETCH(QString, hours);
        QFETCH(QString, message);
        ScriptedPrompter p;
        showDay(Wednesday);
        QVERIFY(!enter(worker ? ivanov : 0, group ? chairs : 0, KindMaintenance, hours));
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(p.shown[0].icon, Prompter::Icon::Error);
        QCOMPARE(form24->result(), -1);  // still open until the user leaves
        QCOMPARE(rows("fatigue"), 0);
        QCOMPARE(rows("h_tabel"), 0);
    }

    void hoursTakeDigitsOnly() {
        form24->Edit6->clear();
        QTest::keyClicks(form24->Edit6, "1a2;'3");
        QCOMPARE(form24->Edit6->text(), QStringLiteral("123"));
    }

    // The first entry of a key in a month creates its row with only that day; a second entry of
    // the key on the day sums; night work and another group are rows of their own.
    void dayCells() {
        showDay(Wednesday);
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "3"));
        QCOMPARE(cell(ivanov, 7777, chairs, 0, Wednesday).toInt(), 3);
        QCOMPARE(
            sqlValue(*dm,
                     QString("select num_nonnulls(d1,d2,d3,d4,d5,d6,d7,d8,d9,d10,d11,d12,d13,d14,"
                             "d15,d16,d17,d18,d19,d20,d21,d22,d23,d24,d25,d26,d27,d28,d29,d30,d31) "
                             "from accounts_dep.h_tabel where w_id=%1")
                         .arg(ivanov))
                .toInt(),
            1);
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "4"));
        QCOMPARE(rows("h_tabel"), 1);
        QCOMPARE(cell(ivanov, 7777, chairs, 0, Wednesday).toInt(), 7);
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "2", true));
        QVERIFY(enter(ivanov, tables, KindMaintenance, "5"));
        QVERIFY(enter(ivanov, chairs, KindAverageRate, "1"));
        QCOMPARE(rows("h_tabel"), 4);
        QCOMPARE(cell(ivanov, 7777, chairs, 0, Wednesday).toInt(), 7);
        QCOMPARE(cell(ivanov, 7777, chairs, 1, Wednesday).toInt(), 2);
        QCOMPARE(cell(ivanov, 7777, tables, 0, Wednesday).toInt(), 5);
        QCOMPARE(cell(ivanov, 7778, chairs, 0, Wednesday).toInt(), 1);
    }

    // Change mode: filled from the row, night flag shown but fixed, the cell recomputed from all
    // entries of the key; day-off state and price taken afresh; a move recomputes the old cell.
    void change() {
        showDay(Wednesday);
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "3", true));
        QVERIFY(enter(petrov, chairs, KindMaintenance, "2", true));
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "5", true));
        // Rows by name, then by id: Иванов 3, Иванов 5, Петров 2.
        form25->fatigue->setRecNo(2);
        const int id = form25->fatigue->FieldByName("id").toInt();
        form25->CBox1->setChecked(true);  // a holiday on a weekday
        ScriptedRunner runner;
        QStringList seen;
        runner.steps << [&](QDialog *) {
            seen << form24->Edit1->text() << form24->Edit2->text() << form24->Edit6->text()
                 << QString::number(form24->sel_id_p - ivanov)
                 << QString::number(form24->sel_id_nom - chairs) << QString::number(form24->kind())
                 << QString::number(form24->CBox1->isChecked())
                 << QString::number(form24->CBox1->isEnabled());
            form24->Edit6->setText("1");
            form24->onSave();
            return form24->result();
        };
        form25->onChange();
        QCOMPARE(seen, (QStringList{"Иванов И.И.", "Стулья", "5", "0", "0", "7777", "1", "0"}));
        QCOMPARE(
            rows("fatigue", QString("id=%1 and cnt=1 and price=240 and i_holiday=1 and i_night=1 "
                                    "and d_date='11.03.2026'")
                                .arg(id)),
            1);
        QCOMPARE(cell(ivanov, 7777, chairs, 1, Wednesday).toInt(), 4);  // 3 + 1, not 8 - 4
        QCOMPARE(form25->fatigue->RecNo(), 2);                          // back on the same row

        // Moving the entry to another worker and group: the old cell keeps only what is left.
        form25->CBox1->setChecked(false);
        form25->fatigue->setRecNo(2);
        runner.steps << [&](QDialog *) {
            nextWorker = ChosenItem{petrov, "Петров П.П."};
            form24->onChooseWorker();
            nextGroup = ChosenItem{tables, "Столы"};
            form24->onChooseGroup();
            form24->onSave();
            return form24->result();
        };
        form25->onChange();
        QCOMPARE(rows("fatigue", QString("id=%1 and id_p=%2 and id_nom=%3 and price=120")
                                     .arg(id)
                                     .arg(petrov)
                                     .arg(tables)),
                 1);
        QCOMPARE(cell(ivanov, 7777, chairs, 1, Wednesday).toInt(), 3);
        QCOMPARE(cell(petrov, 7777, tables, 1, Wednesday).toInt(), 1);
        QCOMPARE(cell(petrov, 7777, chairs, 1, Wednesday).toInt(), 2);

        // Moving the last entry of a key away leaves no hours in its cell.
        form25->fatigue->setRecNo(1);
        QCOMPARE(form25->fatigue->FieldByName("fio").toString(), QStringLiteral("Иванов И.И."));
        runner.steps << [&](QDialog *) {
            form24->setKind(KindAverageRate);
            form24->onSave();
            return form24->result();
        };
        form25->onChange();
        QVERIFY(cell(ivanov, 7777, chairs, 1, Wednesday).isNull());
        QCOMPARE(cell(ivanov, 7778, chairs, 1, Wednesday).toInt(), 3);
    }

    // The entry and its day cell are written together or not at all.
    void entryAndCellTogether() {
        ScriptedPrompter p;
        showDay(Wednesday);
        sqlExec(*dm,
                "create function pg_temp.refuse() returns trigger language plpgsql as "
                "$f$ begin raise exception 'refused'; end $f$; "
                "create trigger refuse before insert on accounts_dep.h_tabel "
                "for each row execute function pg_temp.refuse()");
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            form24->setResult(-1);
            nextWorker = ChosenItem{ivanov, "Иванов И.И."};
            form24->onChooseWorker();
            nextGroup = ChosenItem{chairs, "Стулья"};
            form24->onChooseGroup();
            form24->Edit6->setText("3");
            form24->Button1->click();
            return form24->result();
        };
        form25->onAdd();
        sqlExec(*dm, "drop trigger refuse on accounts_dep.h_tabel");
        QCOMPARE(p.shown.size(), 1);
        // The server's English goes under the program's sentence, never alone.
        QCOMPARE(p.shown[0].text, QStringLiteral("Сервер базы данных не выполнил действие."));
        QVERIFY(p.shown[0].details.contains("refused"));
        QCOMPARE(form24->result(), -1);
        QCOMPARE(rows("fatigue"), 0);
        QCOMPARE(rows("h_tabel"), 0);
    }

    // Deleting one of two entries of a key leaves the other's hours; deleting the last clears the
    // one cell and keeps the other days; another group's row stays as it was.
    void deletion() {
        ScriptedPrompter p;
        const QDate other(2026, 3, 2);
        showDay(other);
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "6"));
        showDay(Wednesday);
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "3"));
        QVERIFY(enter(ivanov, chairs, KindMaintenance, "5"));
        QVERIFY(enter(ivanov, tables, KindMaintenance, "2"));
        QCOMPARE(cell(ivanov, 7777, chairs, 0, Wednesday).toInt(), 8);

        // No: nothing happens.
        form25->fatigue->setRecNo(1);
        form25->onDelete();
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(p.shown[0].text, QStringLiteral("Удалить позицию из списка?"));
        QVERIFY(p.shown[0].question);
        QCOMPARE(rows("fatigue"), 4);

        p.answers << true << true;
        form25->fatigue->setRecNo(1);
        form25->onDelete();
        QCOMPARE(rows("fatigue"), 3);
        QCOMPARE(cell(ivanov, 7777, chairs, 0, Wednesday).toInt(), 5);
        QCOMPARE(form25->fatigue->RecNo(), 1);
        QCOMPARE(form25->fatigue->FieldByName("cnt").toInt(), 5);
        form25->onDelete();
        QVERIFY(cell(ivanov, 7777, chairs, 0, Wednesday).isNull());
        QCOMPARE(cell(ivanov, 7777, chairs, 0, other).toInt(), 6);
        QCOMPARE(cell(ivanov, 7777, tables, 0, Wednesday).toInt(), 2);
        QCOMPARE(form25->fatigue->RecordCount(), 1);

        // An empty list asks nothing.
        showDay(Sunday);
        p.clear();
        form25->onDelete();
        form25->onChange();
        QVERIFY(p.shown.isEmpty());
    }

    // Choosing a Saturday or Sunday ticks "Выходной" in red; a weekday clears it; opening on a
    // day follows the same rule, so weekend hours entered right away get the day-off price.
    void dayOffBox() {
        showDay(Wednesday);
        form25->DTPcker1->setDate(Saturday);
        QVERIFY(form25->CBox1->isChecked());
        QVERIFY(form25->CBox1->styleSheet().contains("rgb(255, 0, 0)"));
        QVERIFY(form25->CBox1->styleSheet().contains("bold"));
        form25->DTPcker1->setDate(Wednesday);
        QVERIFY(!form25->CBox1->isChecked());
        QVERIFY(form25->CBox1->styleSheet().isEmpty());
        QCOMPARE(form25->fatigue->param("d_date").toDate(), Wednesday);
        // Ticked by hand on a weekday: a holiday.
        form25->CBox1->setChecked(true);
        QVERIFY(form25->CBox1->styleSheet().contains("rgb(255, 0, 0)"));
        form25->CBox1->setChecked(false);

        ScriptedRunner runner;
        runner.steps << [&](QDialog *d) {
            form25->onActivate();
            return d == form25.get() ? int(QDialog::Rejected) : -1;
        };
        form25->cur_smena = 7;
        form25->openOn(Sunday);
        QCOMPARE(runner.ran, (QList<QDialog *>{form25.get()}));
        QCOMPARE(form25->DTPcker1->date(), Sunday);
        QVERIFY(form25->CBox1->isChecked());
        QCOMPARE(form25->fatigue->param("d_date").toDate(), Sunday);
        QCOMPARE(form25->cur_smena, 1);
        QVERIFY(enter(ivanov, chairs, 7777, "2"));
        QCOMPARE(rows("fatigue", QString("id_p=%1 and d_date='%2' and price=200 and i_holiday=1")
                                     .arg(ivanov)
                                     .arg(Sunday.toString("dd.MM.yyyy"))),
                 1);
        // Opening on a weekday after a weekend clears the box again.
        ScriptedRunner again;  // the entry above ran under a runner of its own
        form25->openOn(Wednesday);
        QVERIFY(!form25->CBox1->isChecked());
        // The production calendar decides: a holiday on a Tuesday and a day off moved by decree
        // are days off, a Saturday made a working day is not; opening follows it too.
        const QList<QPair<QDate, bool>> days{{QDate(2025, 11, 4), true},
                                             {QDate(2025, 11, 1), false},
                                             {QDate(2025, 11, 3), true},
                                             {QDate(2025, 11, 5), false}};
        for (const auto &[day, off] : days) {
            form25->DTPcker1->setDate(day);
            QVERIFY2(form25->CBox1->isChecked() == off, qPrintable(day.toString()));
        }
        form25->openOn(QDate(2026, 1, 9));
        QVERIFY(form25->CBox1->isChecked());
        form25->openOn(QDate(2025, 11, 1));
        QVERIFY(!form25->CBox1->isChecked());
    }

    // 10 pieces at 5.00 in 4 hours and 20 pieces (2 rejected) at 3.00 in 4 hours: 13.00 an hour;
    // 15.60 at night; 31.20 at night on a holiday. Maintenance entries keep their price.
    void averageRate() {
        int product = 0;
        const int op = fixture::operation(*dm, "Шкаф", 5, &product);
        const QDate march(2026, 3, 5);
        fixture::journalRow(*dm, {ivanov, product, op, march, 1, 4, 10, 0, "no", 5.0});
        fixture::journalRow(*dm, {ivanov, product, op, QDate(2026, 3, 31), 2, 4, 20, 2, "no", 3.0});
        fixture::journalRow(*dm, {ivanov, product, op, QDate(2026, 4, 1), 1, 4, 100, 0, "no", 9.0});
        fixture::journalRow(*dm,
                            {ivanov, product, op, QDate(2026, 2, 28), 1, 4, 100, 0, "no", 9.0});
        const int day = entry(ivanov, 7778, march);
        const int night = entry(ivanov, 7778, QDate(2026, 3, 20), true);
        const int holiday = entry(ivanov, 7778, QDate(2026, 3, 21), true, true);
        const int maintenance = entry(ivanov, 7777, march);
        const int nobody = entry(petrov, 7778, march);
        const int april = entry(ivanov, 7778, QDate(2026, 4, 1));
        showDay(march);
        form25->fatigue->setRecNo(2);
        form25->onAverageRates();
        QCOMPARE(priceOf(day), QStringLiteral("13.00"));
        QCOMPARE(priceOf(night), QStringLiteral("15.60"));
        QCOMPARE(priceOf(holiday), QStringLiteral("31.20"));
        QCOMPARE(priceOf(maintenance), QStringLiteral("1.00"));
        QCOMPARE(priceOf(nobody), QStringLiteral("0.00"));
        QCOMPARE(priceOf(april), QStringLiteral("1.00"));
        QCOMPARE(rows("h_tabel"), 0);
        QCOMPARE(form25->fatigue->RecNo(), 2);
        QCOMPARE(Decimal::fromVariant(form25->fatigue->value(0, "price")).toString(2),
                 QStringLiteral("13.00"));
    }

    // December takes the records from 1 December to 1 January of the next year.
    void averageRateInDecember() {
        QVERIFY(averageRateStatement().contains("s.data<:next and s.data>=:first"));
        QVERIFY(
            averageRateStatement().endsWith("f.i_mnth = :m and f.i_year = :y and f.id_o =7778"));
        const QVariantMap december = averageRateValues(12, 2026);
        QCOMPARE(december.value("first").toDate(), QDate(2026, 12, 1));
        QCOMPARE(december.value("next").toDate(), QDate(2027, 1, 1));
        QCOMPARE(december.value("m").toInt(), 12);
        QCOMPARE(december.value("y").toInt(), 2026);
        int product = 0;
        const int op = fixture::operation(*dm, "Полка", 5, &product);
        fixture::journalRow(*dm, {petrov, product, op, QDate(2026, 12, 1), 1, 2, 10, 0, "no", 3.0});
        fixture::journalRow(*dm,
                            {petrov, product, op, QDate(2026, 12, 31), 1, 2, 10, 0, "no", 5.0});
        fixture::journalRow(*dm, {petrov, product, op, QDate(2027, 1, 1), 1, 2, 10, 0, "no", 50.0});
        fixture::journalRow(*dm,
                            {petrov, product, op, QDate(2026, 11, 30), 1, 2, 10, 0, "no", 50.0});
        const int dec = entry(petrov, 7778, QDate(2026, 12, 10));
        const int decBefore = entry(petrov, 7778, QDate(2025, 12, 10));
        showDay(QDate(2026, 12, 31));
        form25->onAverageRates();
        QCOMPARE(priceOf(dec), QStringLiteral("20.00"));
        QCOMPARE(priceOf(decBefore), QStringLiteral("1.00"));
    }

    // The month's rate priced once per worker, night flag and day off writes exactly what the
    // statement pricing each entry alone wrote: the text as first written (its double sums
    // agree here, where no rate ends in a half cent after a double's rounding), and the text as
    // it stood before, numeric sums without the products.
    void averageRateAsFirstWritten() {
        const auto pricedPerEntry = [](bool asFirstWritten) {
            return QStringLiteral(
                       "UPDATE accounts_dep.fatigue f SET price=coalesce((select case when "
                       "coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else  "
                       "coalesce(sum((s.kol_vo-s.brak)*((%1+%1*f.i_night*0.2)*(case when "
                       "f.i_holiday = 0 then 1 else 2 end)))/sum(time),0)::numeric(10,2) end as "
                       "price  from accounts_dep.smena s, %2accounts_dep.person p where  "
                       "s.data<'01.4.2026' and s.data>='01.3.2026' and p.id=s.w_id and p.id=%3 "
                       "group by p.id order by fio),0) where i_mnth = 3 and i_year = 2026 and "
                       "id_o =7778")
                .arg(asFirstWritten ? "s.cena" : "s.cena::numeric",
                     asFirstWritten ? "accounts_dep.izdel gas, " : "",
                     asFirstWritten ? "f.id_p"
                                    : "(case when f.id_p between -2147483648 and 2147483647 "
                                      "then f.id_p::integer end)");
        };
        int product = 0;
        const int op = fixture::operation(*dm, "Комод", 5, &product);
        const int sidorov = fixture::worker(*dm, "Сидоров С.С.");
        const int stranger = 900000;  // journal rows of a key no person has
        const auto journal = [&](int w, const QDate &d, const QString &pieces, int rejects,
                                 const QString &price, int hours) {
            sqlExec(*dm, QString("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, "
                                 "brak, data, smena, time) values (%1, %2, %3, %4, %5, %6, '%7', "
                                 "1, %8)")
                             .arg(w)
                             .arg(product)
                             .arg(op)
                             .arg(price, pieces)
                             .arg(rejects)
                             .arg(d.toString("dd.MM.yyyy"))
                             .arg(hours));
        };
        // Иванов: 123.4425 in 9 hours, with a price a double can't hold exactly, fractional
        // pieces and pieces without hours.
        journal(ivanov, QDate(2026, 3, 1), "10", 0, "5", 4);
        journal(ivanov, QDate(2026, 3, 31), "20", 2, "3", 4);
        journal(ivanov, QDate(2026, 3, 9), "1", 0, "0.1", 1);
        journal(ivanov, QDate(2026, 3, 10), "2.5", 0, "7.7", 0);
        journal(ivanov, QDate(2026, 3, 11), "1.25", 1, "0.37", 0);
        // Петров: hours only in the neighbouring months, pieces without hours in this one.
        journal(petrov, QDate(2026, 2, 28), "10", 0, "9", 2);
        journal(petrov, QDate(2026, 4, 1), "10", 0, "9", 2);
        journal(petrov, QDate(2026, 3, 5), "10", 0, "9", 0);
        // Сидоров: 10 pieces at 1.00 in 3 hours, a rate of a third.
        journal(sidorov, QDate(2026, 3, 2), "10", 0, "1", 3);
        journal(stranger, QDate(2026, 3, 2), "10", 0, "1", 3);
        const QDate d(2026, 3, 12);
        for (const int w : {ivanov, petrov, sidorov, stranger}) {
            for (const bool night : {false, true})
                for (const bool holiday : {false, true}) entry(w, 7778, d, night, holiday);
        }
        entry(ivanov, 7778, QDate(2026, 3, 13));  // a second entry of the same key
        entry(ivanov, 7778, d, false, false, tables);
        entry(ivanov, 7777, d);
        entry(ivanov, 7778, QDate(2026, 4, 2));
        entry(ivanov, 7778, QDate(2025, 3, 2));
        const int odd = entry(ivanov, 7778, d);
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                             "i_year, cnt, price, i_holiday, i_night) values "
                             "(%1, 7778, %2, '12.03.2026', 3, 2026, 8, 1, null, null), "
                             "(%1, 7778, %2, '12.03.2026', 3, 2026, 8, 1, 0, 2), "
                             "(%1, 7778, %2, '12.03.2026', 3, 2026, 8, 1, 5, 1), "
                             "(%1, 7778, 99999999999, '12.03.2026', 3, 2026, 8, 1, 0, 0), "
                             "(%1, 7778, null, '12.03.2026', 3, 2026, 8, 1, 0, 0)")
                         .arg(chairs)
                         .arg(ivanov));
        sqlExec(*dm,
                QString("update accounts_dep.fatigue set i_night=null, i_holiday=1 where id=%1")
                    .arg(odd));
        const auto takePrices = [&] {  // the prices as written, then all back to 1
            QStringList out;
            QSqlQuery q(dm->ADO_DB);
            q.exec("select id, price::text from accounts_dep.fatigue order by id");
            while (q.next()) out << q.value(0).toString() + "=" + q.value(1).toString();
            sqlExec(*dm, "update accounts_dep.fatigue set price=1");
            return out;
        };
        sqlExec(*dm, pricedPerEntry(true));
        const QStringList firstWritten = takePrices();
        sqlExec(*dm, pricedPerEntry(false));
        const QStringList before = takePrices();
        calculateAverageRate(*dm, 3, 2026);
        const QStringList now = takePrices();
        QCOMPARE(now, before);
        QCOMPARE(now, firstWritten);
        // The worker's sum times an entry's factors is, digit for digit and to its scale, the
        // sum of the rows each raised by them, and so is the unrounded rate.
        QCOMPARE(sqlValue(*dm, QString("select count(*) from (select sum((s.kol_vo-s.brak)*"
                                       "s.cena::numeric)*((1+v.n*0.2)*v.d) a, sum((s.kol_vo-"
                                       "s.brak)*((s.cena::numeric+s.cena::numeric*v.n*0.2)*v.d)) "
                                       "b, sum(s.time) t from accounts_dep.smena s, (values "
                                       "(0,1),(1,1),(2,1),(0,2),(1,2)) v(n,d) where s.w_id=%1 "
                                       "group by v.n, v.d) x where a::text=b::text and "
                                       "(a/t)::text=(b/t)::text")
                                   .arg(ivanov))
                     .toInt(),
                 5);
        // Not all alike: the fixture gives rates, zeros of both kinds and untouched entries.
        QSet<QString> values;
        for (const QString &line : now) values << line.section('=', 1);
        for (const char *v : {"0", "0.00", "1", "3.33", "6.67", "13.72", "16.46", "19.20", "32.92"})
            QVERIFY2(values.contains(v), v);
    }

    // "Ср.сд./хоз. работы" opens the list on the journal date; a Sunday is a day off.
    void openedFromMainWindow() {
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        forms.Form1->DateT->setDate(Sunday);
        forms.Form25->CBox1->setChecked(false);
        ScriptedRunner runner;
        QDate shownDate;
        runner.steps << [&](QDialog *d) {
            shownDate = d == forms.Form25.get() ? forms.Form25->DTPcker1->date() : QDate();
            return int(QDialog::Rejected);
        };
        forms.Form1->Button5->click();
        QCOMPARE(shownDate, Sunday);
        QVERIFY(forms.Form25->CBox1->isChecked());
    }
};

QTEST_MAIN(TstMaintenanceWorks)
#include "tst_maintenance_works.moc"
