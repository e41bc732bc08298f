// The position dialog: checks, pricing, insert, change, copy, the timesheet cell, helpers paid
// by the hour, and two workstations saving the same position.
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "data/data_module.h"
#include "data/transaction.h"
#include "production/position_dialog.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/race.h"
#include "support/scripted.h"

namespace {
// Drives a PositionDialog through its slots against a test database, with its worker, helper and
// operation choosers replaced by lambdas that return whatever the test last put in nextWorker,
// nextHelper and nextOperation. Each test opens the shift journal through ctx, prepares the dialog
// for adding or changing, fills it with fill and calls onSave, then reads accounts_dep.smena and
// the timesheet cell back to check what was written. init empties the journal, timesheet and
// helper tables before every test, so each count starts from zero. A successful save moves the
// dialog into its helper stage, where helpers are added, saved or dropped. The last test runs
// writePosition from two connections at once.
const QDate Day(2026, 11, 18);
// Dereferences the parse result without a check, so only literal text known to parse may be
// passed.
Decimal dec(const char *t) {
    return *Decimal::parse(QString::fromLatin1(t));
}
}  // namespace

class TstPositionDialog : public DbTest {
    Q_OBJECT
    std::unique_ptr<PositionDialog> dlg;
    int product = 0, plainOp = 0, paintOp = 0, paintProduct = 0;
    int ivanov = 0, petrov = 0, helper1 = 0, helper2 = 0;
    // What the stand-in lists hand over next.
    std::optional<ChosenWorker> nextWorker, nextHelper;
    std::optional<PositionOperation> nextOperation;

    // Closes and reopens the shift query so its rows reflect what the previous step wrote,
    // filtered by the fixed Day and the given shift; the returned context carries that open
    // journal into prepareAdd or prepareChange.
    JournalContext ctx(int shift = 1) {
        DataSet *j = dm->smenaQuery(shift);
        j->Close();
        j->setParam("data", Day);
        j->setParam("ok", "ta");
        j->Open();
        return {j, Day, shift, false};
    }
    // Fills the dialog the way a user does: choose worker and operation, type the numbers.
    void fill(int worker, int op, const QString &qty, const QString &hours,
              const QString &rejects = "0", const QString &colour = QString()) {
        // The name is picked from the id, so only ivanov and petrov get their real names; any
        // other id is labelled as Petrov.
        nextWorker = ChosenWorker{worker, worker == ivanov ? "Иванов И.И." : "Петров П.П."};
        dlg->onChooseWorker();
        // The product and the description text follow the operation: paintOp brings paintProduct
        // and the painting description, any other operation brings product and the assembly
        // description. Both prices are 10.
        nextOperation =
            PositionOperation{op == paintOp ? paintProduct : product, op, dec("10"), dec("10"),
                              op == paintOp ? "Стол; Покраска порошковая; Готовая продукция"
                                            : "Стол; Сборка; Готовая продукция"};
        dlg->onChooseOperation();
        dlg->Edit3->setText(qty);
        dlg->Edit6->setText(hours);
        dlg->Edit4->setText(rejects);
        // A null colour leaves the colour box as it was, while an empty string clears it; the
        // "painting without colour" refusal relies on the second.
        if (!colour.isNull())
            dlg->Edit5->setText(colour);
    }
    int count(const QString &where) {
        // The condition is pasted into the SQL as it stands, so callers pass a full boolean
        // expression; "true" counts every journal row.
        return sqlValue(*dm, "select count(*) from accounts_dep.smena where " + where).toInt();
    }

private slots:
    void initTestCase() {
        openDatabase();
        // The operation type is created here, not taken from a fixture, so plainOp is an assembly
        // operation whose description matches the one fill hands over.
        const int assembly =
            sqlValue(*dm, "insert into accounts_dep.vid_oper(vid) values ('Сборка') returning id")
                .toInt();
        plainOp = fixture::operation(*dm, "Стол", assembly, &product);
        paintOp = fixture::operation(*dm, "Стол крашеный", 2, &paintProduct);
        ivanov = fixture::worker(*dm, "Иванов И.И.");
        petrov = fixture::worker(*dm, "Петров П.П.");
        helper1 = fixture::worker(*dm, "Сидоров С.С.");
        helper2 = fixture::worker(*dm, "Алексеев А.А.");
        dlg = std::make_unique<PositionDialog>(dm);
        // The worker and operation lambdas hand over the same value again on every call until a
        // test replaces it.
        dlg->choosers.worker = [this] { return nextWorker; };
        // The helper value is handed over once and then cleared, so a second onAddHelper without a
        // new nextHelper receives nothing and behaves as a cancelled choice.
        dlg->choosers.helper = [this] {
            auto h = nextHelper;
            nextHelper.reset();
            return h;
        };
        dlg->choosers.operation = [this](const JournalContext &, int) { return nextOperation; };
    }
    void init() { emptyTables({"smena", "h_tabel", "person_temp"}); }

