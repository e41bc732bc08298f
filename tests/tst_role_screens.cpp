// Each role's daily work through the screens, logged in as a person login of that role with the
// role's word: the connection then holds that role's rights alone, and what the role does every
// day goes through; what it may not do is off on the workstation and refused by the server.
#include <QAction>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/month_close_dialog.h"
#include "data/change_history.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "maintenance/maintenance_entry.h"
#include "maintenance/maintenance_list.h"
#include "production/operation_choice.h"
#include "production/operator_dialog.h"
#include "production/position_dialog.h"
#include "reference/group_list.h"
#include "reference/price_list.h"
#include "reference/worker_list.h"
#include "reports/change_log.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/day_cells.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"
#include "ui/dataset_model.h"

namespace {

// A Wednesday of the journal; the rebuilt month; the month the office closes (the one before
// its "today"); the month the service opens again; a month no other role may rebuild.
const QDate Day(2026, 11, 18);
// The service's "today". The October journal rows it rebuilds fall in this date's month, month 10.
const QDate RebuildDay(2026, 10, 14);
// The office's "today". Closing offers the month before it, so the test expects 08.2026 in every
// close text.
const QDate OfficeToday(2026, 9, 15);
// June is put in closed_month for the service to open again. July gets timesheet rows in
// initTestCase that the other roles try to rebuild.
const int OpenedMonth = 6, RefusedMonth = 7, Year = 2026;

// The text expected after the "NoRights: " prefix when a role other than the service asks for a
// month rebuild.
const QString RebuildRefused =
    QStringLiteral("Пересчитывать табель за месяц может только роль «Служба».");
// The text expected after "NoRights: " when the server refuses the change log or a row's history.
const QString NoRightsText =
    QStringLiteral("Недостаточно прав: сервер базы данных отказал роли в этом действии.");

// One workstation: the program started as a person login, its questions answered by script.
struct Workstation {
    // Records each message the program shows and answers questions from its queued answers. shown
    // stays empty when no message came up.
    ScriptedPrompter prompter;
    // Each modal dialog the program opens is handed to the next function queued in steps, whose
    // return becomes the dialog's result. ran records the dialogs run.
    ScriptedRunner runner;
    Forms forms;

    // Form1 is the main window, owned by forms; the pointer lives as long as the Workstation.
    MainWindow *main() const { return forms.Form1.get(); }
    TDataModule6 &dm() const { return *forms.DataModule6; }

    // Logs in with the word; work runs while the main window is shown, on the given "today".
    // False when the main window never came up.
    bool logIn(const QString &word, const QDate &today, const std::function<void()> &work) {
        // The clock is replaced before logging in so every date the main window derives, such as
        // the month offered for closing, comes from the given day.
        MainWindow *f = main();
        f->today = [today] { return today; };
        bool shown = false;
        // The step queued first goes to the first modal dialog after the login. Any dialog other
        // than the main window gets Rejected and the work does not run. shown and work are
        // captured by reference, so this step must run inside onLogIn below.
        runner.steps << [&, f](QDialog *d) {
            if (d != f)
                return int(QDialog::Rejected);
            shown = true;
            // onActivate is called by hand before the work, so the window's activation setup has
            // run as it would on showing.
            f->onActivate();
            work();
            return int(QDialog::Accepted);
        };
        // The role's word goes into the login dialog's field. onLogIn then opens the main window
        // through the runner, which runs the step above.
        forms.Form23->Edit1->setText(word);
        forms.Form23->onLogIn();
        return shown;
    }

