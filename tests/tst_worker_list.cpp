// Workers: the list and its dialog, list mode and the choice modes, and the hours dialog that
// mode 11 opens.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>
#include <future>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/change_history.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "production/value_input_dialog.h"
#include "reference/worker_dialog.h"
#include "reference/worker_list.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/race.h"
#include "support/scripted.h"

namespace {

// Names the list shows, top to bottom.
QStringList shownNames(WorkerList &f) {
    // Reads column 0 of the model row by row, so the result follows whatever filter the search box
    // has applied. An empty model gives an empty list.
    QStringList names;
    for (int r = 0; r < f.model()->rowCount(); ++r)
        names << f.model()->index(r, 0).data().toString();
    return names;
}

// Reads the fio field of the data set's current record, not the grid's text, so it follows the
// cursor that Up, Down and a deletion move. The value comes back as stored, without trimming.
QString currentName(WorkerList &f) {
    return f.dataSet()->FieldByName(QStringLiteral("fio")).toString();
}

}  // namespace

// Every test shares these three forms, which are made once in initTestCase. Each test therefore
// resets the worker tables through workers(). Tests that type into the search box clear it again
// before they end, so the next test opens the list unfiltered.
class TstWorkerList : public DbTest {
    Q_OBJECT
    std::unique_ptr<ValueInputDialog> form132;  // declared first: it outlives the list holding it
    // The worker card that the list opens for Изменить and Добавить. It is declared before form5
    // so that it is destroyed after the list, which was given its raw pointer.
    std::unique_ptr<WorkerDialog> form2;
    // The list under test. It is given form2 and form132 by raw pointer, while these unique_ptr
    // members keep owning them.
    std::unique_ptr<WorkerList> form5;

    // Empties the journal, hourly, timesheet and person tables, so each test starts with only the
    // workers named here. Every one of them gets the position text Цех, which stored() shows after
    // the bar.
    void workers(const QStringList &names) {
        emptyTables({"smena", "fatigue", "h_tabel", "person"});
        // n is taken by value because replace changes it in place. For example, О'Нил goes into
        // the literal as О''Нил while the caller's list stays as it was.
        for (QString n : names)
            sqlExec(*dm, "insert into accounts_dep.person(fio, s_staffpos_hl) values ('" +
                             n.replace("'", "''") + "', 'Цех')");
    }
    // Reads the table through a data set of its own rather than through the list, so it shows what
    // was written whatever the list shows. Rows are ordered by fio; a leading blank sorts first,
    // so "  Петров П.П. " comes before Иванов. A null position gives an empty part after the bar.
    QStringList stored() {
        QStringList out;
        DataSet q(QStringLiteral("q"));
        q.setDatabase(dm->ADO_DB);
        q.setSql("select fio, s_staffpos_hl from accounts_dep.person order by fio");
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r)
            out << q.value(r, "fio").toString() + "|" + q.value(r, "s_staffpos_hl").toString();
        return out;
    }

