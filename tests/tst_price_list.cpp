// Price list, operation dialog and norm screen against the real database: the fixed operations,
// the price handed to the position dialog, duplicates, the export, norms and the search box.
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "reference/norm_screen.h"
#include "reference/operation_dialog.h"
#include "reference/price_list.h"
#include "support/db_test.h"
#include "support/scripted.h"
#include "support/workbook.h"

namespace {

// Runs PriceList, OperationDialog and NormScreen against a test database, with prompts and modal
// runs scripted: ScriptedPrompter records shown messages and answers questions, and ScriptedRunner
// hands each modal dialog to the next queued step. The tests drive the shared Oper dataset through
// the list, reopened before and closed after each test, and check what reaches the database; one
// operation, A, is set up with two norms. The namespace helpers insert products, operation types,
// operations and norms by plain SQL and return their new ids. Concurrency tests use a second
// TDataModule6 connection as another workstation that changes rows before the dialog saves.
int product(TDataModule6 &dm, const QString &mark) {
    const int group = sqlValue(dm, QStringLiteral("insert into cmn_classifier.item(s_caption) "
                                                  "values ('Группа %1') returning id")
                                       .arg(mark))
                          .toInt();
    return sqlValue(dm, QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv(s_caption, "
                                       "id_class_item) values ('%1', %2) returning id")
                            .arg(mark)
                            .arg(group))
        .toInt();
}

int opType(TDataModule6 &dm, const QString &vid) {
    return sqlValue(dm, QStringLiteral("insert into accounts_dep.vid_oper(vid) values ('%1') "
                                       "returning id")
                            .arg(vid))
        .toInt();
}

int addOper(TDataModule6 &dm, int type, int naimen, int prod, const QString &cenaNew = "0") {
    // cenaNew is pasted in unquoted, so it must be a numeric literal with a point; the default "0"
    // gives a zero cena_new.
    return sqlValue(dm, QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, cena_new) "
                                       "values (%1, %2, %3, %4) returning id")
                            .arg(type)
                            .arg(naimen)
                            .arg(prod)
                            .arg(cenaNew))
        .toInt();
}

void norm(TDataModule6 &dm, int operId, int norma, const QString &price) {
    // Every norm row is inserted with a prize of 0.
    sqlExec(dm, QStringLiteral("insert into accounts_dep.norm(o_id, norma, price, prize) "
                               "values (%1, %2, %3, 0)")
                    .arg(operId)
                    .arg(norma)
                    .arg(price));
}

int count(TDataModule6 &dm, const QString &sql) {
    return sqlValue(dm, sql).toInt();
}

QStringList marks(DataSet *ds) {
    QStringList m;
    // Only the rows the dataset currently shows are read, so the result follows any filter set on
    // it.
    for (int r = 0; r < ds->RecordCount(); ++r) m << ds->value(r, "MARKA").toString();
    return m;
}

}  // namespace

class TstPriceList : public DbTest {
    Q_OBJECT
    std::unique_ptr<OperationDialog> f10;
    std::unique_ptr<NormScreen> f22;
    std::unique_ptr<PriceList> f4;
    int tBend = 0, tWeld = 0, pA = 0, pB = 0, opA = 0, opB = 0;

    // Every test works through this one shared dataset of the data module, so a filter or cursor
    // left by one step is seen by the next.
    DataSet *oper() const { return dm->Oper; }
    void go(int id) {
        // The filter is cleared before locating, because a row hidden by the search box could not
        // be found.
        oper()->clearFilter();
        QVERIFY(oper()->Locate("id", id));
    }

private slots:
    void initTestCase() {
        openDatabase();
        f10 = std::make_unique<OperationDialog>(dm);
        f22 = std::make_unique<NormScreen>(dm);
        // The price list is given the other two screens, which it then runs from its own actions:
        // onAdd and onChange run the operation dialog, and opening a row with "Цены" ticked runs
        // the norm screen.
        f4 = std::make_unique<PriceList>(dm, f10.get(), f22.get());
        tBend = opType(*dm, "Гибка");
        tWeld = opType(*dm, "Сварка");
        pA = product(*dm, "АБ-125");
        pB = product(*dm, "125-В");
        product(*dm, "К-312");
        // opA is kind 0 with cena_new 12.5 and norms 10 and 14.25, so its listed price is the
        // lowest norm, 10. opB is kind 1, has no cena_new and one norm of 7.1. К-312 gets no
        // operation.
        opA = addOper(*dm, tBend, 0, pA, "12.5");
        norm(*dm, opA, 100, "10");
        norm(*dm, opA, 50, "14.25");
        opB = addOper(*dm, tWeld, 1, pB);
        norm(*dm, opB, 10, "7.1");
    }
    void init() {
        oper()->clearFilter();
        oper()->Open();
        // Tag is reset so each test starts in list mode rather than in choice mode.
        f4->Tag = 0;
    }
    void cleanup() { oper()->Close(); }