    // The worker list in choice mode: the worker's row, "Выбрать".
    ScriptedRunner::Step pickWorker(int id) {
        // A step for the worker list opened in choice mode. It answers Rejected when handed
        // another dialog or when the id is not in Workers, so a wrong id fails the caller's checks
        // instead of picking some other worker.
        return [this, id](QDialog *d) {
            WorkerList *list = forms.Form5.get();
            if (d != list || !forms.DataModule6->Workers->Locate("id", id))
                return int(QDialog::Rejected);
            // onChange takes the row Locate stood on; the list's own result is passed back as the
            // dialog's result.
            list->onChange();
            return list->result();
        };
    }
};

// Starts the program as login (PGUSER), as a person of that role starts it.
bool startAs(Workstation &w, const TestDb &db, const char *login) {
    // PGUSER is saved and put back after startProgram, so the test's own connections and later
    // workstations keep the login they started with.
    const QByteArray user = qgetenv("PGUSER");
    qputenv("PGUSER", login);
    const bool started = startProgram({db.name(), db.host()}, w.forms);
    qputenv("PGUSER", user);
    return started;
}

// Runs an action of the data layer and answers what it was refused with: the class of the
// refusal and its text; empty when it went through.
QString refusalOf(const std::function<void()> &action) {
    // Exceptions other than the three caught here propagate and fail the test.
    try {
        action();
    } catch (const NoRights &e) {
        return QStringLiteral("NoRights: ") + e.text();
    } catch (const Refusal &e) {
        return QStringLiteral("Refusal: ") + e.text();
    } catch (const DbError &e) {
        return QStringLiteral("DbError: ") + e.message();
    }
    return QString();
}

// The journal cell of the row the journal query stands on.
QModelIndex journalCell(MainWindow *f, DataSet *journal, const char *field) {
    // RecNo counts from 1 and model rows from 0. The column is found by field name, so the grid's
    // column order does not matter.
    auto *m = static_cast<DataSetModel *>(f->DBGrid2->model());
    return m->index(journal->RecNo() - 1, m->columnOf(QString::fromLatin1(field)));
}

}  // namespace

// Each test slot starts its own Workstation as a role login and does its work inside logIn, while
// the main window is the running dialog. The reference rows from initTestCase are shared by all
// slots. Journal and timesheet rows a slot adds stay in the database, and QtTest runs the slots in
// declaration order.
class TstRoleScreens : public DbTest {
    Q_OBJECT
    int product = 0, op = 0, paintProduct = 0, paintOp = 0;
    // Worker ids, one per scenario, so no test's rows are counted by another's query.
    int fitter = 0, checked = 0, painter = 0, operatorId = 0, handyman = 0;
    int andreev = 0, borisov = 0;
    // Classifier item id of the group "Стулья", chosen in the maintenance entry.
    qint64 chairs = 0;