private slots:
    // These reference rows are inserted once for the whole run because workers() leaves their
    // tables alone. addWorker expects the card's boxes to hold 2 departments, 1 position and 1
    // role, as "211", taken from these inserts.
    void initTestCase() {
        openDatabase();
        form2 = std::make_unique<WorkerDialog>(dm);
        form5 = std::make_unique<WorkerList>(dm, form2.get());
        form132 = std::make_unique<ValueInputDialog>();
        // Mode 11 opens this value dialog for the hours, so it must be attached before any test
        // chooses in that mode.
        form5->setValueInput(form132.get());
        // addWorker picks index 1 of the department box and expects Сборочный цех to be stored, so
        // the box lists these two captions with that one second.
        sqlExec(*dm,
                "insert into cmn_department.department(id, s_caption) values "
                "(1, 'Сборочный цех'), (2, 'Покрасочный цех')");
        sqlExec(*dm, "insert into hrms_staffpos.staffpos(id, s_caption) values (1, 'Сборщик')");
        sqlExec(*dm, "insert into adm_role.roles(id, s_caption) values (1, 'Мастер')");
    }

    // The buttons each mode shows, the caption of Button2 and which button is the default.
    void buttonsPerMode_data() {
        QTest::addColumn<int>("mode");
        // For example, "101 Выбрать 2" for mode 11 means Button1 shown, Button3 hidden, the search
        // box shown, Button2 captioned Выбрать and Button2 the default.
        QTest::addColumn<QString>("looks");  // Button1 Button3 Edit1 visible, caption, default
        // Mode 0 is opened through openList; every other row goes through choose with that mode.
        QTest::newRow("list") << 0 << "111 Изменить 1";
        QTest::newRow("position worker") << 1 << "001 Выбрать 2";
        QTest::newRow("auxiliary") << 11 << "101 Выбрать 2";
        QTest::newRow("maintenance") << 24 << "001 Выбрать 2";
        QTest::newRow("operator") << 33 << "001 Выбрать 2";
    }
    // The runner's single step answers the first dialog shown, which is the list itself. It
    // records how the list looks and rejects it, so openList or choose returns at once.
    void buttonsPerMode() {
        QFETCH(int, mode);
        QFETCH(QString, looks);
        workers({"Иванов И.И."});
        ScriptedRunner runner;
        QString seen;
        runner.steps << [&](QDialog *) {
            // isVisibleTo the parent tells whether the widget would show once its window is shown,
            // so the check does not need the list on screen.
            const auto b = [](QWidget *w) { return w->isVisibleTo(w->parentWidget()) ? "1" : "0"; };
            seen = QString(b(form5->Button1)) + b(form5->Button3) + b(form5->Edit1) + " " +
                   form5->Button2->text() + " " +
                   (form5->Button1->isDefault()   ? "1"
                    : form5->Button2->isDefault() ? "2"
                                                  : "?");
            return int(QDialog::Rejected);
        };
        // The box is given text before opening so that the check below can see that a choice mode
        // starts it empty.
        form5->Edit1->setText("Zz");
        if (mode == 0)
            form5->openList();
        else
            QVERIFY(!form5->choose(mode));
        QCOMPARE(seen, looks);
        QCOMPARE(form5->windowTitle(), QStringLiteral("Список рабочих"));
        // After the list closes, whether from list mode or from a choice, the data module's
        // Workers data set must be left inactive.
        QVERIFY(!dm->Workers->Active());
        if (mode != 0)
            QCOMPARE(form5->Edit1->text(), QString());  // choice starts unfiltered
        // Cleared because form5 is shared and later tests expect an empty search box.
        form5->Edit1->clear();
    }

    // An empty list: nothing to change or choose, and the list stays open.
    void emptyList() {
        // With no workers there is no row for Изменить or a double click to act on.
        workers({});
        for (int mode : {0, 1, 11, 24, 33}) {
            // A fresh runner and spy for each mode, so the counts checked below start at zero
            // every time.
            ScriptedRunner runner;
            QSignalSpy finished(form5.get(), &QDialog::finished);
            runner.steps << [&](QDialog *) {
                form5->onChange();
                // Emits the grid's doubleClicked signal with an invalid index, as a double click
                // on empty space would.
                form5->DBGrid1->doubleClicked(QModelIndex());
                return int(QDialog::Rejected);
            };
            // Both arms of the conditional must have one type, so choose's result is cast to void.
            mode == 0 ? form5->openList() : void(form5->choose(mode));
            // ran counts the dialogs the runner answered. One means only the list was shown, and
            // neither call opened the card or the value dialog.
            QCOMPARE(runner.ran.size(), 1);  // no dialog behind the list
            QCOMPARE(finished.count(), 0);
            // CloseAfter must still be 0 after each mode.
            QCOMPARE(form5->CloseAfter, 0);
        }
    }

    // Choice modes 1, 24 and 33 hand back the trimmed name and the key, and close the list.
    void chooseHandsBackRow() {
        // Петров is stored with two leading blanks and one trailing blank, so getting Петров П.П.
        // back shows that choose trims the name. His key is found with a like match because the
        // stored text is not the bare name.
        workers({"  Петров П.П. ", "Иванов И.И."});
        const int petrov =
            sqlValue(*dm, "select id from accounts_dep.person where fio like '%Петров%'").toInt();
        for (int mode : {1, 24, 33}) {
            ScriptedRunner runner;
            // Locate puts the data set's cursor on Петров by key, and onChange then picks that row
            // in the choice mode.
            runner.steps << [&](QDialog *) {
                form5->dataSet()->Locate("id", petrov);
                form5->onChange();
                return int(QDialog::Accepted);
            };
            const auto row = form5->choose(mode);
            QVERIFY(row);
            QCOMPARE(row->id.toInt(), petrov);
            QCOMPARE(row->name, QStringLiteral("Петров П.П."));
            // Outside mode 11 no hours are asked for, so hours comes back empty.
            QCOMPARE(row->hours, QString());
        }
    }

    // Mode 11: a cancelled or refused value leaves the list open for another choice; OK closes
    // it and hands back the hours.
    void auxiliaryHours() {
        workers({"Иванов И.И.", "Петров П.П."});
        // The prompter catches the message boxes the list and the value dialog show, so the
        // refusal of 0 can be read back.
        ScriptedPrompter p;
        ScriptedRunner runner;
        QSignalSpy finished(form5.get(), &QDialog::finished);
        QStringList headings;
        // Builds a runner step for the hours dialog. It records the label and the box as they were
        // shown, types a value, presses Запись or Отмена, and returns the dialog's own result.
        const auto value = [&](const QString &typed, bool press) {
            // typed and press are captured by value because this lambda runs after value has
            // returned, when the parameter references would dangle. headings is captured by
            // reference so all three steps add to one list.
            return [&, typed, press](QDialog *d) {
                auto *v = qobject_cast<ValueInputDialog *>(d);
                headings << v->Label1->text() + "|" + v->Edit1->text();
                v->Edit1->setText(typed);
                press ? v->onSave() : v->onCancel();
                return v->result();
            };
        };
        // The list step makes three attempts in turn. After each refused attempt it checks that
        // finished has not fired, returning -1 if the list closed too early. Only the third
        // attempt may close it.
        runner.steps << [&](QDialog *) {
            form5->onChange();  // cancelled
            if (finished.count() != 0)
                return -1;
            // This attempt gets 0 with Запись, which the dialog refuses with a message while the
            // list stays open.
            form5->onChange();  // 0 hours
            if (finished.count() != 0)
                return -1;
            // A double click chooses in mode 11 just as onChange does, and this time 8 hours are
            // accepted.
            form5->DBGrid1->doubleClicked(QModelIndex());  // again, with 8 hours
            return finished.count() == 1 ? int(QDialog::Accepted) : -1;
        };
        // Steps run in the order the dialogs appear: the list, then three hours dialogs answered 5
        // with Отмена, 0 with Запись and 8 with Запись.
        runner.steps << value("5", false) << value("0", true) << value("8", true);
        const auto row = form5->choose(11);
        QVERIFY(row);
        QCOMPARE(row->name, QStringLiteral("Иванов И.И."));
        QCOMPARE(row->hours, QStringLiteral("8"));
        // All three headings are the same: the name of the first row, with the box empty at each
        // opening even after 5 and 0 had been typed.
        QCOMPARE(headings, QStringList({"Иванов И.И.|", "Иванов И.И.|", "Иванов И.И.|"}));
        // Only the 0 produces a message; Отмена shows none.
        QCOMPARE(p.texts(), QStringList{"Значение должно быть больше 0!"});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
    }

    void valueInput_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("press");  // Запись, else Отмена
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("message");
        QTest::newRow("8") << "8" << true << int(QDialog::Accepted) << "";
        // 0, 00 and an empty box are all refused with the same message, so a value must be a
        // number above 0 to be accepted.
        QTest::newRow("0") << "0" << true << int(QDialog::Rejected)
                           << "Значение должно быть больше 0!";
        QTest::newRow("00") << "00" << true << int(QDialog::Rejected)
                            << "Значение должно быть больше 0!";
        QTest::newRow("empty") << "" << true << int(QDialog::Rejected)
                               << "Значение должно быть больше 0!";
        QTest::newRow("cancel") << "8" << false << int(QDialog::Rejected) << "";
    }
    void valueInput() {
        QFETCH(QString, typed);
        QFETCH(bool, press);
        QFETCH(int, result);
        QFETCH(QString, message);
        ScriptedPrompter p;
        // Made on its own, without a list, so its result and messages come only from onSave or
        // onCancel.
        ValueInputDialog v;
        QCOMPARE(v.windowTitle(), QStringLiteral("Ввод данных (132)"));
        v.Edit1->setText(typed);
        press ? v.onSave() : v.onCancel();
        QCOMPARE(v.result(), result);
        QCOMPARE(p.texts().join(""), message);
        // On acceptance, value() is the typed text as a number; for example, 8 gives 8.
        if (result == QDialog::Accepted)
            QCOMPARE(v.value(), typed.toInt());
        // Only digits can be typed.
        v.Edit1->clear();
        QTest::keyClicks(v.Edit1, "1a,2-");
        QCOMPARE(v.Edit1->text(), QStringLiteral("12"));
    }

    // List mode "Изменить": saved or cancelled, the list closes; the cursor stays on its row.
    void changeClosesList_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QStringList>("after");
        // A saved name is written without its outer blanks, a quote is kept as a character, and
        // Отмена leaves Петров as he was.
        QTest::newRow("saved trimmed")
            << "  Петрова П.П.  " << true
            << QStringList{"Иванов И.И.|Цех", "Петрова П.П.|Цех", "Сидоров С.С.|Цех"};
        QTest::newRow("quote") << "О'Нил" << true
                               << QStringList{"Иванов И.И.|Цех", "О'Нил|Цех", "Сидоров С.С.|Цех"};
        QTest::newRow("cancelled")
            << "Другой" << false
            << QStringList{"Иванов И.И.|Цех", "Петров П.П.|Цех", "Сидоров С.С.|Цех"};
    }
    void changeClosesList() {
        QFETCH(QString, typed);
        QFETCH(bool, save);
        QFETCH(QStringList, after);
        // Three workers, so that record 2 is the middle one, Петров.
        workers({"Иванов И.И.", "Петров П.П.", "Сидоров С.С."});
        ScriptedPrompter p;
        ScriptedRunner runner;
        QSignalSpy finished(form5.get(), &QDialog::finished);
        QString dialogSaw;
        int recNoAfter = 0;
        runner.steps << [&](QDialog *) {
            // RecNo counts from 1, so 2 is Петров, which the dialog's name field confirms below.
            form5->dataSet()->setRecNo(2);
            form5->onChange();
            // Read after the card has closed and the list has reread its rows; the cursor must
            // still be on record 2.
            recNoAfter = form5->dataSet()->RecNo();
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *d) {
            // Records title, name and department text. The expected department text is empty even
            // though Петров's stored position is Цех.
            dialogSaw = d->windowTitle() + "|" + form2->Edit1->text() + "|" +
                        form2->LCB_department->currentText();
            form2->Edit1->setText(typed);
            // onSave is called only when saving; the cancel path returns Rejected without touching
            // the data.
            if (save)
                form2->onSave();
            return save ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        form5->openList();
        QCOMPARE(dialogSaw, QStringLiteral("Изменение данных работника|Петров П.П.|"));
        // The list closes once after the card, whether the card was saved or cancelled.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(recNoAfter, 2);
        QCOMPARE(stored(), after);  // the stored position is kept though no department is chosen
        QVERIFY(p.shown.isEmpty());
    }

    // The worker page's PIN in the card: a PIN that is not 4 to 8 digits is refused and nothing
    // is written; a new one is kept as a hash only; the box resets it; a new worker's card has
    // no PIN until he is written.
    void pinInTheCard() {
        workers({"Иванов И.И."});
        const QString id = sqlValue(*dm, "select id from accounts_dep.person").toString();
        // Opens the list, has onChange open the card, types the PIN, sets the reset box and saves.
        // It returns whether the PIN field was visible, followed by the messages shown.
        const auto change = [&](const QString &pin, bool reset) {
            ScriptedPrompter p;
            ScriptedRunner runner;
            bool shown = false;
            runner.steps << [&](QDialog *) {
                form5->onChange();
                return int(QDialog::Rejected);
            };
            runner.steps << [&](QDialog *) {
                shown = form2->pinEdit->isVisibleTo(form2.get());
                form2->pinEdit->setText(pin);
                form2->pinReset->setChecked(reset);
                form2->onSave();
                return int(QDialog::Accepted);
            };
            form5->openList();
            // For example, a PIN of 12ab gives shown|PIN - от 4 до 8 цифр!.
            return QString(shown ? "shown|" : "hidden|") + p.texts().join("");
        };
        // crypt with the stored hash as its salt hashes the candidate the same way, so the
        // comparison is true only for the PIN that was saved.
        const QString hashOf =
            "select pin_hash = crypt('%1', pin_hash) from "
            "accounts_dep.worker_pin where w_id = " +
            id;
        QCOMPARE(change("12ab", false), QString("shown|PIN - от 4 до 8 цифр!"));
        // The refused PIN wrote no row.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.worker_pin").toInt(), 0);
        QCOMPARE(change("4321", false), QString("shown|"));
        QVERIFY(sqlValue(*dm, hashOf.arg("4321")).toBool());
        // The stored hash must not hold the PIN's digits as plain text.
        QVERIFY(
            !sqlValue(*dm, "select pin_hash like '%4321%' from accounts_dep.worker_pin").toBool());
        QCOMPARE(change("", false), QString("shown|"));  // left as it was
        QVERIFY(sqlValue(*dm, hashOf.arg("4321")).toBool());
        // Ticking the reset box with an empty field removes the worker's PIN row.
        QCOMPARE(change("", true), QString("shown|"));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.worker_pin").toInt(), 0);
        // With Tag 1 and no row given to showPersonnel, the card must keep its PIN field hidden.
        form2->Tag = 1;
        form2->showPersonnel(nullptr);
        QVERIFY(!form2->pinEdit->isVisibleTo(form2.get()));
    }

    // "Добавить": the name is trimmed, blanks are refused, the department text is written.
    void addWorker_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("department");  // index in the box, -1 none
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        // Index 1 stores Сборочный цех, and -1 stores an empty position. A name of blanks is
        // refused. The injection text is stored literally, and the Иванов row survives it.
        QTest::newRow("trimmed") << "  Козлов К.К. " << 1 << ""
                                 << QStringList{"Иванов И.И.|Цех", "Козлов К.К.|Сборочный цех"};
        QTest::newRow("no department")
            << "Козлов" << -1 << "" << QStringList{"Иванов И.И.|Цех", "Козлов|"};
        QTest::newRow("blanks") << "   " << 0 << "ФИО нужно заполнить!"
                                << QStringList{"Иванов И.И.|Цех"};
        QTest::newRow("injection")
            << "x'); delete from accounts_dep.person; --" << -1 << ""
            << QStringList{"x'); delete from accounts_dep.person; --|", "Иванов И.И.|Цех"};
    }
    void addWorker() {
        QFETCH(QString, typed);
        QFETCH(int, department);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        workers({"Иванов И.И."});
        ScriptedPrompter p;
        ScriptedRunner runner;
        QSignalSpy finished(form5.get(), &QDialog::finished);
        QString seen;
        int shownRows = 0;
        // The list step calls onAdd, which opens the card answered by the next step. The row count
        // taken afterwards shows whether the list was read again.
        runner.steps << [&](QDialog *) {
            form5->onAdd();
            shownRows = form5->model()->rowCount();
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *d) {
            // Records the title, the empty name field and the item counts of the three boxes, for
            // example "211".
            seen = d->windowTitle() + "|" + form2->Edit1->text() + "|" +
                   QString::number(form2->LCB_department->count()) +
                   QString::number(form2->LCB_staffpos->count()) +
                   QString::number(form2->LCB_roles->count());
            form2->Edit1->setText(typed);
            form2->LCB_department->setCurrentIndex(department);
            // The message count before saving tells whether onSave refused the input.
            const int before = p.shown.size();
            form2->onSave();
            // Refused input leaves the dialog open.
            return p.shown.size() > before ? -1 : int(QDialog::Accepted);
        };
        // Cleared so that shownRows counts every worker, not a filtered few.
        form5->Edit1->clear();
        form5->openList();
        QCOMPARE(seen, QStringLiteral("Заведение данных нового работника||211"));
        QCOMPARE(p.texts().join(""), message);
        if (!message.isEmpty())
            QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(stored(), after);
        // For example, the trimmed row stores 2 workers and the list must show 2; the blanks row
        // leaves 1.
        QCOMPARE(shownRows, after.size());  // the list was read again
        QCOMPARE(finished.count(), 0);      // adding leaves the list open
    }

    // The personnel data of a new worker: a personnel number another worker holds is refused
    // with the number and the holder named, the dismissal not before the hire, the week more
    // than 0 and at most 40 hours; nothing is written on a refusal.
    void personnelData_data() {
        QTest::addColumn<QString>("tabNo");
        QTest::addColumn<QString>("hire");
        QTest::addColumn<QString>("fire");
        QTest::addColumn<QString>("week");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");  // tab_no|d_hire|d_fire|week_hours of Петров
        const QString week = "Рабочая неделя должна быть больше 0 и не больше 40 ч (до десятых)!";
        // Dates typed as dd.MM.yyyy are stored as ISO dates, and a week of 36 is stored as 36.0.
        QTest::newRow("all set") << "0043"
                                 << "01.03.2020"
                                 << "31.12.2026"
                                 << "36"
                                 << ""
                                 << "0043|2020-03-01|2026-12-31|36.0";
        // A tab number of only a blank is stored empty.
        QTest::newRow("nothing but the week") << " "
                                              << ""
                                              << ""
                                              << "40"
                                              << ""
                                              << "|||40.0";
        QTest::newRow("24 hours") << ""
                                  << ""
                                  << ""
                                  << "24"
                                  << ""
                                  << "|||24.0";
        // The comma is the decimal separator, so 37,5 is stored as 37.5; 37,55 below is refused
        // because it goes past tenths.
        QTest::newRow("37,5 hours") << ""
                                    << ""
                                    << ""
                                    << "37,5"
                                    << ""
                                    << "|||37.5";
        QTest::newRow("quote kept") << "1'; --"
                                    << ""
                                    << ""
                                    << "40"
                                    << ""
                                    << "1'; --|||40.0";
        // The blanks are trimmed, so 0042 matches the number Иванов holds.
        QTest::newRow("duplicate") << " 0042 "
                                   << ""
                                   << ""
                                   << "40"
                                   << "Табельный номер 0042 уже есть у работника Иванов И.И.!"
                                   << "";
        QTest::newRow("dismissed before hired")
            << ""
            << "10.05.2024"
            << "09.05.2024"
            << "40"
            << "Дата увольнения не может быть раньше даты приема!"
            << "";
        // Dismissal on the day of hire is allowed; only an earlier date is refused.
        QTest::newRow("dismissed on the day of hire") << ""
                                                      << "10.05.2024"
                                                      << "10.05.2024"
                                                      << "40"
                                                      << ""
                                                      << "|2024-05-10|2024-05-10|40.0";
        QTest::newRow("no such date") << ""
                                      << "31.02.2024"
                                      << ""
                                      << "40"
                                      << "Дата приема введена неверно!"
                                      << "";
        // A two-digit year does not fill the date and is refused.
        QTest::newRow("half a date") << ""
                                     << ""
                                     << "12.05.20"
                                     << "40"
                                     << "Дата увольнения введена неверно!"
                                     << "";
        // Each week value here is refused with the same message, and no Петров row is written.
        for (const char *w : {"0", "41", "37,55", "-8", "сорок", ""})
            QTest::addRow("week %s", w) << ""
                                        << ""
                                        << "" << w << week << "";
    }
    void personnelData() {
        QFETCH(QString, tabNo);
        QFETCH(QString, hire);
        QFETCH(QString, fire);
        QFETCH(QString, week);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        workers({"Иванов И.И."});
        // Иванов holds 0042, so the duplicate row has a holder to name.
        sqlExec(*dm, "update accounts_dep.person set tab_no='0042'");
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString preset;
        runner.steps << [&](QDialog *) {
            form5->onAdd();
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *) {
            // The new card must start with an empty tab number and a week of 40.
            preset = form2->Edit2->text() + "|" + form2->Edit5->text();
            form2->Edit1->setText("Петров П.П.");
            form2->Edit2->setText(tabNo);
            form2->Edit3->setText(hire);
            form2->Edit4->setText(fire);
            form2->Edit5->setText(week);
            const int before = p.shown.size();
            form2->onSave();
            // Returning -1 on a refusal marks a dialog left open; the checks below then show what
            // was said and that nothing was stored.
            return p.shown.size() > before ? -1 : int(QDialog::Accepted);
        };
        form5->Edit1->clear();
        form5->openList();
        QCOMPARE(preset, QStringLiteral("|40"));
        QCOMPARE(p.texts().join(""), message);
        // Null parts show as empty, and week_hours prints as the column stores it, such as 36.0.
        // When there is no Петров row, the value is empty and matches an empty stored column.
        QCOMPARE(sqlValue(*dm,
                          "select coalesce(tab_no,'') || '|' || coalesce(d_hire::text,'') || "
                          "'|' || coalesce(d_fire::text,'') || '|' || week_hours from "
                          "accounts_dep.person where fio='Петров П.П.'")
                     .toString(),
                 stored);
    }

    // A worker's card shows his personnel data and keeps his own number on a save; the list
    // shows the number beside the specified columns; the history names the change; the server's
    // unique index refuses a duplicate written past the program.
    void personnelDataOfAWorker() {
        workers({"Иванов И.И.", "Петров П.П."});
        sqlExec(*dm,
                "update accounts_dep.person set tab_no='0042', d_hire='2019-04-01', "
                "week_hours=36 where fio='Иванов И.И.'");
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString shown, column;
        runner.steps << [&](QDialog *) {
            // Column 2's header and the first row's value, which is Иванов's 0042.
            column = form5->model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString() +
                     "=" + form5->model()->index(0, 2).data().toString();
            form5->onChange();
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *) {
            shown = form2->Edit2->text() + "|" + form2->Edit3->text() + "|" + form2->Edit4->text() +
                    "|" + form2->Edit5->text();
            // Only the dismissal date changes. The save must accept Иванов's own 0042 rather than
            // refuse it as a duplicate.
            form2->Edit4->setText("30.11.2026");
            form2->onSave();
            return int(QDialog::Accepted);
        };
        form5->Edit1->clear();
        form5->openList();
        QCOMPARE(column, QStringLiteral("Таб. №=0042"));
        QCOMPARE(shown, QStringLiteral("0042|01.04.2019|..|36"));  // the mask of an empty date
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(sqlValue(*dm,
                          "select d_fire::text || ' ' || tab_no from accounts_dep.person "
                          "where fio='Иванов И.И.'")
                     .toString(),
                 QStringLiteral("2026-11-30 0042"));
        const int id =
            sqlValue(*dm, "select id from accounts_dep.person where fio='Иванов И.И.'").toInt();
        // first() is the change just made, as the second check after the 0007 update also relies
        // on.
        const auto changes = history::rowHistory(*dm, history::table::Workers, id);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(history::describe(changes.first(), history::loadNames(*dm)),
                 QStringLiteral("Дата увольнения: — → 30.11.2026"));
        // Written straight to the table, past the program; the history must still name it.
        sqlExec(*dm, "update accounts_dep.person set tab_no='0007' where fio='Иванов И.И.'");
        QCOMPARE(history::describe(history::rowHistory(*dm, history::table::Workers, id).first(),
                                   history::loadNames(*dm)),
                 QStringLiteral("Табельный номер: 0042 → 0007"));
        // Runs on the data module's own connection. Петров is given the 0007 that Иванов now
        // holds, and 23505 is PostgreSQL's unique_violation code.
        QSqlQuery q(dm->ADO_DB);
        QVERIFY(!q.exec("update accounts_dep.person set tab_no='0007' where fio='Петров П.П.'"));
        QCOMPARE(q.lastError().nativeErrorCode(), QStringLiteral("23505"));
    }

    // Two letters show the workers whose name begins with them; clearing shows all again; Up and
    // Down move the list; a quote or percent sign is only a character.
    void search() {
        // The names include a quote and a percent sign, so the filter can be checked to take them
        // as plain characters.
        workers({"Иванов И.И.", "Ивченко А.А.", "Сидоров С.С.", "Иван'ко", "100% Тест"});
        ScriptedRunner runner;
        QStringList seen;
        runner.steps << [&](QDialog *) {
            // Three names begin with Ив, and Иван'ко sorts first among them.
            form5->Edit1->setText("Ив");
            seen << shownNames(*form5).join(",");
            // Down sent to the search box moves the data set's cursor from Иван'ко to Иванов; Up
            // then moves it back.
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(form5->Edit1, &down);
            seen << currentName(*form5);
            QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(form5->Edit1, &up);
            seen << currentName(*form5);
            // The quote is matched literally, and only Иван'ко begins with Иван'.
            form5->Edit1->setText("Иван'");
            seen << shownNames(*form5).join(",");
            form5->Edit1->setText("100%");
            seen << shownNames(*form5).join(",");
            // No name begins with a percent sign, so a lone % shows 0 rows instead of matching
            // everything.
            form5->Edit1->setText("%");
            seen << QString::number(form5->model()->rowCount());
            form5->Edit1->clear();
            // Clearing the box shows all 5 workers again.
            seen << QString::number(form5->model()->rowCount());
            return int(QDialog::Rejected);
        };
        // Opened in choice mode 1; the step rejects the list after it has recorded what it saw.
        form5->choose(1);
        QCOMPARE(seen, QStringList({"Иван'ко,Иванов И.И.,Ивченко А.А.", "Иванов И.И.", "Иван'ко",
                                    "Иван'ко", "100% Тест", "0", "5"}));
    }

    // A list opened from the menu shows every worker, whatever was searched for in an earlier
    // choice; after the add dialog the search box has the focus again.
    void menuListStartsWhole() {
        workers({"Иванов И.И.", "Петров П.П.", "Сидоров С.С."});
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            // Пет is typed during the choice, and onChange picks Петров as the only row shown.
            form5->Edit1->setText("Пет");
            form5->onChange();
            return int(QDialog::Accepted);
        };
        const auto chosen = form5->choose(1);
        QVERIFY(chosen);
        QCOMPARE(chosen->name, QStringLiteral("Петров П.П."));
        int shown = -1;
        QString box = "?";
        QWidget *focusAfterAdd = nullptr;
        // This step runs when the list is reopened from openList. It records the row count and the
        // box, then opens the add card.
        runner.steps << [&](QDialog *) {
            shown = form5->model()->rowCount();
            box = form5->Edit1->text();
            // Focus is put on the grid first, so that focus coming back to the search box is the
            // list's own doing.
            form5->DBGrid1->setFocus();
            form5->onAdd();  // the add dialog, cancelled by the next step
            focusAfterAdd = form5->focusWidget();
            return int(QDialog::Rejected);
        };
        // Answers the add card with Rejected, so onAdd returns.
        runner.steps << [&](QDialog *) { return int(QDialog::Rejected); };
        form5->openList();
        QCOMPARE(shown, 3);
        QCOMPARE(box, QString());
        QCOMPARE(focusAfterAdd, static_cast<QWidget *>(form5->Edit1));
    }

    // Keys that would edit the search box otherwise than by typing do nothing there.
    void searchKeys() {
        // Works on form5 without opening it; the events go straight to the box.
        form5->Edit1->setText("Ив");
        form5->Edit1->setCursorPosition(2);
        // Left and Home would move the cursor, and Delete would remove text after it. All three
        // leave the position at 2.
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete}) {
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QCoreApplication::sendEvent(form5->Edit1, &e);
        }
        QCOMPARE(form5->Edit1->cursorPosition(), 2);
        // Backspace still edits, removing the last letter.
        QTest::keyClick(form5->Edit1, Qt::Key_Backspace);
        QCOMPARE(form5->Edit1->text(), QStringLiteral("И"));
        // Cleared so that later tests start unfiltered.
        form5->Edit1->clear();
    }

    // Deleting keeps the cursor on the same row number: the next worker, or the last one when
    // the last was deleted; "Нет" deletes nothing.
    void deleteKeepsRow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("left");
        // Deleting the middle worker, Петров, puts Сидоров on row 2. Deleting the last, Сидоров,
        // leaves Петров on row 2. Answering no keeps Петров on row 2 with 3 workers left.
        QTest::newRow("middle") << 2 << true << "Сидоров С.С." << 2;
        QTest::newRow("last") << 3 << true << "Петров П.П." << 2;
        QTest::newRow("no") << 2 << false << "Петров П.П." << 3;
    }
    void deleteKeepsRow() {
        QFETCH(int, row);
        QFETCH(bool, yes);
        QFETCH(QString, current);
        QFETCH(int, left);
        workers({"Иванов И.И.", "Петров П.П.", "Сидоров С.С."});
        ScriptedPrompter p;
        // The single queued answer is the reply to the deletion question.
        p.answers << yes;
        ScriptedRunner runner;
        QString seen;
        runner.steps << [&](QDialog *) {
            form5->dataSet()->setRecNo(row);
            form5->onDelete();
            // The grid row is shifted by one so it can be compared with RecNo's count from 1.
            seen = currentName(*form5) + "|" +
                   QString::number(form5->DBGrid1->currentIndex().row() + 1);
            return int(QDialog::Rejected);
        };
        form5->openList();
        // min keeps the row number within the rows left; for example, for the last row, min(3, 2)
        // gives 2.
        QCOMPARE(seen, current + "|" + QString::number(std::min(row, left)));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person").toInt(), left);
        // Exactly one box, the question; a successful deletion or a no shows nothing further.
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption + "|" + p.shown[0].text,
                 QStringLiteral("Удаление|Удалить работника?"));
    }

    // A worker that records name is not deleted, and nobody is asked: the message says how many
    // records hold him.
    void deleteRefusedWhileUsed_data() {
        QTest::addColumn<QString>("records");  // statements, :w the worker
        QTest::addColumn<QString>("message");
        QTest::newRow("journal row")
            << "insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, kol_vo, cena) "
               "values (:w, 7777, 7777, '2024-03-01', 1, 1, 1)"
            << "Работник используется в 1 записи. Удаление невозможно.";
        QTest::newRow("hourly entries")
            << "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, cnt) values "
               "(1, 7777, :w, '2024-03-01', 8), (1, 7777, :w, '2024-03-02', 8)"
            << "Работник используется в 2 записях. Удаление невозможно.";
        QTest::newRow("timesheet row")
            << "insert into accounts_dep.h_tabel(w_id, month, year, smena, d1) "
               "values (:w, 3, 2024, 1, 8)"
            << "Работник используется в 1 записи. Удаление невозможно.";
    }
    void deleteRefusedWhileUsed() {
        QFETCH(QString, records);
        QFETCH(QString, message);
        workers({"Иванов И.И."});
        const int id = sqlValue(*dm, "select id from accounts_dep.person").toInt();
        // The fetched copy has every :w replaced with the worker's key before it runs.
        sqlExec(*dm, records.replace(":w", QString::number(id)));
        ScriptedPrompter p;
        // A yes is queued, but the expected texts hold only the refusal, so the question is never
        // asked.
        p.answers << true;
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            form5->Button3->click();
            return int(QDialog::Rejected);
        };
        form5->openList();
        QCOMPARE(p.texts(), QStringList{message});
        // The refusal is shown with the error icon.
        QCOMPARE(p.shown[0].icon, Prompter::Icon::Error);
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person").toInt(), 1);
    }

    // The worker's helper and operator working lists are no records: they go with him.
    void deleteClearsWorkingLists() {
        workers({"Иванов И.И."});
        const int id = sqlValue(*dm, "select id from accounts_dep.person").toInt();
        // A helper working-list row and an operator working-list row, both pointing at the worker.
        sqlExec(*dm, QString("insert into accounts_dep.person_temp(id_smena, id_person, f_count, "
                             "f_time) values (1, %1, 10, 2)")
                         .arg(id));
        sqlExec(*dm, QString("insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, "
                             "f_time, color) values (%1, 0, 2, 10, 2, 1)")
                         .arg(id));
        ScriptedPrompter p;
        p.answers << true;
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            form5->Button3->click();
            return int(QDialog::Rejected);
        };
        form5->openList();
        // Only the question is shown, so these rows are not counted as records that block the
        // deletion.
        QCOMPARE(p.texts(), QStringList{"Удалить работника?"});
        // The sum is 0 only if the worker and both working-list rows are all gone.
        QCOMPARE(sqlValue(*dm,
                          "select (select count(*) from accounts_dep.person) + (select "
                          "count(*) from accounts_dep.person_temp) + (select count(*) from "
                          "accounts_dep.painting_temp)")
                     .toInt(),
                 0);
    }

    // A change is saved over the worker as the list read him (his name as stored, blanks and
    // all). Deleted or changed on another workstation meanwhile: nothing is written, the user is
    // told, the dialog closes and the list shows the worker afresh.
    void changeOverRowAsRead_data() {
        QTest::addColumn<QString>("other");  // what the other workstation does first, :w
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");  // stored and shown
        QTest::newRow("nobody else") << ""
                                     << "" << QStringList{"Иванов И.И.|Цех", "Петрова П.П.|Цех"};
        // Nobody else changing the row lets the save go through. A deletion or a change made
        // elsewhere refuses the save and leaves what the other workstation wrote.
        QTest::newRow("deleted") << "delete from accounts_dep.person where id=:w"
                                 << "Запись удалена другим пользователем."
                                 << QStringList{"Иванов И.И.|Цех"};
        QTest::newRow("changed")
            << "update accounts_dep.person set s_staffpos_hl='Склад' where id=:w"
            << "Запись изменена другим пользователем. Данные обновлены, повторите."
            << QStringList{"  Петров П.П. |Склад", "Иванов И.И.|Цех"};
    }
    void changeOverRowAsRead() {
        QFETCH(QString, other);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        // Петров is stored with blanks, so matching the row as read must use the exact stored
        // text.
        workers({"  Петров П.П. ", "Иванов И.И."});
        const int id =
            sqlValue(*dm, "select id from accounts_dep.person where fio like '%Петров%'").toInt();
        // A second data module on its own connection, which acts as the other workstation.
        TDataModule6 second;
        second.connectTo(db->connectionString());
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList shown;
        // After onChange returns, the model is read to capture what the list shows once the card
        // has closed.
        runner.steps << [&](QDialog *) {
            form5->dataSet()->Locate("id", id);
            form5->onChange();
            for (int r = 0; r < form5->model()->rowCount(); ++r)
                shown << form5->model()->index(r, 0).data().toString() + "|" +
                             form5->model()->index(r, 1).data().toString();
            return int(QDialog::Rejected);
        };
        int result = -1;
        runner.steps << [&](QDialog *) {
            // The other workstation acts after the card has read the row and before the save.
            if (!other.isEmpty())
                sqlExec(second, QString(other).replace(":w", QString::number(id)));
            form2->Edit1->setText("Петрова П.П.");
            // Button1 is clicked rather than onSave called, so the save goes through the card's
            // button.
            form2->Button1->click();
            result = form2->result();
            // The card's own result is returned, so the runner ends the dialog as the card did.
            return result;
        };
        form5->openList();
        QCOMPARE(p.texts().join(""), message);
        // The card accepts only when no message was shown.
        QCOMPARE(result, int(message.isEmpty() ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(stored(), after);
        if (!message.isEmpty())
            QCOMPARE(shown, after);  // read afresh before the message
    }

    // A deletion waits for a save of a record of the worker that another workstation has under
    // way, then counts its journal row and timesheet row and refuses.
    void deletionWaitsForSave() {
        workers({"Иванов И.И."});
        const int id = sqlValue(*dm, "select id from accounts_dep.person").toInt();
        // One journal position of 1 piece and 8 hours on 5 March 2024, for the worker just made.
        PositionRecord r;
        r.worker = id;
        r.operation = fixture::operation(*dm, "Стол", 2, &r.product);
        // Decimal::parse returns an optional, which is dereferenced here.
        r.price = *Decimal::parse("10");
        r.quantity = 1;
        r.hours = 8;
        r.date = QDate(2024, 3, 5);
        std::promise<void> saved;
        // Runs the lambda on a connection of its own, made from the connection string. It writes
        // inside a transaction, signals the promise, and reaches commit only when
        // race::anyWaitsOnLock reports true.
        race::Workstation other(db->connectionString(), [&](TDataModule6 &dm2) {
            Transaction tx(dm2.ADO_DB);
            writePosition(dm2, r);
            saved.set_value();
            if (race::anyWaitsOnLock(dm2))  // the deletion waits for this save
                tx.commit();
        });
        // Waits up to 10 seconds for the write, so that the deletion starts while that save is
        // still open.
        QVERIFY(saved.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        ScriptedPrompter p;
        p.answers << true;
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            form5->Button3->click();
            return int(QDialog::Rejected);
        };
        form5->openList();
        // finish hands back the other workstation's error text; empty means it ended without one.
        QCOMPARE(other.finish(), QString());
        // Two records: the journal row and the timesheet row the save wrote, counted once it
        // committed.
        QCOMPARE(p.texts(),
                 QStringList({"Удалить работника?",
                              "Работник используется в 2 записях. Удаление невозможно."}));
        // The refused deletion leaves the worker in place.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person").toInt(), 1);
    }

    // A save of a record of a worker whose deletion holds him waits for it, then refuses.
    void saveWaitsForDeletion() {
        workers({"Иванов И.И."});
        // Reopened so that workerImage reads the worker just inserted.
        dm->Workers->Close();
        dm->Workers->Open();
        // The row as read; its key gives the worker id for the position.
        const RowImage worker = workerImage(*dm->Workers);
        PositionRecord r;
        r.worker = worker.key().toInt();
        r.operation = fixture::operation(*dm, "Шкаф", 2, &r.product);
        r.price = *Decimal::parse("10");
        r.quantity = 1;
        r.date = QDate(2024, 3, 5);
        std::optional<race::Workstation> other;  // outlives the deletion's transaction
        // Opened on the main connection, so the deletion below holds the worker until commit.
        Transaction deletion(dm->ADO_DB);
        deleteUnused(*dm, workerDeletion(*dm, worker));
        // The other save starts while the deletion is still uncommitted.
        other.emplace(db->connectionString(), [&](TDataModule6 &dm2) { writePosition(dm2, r); });
        // Confirms by the other connection's pid that its save is blocked on this one before the
        // commit, so the order of the two is fixed.
        QVERIFY(race::waitsOnLock(*dm, other->pid()));
        deletion.commit();
        // Once the deletion commits, the waiting save ends with this refusal.
        QCOMPARE(other->finish(), QStringLiteral("Работник удален другим пользователем."));
        // The sum is 0 when the worker is gone and no journal row was written.
        QCOMPARE(sqlValue(*dm,
                          "select (select count(*) from accounts_dep.person) + "
                          "(select count(*) from accounts_dep.smena)")
                     .toInt(),
                 0);
        // Closed again because other tests expect Workers to be inactive.
        dm->Workers->Close();
    }

    // In change mode the department box starts on the department the worker holds; the wheel
    // steps through the focused box only.
    void departmentBoxAndWheel() {
        workers({});
        // The worker's position text is a department caption, so change mode can start the box on
        // it.
        sqlExec(*dm,
                "insert into accounts_dep.person(fio, s_staffpos_hl) values "
                "('Иванов И.И.', 'Покрасочный цех')");
        ScriptedRunner runner;
        QString preset;
        runner.steps << [&](QDialog *) {
            form5->onChange();
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *) {
            // Read before anything else: the department the box starts on.
            preset = form2->LCB_department->currentText();
            form2->show();
            form2->activateWindow();
            form2->LCB_department->setFocus();
            // Set to index 0 so that one step down shows as index 1.
            form2->LCB_department->setCurrentIndex(0);
            QApplication::setActiveWindow(form2.get());
            // Focus is set again after the window is made active, so the box has focus when the
            // wheel events arrive.
            form2->LCB_department->setFocus();
            const auto wheel = [&](QWidget *over, int dy) {
                // The angle delta is (0, dy); -120 is one notch toward the user.
                QWheelEvent e(QPointF(5, 5), over->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
                QCoreApplication::sendEvent(over, &e);
            };
            wheel(form2->Edit1, -120);  // over another control: the focused box steps down
            const int afterDown = form2->LCB_department->currentIndex();
            // The roles box must keep its current index of -1, with no role chosen.
            wheel(form2->LCB_roles, -120);  // over an unfocused box: it stays
            preset += "|" + QString::number(afterDown) +
                      QString::number(form2->LCB_roles->currentIndex());
            // Hidden before returning, so the card is not left on screen.
            form2->hide();
            return int(QDialog::Rejected);
        };
        form5->openList();
        // For example, Покрасочный цех|1-1: the starting department, the focused box moved to 1,
        // and the roles box left at -1.
        QCOMPARE(preset, QStringLiteral("Покрасочный цех|1-1"));
    }

    // The menu item "Рабочие" opens the list in list mode.
    void menuOpensList() {
        ScriptedRunner runner;
        Forms forms;
        // A whole program with a Forms of its own, so the menu acts on its own list, not on form5.
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        // Tag is set to 33 first, so a 0 seen below shows that the menu reset it.
        forms.Form5->Tag = 33;
        int tag = -1;
        runner.steps << [&](QDialog *d) {
            // -2 records that some other dialog was shown before the list.
            tag = d == forms.Form5.get() ? forms.Form5->Tag : -2;
            return int(QDialog::Rejected);
        };
        forms.Form1->N1->trigger();
        QCOMPARE(tag, 0);
    }
};

// QTEST_MAIN creates the application object that the widgets and the scripted dialogs need, then
// runs each slot in turn.
QTEST_MAIN(TstWorkerList)
#include "tst_worker_list.moc"