    // Rejects and hours left at "0" are accepted; the row and its day cell are written.
    void addWithZeroHours() {
        ScriptedPrompter p;
        // The window title ends with the shift in brackets followed by what looks like a count;
        // with shift 1 it reads "(11)".
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Заведение новой позиции (11)"));
        QCOMPARE(dlg->Edit4->text(), QStringLiteral("0"));
        QCOMPARE(dlg->Edit6->text(), QStringLiteral("0"));
        fill(ivanov, plainOp, "12", "0");
        QVERIFY(!dlg->Edit5->isEnabled());
        QVERIFY(dlg->onSave());
        QVERIFY(p.shown.isEmpty());
        // Beyond the typed values, this checks the state a new row is given: ok='no', colour 0,
        // cena from the chosen operation, vvod set to today, and the journal's shift and date.
        QCOMPARE(
            count(
                QString("w_id=%1 and o_id=%2 and time=0 and brak=0 and color=0 and ok='no' and "
                        "kol_vo=12 "
                        "and cena=10 and vvod::date=current_date and smena=1 and data='18.11.2026'")
                    .arg(ivanov)
                    .arg(plainOp)),
            1);
        // The timesheet cell must exist even with zero hours, so the test checks it is not null
        // before comparing its value.
        QVERIFY(!fixture::shiftCell(*dm, ivanov, 1, Day).isNull());
        QCOMPARE(fixture::shiftCell(*dm, ivanov, 1, Day).toInt(), 0);
        // Smena1 is the data module's journal dataset; a single record means the dialog reopened
        // it after writing.
        QCOMPARE(dm->Smena1->RecordCount(), 1);
        // The dialog is now in its helper stage.
        QVERIFY(!dlg->Button1->isEnabled());
        QVERIFY(dlg->CheckBox1->isEnabled());
        QVERIFY(dlg->person->Active());
    }