    // Everything a month rebuild could change, as one text.
    static QString timesheetState(TDataModule6 &dm) {
        // The row count, then the md5 of all h_tabel rows as text in sorted order. Any inserted,
        // deleted or changed row changes the text. With no rows it is "0:", since coalesce turns
        // the null hash into an empty string.
        return sqlValue(dm,
                        "select count(*) || ':' || coalesce(md5(string_agg(t::text, ',' "
                        "order by t::text)), '') from accounts_dep.h_tabel t")
            .toString();
    }

private slots:
    void initTestCase() {
        // Made on a login holding every role, so these inserts are not subject to the role rights
        // tested below.
        createDatabase();
        // Reference rows are the service's to write: made here on a login holding every role,
        // before any workstation starts.
        auto dm = db->connect();
        // The new operation kind's id is read back with returning and passed to fixture::operation
        // for the assembly table.
        const int assembly = sqlValue(*dm,
                                      "insert into accounts_dep.vid_oper(vid) values "
                                      "('Сборка') returning id")
                                 .toInt();
        // fixture::operation returns the operation id and writes the product id through the
        // pointer.
        op = fixture::operation(*dm, "Стол СТ-1", assembly, &product);
        paintOp = fixture::operation(*dm, "Шкаф Ш-2", 2, &paintProduct);
        fitter = fixture::worker(*dm, "Сборщиков С.С.");
        checked = fixture::worker(*dm, "Проверкин П.П.");
        painter = fixture::worker(*dm, "Маляров М.М.");
        operatorId = fixture::worker(*dm, "Операторов О.О.");
        handyman = fixture::worker(*dm, "Хозяйкин Х.Х.");
        andreev = fixture::worker(*dm, "Андреев А.А.");
        borisov = fixture::worker(*dm, "Борисов Б.Б.");
        chairs = sqlValue(*dm,
                          "insert into cmn_classifier.item(s_caption, id_level, b_excluded) "
                          "values ('Стулья', 2, 0) returning id")
                     .toLongLong();
        // The price the maintenance entry takes: six hours there give cnt 6, price 100 and a shown
        // sum of 600.00.
        sqlExec(*dm, "update accounts_dep.norm set price=100 where o_id=7777");
        // A month with two workers' timesheet rows that only the service may rebuild.
        fixture::journalRow(*dm, {andreev, product, op, QDate(Year, RefusedMonth, 6), 1, 8});
        fixture::journalRow(*dm, {borisov, product, op, QDate(Year, RefusedMonth, 7), 2, 6});
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, smena, month, year, d6) "
                             "values (%1, 1, %3, %4, 5), (%2, 2, %3, %4, 5)")
                         .arg(andreev)
                         .arg(borisov)
                         .arg(RefusedMonth)
                         .arg(Year));
        // The all-roles connection is dropped before any workstation starts, so from here on only
        // role logins act.
        dm.reset();
    }

    // The foreman adds a position through "Добавить" (worker and operation from their lists):
    // the row is unconfirmed, the worker's day cell written, the journal shows it in red; his
    // double click does not confirm it; an hourly entry of maintenance works gets its cell too.
    void foremanAddsPositionAndMaintenance() {
        // The foreman's workstation; startAs fails the test when the program does not start as
        // t_foreman.
        Workstation w;
        QVERIFY(startAs(w, *db, "t_foreman"));
        MainWindow *f = w.main();
        TDataModule6 &dm = w.dm();
        QVERIFY(w.logIn(TABEL_ROLE_FOREMAN, Day, [&] {
            PositionDialog *pos = w.forms.Form11.get();
            bool written = false;
            // A step for the position dialog. It queues the worker-list and price-list steps just
            // before the calls that open those lists, since each list runs modally inside the call
            // and takes the next queued step.
            w.runner.steps << [&](QDialog *d) {
                if (d != pos)
                    return int(QDialog::Rejected);
                pos->onActivate();
                w.runner.steps << w.pickWorker(fitter);
                pos->onChooseWorker();
                // Rejected when the dialog is not the price list or op is not in Oper, so the
                // operation field then stays empty and the comparison below fails.
                w.runner.steps << [&](QDialog *list) {
                    PriceList *prices = w.forms.Form4.get();
                    if (list != prices || !dm.Oper->Locate("id", op))
                        return int(QDialog::Rejected);
                    prices->onChange();
                    return prices->result();
                };
                pos->onChooseOperation();
                pos->Edit3->setText("12");
                pos->Edit6->setText("8");
                // onSave reports whether the row was written, and the flag is checked after the
                // dialog closes. The dialog's result comes from onExit.
                written = pos->onSave();
                pos->onExit();  // Выход
                return pos->result();
            };
            // Button1 opens the position dialog through the runner; everything in the step has run
            // when click returns.
            f->Button1->click();
            // No message may come up; on failure the messages shown are printed.
            QVERIFY2(w.prompter.shown.isEmpty(), qPrintable(w.prompter.texts().join('\n')));
            QVERIFY(written);
            QCOMPARE(pos->Edit1->text(), QStringLiteral("Сборщиков С.С."));
            QCOMPARE(pos->Edit2->text(), QStringLiteral("Стол СТ-1; Сборка; Готовая продукция"));
            // The written row must carry the entered count 12 and hours 8, shift 1, Day's date and
            // ok='no'. A missing row gives 0 and fails the check.
            const int id = sqlValue(dm, QString("select id from accounts_dep.smena where w_id=%1 "
                                                "and o_id=%2 and kol_vo=12 and time=8 and "
                                                "ok='no' and smena=1 and data='18.11.2026'")
                                            .arg(fitter)
                                            .arg(op))
                               .toInt();
            QVERIFY(id > 0);
            // The worker's day cell for shift 1 on Day holds the 8 hours from Edit6.
            QCOMPARE(fixture::shiftCell(dm, fitter, 1, Day).toInt(), 8);
            DataSet *journal = dm.Smena1;
            QVERIFY(journal->Locate("id", id));
            QCOMPARE(journalCell(f, journal, "fio").data().toString(),
                     QStringLiteral("Сборщиков С.С."));
            QCOMPARE(journalCell(f, journal, "ok").data().toString(), QStringLiteral("no"));
            // Red is how the journal shows an unconfirmed row.
            QCOMPARE(journalCell(f, journal, "ok").data(Qt::ForegroundRole).value<QColor>(),
                     QColor(255, 0, 0));

            // A double click would confirm: the foreman's changes nothing.
            f->onConfirm();
            // Checked in the database and again in the grid. Locate runs again first, so
            // journalCell reads the row the query stands on after onConfirm.
            QCOMPARE(sqlValue(dm, QString("select ok from accounts_dep.smena where id=%1").arg(id))
                         .toString(),
                     QStringLiteral("no"));
            QVERIFY(journal->Locate("id", id));
            QCOMPARE(journalCell(f, journal, "ok").data().toString(), QStringLiteral("no"));

            // "Ср.сд./хоз. работы": the day list, "Добавить", worker and group from their lists.
            MaintenanceList *dayList = w.forms.Form25.get();
            MaintenanceEntryDialog *entry = w.forms.Form24.get();
            bool entered = false;
            // A step for the maintenance day list. It queues the entry dialog's step, calls onAdd,
            // then answers Rejected to close the list once the entry is saved.
            w.runner.steps << [&](QDialog *d) {
                if (d != dayList)
                    return int(QDialog::Rejected);
                dayList->onActivate();
                w.runner.steps << [&](QDialog *e) {
                    if (e != entry)
                        return int(QDialog::Rejected);
                    entry->setResult(-1);
                    w.runner.steps << w.pickWorker(handyman);
                    entry->onChooseWorker();
                    w.runner.steps << [&](QDialog *g) {
                        GroupList *groups = w.forms.Form26.get();
                        if (g != groups || !groups->item->Locate("id", chairs))
                            return int(QDialog::Rejected);
                        groups->onChange();
                        return groups->result();
                    };
                    entry->onChooseGroup();
                    // The kind is set after worker and group, before the hours.
                    entry->setKind(KindMaintenance);
                    entry->Edit6->setText("6");
                    entered = entry->onSave();
                    return entry->result();
                };
                dayList->onAdd();
                return int(QDialog::Rejected);
            };
            f->Button5->click();
            QVERIFY2(w.prompter.shown.isEmpty(), qPrintable(w.prompter.texts().join('\n')));
            QVERIFY(entered);
            // Exactly one row: the handyman, the norm's o_id 7777, the chosen group, Day's date, 6
            // hours at 100, no holiday or night marks.
            QCOMPARE(sqlValue(dm, QString("select count(*) from accounts_dep.fatigue where "
                                          "id_p=%1 and id_o=7777 and id_nom=%2 and "
                                          "d_date='18.11.2026' and cnt=6 and price=100 and "
                                          "i_holiday=0 and i_night=0")
                                      .arg(handyman)
                                      .arg(chairs))
                         .toInt(),
                     1);
            // Maintenance hours land in shift 0 of the timesheet, in d18 (Day is the 18th), under
            // the same i_type and group.
            QCOMPARE(sqlValue(dm, QString("select d18 from accounts_dep.h_tabel where w_id=%1 and "
                                          "smena=0 and i_type=7777 and id_nom=%2 and i_night=0 "
                                          "and month=11 and year=2026")
                                      .arg(handyman)
                                      .arg(chairs))
                         .toInt(),
                     6);
            // The day list read after the entry dialog closes shows the one new row. Column 5 is
            // the sum: 6 × 100 = 600.00.
            auto *m = dayList->DBGrid1->model();
            QCOMPARE(m->rowCount(), 1);
            QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Хозяйкин Х.Х."));
            QCOMPARE(m->index(0, 1).data().toString(), QStringLiteral("Стулья"));
            QCOMPARE(m->index(0, 5).data().toString(), QStringLiteral("600.00"));
        }));
    }

    // The storekeeper confirms a row by the journal's double click (green "ok"), and "Покраска"
    // writes the painting operator's pay from the painters' work, the working list emptied.
    void storekeeperConfirmsAndPaysTheOperator() {
        Workstation w;
        QVERIFY(startAs(w, *db, "t_storekeeper"));
        MainWindow *f = w.main();
        TDataModule6 &dm = w.dm();
        // A row for the storekeeper to confirm: shift 1, 4 hours.
        const int row = fixture::journalRow(dm, {checked, product, op, Day, 1, 4, 5});
        // A painter's row on shift 2, the work the painting operator's pay is built from.
        fixture::journalRow(dm,
                            {painter, paintProduct, paintOp, Day, 2, 8, 60, 0, "no", 10.0, 9016});
        QVERIFY(w.logIn(TABEL_ROLE_STOREKEEPER, Day, [&] {
            DataSet *journal = dm.Smena1;
            QVERIFY(journal->Locate("id", row));
            // An empty answer means onConfirm went through, unlike the foreman's, which the server
            // refused.
            QCOMPARE(refusalOf([&] { f->onConfirm(); }), QString());
            QCOMPARE(sqlValue(dm, QString("select ok from accounts_dep.smena where id=%1").arg(row))
                         .toString(),
                     QStringLiteral("ok"));
            QVERIFY(journal->Locate("id", row));
            QCOMPARE(journalCell(f, journal, "ok").data().toString(), QStringLiteral("ok"));
            // Green is how the journal shows a confirmed row.
            QCOMPARE(journalCell(f, journal, "ok").data(Qt::ForegroundRole).value<QColor>(),
                     QColor(0, 128, 0));

            // "Покраска" on shift 2: the operator, the painter's work, "Сохранить".
            f->RadioButton2->setChecked(true);
            OperatorDialog *pay = w.forms.Form33.get();
            int listed = -1;
            QString total;
            // A step for the operator dialog: pick the operator, then choose the painter's work in
            // the operation choice, then save.
            w.runner.steps << [&](QDialog *d) {
                if (d != pay)
                    return int(QDialog::Rejected);
                w.runner.steps << w.pickWorker(operatorId);
                pay->onChooseOperator();
                w.runner.steps << [&](QDialog *c) {
                    OperationChoice *work = w.forms.Form134.get();
                    // The painter's work is found by name in the choice's painting data set; a
                    // missing row answers Rejected, so nothing is listed.
                    if (c != work || !work->painting->Locate("p_fio", "Маляров М.М."))
                        return int(QDialog::Rejected);
                    work->onChoose();
                    return work->result();
                };
                pay->onAdd();
                // Counted between adding and saving, to show onAdd put the work in the working
                // list for this operator.
                listed = sqlValue(dm, QString("select count(*) from accounts_dep.painting_temp "
                                              "where id_p=%1")
                                          .arg(operatorId))
                             .toInt();
                // The total label, read before saving.
                total = pay->Label7->text();
                pay->onSave();
                return pay->result();
            };
            // Button6 opens the operator dialog ("Покраска").
            f->Button6->click();
            QVERIFY2(w.prompter.shown.isEmpty(), qPrintable(w.prompter.texts().join('\n')));
            QCOMPARE(listed, 1);
            QCOMPARE(total, QStringLiteral("720"));
            // The pay is saved as one unconfirmed journal row on shift 2 with cena equal to the
            // total shown, 720.
            QCOMPARE(sqlValue(dm, QString("select count(*) from accounts_dep.smena where w_id=%1 "
                                          "and i_id=7780 and o_id=7780 and cena=720 and time=8 "
                                          "and smena=2 and ok='no' and data='18.11.2026'")
                                      .arg(operatorId))
                         .toInt(),
                     1);
            // Saving empties the operator's working list.
            QCOMPARE(sqlValue(dm, QString("select count(*) from accounts_dep.painting_temp where "
                                          "id_p=%1")
                                      .arg(operatorId))
                         .toInt(),
                     0);
            // Smena2 is the journal query for shift 2. The new row is found there and shown by the
            // grid.
            QVERIFY(dm.Smena2->Locate("fio", "Операторов О.О."));
            QCOMPARE(journalCell(f, dm.Smena2, "fio").data().toString(),
                     QStringLiteral("Операторов О.О."));
        }));
    }

    // The office closes the month before its "today" through "Закрыть месяц…"; the server names
    // the login that closed it; the change log opens for the office and shows the closing.
    void officeClosesMonthAndReadsTheLog() {
        Workstation w;
        QVERIFY(startAs(w, *db, "t_office"));
        MainWindow *f = w.main();
        TDataModule6 &dm = w.dm();
        QVERIFY(w.logIn(TABEL_ROLE_OFFICE, OfficeToday, [&] {
            // For the office, closing and the log are on and opening is off.
            QVERIFY(f->N24->isEnabled());
            QVERIFY(!f->N25->isEnabled());
            QVERIFY(f->N26->isEnabled() && MainWindow::menuEnabled(f->N7));
            MonthCloseDialog *months = w.forms.Form137.get();
            QString offered, listed;
            // The confirmation question is answered yes.
            w.prompter.answers << true;
            w.runner.steps << [&](QDialog *d) {
                if (d != months)
                    return int(QDialog::Rejected);
                // The dialog offers August 2026, the month before OfficeToday.
                offered = months->windowTitle() + " " + months->ComboBox1->currentText() + " " +
                          months->ComboBox2->currentText();
                listed = months->Label1->text();
                // onCloseOrOpen asks the queued question, closes the month and shows the notice.
                // prompter.texts holds both, in order.
                months->onCloseOrOpen();
                return months->result();
            };
            f->N24->trigger();
            QCOMPARE(w.prompter.texts(),
                     (QStringList{"Закрыть месяц 08.2026? Записи месяца нельзя будет изменить.",
                                  "Месяц 08.2026 закрыт."}));
            QCOMPARE(offered, QStringLiteral("Закрытие месяца (137) Август 2026"));
            QCOMPARE(listed, QStringLiteral("Закрытых месяцев нет."));
            // closed_by holds the login t_office, the value the server recorded for the closing.
            QCOMPARE(sqlValue(dm,
                              "select string_agg(month || '.' || year || ' ' || closed_by, "
                              "',') from accounts_dep.closed_month")
                         .toString(),
                     QStringLiteral("8.2026 t_office"));
            // Opened again, the window lists the month as closed.
            w.runner.steps << [&](QDialog *d) {
                // The second opening only reads the list and cancels. listed stays empty when
                // another dialog came.
                listed = d == months
                             ? months->Label1->text() + " " + months->DBGrid2->item(0, 0)->text() +
                                   " " + months->DBGrid2->item(0, 2)->text() + " " +
                                   months->DBGrid2->item(0, 3)->text()
                             : QString();
                return int(QDialog::Rejected);
            };
            f->N24->trigger();
            QCOMPARE(listed, QStringLiteral("Закрытые месяцы: 08.2026 t_office нет"));

            // "Журнал изменений" up to the real today: the closing comes first, by the office.
            f->today = [] { return QDate::currentDate(); };
            ChangeLogWindow *log = w.forms.Form136.get();
            QStringList first;
            w.runner.steps << [&](QDialog *d) {
                // Rejected without reading when the log is empty; first then stays empty and the
                // size check fails.
                if (d != log || log->model()->rowCount() == 0)
                    return int(QDialog::Rejected);
                // Columns 1 to 4 of the newest row; column 0 is not compared.
                for (int c = 1; c <= 4; ++c) first << log->model()->item(0, c)->text();
                return int(QDialog::Rejected);
            };
            f->N26->trigger();
            QCOMPARE(first.size(), 4);
            // Only the start of the first cell is compared.
            QVERIFY2(first[0].startsWith(QStringLiteral("Офис")), qPrintable(first[0]));
            QCOMPARE(first.mid(1), (QStringList{"Закрытие месяцев", "08.2026",
                                                "Месяц 08.2026 закрыт без замечаний"}));
            // The log was the last dialog run, so nothing opened after it.
            QCOMPARE(w.runner.ran.last(), static_cast<QDialog *>(log));
        }));
    }

    // The service rebuilds a month's shift rows from the journal in the timesheet by shifts,
    // for every worker at once, and opens a closed month again.
    void serviceRebuildsAndOpensMonth() {
        Workstation w;
        QVERIFY(startAs(w, *db, "t_service"));
        MainWindow *f = w.main();
        TDataModule6 &dm = w.dm();
        // October: Andreev 8 and 4 hours on days 5 and 6 of shift 1; Borisov 7 hours on day 6 of
        // shift 2.
        fixture::journalRow(dm, {andreev, product, op, QDate(Year, 10, 5), 1, 8});
        fixture::journalRow(dm, {andreev, product, op, QDate(Year, 10, 6), 1, 4});
        fixture::journalRow(dm, {borisov, product, op, QDate(Year, 10, 6), 2, 7});
        // A stale row of a shift nobody worked.
        sqlExec(dm, QString("insert into accounts_dep.h_tabel(w_id, smena, month, year, d9) "
                            "values (%1, 3, 10, %2, 5)")
                        .arg(borisov)
                        .arg(Year));
        // June is left as the only closed month, so it is the one offered for opening.
        sqlExec(dm, QString("delete from accounts_dep.closed_month; insert into "
                            "accounts_dep.closed_month(year, month, closed_by) values "
                            "(%1, %2, 't_office')")
                        .arg(Year)
                        .arg(OpenedMonth));
        // Logs in with the service's word; every other slot uses a role word.
        QVERIFY(w.logIn(TABEL_SERVICE_CODE1, RebuildDay, [&] {
            ShiftTimesheet *sheet = w.forms.Form19.get();
            QStringList shown;
            w.runner.steps << [&](QDialog *d) {
                if (d != sheet)
                    return int(QDialog::Rejected);
                // Button1 rebuilds the month. Then each shift's grid is read, names joined per
                // shift.
                sheet->Button1->click();
                for (int shift = 1; shift <= 3; ++shift) {
                    DataSet *q = sheet->gridModel(shift)->dataSet();
                    QStringList names;
                    for (int r = 0; r < q->RecordCount(); ++r)
                        names << q->value(r, "fio").toString();
                    shown << names.join(',');
                }
                return int(QDialog::Rejected);
            };
            f->N13->trigger();
            QVERIFY2(w.prompter.shown.isEmpty(), qPrintable(w.prompter.texts().join('\n')));
            QCOMPARE(shown, (QStringList{"Андреев А.А.", "Борисов Б.Б.", ""}));
            // -1 marks a null cell: Andreev has 8 on day 5 and 4 on day 6, Borisov has nothing on
            // day 5 and 7 on day 6.
            QCOMPARE(sqlValue(dm,
                              "select string_agg(p.fio || ' ' || h.smena || ' ' || "
                              "coalesce(h.d5, -1) || ' ' || coalesce(h.d6, -1), ', ' "
                              "order by p.fio) from accounts_dep.h_tabel h join "
                              "accounts_dep.person p on p.id=h.w_id where h.month=10 and "
                              "h.year=2026 and h.smena>0")
                         .toString(),
                     QStringLiteral("Андреев А.А. 1 8 4, Борисов Б.Б. 2 -1 7"));

            // "Открыть месяц…" offers the last closed month.
            MonthCloseDialog *months = w.forms.Form137.get();
            QString offered, listed;
            w.prompter.answers << true;
            // The first onCloseOrOpen, with no reason, only shows the request for one. The second,
            // with the reason, asks the queued yes and opens June.
            w.runner.steps << [&](QDialog *d) {
                if (d != months)
                    return int(QDialog::Rejected);
                offered = months->windowTitle() + " " + months->ComboBox1->currentText() + " " +
                          months->ComboBox2->currentText();
                listed = months->Label1->text() + " " + months->DBGrid2->item(0, 0)->text() + " " +
                         months->DBGrid2->item(0, 2)->text();
                // Opening asks for a reason first.
                months->onCloseOrOpen();
                months->Edit1->setText("Исправление табеля");
                months->onCloseOrOpen();
                return months->result();
            };
            // For the service the open-month entry is on.
            QVERIFY(f->N25->isEnabled());
            f->N25->trigger();
            QVERIFY(listed.startsWith(QStringLiteral("Закрытые месяцы: 06.2026 ")));
            QCOMPARE(offered, QStringLiteral("Открытие месяца (137) Июнь 2026"));
            QCOMPARE(w.prompter.texts(),
                     (QStringList{"Укажите причину открытия месяца.", "Открыть месяц 06.2026?",
                                  "Месяц 06.2026 открыт."}));
            // June is gone from closed_month.
            QCOMPARE(sqlValue(dm, "select count(*) from accounts_dep.closed_month").toInt(), 0);
            // The deletion's change-log row carries the reason typed in the dialog.
            QCOMPARE(sqlValue(dm,
                              "select reason from accounts_dep.change_log where table_name="
                              "'accounts_dep.closed_month' and action='D'")
                         .toString(),
                     QStringLiteral("Исправление табеля"));
        }));
    }

    // The history is the office's and the service's: the foreman and the storekeeper find
    // "Журнал изменений" and a row's "История" off, and the server refuses them the log too.
    void historyClosedToRole_data() {
        // One row per role without the history: its login and its word.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("word");
        QTest::newRow("foreman") << "t_foreman" << TABEL_ROLE_FOREMAN;
        QTest::newRow("storekeeper") << "t_storekeeper" << TABEL_ROLE_STOREKEEPER;
    }
    void historyClosedToRole() {
        QFETCH(QString, login);
        QFETCH(QString, word);
        Workstation w;
        QVERIFY(startAs(w, *db, qPrintable(login)));
        MainWindow *f = w.main();
        TDataModule6 &dm = w.dm();
        // A journal row to stand on, so the history entry would have a row to show.
        const int row = fixture::journalRow(dm, {checked, product, op, Day, 1, 2});
        QVERIFY(w.logIn(word, Day, [&] {
            QVERIFY(!f->N26->isEnabled());
            QVERIFY(!f->N27->isEnabled());
            // N27 ("История") is hidden as well as off.
            QVERIFY(!f->N27->isVisible());
            QVERIFY(dm.Smena1->Locate("id", row));
            // Triggering disabled actions opens nothing: the runner has run only the main window.
            f->N26->trigger();
            f->N27->trigger();
            QCOMPARE(w.runner.ran, QList<QDialog *>{f});
            history::LogFilter all;
            // A range wide enough for any logged change, so the refusal does not come from an
            // empty range.
            all.from = QDate(2000, 1, 1);
            all.to = QDate(2100, 1, 1);
            // The data layer is called directly, bypassing the menu, so the refusal comes from the
            // server's rights and not from the screen.
            QCOMPARE(refusalOf([&] { history::changeLog(dm, all); }),
                     QStringLiteral("NoRights: ") + NoRightsText);
            QCOMPARE(refusalOf([&] { history::rowHistory(dm, history::table::Journal, row); }),
                     QStringLiteral("NoRights: ") + NoRightsText);
            // No transaction stays open after a refusal.
            QVERIFY(!Transaction::anyOpen());
        }));
    }

    // A workstation of another role that would rebuild a month's timesheet (every worker's
    // rows at once) is refused by the server in its own words, and nothing changes.
    void monthRebuildRefused_data() {
        // One row per role other than the service.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("word");
        QTest::newRow("foreman") << "t_foreman" << TABEL_ROLE_FOREMAN;
        QTest::newRow("storekeeper") << "t_storekeeper" << TABEL_ROLE_STOREKEEPER;
        QTest::newRow("office") << "t_office" << TABEL_ROLE_OFFICE;
    }
    void monthRebuildRefused() {
        QFETCH(QString, login);
        QFETCH(QString, word);
        Workstation w;
        QVERIFY(startAs(w, *db, qPrintable(login)));
        TDataModule6 &dm = w.dm();
        QVERIFY(w.logIn(word, Day, [&] {
            // Taken before the attempt and compared after it.
            const QString before = timesheetState(dm);
            // rebuildShiftMonth is called directly on the role's connection, so the refusal is the
            // server's, with the text RebuildRefused.
            QCOMPARE(refusalOf([&] { daycells::rebuildShiftMonth(dm, RefusedMonth, Year); }),
                     QStringLiteral("NoRights: ") + RebuildRefused);
            QVERIFY(!Transaction::anyOpen());
            QCOMPARE(timesheetState(dm), before);
            // Both July rows keep the 5 in d6 written in initTestCase.
            QCOMPARE(sqlValue(dm, QString("select count(*) from accounts_dep.h_tabel where "
                                          "month=%1 and year=%2 and d6=5")
                                      .arg(RefusedMonth)
                                      .arg(Year))
                         .toInt(),
                     2);
        }));
    }
};

// Generates main, which runs the slots on a Qt application. The moc include is needed because
// TstRoleScreens is a Q_OBJECT declared in this cpp file.
QTEST_MAIN(TstRoleScreens)
#include "tst_role_screens.moc"