    // 7777 and 7778 are neither changed, chosen nor deleted; with "Цены" ticked their norms open.
    void fixedOperations() {
        for (int fixed : {7777, 7778}) {
            ScriptedPrompter p;
            ScriptedRunner runner;
            go(fixed);
            f4->onChange();  // Изменить
            f4->onDelete();  // Удалить: no question, nothing deleted
            f4->CheckBox1->setChecked(false);
            // With "Цены" unticked, opening a row acts as Изменить, so this call also runs no
            // dialog for a fixed operation.
            f4->onRowOpened();  // acts as Изменить
            QVERIFY(runner.ran.isEmpty());
            QVERIFY(p.shown.isEmpty());
            QCOMPARE(
                count(*dm,
                      QString("select count(*) from accounts_dep.oper where id=%1").arg(fixed)),
                1);

            // Choice mode: "Выбрать" on them hands nothing over and leaves the list open.
            bool closed = true;
            // The step tries every way to pick the fixed row. Choice mode must stay open, so the
            // result is not Accepted and choose returns nothing.
            runner.steps << [&](QDialog *d) {
                go(fixed);
                f4->onChange();
                f4->onRowOpened();
                closed = d->result() == QDialog::Accepted;
                return d->result();
            };
            // The pair passed is the day-off flag and the shift, as in choiceFactors.
            QVERIFY(!f4->choose({true, 4}).has_value());
            QVERIFY(!closed);

            // Choice mode leaves Tag and the dataset changed, so both are reset before the row is
            // opened for its norms.
            f4->Tag = 0;
            oper()->Open();
            go(fixed);
            f4->CheckBox1->setChecked(true);
            QStringList normsSeen;
            runner.steps << [&](QDialog *d) {
                // Any dialog other than the norm screen is refused here, so reaching the
                // comparisons shows the norm screen was the one run.
                if (d != f22.get())
                    return -1;
                for (int r = 0; r < f22->norm->RecordCount(); ++r)
                    normsSeen << f22->norm->value(r, "price").toString();
                return int(QDialog::Accepted);
            };
            f4->onRowOpened();
            QCOMPARE(runner.ran.last(), static_cast<QDialog *>(f22.get()));
            // Each fixed operation shows exactly one norm row, and its price is compared as text.
            QCOMPARE(normsSeen, QStringList{fixed == 7777 ? "300" : "320"});
            QCOMPARE(f22->operId(), fixed);
        }
    }