    void refusals_data() {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("rejects");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("message");
        const QString all = "Все поля должны быть заполнены!";
        // Column op is a flag: 1 selects paintOp and 0 selects plainOp. Each row leaves out or
        // breaks exactly one field, so each expects exactly one error message.
        QTest::newRow("painting without colour") << 1 << "5"
                                                 << "2"
                                                 << "0"
                                                 << "" << all;
        QTest::newRow("no quantity") << 0 << ""
                                     << "2"
                                     << "0" << QString() << all;
        QTest::newRow("no rejects") << 0 << "5"
                                    << "2"
                                    << "" << QString() << all;
        QTest::newRow("no hours") << 0 << "5"
                                  << ""
                                  << "0" << QString() << all;
        QTest::newRow("rejects above quantity")
            << 0 << "5"
            << "2"
            << "6" << QString() << "Брак не может превышать количество!";
    }
    void refusals() {
        QFETCH(int, op);
        QFETCH(QString, qty);
        QFETCH(QString, hours);
        QFETCH(QString, rejects);
        QFETCH(QString, colour);
        QFETCH(QString, message);
        ScriptedPrompter p;
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, op ? paintOp : plainOp, qty, hours, rejects, colour);
        // A refused save must not write, must keep the dialog in its entering stage and must keep
        // the typed quantity, so the user can correct the form and save again.
        QVERIFY(!dlg->onSave());
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(count("true"), 0);
        QVERIFY(dlg->Button1->isEnabled());  // still entering, everything typed kept
        QCOMPARE(dlg->Edit3->text(), qty);
    }

    void missingWorkerOrOperation() {
        ScriptedPrompter p;
        // Neither onActivate nor fill is called, so no worker or operation has been chosen; a
        // typed quantity alone is still refused with the same message as the empty-field cases.
        dlg->prepareAdd(ctx());
        dlg->Edit3->setText("5");
        QVERIFY(!dlg->onSave());
        QCOMPARE(p.texts(), QStringList{"Все поля должны быть заполнены!"});
    }

    void paintingWithColourAndDigitsOnly() {
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, paintOp, "5", "2", "0", "7035");
        // The colour box is only enabled for the painting operation, which is why addWithZeroHours
        // finds it disabled for the plain one.
        QVERIFY(dlg->Edit5->isEnabled());
        QVERIFY(dlg->onSave());
        QCOMPARE(count("color=7035"), 1);
        // Quantity and hours boxes take digits only.
        dlg->onNew();
        // keyClicks sends real key events, so the box's validator filters them; "1a2;'3" keeps
        // only its digits "123".
        QTest::keyClicks(dlg->Edit3, "1a2;'3");
        QCOMPARE(dlg->Edit3->text(), QStringLiteral("123"));
    }

    // Copy without changes is a duplicate; change keeps the mark and moves the old cell.
    void copyAndChange() {
        ScriptedPrompter p;
        const int id =
            fixture::journalRow(*dm, {ivanov, product, plainOp, Day, 1, 4, 10, 0, "ok", 2.5});
        // Backdating vvod lets the later check vvod::date=current_date prove that changing the row
        // rewrote its entry date.
        sqlExec(*dm, "update accounts_dep.smena set vvod='01.01.2020'");
        dlg->prepareAdd(ctx());  // cell of the existing row
        PositionRecord dummy;
        Q_UNUSED(dummy);
        // Column d18 with month 11 and year 2026 is the cell for Day, holding ivanov's 4 hours
        // before the row is changed.
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(smena, w_id, month, year, d18) "
                             "values (1, %1, 11, 2026, 4)")
                         .arg(ivanov));

        JournalContext c = ctx();
        QVERIFY(c.journal->Locate("id", id));
        // The second argument true prepares a copy. Saving the copy with nothing changed is
        // refused as a duplicate, and the journal still holds one row.
        dlg->prepareChange(c, true);
        QCOMPARE(dlg->Tag, int(PositionDialog::ModeCopy));
        QCOMPARE(dlg->Edit2->text(), QStringLiteral("Стол; Сборка; Готовая продукция"));
        QCOMPARE(dlg->Edit7->text(), QLocale().toString(2.5));
        QVERIFY(!dlg->onSave());
        QCOMPARE(p.texts(), QStringList{"Позиция с такими параметрами уже заведена!"});
        QCOMPARE(count("true"), 1);

        p.clear();
        c = ctx();
        QVERIFY(c.journal->Locate("id", id));
        // False prepares a change of the same row. Only the worker and the hours are altered, and
        // the row keeps its id and its ok='ok' mark.
        dlg->prepareChange(c, false);
        dlg->onActivate();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Изменение данных о позиции (11)"));
        nextWorker = ChosenWorker{petrov, "Петров П.П."};
        dlg->onChooseWorker();
        dlg->Edit6->setText("6");
        QVERIFY(dlg->onSave());
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(
            count(QString("id=%1 and w_id=%2 and ok='ok' and vvod::date=current_date and time=6")
                      .arg(id)
                      .arg(petrov)),
            1);
        QCOMPARE(count("true"), 1);
        // The change takes ivanov's hours out of his cell and writes petrov's 6 hours into his, so
        // the day cell follows the worker.
        QVERIFY(fixture::shiftCell(*dm, ivanov, 1, Day).isNull());
        QCOMPARE(fixture::shiftCell(*dm, petrov, 1, Day).toInt(), 6);
    }

    // The price is written with at most four decimals, halves to even, always with a point.
    void priceText_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("stored");
        // DecimalDelim is set to "," in the test, yet the stored text still uses a point: "12,5"
        // is stored as "12.5".
        QTest::newRow("comma input") << "12,5"
                                     << "12.5";
        QTest::newRow("more than 4 decimals") << "1.234567"
                                              << "1.2346";
        // Traced: 1.23445 has 5 as its fifth decimal with nothing after it, the fourth decimal 4
        // is even, so it stays and the result is 1.2344.
        QTest::newRow("half to even") << "1.23445"
                                      << "1.2344";
        QTest::newRow("shift 4 day off") << "30"
                                         << "30";
    }
    void priceText() {
        QFETCH(QString, price);
        QFETCH(QString, stored);
        dm->DecimalDelim = ",";
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, plainOp, "2", "1");
        // PosPrice is set after fill, so it overrides the price that came with the chosen
        // operation.
        dlg->PosPrice = *Decimal::parse(price);
        QVERIFY(dlg->onSave());
        QCOMPARE(sqlValue(*dm, "select cena::text from accounts_dep.smena").toString(), stored);
        // The delimiter is restored only when every check above passes, because a failing QVERIFY
        // returns from the test before this line.
        dm->DecimalDelim = ".";
    }

    // Price 10, quantity 12, rejects 2, hours 5: a helper of 3 hours earns 14 an hour, 42 in all.
    void helpersArePaidByTheHour() {
        ScriptedPrompter p;
        // Shift 3 is used here, and the helper rows are checked for smena=3, so helpers take their
        // shift from the journal.
        dlg->prepareAdd(ctx(3));
        dlg->onActivate();
        fill(ivanov, plainOp, "12", "5", "2");
        dlg->PosPrice = dec("10");
        QVERIFY(dlg->onSave());
        dlg->CheckBox1->setChecked(true);
        // onHelpersWanted checks the position's hours first: with 5 hours it enables "Добавить"
        // (Button5), while helpersNeedHours shows the refusal at 0 hours.
        dlg->onHelpersWanted();
        QVERIFY(dlg->Button5->isEnabled());
        nextHelper = ChosenWorker{helper1, "Сидоров С.С.", 3};
        dlg->onAddHelper();
        // AuxRate is the hourly rate for helpers; each helper's sum is that rate times their
        // hours: 14 × 3 = 42 for the first helper and 14 × 2 = 28 for the second.
        QCOMPARE(dlg->AuxRate.toString(2), QStringLiteral("14.00"));
        nextHelper = ChosenWorker{helper2, "Алексеев А.А.", 2};
        dlg->onAddHelper();
        dlg->onAddHelper();  // cancelled choice adds nothing
        QCOMPARE(dlg->person->RecordCount(), 2);
        QCOMPARE(Decimal::fromVariant(dlg->person->value(0, "f_count")).toString(),
                 QStringLiteral("42"));
        dlg->onSaveHelpers();
        QCOMPARE(dlg->result(), int(QDialog::Accepted));
        // Each helper gets one journal row: o_id 7779, kol_vo 1, the hourly sum as cena and their
        // hours as time, with the position's product in i_id and ok='no'.
        QCOMPARE(count(QString("w_id=%1 and o_id=7779 and cena=42 and kol_vo=1 and brak=0 and "
                               "time=3 and smena=3 "
                               "and i_id=%2 and ok='no'")
                           .arg(helper1)
                           .arg(product)),
                 1);
        QCOMPARE(count(QString("w_id=%1 and o_id=7779 and cena=28 and time=2").arg(helper2)), 1);
        // Saved in list order.
        QVERIFY(sqlValue(*dm, QString("select (select id from accounts_dep.smena where w_id=%1) < "
                                      "(select id from accounts_dep.smena where w_id=%2)")
                                  .arg(helper1)
                                  .arg(helper2))
                    .toBool());
        // The helper list in person_temp is emptied once the helpers are saved.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person_temp").toInt(), 0);
        QVERIFY(p.shown.isEmpty());
    }

    // A helper deleted on another workstation while the list was being made: the save is
    // refused, nothing is written (no journal row of a worker who is gone), the list stays.
    void helperDeletedMeanwhile() {
        ScriptedPrompter p;
        // A worker is created only to be deleted from the other connection's side after being
        // listed.
        const int gone = fixture::worker(*dm, "Уволенный У.У.");
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, plainOp, "12", "5");
        QVERIFY(dlg->onSave());
        dlg->CheckBox1->setChecked(true);
        dlg->onHelpersWanted();
        nextHelper = ChosenWorker{helper1, "Сидоров С.С.", 3};
        dlg->onAddHelper();
        nextHelper = ChosenWorker{gone, "Уволенный У.У.", 2};
        dlg->onAddHelper();
        // The deletion comes after both helpers are listed, so the check must happen when the
        // helpers are saved rather than when a helper is chosen.
        sqlExec(*dm, QString("delete from accounts_dep.person where id=%1").arg(gone));
        // The result is set to Rejected beforehand, so the next check can tell whether
        // onSaveHelpers closed the dialog as accepted.
        dlg->setResult(QDialog::Rejected);
        dlg->onSaveHelpers();
        QCOMPARE(p.texts(), QStringList{"Работник удален другим пользователем."});
        QCOMPARE(dlg->result(), int(QDialog::Rejected));  // not closed as saved
        // Even the first helper, who still exists, has no row: the save writes all helpers or
        // none.
        QCOMPARE(count("o_id=7779"), 0);
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person_temp").toInt(), 2);
        // "Сохранить" (Button6) stays enabled, and onExit then empties the list, as it does when
        // closing with unsaved helpers.
        QVERIFY(dlg->Button6->isEnabled());
        dlg->onExit();
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person_temp").toInt(), 0);
    }

    void helpersNeedHours() {
        ScriptedPrompter p;
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, plainOp, "12", "0");
        QVERIFY(dlg->onSave());
        dlg->CheckBox1->setChecked(true);
        dlg->onHelpersWanted();
        QCOMPARE(p.texts(), QStringList{"Время должно быть больше 0"});
        // The refusal also unticks the box and keeps "Добавить" disabled, so the helper stage
        // cannot start for a position with no hours.
        QVERIFY(!dlg->CheckBox1->isChecked());
        QVERIFY(!dlg->Button5->isEnabled());
    }

    // Closing with helpers not saved writes nothing and drops the list.
    void closingDropsUnsavedHelpers() {
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, plainOp, "12", "5");
        QVERIFY(dlg->onSave());
        dlg->CheckBox1->setChecked(true);
        dlg->onHelpersWanted();
        nextHelper = ChosenWorker{helper1, "Сидоров С.С.", 3};
        dlg->onAddHelper();
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person_temp").toInt(), 1);
        dlg->onExit();
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.person_temp").toInt(), 0);
        QCOMPARE(count("o_id=7779"), 0);
    }

    // "Новый" with helpers not saved asks; Yes saves them and stays in the dialog.
    void newAsksToSaveHelpers() {
        ScriptedPrompter p;
        dlg->prepareAdd(ctx());
        dlg->onActivate();
        fill(ivanov, plainOp, "12", "5");
        QVERIFY(dlg->onSave());
        dlg->CheckBox1->setChecked(true);
        dlg->onHelpersWanted();
        nextHelper = ChosenWorker{helper1, "Сидоров С.С.", 3};
        dlg->onAddHelper();
        // The queued true is the answer to the question onNew asks; an empty queue would leave
        // that answer unscripted.
        p.answers << true;
        dlg->onNew();
        QCOMPARE(p.texts(), QStringList{"Данные о подсобных рабочих не сохранены. Сохранить?"});
        QCOMPARE(p.shown[0].icon, Prompter::Icon::Warning);
        QCOMPARE(count("o_id=7779"), 1);
        // After saving the helpers, onNew resets the dialog for a new position: back in add mode,
        // with no row id, an empty worker box and "Запись" enabled.
        QCOMPARE(dlg->Tag, int(PositionDialog::ModeAdd));
        QCOMPARE(dlg->PosRowId, 0);
        QVERIFY(dlg->Edit1->text().isEmpty());
        QVERIFY(dlg->Button1->isEnabled());
    }

    // By keyboard: Tab walks worker, operation, quantity, rejects, hours, colour (only when it is
    // asked for) and "Запись", the date takes one stop, the computed prices none; Shift+Tab walks
    // back. Enter on a "..." opens its chooser, on a helpers' button presses it; Enter in the hours
    // box saves as "Запись" does.
    void keyboard() {
        ScriptedPrompter p;
        dlg->prepareAdd(ctx());
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        // Presses the key on whichever widget has focus and records the name of the widget that
        // gets focus next, once per step.
        const auto walk = [this](Qt::Key key, int steps) {
            QStringList seen;
            for (int i = 0; i < steps; ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                seen << QApplication::focusWidget()->objectName();
            }
            return seen;
        };
        QCOMPARE(QApplication::focusWidget(), dlg->Button3);
        // No operation is chosen yet, so the colour box Edit5 is still in the chain; once the
        // plain operation is chosen it drops out, as the later five-step walk shows.
        QCOMPARE(walk(Qt::Key_Tab, 8), (QStringList{"Button4", "Edit3", "Edit4", "Edit6", "Edit5",
                                                    "Button1", "DTimeP", "Button8"}));
        QCOMPARE(walk(Qt::Key_Backtab, 2), (QStringList{"DTimeP", "Button1"}));
        // A worker chosen leads to the operation, an operation chosen to the quantity.
        dlg->Button3->setFocus();
        nextWorker = ChosenWorker{ivanov, "Иванов И.И.", 0};
        QTest::keyClick(dlg->Button3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg->Button4);
        nextOperation = PositionOperation{product, plainOp, dec("10"), dec("10"),
                                          "Стол; Сборка; Готовая продукция"};
        QTest::keyClick(dlg->Button4, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg->Edit3);
        QTest::keyClicks(dlg->Edit3, "12");
        QCOMPARE(dlg->Edit3->text(), QString("12"));
        // fill overrides the "12" typed just before, so the row saved by Enter is checked for
        // quantity 7 and 3 hours.
        fill(ivanov, plainOp, "7", "3");
        dlg->Button3->setFocus();
        QCOMPARE(walk(Qt::Key_Tab, 5),
                 (QStringList{"Button4", "Edit3", "Edit4", "Edit6", "Button1"}));
        // The computed price boxes take no focus and must be drawn differently from an editable
        // box: the pixel 4 across at mid-height is compared with the same pixel in Edit3.
        for (QLineEdit *e : {dlg->Edit7, dlg->Edit8, dlg->Edit9}) {
            QCOMPARE(e->focusPolicy(), Qt::NoFocus);
            const QImage shown = e->grab().toImage(), typed = dlg->Edit3->grab().toImage();
            QVERIFY(shown.pixelColor(4, shown.height() / 2) !=
                    typed.pixelColor(4, typed.height() / 2));
        }
        dlg->Edit6->setFocus();
        QTest::keyClick(dlg->Edit6, Qt::Key_Return);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(
            count(QString("w_id=%1 and o_id=%2 and kol_vo=7 and time=3").arg(ivanov).arg(plainOp)),
            1);
        QVERIFY(!dlg->Button1->isEnabled());
        // F6 ticks "Подсобные рабочие" and leads to "Добавить"; a helper added leads to
        // "Сохранить".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        QVERIFY(dlg->CheckBox1->isChecked());
        QCOMPARE(QApplication::focusWidget(), dlg->Button5);
        // Any existing person serves as a helper here; the name is left empty and 2 hours are
        // given.
        nextHelper =
            ChosenWorker{sqlValue(*dm, "select min(id) from accounts_dep.person").toInt(), "", 2};
        QTest::keyClick(dlg->Button5, Qt::Key_Return);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(QApplication::focusWidget(), dlg->Button6);
        QTest::keyClick(dlg->Button6, Qt::Key_Return);
        QCOMPARE(count("o_id=7779"), 1);
        // reject closes the shown dialog so the window does not stay open after the test ends.
        dlg->reject();
    }

    // Two workstations saving the same position at once create one row.
    void racingSavesCreateOneRow() {
        ScriptedPrompter p;
        PositionRecord r;
        r.worker = ivanov;
        r.product = product;
        r.operation = plainOp;
        r.price = dec("10");
        r.quantity = 3;
        r.hours = 2;
        r.date = Day;
        r.shift = 2;
        // The first write is held in an open transaction, so its row stays uncommitted while the
        // second connection tries to write the same position.
        Transaction tx(dm->ADO_DB);
        QVERIFY(writePosition(*dm, r).has_value());
        // Starting at 1 ensures that an empty value afterwards was assigned by the other
        // workstation's writePosition and is not just the initial state.
        std::optional<int> written = 1;
        race::Workstation other(db->connectionString(),
                                [&](TDataModule6 &second) { written = writePosition(second, r); });
        // Waits until the other process is blocked on this transaction's lock, so the commit below
        // happens while the second write is waiting.
        QVERIFY(race::waitsOnLock(*dm, other.pid()));
        tx.commit();
        // An empty string from finish means the second workstation ended without an error, even
        // though it wrote nothing.
        QCOMPARE(other.finish(), QString());
        QVERIFY(!written.has_value());
        QCOMPARE(count("true"), 1);
        // The writer tells nothing: the dialog tells the duplicate when it answers nothing (the
        // copy above shows it).
        QCOMPARE(p.texts(), QStringList{});
    }
};

QTEST_MAIN(TstPositionDialog)
#include "tst_position_dialog.moc"
