// The painting operator and the auxiliary worker of a brigade: the work offered by the chooser,
// hourly rates of the groups served, the operator's hour price and total, the pay record, the
// working list's lifetime, and the main window's buttons that open the dialog.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "production/operation_choice.h"
#include "production/operator_dialog.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "ui/dataset_model.h"

namespace {
// The day of every journal row that is offered. Rows of the next day exist only to show that they
// are not offered.
const QDate Day(2026, 10, 14);
}

// Drives OperatorDialog form33 with its chooser form134 against the test database. Journal
// fixtures are written once in initTestCase. init empties painting_temp and the pay records of
// both modes, so each test starts with no working list.
class TstOperatorDialog : public DbTest {
    Q_OBJECT
    std::unique_ptr<OperationChoice> form134;
    // Built with form134, which its onAdd opens as the next modal dialog.
    std::unique_ptr<OperatorDialog> form33;
    // Ids of the operations, the assembly type and the powder operation's product that the
    // fixtures create.
    int powder = 0, liquid = 0, assembly = 0, product = 0;
    int painter = 0, dyer = 0, fitter = 0, idle = 0, operatorId = 0, other = 0;
    // What the chooseOperator hook hands over next. The hook clears it, so a later choice made
    // without setting it again behaves as if the worker list were left without a choice.
    std::optional<ChosenWorker> nextOperator;
    QStringList offered;  // what the chooser showed last: worker | operation | money | hours