    // The price handed to the position dialog: day off × 2, shift 3 × 1.2, shift 4 × 1.5.
    void choiceFactors_data() {
        QTest::addColumn<bool>("dayOff");
        QTest::addColumn<int>("shift");
        QTest::addColumn<QString>("price");
        // Traced from opA's base price 10, the lowest of its norms 10 and 14.25: shift 3 gives 10
        // × 1.2 = 12, and a day off on shift 4 gives 10 × 2 × 1.5 = 30.
        QTest::newRow("shift 1") << false << 1 << "10.00";
        QTest::newRow("shift 2") << false << 2 << "10.00";
        QTest::newRow("shift 3") << false << 3 << "12.00";
        QTest::newRow("shift 4") << false << 4 << "15.00";
        QTest::newRow("day off, shift 1") << true << 1 << "20.00";
        QTest::newRow("day off, shift 2") << true << 2 << "20.00";
        QTest::newRow("day off, shift 3") << true << 3 << "24.00";
        QTest::newRow("day off, shift 4") << true << 4 << "30.00";
    }
    void choiceFactors() {
        QFETCH(bool, dayOff);
        QFETCH(int, shift);
        QFETCH(QString, price);
        ScriptedPrompter p;
        ScriptedRunner runner;
        // Oper is closed first, so choose must open it itself.
        oper()->Close();
        runner.steps << [&](QDialog *d) {
            // The cursor starts on the operation of the record being changed.
            const int start = oper()->FieldByName("id").toInt();
            f4->onRowOpened();
            return start == opA ? d->result() : -1;
        };
        const auto chosen = f4->choose({dayOff, shift}, opA);
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->price.toString(2), price);
        QCOMPARE(chosen->price, *Decimal::parse(price));
        QCOMPARE(chosen->operId, opA);
        QCOMPARE(chosen->productId, pA);
        QCOMPARE(chosen->marka, QStringLiteral("АБ-125"));
        QCOMPARE(chosen->vid, QStringLiteral("Гибка"));
        QCOMPARE(chosen->kindText, QStringLiteral("Готовая продукция"));
        // The description joins the mark, the operation type and the kind text with "; ", the same
        // form the position dialog shows.
        QCOMPARE(chosen->description, QStringLiteral("АБ-125; Гибка; Готовая продукция"));
        QCOMPARE(f4->Button2->text(), QStringLiteral("Выбрать"));
        QVERIFY(f4->Button1->isHidden() && f4->Button3->isHidden());
        // Choosing leaves the dataset unfiltered, with its cursor on the chosen operation.
        QVERIFY(!oper()->Filtered());
        QCOMPARE(oper()->FieldByName("id").toInt(), opA);
        QVERIFY(p.shown.isEmpty());
        // In list mode the buttons come back.
        runner.steps << [](QDialog *) { return int(QDialog::Rejected); };
        f4->openList();
        QCOMPARE(f4->Button2->text(), QStringLiteral("Изменить"));
        QVERIFY(!f4->Button1->isHidden() && !f4->Button3->isHidden());
        // openList closes Oper once the list is dismissed.
        QVERIFY(!oper()->Active());
    }

    // Kind-only differences are allowed; an exact duplicate is refused on adding and changing.
    void addAndChange() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        // Both choosers return fixed values, so the dialog's "..." actions pick opA's product and
        // type without any list being shown.
        f10->chooseProduct = [&] {
            return std::optional<OperationDialog::Product>({pA, "АБ-125"});
        };
        f10->chooseOperationType = [&] {
            return std::optional<OperationDialog::OperationType>({tBend, "Гибка"});
        };
        runner.steps << [&](QDialog *d) {
            if (d != f10.get())
                return -1;
            // Nothing chosen yet: refused.
            f10->onSave();
            f10->onChooseProduct();
            f10->onChooseOperationType();
            // With kind index 0 this matches opA's type, product and kind, so the save is refused.
            f10->onSave();  // same type, product and kind as opA: refused
            f10->ComboBox1->setCurrentIndex(1);
            f10->onSave();  // kind differs: added
            return d->result();
        };
        f4->onAdd();
        QCOMPARE(f10->windowTitle(), QStringLiteral("Заведение новой цены за операцию"));
        QCOMPARE(p.texts(), (QStringList{"Все поля должны быть заполнены!",
                                         "Операция с такими параметрами уже заведена!"}));
        for (const auto &s : p.shown) QCOMPARE(s.caption, QStringLiteral("Ошибка"));
        const QString sameKey =
            QString("select count(*) from accounts_dep.oper where vid=%1 and i_id=%2")
                .arg(tBend)
                .arg(pA);
        // Two rows now share opA's type and product: opA itself and the new kind 1 row.
        QCOMPARE(count(*dm, sameKey), 2);
        // The new row has kind 1, a cena_new of 0 and no norms.
        const int added = count(*dm, sameKey +
                                         " and naimen=1 and cena_new=0 and 0=(select count(*) "
                                         "from accounts_dep.norm n where n.o_id=oper.id)");
        QCOMPARE(added, 1);

        // Changing opB into opA's type, product and kind is refused; into a new kind it is not.
        p.clear();
        go(opB);
        // The step turns opB into opA's type, product and kind 0, an exact duplicate of opA.
        runner.steps << [&](QDialog *d) {
            if (d != f10.get())
                return -1;
            f10->onChooseProduct();
            f10->onChooseOperationType();
            f10->ComboBox1->setCurrentIndex(0);
            f10->onSave();
            return d->result();
        };
        f4->onChange();
        QCOMPARE(f10->windowTitle(), QStringLiteral("Изменение данных о цене за операцию"));
        QCOMPARE(p.texts(), QStringList{"Операция с такими параметрами уже заведена!"});
        // count returns the first column as an int, here the vid of opB; it is still tWeld, so the
        // refused change wrote nothing.
        QCOMPARE(count(*dm, QString("select vid from accounts_dep.oper where id=%1").arg(opB)),
                 tWeld);

        // Saving an operation unchanged is not a duplicate of itself; the price stays.
        p.clear();
        go(opA);
        QStringList shownFields;
        // Nothing is changed in this step, so the shown fields are just what onChange loaded for
        // opA.
        runner.steps << [&](QDialog *d) {
            shownFields << f10->Edit1->text() << f10->Edit2->text()
                        << QString::number(f10->ComboBox1->currentIndex());
            f10->onSave();
            return d->result();
        };
        f4->onChange();
        QCOMPARE(shownFields, (QStringList{"АБ-125", "Гибка", "0"}));
        QVERIFY(p.shown.isEmpty());
        // cena_new is read back as text and must still be "12.5" after the unchanged save.
        QCOMPARE(
            sqlValue(*dm, QString("select cena_new from accounts_dep.oper where id=%1").arg(opA))
                .toString(),
            QStringLiteral("12.5"));
        // The kind 1 row added above is removed, so later tests see only opA and opB for this type
        // and product.
        sqlExec(*dm, QString("delete from accounts_dep.oper where vid=%1 and i_id=%2 and naimen=1")
                         .arg(tBend)
                         .arg(pA));
    }

    // Удалить asks first; No keeps the row; the fixed rows never reach the question.
    void deleteOperation() {
        ScriptedPrompter p;
        const int prod = product(*dm, "Удаляемая");
        // Each test that deletes or reuses rows makes its own product and operation, so the rows
        // set up for opA and opB are not touched.
        const int op = addOper(*dm, tBend, 0, prod);
        norm(*dm, op, 1, "1");
        // Reopen picks up the rows just inserted, which Locate in go could not find otherwise.
        oper()->Reopen();
        go(op);
        p.answers << false;
        f4->onDelete();
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(p.shown[0].text, QStringLiteral("Удалить операцию?"));
        QCOMPARE(count(*dm, QString("select count(*) from accounts_dep.oper where id=%1").arg(op)),
                 1);
        go(op);
        p.answers << true;
        f4->onDelete();
        QCOMPARE(count(*dm, QString("select count(*) from accounts_dep.oper where id=%1").arg(op)),
                 0);
        // The row also disappears from the open dataset, not only from the table.
        QVERIFY(!oper()->Locate("id", op));
    }

    // The export lists every operation with cena_new, not the lowest norm price.
    void exportListsCenaNew() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        // This operation has a cena_new but no norm, so a lowest norm price would be empty; the
        // export must still show 3.75.
        const int noNorm = addOper(*dm, tWeld, 0, pA, "3.75");
        f4->onExcel();
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE((QStringList{s.value("A1"), s.value("B1"), s.value("C1"), s.value("D1")}),
                 (QStringList{"Марка", "Операция", "Цена", "Вид"}));
        QHash<QString, QStringList> rows;
        // Rows are read from row 2 until the first empty cell in column A and keyed by mark and
        // operation, so the rows' order in the sheet does not matter.
        for (int r = 2; s.has(QString("A%1").arg(r)); ++r)
            rows[s.value(QString("A%1").arg(r)) + "/" + s.value(QString("B%1").arg(r))] =
                QStringList{s.value(QString("C%1").arg(r)), s.value(QString("D%1").arg(r))};
        QCOMPARE(rows.value("АБ-125/Гибка"), (QStringList{"12.5", "Готовая продукция"}));
        // opB's cena_new was left at 0 while its norm is 7.1, so this row shows that the export
        // takes cena_new, and that kind 1 is exported as "Заготовки".
        QCOMPARE(rows.value("125-В/Сварка"), (QStringList{"0", "Заготовки"}));
        QCOMPARE(rows.value("АБ-125/Сварка"), (QStringList{"3.75", "Готовая продукция"}));
        QCOMPARE(rows.value("хоз. работы/хоз. работы"), (QStringList{"0", "Готовая продукция"}));
        // The row count equals every operation that joins to a product in izdel and a type, so no
        // operation is left out or repeated.
        QCOMPARE(rows.size(), count(*dm,
                                    "select count(*) from accounts_dep.oper o join "
                                    "accounts_dep.izdel i on i.id=o.i_id join "
                                    "accounts_dep.vid_oper v on v.id=o.vid"));
        QVERIFY(!s.cells.value("C2").isString);  // the price reads as a number
        // XLS_Rep is closed again once the export is done.
        QVERIFY(!f4->XLS_Rep->Active());
        sqlExec(*dm, QString("delete from accounts_dep.oper where id=%1").arg(noNorm));

        // A price in the thousands is a number too, whatever the user's locale groups.
        const int big = addOper(*dm, tWeld, 0, pA, "1500.25");
        const QLocale before;
        // Under the Russian locale the default number format groups thousands, which would turn
        // 1500.25 into text if the export used the locale.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        FakeSpreadsheetProgram calc2;
        f4->onExcel();
        // The previous default locale is restored right after the export, before any check can
        // return early.
        QLocale::setDefault(before);
        const SheetContent s2 = readSheet(calc2.waitForFile());
        QString bigCell;
        for (int r = 2; s2.has(QString("A%1").arg(r)); ++r)
            if (s2.value(QString("A%1").arg(r)) == "АБ-125" &&
                s2.value(QString("B%1").arg(r)) == "Сварка")
                bigCell = QString("C%1").arg(r);
        QCOMPARE(s2.value(bigCell), QString("1500.25"));
        QVERIFY(!s2.cells.value(bigCell).isString);
        sqlExec(*dm, QString("delete from accounts_dep.oper where id=%1").arg(big));

        // Without a spreadsheet program: the two messages, nothing more.
        FakeSpreadsheetProgram none{QString()};
        p.clear();
        f4->onExcel();
        QCOMPARE(p.texts(), (QStringList{"Невозможно открыть Microsoft Excel.",
                                         "Ошибка открытия файла Microsoft Excel."}));
        QVERIFY(!f4->XLS_Rep->Active());
    }

    // Two norm rows: one deleted; the last one stays. Edits are saved on leaving a column and
    // "Сохранить" brings the list's lowest price and count up to date on the same row.
    void norms() {
        ScriptedPrompter p;
        const int prod = product(*dm, "Нормы-1");
        const int op = addOper(*dm, tBend, 0, prod);
        norm(*dm, op, 5, "9");
        norm(*dm, op, 7, "8");
        oper()->Reopen();
        go(op);
        const int recNo = oper()->RecNo();
        f22->openFor(op);
        QCOMPARE(f22->norm->RecordCount(), 2);
        // The current index selects which norm row onDeleteNorm acts on; row 0 is the norm 5 row,
        // priced 9.
        f22->DBGrid1->setCurrentIndex(f22->DBGrid1->model()->index(0, 1));
        f22->onDeleteNorm();
        QCOMPARE(
            count(*dm, QString("select count(*) from accounts_dep.norm where o_id=%1").arg(op)), 1);
        // The second delete keeps the last norm row, so the count stays 1 and the remaining price
        // is 8.
        f22->onDeleteNorm();
        QCOMPARE(
            count(*dm, QString("select count(*) from accounts_dep.norm where o_id=%1").arg(op)), 1);
        QCOMPARE(sqlValue(*dm, QString("select price from accounts_dep.norm where o_id=%1").arg(op))
                     .toDouble(),
                 8.0);

        // Change the price of the stored row, then leave the column: saved at once.
        QAbstractItemModel *m = f22->DBGrid1->model();
        f22->DBGrid1->setCurrentIndex(m->index(0, 1));
        QVERIFY(!f22->newRow);
        // setData only changes what the grid shows; the stored price stays 8 until the cursor
        // leaves the column.
        QVERIFY(m->setData(m->index(0, 1), 6.5, Qt::EditRole));
        QCOMPARE(m->index(0, 1).data().toString(), NormScreen::priceText(6.5));
        QCOMPARE(sqlValue(*dm, QString("select price from accounts_dep.norm where o_id=%1").arg(op))
                     .toDouble(),
                 8.0);
        f22->DBGrid1->setCurrentIndex(m->index(0, 2));
        QCOMPARE(sqlValue(*dm, QString("select price from accounts_dep.norm where o_id=%1").arg(op))
                     .toDouble(),
                 6.5);

        // A new row on the blank line gets the operation's id.
        f22->DBGrid1->setCurrentIndex(m->index(1, 0));
        QVERIFY(f22->newRow);
        // Leaving the norm column inserts the row with the operation's id, while its price is
        // still empty.
        QVERIFY(m->setData(m->index(1, 0), 20, Qt::EditRole));
        f22->DBGrid1->setCurrentIndex(m->index(1, 1));
        QCOMPARE(
            count(*dm, QString("select count(*) from accounts_dep.norm where o_id=%1 and norma=20")
                           .arg(op)),
            1);
        QVERIFY(m->setData(m->index(1, 1), 4.25, Qt::EditRole));
        f22->onSave();  // Сохранить
        QCOMPARE(
            sqlValue(
                *dm,
                QString("select price from accounts_dep.norm where o_id=%1 and norma=20").arg(op))
                .toDouble(),
            4.25);
        // After Сохранить, the list stays on the same record and shows 2 norms and the lower price
        // of 6.5 and 4.25, which is 4.25.
        QCOMPARE(oper()->RecNo(), recNo);
        QCOMPARE(oper()->FieldByName("id").toInt(), op);
        QCOMPARE(oper()->FieldByName("norma").toInt(), 2);
        QCOMPARE(Decimal::fromVariant(oper()->FieldByName("cena")), *Decimal::parse("4.25"));
        QVERIFY(p.shown.isEmpty());
        // Only the lengths are compared: 12.5 is shown with two decimals, and 12.3456 is shown in
        // six characters, like "12.346".
        QCOMPARE(NormScreen::priceText(12.5).size(), QStringLiteral("12.50").size());
        QCOMPARE(NormScreen::priceText(12.3456).size(), QStringLiteral("12.346").size());
    }

    // The search box: only typed characters and Backspace edit it; opened from the menu the
    // list shows every operation, whatever the last choice searched for.
    void searchBoxKeysAndMenuList() {
        f4->Edit1->setText("12");
        f4->Edit1->setCursorPosition(2);
        // Home followed by Delete would remove the "1" if these keys reached the box. The text and
        // the cursor staying the same show that the box ignores cursor and Delete keys.
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_End}) {
            QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
            QCoreApplication::sendEvent(f4->Edit1, &e);
        }
        QCOMPARE(f4->Edit1->cursorPosition(), 2);
        QCOMPARE(f4->Edit1->text(), QStringLiteral("12"));
        // Setting the text filtered Oper, and the filter is still there after the ignored keys.
        QVERIFY(oper()->Filtered());
        ScriptedRunner runner;
        int shown = -1, all = -2;
        bool filtered = true;
        runner.steps << [&](QDialog *) {
            shown = oper()->RecordCount();
            // rawRowCount is read alongside RecordCount, so equal values show that every row is
            // listed.
            all = oper()->rawRowCount();
            filtered = oper()->Filtered();
            return int(QDialog::Rejected);
        };
        f4->openList();
        QCOMPARE(f4->Edit1->text(), QString());
        QVERIFY(!filtered);
        QCOMPARE(shown, all);
    }

    // Enter and Escape in a cell being edited keep the typed value and save, closing the screen.
    void enterAndEscapeSave_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("price, Escape") << 1 << "7.5" << int(Qt::Key_Escape) << "7.5|5";
        QTest::newRow("price, Enter") << 1 << "6.25" << int(Qt::Key_Return) << "6.25|5";
        // Editing the norm column changes only norma: 5 becomes 30 and the price stays 9, giving
        // "9|30".
        QTest::newRow("norm, Enter") << 0 << "30" << int(Qt::Key_Enter) << "9|30";
    }
    void enterAndEscapeSave() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(QString, stored);
        ScriptedPrompter p;
        // The product name includes the data tag, so each data row makes its own product and
        // operation.
        const int prod = product(*dm, QString("Клавиши-%1").arg(QTest::currentDataTag()));
        const int op = addOper(*dm, tBend, 0, prod);
        norm(*dm, op, 5, "9");
        oper()->Reopen();
        go(op);
        f22->openFor(op);
        f22->show();
        QTableView *grid = f22->DBGrid1;
        const QModelIndex cell = grid->model()->index(0, column);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The cell's editor is a spin box, and the typed text and the closing key are sent to it.
        QAbstractSpinBox *editor = grid->findChild<QAbstractSpinBox *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key(key));
        // The key both commits the editor and closes the norm screen, and the stored row shows the
        // typed value.
        QVERIFY(!f22->isVisible());
        QCOMPARE(sqlValue(*dm, QString("select price || '|' || norma from accounts_dep.norm "
                                       "where o_id=%1")
                                   .arg(op))
                     .toString(),
                 stored);
        QVERIFY(p.shown.isEmpty());
    }

    // An operation that journal rows name is not deleted, and nobody is asked.
    void deleteRefusedWhileUsed() {
        ScriptedPrompter p;
        const int prod = product(*dm, "Занятая");
        const int op = addOper(*dm, tBend, 0, prod);
        norm(*dm, op, 1, "1");
        // Three journal rows, one a day, name the operation; the refusal message gives this count.
        for (int day = 1; day <= 3; ++day)
            sqlExec(*dm, QString("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, "
                                 "kol_vo, cena) values (1, %1, %2, '2024-03-0%3', 1, 1, 1)")
                             .arg(prod)
                             .arg(op)
                             .arg(day));
        oper()->Reopen();
        go(op);
        // An answer is queued in case a question is asked; the only text shown is the refusal, so
        // it is not used.
        p.answers << true;
        f4->Button3->click();
        QCOMPARE(p.texts(), QStringList{"Операция используется в 3 записях. Удаление невозможно."});
        QCOMPARE(count(*dm, QString("select count(*) from accounts_dep.oper where id=%1").arg(op)),
                 1);
        // The journal rows are removed, so later tests can delete or count this operation freely.
        sqlExec(*dm, QString("delete from accounts_dep.smena where o_id=%1").arg(op));
    }

    // A change is saved over the operation as the list read it; the product and the type written
    // must still be there. Otherwise nothing is written and the user is told; a stale operation
    // closes the dialog and the list is read afresh.
    void operationOverRowAsRead_data() {
        QTest::addColumn<bool>("change");
        // The placeholders :o, :p and :t are replaced with the operation, product and type ids
        // before the statement runs on the second connection.
        QTest::addColumn<QString>("other");  // what the other workstation does first, :o :p :t
        QTest::addColumn<QString>("message");
        QTest::newRow("operation deleted") << true << "delete from accounts_dep.oper where id=:o"
                                           << "Запись удалена другим пользователем.";
        QTest::newRow("operation changed")
            << true << "update accounts_dep.oper set naimen=1 where id=:o"
            << "Запись изменена другим пользователем. Данные обновлены, повторите.";
        QTest::newRow("product deleted")
            << false << "delete from cmn_gds_and_srv.gds_and_srv where id=:p"
            << "Изделие удалено другим пользователем.";
        QTest::newRow("type deleted") << false << "delete from accounts_dep.vid_oper where id=:t"
                                      << "Вид операции удален другим пользователем.";
    }
    void operationOverRowAsRead() {
        QFETCH(bool, change);
        QFETCH(QString, other);
        QFETCH(QString, message);
        ScriptedPrompter p;
        ScriptedRunner runner;
        const int prod = product(*dm, "Сменная");
        const int type = opType(*dm, "Сменный вид");
        const int op = addOper(*dm, type, 0, prod);
        norm(*dm, op, 1, "1");
        oper()->Reopen();
        go(op);
        // This is a separate connection to the same database, so its change is already committed
        // before the dialog saves.
        TDataModule6 second;
        second.connectTo(db->connectionString());
        f10->chooseProduct = [&] {
            return std::optional<OperationDialog::Product>({prod, "Сменная"});
        };
        f10->chooseOperationType = [&] {
            return std::optional<OperationDialog::OperationType>({type, "Сменный вид"});
        };
        int result = -1;
        int listedKind = -1;
        runner.steps << [&](QDialog *d) {
            f10->onChooseProduct();
            f10->onChooseOperationType();
            // Kind 1 is chosen, so a row the dialog wrote would match the naimen=1 count below.
            f10->ComboBox1->setCurrentIndex(1);
            sqlExec(second, QString(other)
                                .replace(":o", QString::number(op))
                                .replace(":p", QString::number(prod))
                                .replace(":t", QString::number(type)));
            // The result is cleared before the click, so it afterwards shows whether the save
            // closed the dialog.
            f10->setResult(0);
            f10->Button1->click();
            result = d->result();
            // If the operation was deleted, Locate fails and listedKind stays -1; if it was
            // changed, the list was read afresh and shows naimen 1.
            if (oper()->Locate("id", op))
                listedKind = oper()->FieldByName("NAIMEN").toInt();
            return result;
        };
        change ? f4->onChange() : f4->onAdd();
        QCOMPARE(p.texts(), QStringList{message});
        // A stale operation closes the change dialog as rejected, while a refused add leaves the
        // result at the cleared 0.
        QCOMPARE(result, change ? int(QDialog::Rejected) : 0);
        if (change)  // the list read afresh
            QCOMPARE(listedKind, message.contains("удалена") ? -1 : 1);
        // Nothing of the dialog's was written: a blank of the type and product is only the other
        // workstation's change.
        QCOMPARE(count(*dm, QString("select count(*) from accounts_dep.oper where vid=%1 and "
                                    "i_id=%2 and naimen=1")
                                .arg(type)
                                .arg(prod)),
                 message.contains("изменена") ? 1 : 0);
        // The operation is deleted after each data row, and its norm goes with it when the row was
        // already deleted by the other workstation.
        sqlExec(*dm, QString("delete from accounts_dep.oper where id=%1").arg(op));
    }

    // Norm rows are changed and deleted over the row as read, and a new one is added only while
    // its operation is there; otherwise nothing is written, the user is told and the rows are
    // read afresh.
    void normsOverRowAsRead_data() {
        QTest::addColumn<QString>("act");    // change, delete or add
        QTest::addColumn<QString>("other");  // what the other workstation does first, :n :o
        QTest::addColumn<QString>("message");
        // "after" lists norma:price pairs ordered by norma; the same text is expected both from
        // the table and from the grid after it is read afresh.
        QTest::addColumn<QString>("after");  // norm:price of the operation's rows
        QTest::newRow("change, deleted") << "change"
                                         << "delete from accounts_dep.norm where id=:n"
                                         << "Запись удалена другим пользователем."
                                         << "7:8";
        QTest::newRow("change, changed")
            << "change"
            << "update accounts_dep.norm set price=9.5 where id=:n"
            << "Запись изменена другим пользователем. Данные обновлены, повторите."
            << "5:9.5,7:8";
        QTest::newRow("delete, changed")
            << "delete"
            << "update accounts_dep.norm set norma=6 where id=:n"
            << "Запись изменена другим пользователем. Данные обновлены, повторите."
            << "6:9,7:8";
        QTest::newRow("add, operation deleted") << "add"
                                                << "delete from accounts_dep.oper where id=:o"
                                                << "Операция удалена другим пользователем."
                                                << "5:9,7:8";
    }
    void normsOverRowAsRead() {
        QFETCH(QString, act);
        QFETCH(QString, other);
        QFETCH(QString, message);
        QFETCH(QString, after);
        ScriptedPrompter p;
        const int prod = product(*dm, "Нормы-2");
        const int op = addOper(*dm, tBend, 0, prod);
        norm(*dm, op, 5, "9");
        norm(*dm, op, 7, "8");
        f22->openFor(op);
        // The first grid row's id is captured before the other workstation acts, so :n names the
        // norm 5 row the grid showed.
        const int first = f22->norm->value(0, "id").toInt();
        TDataModule6 second;
        second.connectTo(db->connectionString());
        sqlExec(second, QString(other)
                            .replace(":n", QString::number(first))
                            .replace(":o", QString::number(op)));
        QAbstractItemModel *m = f22->DBGrid1->model();
        if (act == "delete") {
            f22->DBGrid1->setCurrentIndex(m->index(0, 0));
            f22->Button2->click();
        } else {
            // Row 2 is the blank line after the two stored rows, so "add" creates a new norm
            // there.
            const int row = act == "add" ? 2 : 0;
            f22->DBGrid1->setCurrentIndex(m->index(row, 0));
            QVERIFY(m->setData(m->index(row, 1), 4.5, Qt::EditRole));
            // Selecting another column triggers the save, which is refused because the row or its
            // operation changed meanwhile.
            f22->DBGrid1->setCurrentIndex(m->index(row, 2));  // leaving the column saves
        }
        QCOMPARE(p.texts(), QStringList{message});
        const QString rows = sqlValue(*dm, QString("select string_agg(norma || ':' || price, ',' "
                                                   "order by norma) from accounts_dep.norm "
                                                   "where o_id=%1")
                                               .arg(op))
                                 .toString();
        // In "delete, changed" the other workstation moved the norm 5 row to norm 6, the delete is
        // refused, and the rows read "6:9,7:8".
        QCOMPARE(rows, after);
        QStringList shown;
        for (int r = 0; r < f22->norm->RecordCount(); ++r)
            shown << f22->norm->value(r, "norma").toString() + ":" +
                         f22->norm->value(r, "price").toString();
        QCOMPARE(shown.join(","), after);  // read afresh
        // Norms and operation are removed explicitly, since in some data rows the operation has
        // already been deleted and in others it has not.
        sqlExec(*dm, QString("delete from accounts_dep.norm where o_id=%1").arg(op));
        sqlExec(*dm, QString("delete from accounts_dep.oper where id=%1").arg(op));
    }

    // Two digits find every mark that holds them anywhere; a quote is only text.
    void searchAnywhere() {
        f4->Edit1->setText("25");
        // Setting the text alone applies the filter, so the visible rows can be read at once.
        QStringList found = marks(oper());
        QVERIFY(found.contains("АБ-125"));
        QVERIFY(found.contains("125-В"));
        // Every shown mark must hold "25" somewhere, at the start, in the middle or at the end.
        for (const QString &m : found) QVERIFY2(m.contains("25"), qPrintable(m));
        // A single quote is matched as a literal character; no mark holds it, so no rows are
        // shown.
        f4->Edit1->setText("'");
        QCOMPARE(oper()->RecordCount(), 0);
        // Two spaces show every row, so blank input works as no filter even though the text is not
        // empty.
        f4->Edit1->setText("  ");
        QCOMPARE(oper()->RecordCount(), oper()->rawRowCount());
        f4->Edit1->clear();
        QVERIFY(!oper()->Filtered());
    }
};

QTEST_MAIN(TstPriceList)
#include "tst_price_list.moc"