    // Adds the work group of the chooser's row whose worker is named, as a user picks it.
    void add(const QString &worker) {
        ScriptedRunner runner;
        runner.steps << [&](QDialog *d) {
            // Any dialog other than the chooser is rejected untouched.
            if (d != form134.get())
                return int(QDialog::Rejected);
            // Keeps only the last opening's rows and skips the colour column, 2.
            offered.clear();
            auto *m = form134->DBGrid2->model();
            for (int r = 0; r < m->rowCount(); ++r)
                offered << QStringList{m->index(r, 0).data().toString(),
                                       m->index(r, 1).data().toString(),
                                       m->index(r, 3).data().toString(),
                                       m->index(r, 4).data().toString()}
                               .join('|');
            // An unknown worker rejects the chooser, so nothing is added.
            if (!form134->painting->Locate("p_fio", worker))
                return int(QDialog::Rejected);
            // onChoose sets the chooser's result, which the step passes on as its own.
            form134->onChoose();
            return form134->result();
        };
        form33->onAdd();
    }
    // Follows the order the dialog needs: prepare with mode, day and shift, then activate, then
    // choose the operator. The name arrives with a trailing space, which the dialog trims when
    // showing it. The shift defaults to 2, the shift of the offered work.
    void start(OperatorMode mode, int shift = 2) {
        form33->prepare(mode, OperatorContext{Day, shift});
        form33->onActivate();
        nextOperator = ChosenWorker{operatorId, "Операторов О.О. "};
        form33->onChooseOperator();
    }
    // where defaults to "true", which counts every row of the table.
    int count(const QString &table, const QString &where = "true") {
        return sqlValue(*dm, "select count(*) from accounts_dep." + table + " where " + where)
            .toInt();
    }
    // Under the Russian default set in initTestCase the decimal point is a comma, so "300.00"
    // becomes "300,00", as the grids and labels show it.
    static QString local(QString s) { return s.replace('.', QLocale().decimalPoint()); }

private slots:
    void initTestCase() {
        // Set before any form is built, so every number on screen uses the Russian separator.
        // cleanupTestCase restores the C locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        openDatabase();
        // Assembly is a type of its own, so only the auxiliary mode offers the work done under it.
        assembly =
            sqlValue(*dm, "insert into accounts_dep.vid_oper(vid) values ('Сборка') returning id")
                .toInt();
        // Operation types 2 and 3 are the powder and liquid painting of the offered list. product
        // receives the id of the powder operation's product, for use in the journal rows.
        powder = fixture::operation(*dm, "Стол", 2, &product);
        liquid = fixture::operation(*dm, "Стул", 3);
        const int fit = fixture::operation(*dm, "Шкаф", assembly);
        painter = fixture::worker(*dm, "Маляров М.М.");
        dyer = fixture::worker(*dm, "Красилов К.К.");
        fitter = fixture::worker(*dm, "Сборщиков С.С.");
        idle = fixture::worker(*dm, "Простоев П.П.");
        operatorId = fixture::worker(*dm, "Операторов О.О.");
        other = fixture::worker(*dm, "Другой Д.Д.");
        // Reads the product of an operation, so each journal row names the same product as its
        // operation.
        const auto productOf = [&](int op) {
            return sqlValue(*dm, QString("select i_id from accounts_dep.oper where id=%1").arg(op))
                .toInt();
        };
        // Shift 2: powder painting 600.00 in 8 h, liquid painting 300.00 in 4 h, assembly 801.00
        // in 8 h, painting without hours; shift 1 and another day are not offered.
        fixture::journalRow(*dm, {painter, product, powder, Day, 2, 8, 60, 0, "no", 10.0, 9016});
        // The offered sums match 60 × 10.0 = 600.00 for the painter and (32 − 2) × 10.0 = 300.00
        // for the dyer. The colours 9016 and 1 are carried into the working list.
        fixture::journalRow(*dm,
                            {dyer, productOf(liquid), liquid, Day, 2, 4, 32, 2, "no", 10.0, 1});
        fixture::journalRow(*dm, {fitter, productOf(fit), fit, Day, 2, 8, 1, 0, "no", 801.0});
        // This group has zero hours, so it has no hourly rate and is never offered.
        fixture::journalRow(*dm, {idle, product, powder, Day, 2, 0, 5, 0, "no", 10.0});
        // The shift 1 row here and the next-day row below must not be offered.
        fixture::journalRow(*dm, {painter, product, powder, Day, 1, 8, 99, 0, "no", 10.0});
        fixture::journalRow(*dm,
                            {painter, product, powder, Day.addDays(1), 2, 8, 99, 0, "no", 10.0});
        form134 = std::make_unique<OperationChoice>(dm);
        form33 = std::make_unique<OperatorDialog>(dm, form134.get());
        // Stands in for the worker list: each call hands out nextOperator once and then clears it.
        form33->chooseOperator = [this] {
            auto w = nextOperator;
            nextOperator.reset();
            return w;
        };
    }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }
    // Leftovers from the previous test, whether in the working list or as pay records of either
    // mode, would change the counts and totals.
    void init() {
        emptyTables({"painting_temp"});
        sqlExec(*dm, "delete from accounts_dep.smena where o_id in (7780, 7781)");
    }

    void screens() {
        form33->prepare(OperatorMode::Painting, {Day, 2});
        QCOMPARE(form33->windowTitle(), QStringLiteral("Оператор покраски"));
        form33->prepare(OperatorMode::Auxiliary, {Day, 2});
        QCOMPARE(form33->windowTitle(), QStringLiteral("Подсобный рабочий"));
        QCOMPARE(form134->windowTitle(), QStringLiteral("Выбор операции (134)"));
        // The operator's hours start at 8.
        QCOMPARE(form33->Edit2->text(), QStringLiteral("8"));
        QVERIFY(form33->Button1->isDefault());
        QCOMPARE(form33->Button1->text(), QStringLiteral("Сохранить"));
        const auto titles = [](QTableView *v) {
            QStringList t;
            for (int c = 0; c < v->model()->columnCount(); ++c)
                t << v->model()->headerData(c, Qt::Horizontal).toString();
            return t;
        };
        QCOMPARE(titles(form33->DBGrid1),
                 (QStringList{"ФИО", "Должность", "Цвет", "Время (ч.)", "Сумма (р.)"}));
        QCOMPARE(titles(form134->DBGrid2),
                 (QStringList{"Марка изделия", "Операция", "Цвет", "Сумма (р.)", "Время (ч.)"}));
        QCOMPARE(form33->DBGrid1->columnWidth(0), 332);
        QCOMPARE(form134->DBGrid2->columnWidth(0), 260);
    }

    // Nothing can be added before an operator is chosen.
    void addNeedsAnOperator() {
        form33->prepare(OperatorMode::Painting, {Day, 2});
        form33->onActivate();
        // Button5 and Button7 stay disabled until an operator is chosen.
        QVERIFY(!form33->Button5->isEnabled());
        QVERIFY(!form33->Button7->isEnabled());
        ScriptedRunner runner;
        // Without an operator, onAdd opens nothing, so the runner records no dialog.
        form33->onAdd();
        QVERIFY(runner.ran.isEmpty());
        nextOperator = ChosenWorker{operatorId, "Операторов О.О. "};
        form33->onChooseOperator();
        // The trailing space of the chosen name is trimmed in Edit1.
        QCOMPARE(form33->Edit1->text(), QStringLiteral("Операторов О.О."));
        QCOMPARE(form33->OperatorId, operatorId);
        QVERIFY(form33->Button5->isEnabled());
        QVERIFY(form33->Button7->isEnabled());
    }

    // 600.00 in 8 h and 300.00 in 4 h: both 75.00 an hour, 900.00 in 12 h; the painting operator
    // with 8 hours gets 90 an hour and 720 in all.
    void paintingOperator() {
        ScriptedPrompter p;
        start(OperatorMode::Painting);
        add("Маляров М.М.");
        // Painting mode offers only the painting work with hours from shift 2. Assembly and the
        // zero-hour group stay out.
        QCOMPARE(offered,
                 (QStringList{"Красилов К.К.|Покраска жидкая|" + local("300.00") + "|4",
                              "Маляров М.М.|Покраска порошковая|" + local("600.00") + "|8"}));
        add("Красилов К.К.");
        // Each working-list row keeps the group's hourly rate in f_count, its hours in f_time and
        // its colour. 600.00 / 8 and 300.00 / 4 both give 75.00.
        QCOMPARE(
            sqlValue(
                *dm,
                "select string_agg(f_count::numeric(10,2)::text || '/' || f_time::integer::text || "
                "'/' || color::text, ' ' order by id) from accounts_dep.painting_temp")
                .toString(),
            QStringLiteral("75.00/8/9016 75.00/4/1"));
        QCOMPARE(form33->painting_temp->RecordCount(), 2);
        auto *m = form33->DBGrid1->model();
        QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("Красилов К.К."));
        QCOMPARE(m->index(1, 1).data().toString(), QStringLiteral("Покраска жидкая"));
        // The grid shows the sum, 75.00 × 4 = 300.00, even though the table keeps the rate.
        QCOMPARE(m->index(1, 3).data().toString(), QStringLiteral("4"));
        QCOMPARE(m->index(1, 4).data().toString(), local("300.00"));
        // Totals over the list are 900.00 in 12.00 hours, an average of 75.00 an hour.
        QCOMPARE(form33->DBEdit1->text(), local("900.00"));
        QCOMPARE(form33->DBEdit2->text(), local("12.00"));
        // The painting operator's hour price is 1.2 × 75 = 90, and times the 8 hours in Edit2 that
        // gives 720.
        QCOMPARE(form33->Label5->text(), QStringLiteral("90"));
        QCOMPARE(form33->Label7->text(), QStringLiteral("720"));

        // Saving writes one unconfirmed pay record for the operator: one piece at the total of 720
        // for 8 hours, with 7780 in product, operation and colour. It then empties the working
        // list.
        form33->onSave();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(form33->result(), int(QDialog::Accepted));
        QCOMPARE(count("smena",
                       QString("w_id=%1 and i_id=7780 and o_id=7780 and color=7780 and cena=720 "
                               "and kol_vo=1 and brak=0 and data='14.10.2026' and smena=2 and "
                               "time=8 and vvod::date=current_date and ok='no' and prize=0 and "
                               "id_doc=0 and id_doc_item=0 and f_gds_qty_use=0 and id_gds_use=0 "
                               "and id_cons_use=0")
                           .arg(operatorId)),
                 1);
        QCOMPARE(count("painting_temp"), 0);

        // The journal of that date and shift lists it, unconfirmed, one piece at the total.
        DataSet *j = dm->Smena2;
        j->Close();
        j->setParam("data", Day);
        j->setParam("ok", "ta");
        j->Open();
        QVERIFY(j->Locate("o_id", 7780));
        QCOMPARE(j->FieldByName("fio").toString(), QStringLiteral("Операторов О.О."));
        QCOMPARE(j->FieldByName("ok").toString(), QStringLiteral("no"));
        QCOMPARE(Decimal::fromVariant(j->FieldByName("kol_vo")).toString(), QStringLiteral("1"));
        // summa is kol_vo × cena, here 1 × 720.
        QCOMPARE(Decimal::fromVariant(j->FieldByName("summa")).toString(2),
                 QStringLiteral("720.00"));
        j->Close();
    }

    // The auxiliary worker gets 0.7: 52.5 an hour, 420 in all; all work with hours is offered.
    void auxiliaryWorker() {
        // Auxiliary mode offers every group with hours, assembly included.
        start(OperatorMode::Auxiliary);
        add("Маляров М.М.");
        QCOMPARE(offered, (QStringList{"Красилов К.К.|Покраска жидкая|" + local("300.00") + "|4",
                                       "Маляров М.М.|Покраска порошковая|" + local("600.00") + "|8",
                                       "Сборщиков С.С.|Сборка|" + local("801.00") + "|8"}));
        add("Красилов К.К.");
        // 0.7 × 75 = 52.5 an hour, and times 8 hours that gives 420.
        QCOMPARE(form33->Label5->text(), local("52.5"));
        QCOMPARE(form33->Label7->text(), QStringLiteral("420"));
        form33->onSave();
        QCOMPARE(
            count("smena",
                  QString(
                      "w_id=%1 and i_id=7781 and o_id=7781 and color=7781 and cena=420 and smena=2")
                      .arg(operatorId)),
            1);
        // Auxiliary mode writes only its own marker, 7781, never the painting one.
        QCOMPARE(count("smena", "o_id=7780"), 0);
    }

    // 801.00 in 8 hours is 100.125 an hour: 100.12, halves to the even neighbour.
    void halvesToEven() {
        start(OperatorMode::Auxiliary);
        add("Сборщиков С.С.");
        // f_count is rounded to two places with halves going to even, so 100.125 becomes 100.12,
        // not 100.13.
        QCOMPARE(sqlValue(*dm, "select f_count::text from accounts_dep.painting_temp").toString(),
                 QStringLiteral("100.12"));
        // Rejecting drops the working list before the next test.
        form33->reject();
    }

    // The total follows the hours the operator worked and the list after a deletion.
    void totalFollowsItsInputs() {
        ScriptedPrompter p;
        start(OperatorMode::Painting);
        add("Маляров М.М.");
        add("Красилов К.К.");
        // Label7 follows Edit2 at once: 90 × 10 = 900.
        form33->Edit2->setText("10");
        QCOMPARE(form33->Label7->text(), QStringLiteral("900"));
        // Selects the second row, the dyer's group.
        form33->painting_temp->setRecNo(2);
        // With no answer queued the prompter answers No, so the row stays.
        form33->onDelete();  // No
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(p.shown[0].text, QStringLiteral("Удалить позицию из списка?"));
        QCOMPARE(count("painting_temp"), 2);
        // A Yes now deletes the row both in the table and in the dataset.
        p.answers << true;
        form33->onDelete();
        QCOMPARE(count("painting_temp"), 1);
        QCOMPARE(form33->painting_temp->RecordCount(), 1);
        // Only the painter's 600.00 in 8 hours is left. That is still 75.00 an hour, so the price
        // stays 90, and 900 for the 10 hours.
        QCOMPARE(form33->DBEdit1->text(), local("600.00"));
        QCOMPARE(form33->Label5->text(), QStringLiteral("90"));
        QCOMPARE(form33->Label7->text(), QStringLiteral("900"));
        // Back at 8 hours, the saved record is 720.
        form33->Edit2->setText("8");
        form33->onSave();
        QCOMPARE(count("smena", QString("o_id=7780 and cena=720 and time=8")), 1);
    }

    // "Сохранить" with no operator or an empty list writes nothing and closes.
    void saveWithoutWork() {
        ScriptedPrompter p;
        // Without onActivate or an operator, saving still accepts and writes nothing.
        form33->prepare(OperatorMode::Painting, {Day, 2});
        form33->onSave();
        QCOMPARE(form33->result(), int(QDialog::Accepted));
        // With an operator but an empty list, the result is the same.
        start(OperatorMode::Painting);
        form33->onSave();
        QCOMPARE(form33->result(), int(QDialog::Accepted));
        QCOMPARE(count("smena", "o_id in (7780, 7781)"), 0);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(form33->Label7->text(), QStringLiteral("0"));
    }

    // The working list lives while its operator is chosen in the dialog: leaving the worker list
    // keeps it, choosing another operator or closing the dialog drops it, and whatever an
    // earlier use left behind is dropped when the operator is chosen.
    void workingListLifetime() {
        // Stands for an earlier use: it leaves one row for this operator and one with the idle
        // worker as operator. Only the first belongs to the operator about to be chosen.
        sqlExec(
            *dm,
            QString(
                "insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, f_time, color) "
                "values (%1, %2, 2, 1, 1, 0), (%3, %2, 2, 1, 1, 0)")
                .arg(operatorId)
                .arg(painter)
                .arg(idle));
        start(OperatorMode::Painting);
        QCOMPARE(form33->painting_temp->RecordCount(), 0);
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(operatorId)), 0);
        // Only the chosen operator's leftovers are dropped.
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(idle)), 1);  // someone else's
        add("Маляров М.М.");
        // start used up nextOperator, so the hook returns nothing and both the operator and the
        // list stay.
        form33->onChooseOperator();  // the worker list left without a choice
        QCOMPARE(form33->OperatorId, operatorId);
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(operatorId)), 1);
        QCOMPARE(form33->painting_temp->RecordCount(), 1);
        // Choosing a different operator drops the previous operator's list.
        nextOperator = ChosenWorker{other, "Другой Д.Д."};
        form33->onChooseOperator();
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(operatorId)), 0);
        QCOMPARE(form33->painting_temp->RecordCount(), 0);
        QCOMPARE(form33->Label7->text(), QStringLiteral("0"));
        add("Маляров М.М.");
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(other)), 1);
        // Closing drops the current operator's list but leaves other operators' rows.
        form33->reject();
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(other)), 0);
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(idle)), 1);
        QCOMPARE(count("smena", "o_id in (7780, 7781)"), 0);
    }

    // A failed pay record leaves the working list in place and the dialog open.
    void failedSaveKeepsTheList() {
        ScriptedPrompter p;
        start(OperatorMode::Painting);
        add("Маляров М.М.");
        // A trigger running a function in pg_temp makes the server refuse every insert into smena
        // for as long as the trigger exists.
        sqlExec(*dm,
                "create function pg_temp.refuse() returns trigger language plpgsql as "
                "$f$ begin raise exception 'refused'; end $f$; "
                "create trigger refuse before insert on accounts_dep.smena "
                "for each row execute function pg_temp.refuse()");
        // -1 is neither Accepted nor Rejected, so keeping it shows the dialog was not closed.
        form33->setResult(-1);
        form33->Button1->click();
        // Dropped straight after the click and before any check can end the test, so later tests
        // can still write pay records.
        sqlExec(*dm, "drop trigger refuse on accounts_dep.smena");
        QCOMPARE(p.shown.size(), 1);
        // The server's English goes under the program's sentence, never alone.
        QCOMPARE(p.shown[0].text, QStringLiteral("Сервер базы данных не выполнил действие."));
        // The server's own message is kept in the details.
        QVERIFY(p.shown[0].details.contains("refused"));
        QCOMPARE(form33->result(), -1);
        QCOMPARE(count("painting_temp", QString("id_p=%1").arg(operatorId)), 1);
        // Rejecting after the failure still empties the working list.
        form33->reject();
        QCOMPARE(count("painting_temp"), 0);
    }

    // "Покраска" and "Бригада" open the dialog in their modes for the journal's date and shift.
    void openedFromMainWindow() {
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        // The date and shift set on the main window are what the dialog is prepared with.
        forms.Form1->DateT->setDate(Day);
        // RadioButton2 is the shift the chooser later reads as 2.
        forms.Form1->RadioButton2->setChecked(true);
        ScriptedRunner runner;
        QStringList seen;
        const auto look = [&](QDialog *d) {
            seen << (d == forms.Form33.get() ? d->windowTitle() : QString("?"));
            return int(QDialog::Rejected);
        };
        // One step each for Button6 and Button7. A dialog other than Form33 is recorded as "?".
        runner.steps << look << look;
        forms.Form1->Button6->click();
        forms.Form1->Button7->click();
        QCOMPARE(seen, (QStringList{"Оператор покраски", "Подсобный рабочий"}));
        // Opened afresh: no operator, nothing to add yet.
        QCOMPARE(forms.Form33->OperatorId, 0);
        QVERIFY(forms.Form33->Edit1->text().isEmpty());
        // The chooser reads the journal's date and shift.
        forms.Form33->chooseOperator = [&] {
            return std::optional<ChosenWorker>(ChosenWorker{operatorId, "Операторов О.О."});
        };
        forms.Form33->onChooseOperator();
        // Counts what the chooser offers in the mode opened last, auxiliary: the three groups with
        // hours from shift 2.
        runner.steps << [&](QDialog *d) {
            seen << QString::number(forms.Form134->painting->RecordCount());
            return int(d == forms.Form134.get() ? QDialog::Rejected : QDialog::Rejected);
        };
        forms.Form33->onAdd();
        QCOMPARE(seen.last(), QStringLiteral("3"));
        // The parameters i_smena and d_date carry the journal's shift and day.
        QCOMPARE(forms.Form134->painting->param("i_smena").toInt(), 2);
        QCOMPARE(forms.Form134->painting->param("d_date").toDate(), Day);
        forms.Form33->reject();
    }
};

QTEST_MAIN(TstOperatorDialog)
#include "tst_operator_dialog.moc"
