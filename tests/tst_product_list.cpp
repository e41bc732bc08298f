// Products: the list over the goods directory, the product dialog with its group box and number
// field, the duplicate check, and deletion with its operations and records.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>
#include <future>

#include "data/data_module.h"
#include "data/transaction.h"
#include "reference/product_dialog.h"
#include "reference/product_list.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/race.h"
#include "support/scripted.h"
#include "ui/column_fit.h"

// Drives the product list and product dialog against a test database, then checks the rows left in
// the goods, operations, shift-record and timesheet tables. The list and the dialog are created
// once and shared by every test. Each test therefore resets the products through products(), and
// inList() clears the search text before opening the list. ScriptedRunner steps take the modal
// runs in order: the first acts on the open list, and later ones act on each dialog that act
// opens. ScriptedPrompter records every question and refusal shown and answers from its queue. The
// race tests use a second connection as another workstation.
class TstProductList : public DbTest {
    Q_OBJECT
    std::unique_ptr<ProductDialog> form7;
    // Declared after form7, so it is destroyed first, while the dialog it points to still exists.
    std::unique_ptr<ProductList> form3;
    // Ids of the groups inserted in initTestCase: groupA is in use, and groupOld carries
    // b_excluded = 1 and must not be offered in the dialog's group box.
    int groupA = 0, groupOld = 0;

    // Resets the products to exactly the given marks, each in groupA with massa 2.5; operations
    // and goods are cleared only from id 10000 up, so lower ids such as 7777 and 7778 stay.
    void products(const QStringList &marks) {
        // Shift records and timesheet rows are emptied entirely, not by id.
        emptyTables({"smena", "h_tabel"});
        sqlExec(*dm, "delete from accounts_dep.oper where id >= 10000");
        sqlExec(*dm, "delete from cmn_gds_and_srv.gds_and_srv where id >= 10000");
        // Marks go into the SQL unescaped, so callers pass marks without a quote; the tests read
        // them back through accounts_dep.izdel.
        for (const QString &m : marks)
            sqlExec(*dm, QString("insert into cmn_gds_and_srv.gds_and_srv(s_caption, massa, "
                                 "id_class_item) values ('%1', 2.5, %2)")
                             .arg(m)
                             .arg(groupA));
    }
    // Exact match on the mark, spaces included; a missing mark yields a null value whose toInt()
    // is 0.
    int productId(const QString &mark) {
        return sqlValue(*dm, "select id from accounts_dep.izdel where marka = '" + mark + "'")
            .toInt();
    }
    // Runs the list in list mode with one step acting on it and the dialog steps after it.
    void inList(std::function<void()> act, QList<ScriptedRunner::Step> dialogSteps = {}) {
        // The steps must be queued before openList(), since they are taken while the list runs
        // modally.
        ScriptedRunner runner;
        // act works on the open list, which is then closed as rejected so that openList() returns.
        runner.steps << [act](QDialog *) {
            act();
            return int(QDialog::Rejected);
        };
        // Queued after the list step, so these serve the dialogs that act opens, in order.
        runner.steps << dialogSteps;
        // A search typed by an earlier test, such as "Шк" in chooseProduct, must not carry over.
        form3->Edit1->clear();
        form3->openList();
    }

private slots:
    void initTestCase() {
        openDatabase();
        form7 = std::make_unique<ProductDialog>(dm);
        form3 = std::make_unique<ProductList>(dm, form7.get());
        // The two groups differ only in b_excluded; changeProduct moves a product into groupOld to
        // show a group no longer in use.
        sqlExec(*dm,
                "insert into cmn_classifier.item(s_caption, b_excluded) values "
                "('Мебель', 0), ('Старое', 1)");
        groupA =
            sqlValue(*dm, "select id from cmn_classifier.item where s_caption='Мебель'").toInt();
        groupOld =
            sqlValue(*dm, "select id from cmn_classifier.item where s_caption='Старое'").toInt();
        // Worker 1, whom the shift records and timesheet rows inserted later refer to by w_id.
        sqlExec(*dm, "insert into accounts_dep.person(id, fio) values (1, 'Иванов')");
    }

    // The grid: titles, widths (wider where the title would be cut, as "Номенклатурная группа"
    // was) and the number shown without trailing zeros.
    void looks() {
        products({"Стол"});
        QStringList seen;
        // Minimum widths; each column must come out at the larger of this and the width its title
        // needs.
        const int given[] = {315, 162, 67};
        inList([&] {
            form3->dataSet()->Locate("marka", "Стол");
            // RecNo counts from 1, while the model row counts from 0.
            const int r = form3->dataSet()->RecNo() - 1;
            for (int c = 0; c < 3; ++c) {
                // For example, if column 1's title needs 170 px, the column must be 170 rather
                // than 162.
                const int fitted = std::max(given[c], neededColumnWidth(form3->DBGrid1, c));
                // A wrong width adds "?" right after that column's title, so the failing column
                // shows in the compared list.
                seen << form3->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() +
                            (form3->DBGrid1->columnWidth(c) == fitted ? "" : "?") + "=" +
                            static_cast<QStyledItemDelegate *>(
                                form3->DBGrid1->itemDelegateForIndex(form3->model()->index(r, c)))
                                ->displayText(form3->model()->index(r, c).data(), QLocale());
            }
        });
        // The value comes through the column's delegate, so the stored 2.5 is checked as
        // displayed, without trailing zeros.
        QCOMPARE(seen, QStringList(
                           {"Марка изделия=Стол", "Номенклатурная группа=Мебель", "Коробки=2.5"}));
        QCOMPARE(form3->windowTitle(), QStringLiteral("Изделия (3)"));
    }

    // Adding: written to the goods directory and read back at once; the comma typed becomes a
    // point; duplicates differing only in case are refused, Cyrillic included.
    void addProduct_data() {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("typed");  // keys typed into "Расценка"
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");  // mark|massa|group of the new row, or empty
        // The spaces around the mark are trimmed, and the typed 1,5 is stored as 1.500000.
        QTest::newRow("comma") << "  Шкаф 2 "
                               << "1,5" << true << ""
                               << "Шкаф 2|1.500000|Мебель";
        // Keys other than digits and the point are ignored, so 1a2.5x leaves 12.5.
        QTest::newRow("letters dropped") << "Шкаф"
                                         << "1a2.5x" << true << ""
                                         << "Шкаф|12.500000|Мебель";
        // A quote in the mark is saved as typed.
        QTest::newRow("quote") << "Шкаф 'Люкс'"
                               << "3" << true << ""
                               << "Шкаф 'Люкс'|3.000000|Мебель";
        // Clashes with the seeded Стол, differing only in case.
        QTest::newRow("cyrillic case") << "сТОЛ"
                                       << "1" << true << "Такая марка изделия уже заведена!"
                                       << "";
        // Clashes with the seeded TABLE-A.
        QTest::newRow("latin case") << "table-a"
                                    << "1" << true << "Такая марка изделия уже заведена!"
                                    << "";
        QTest::newRow("no number") << "Шкаф"
                                   << "" << true << "Все поля должны быть заполнены!"
                                   << "";
        QTest::newRow("blank mark") << "  "
                                    << "1" << true << "Все поля должны быть заполнены!"
                                    << "";
        QTest::newRow("no group") << "Шкаф"
                                  << "1" << false << "Все поля должны быть заполнены!"
                                  << "";
        // Both points are accepted as keys, but 1..2 is not a number.
        QTest::newRow("two points") << "Шкаф"
                                    << "1..2" << true << "Расценка должна быть числом!"
                                    << "";
    }
    void addProduct() {
        QFETCH(QString, mark);
        QFETCH(QString, typed);
        QFETCH(bool, group);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        // TABLE-A gives the Latin case clash and Стол the Cyrillic one.
        products({"Стол", "TABLE-A"});
        ScriptedPrompter p;
        QString title;
        // Drops any group kept from an earlier row, so "no group" really has none.
        form7->GroupKey = QVariant();
        inList([&] { form3->onAdd(); }, {[&](QDialog *d) {
                   title = d->windowTitle();
                   form7->Edit1->setText(mark);
                   form7->Edit2->setFocus();
                   // Keys are sent one at a time so the field's key filter sees each; toLatin1
                   // gives the key for digits, comma and point.
                   for (const QChar c : typed) QTest::keyClick(form7->Edit2, c.toLatin1());
                   // Emits activated as a user pick would, rather than only moving the current
                   // index.
                   if (group)
                       form7->cb_item->activated(form7->cb_item->findText("Мебель"));
                   // Only groups in use are offered.
                   if (form7->cb_item->findText("Старое") >= 0)
                       return -1;
                   // Runs the dialog's own checks and save, then returns its result so the modal
                   // run ends as the save left it.
                   form7->onSave();
                   return form7->result();
               }});
        QCOMPARE(title, QStringLiteral("Заведение нового изделия (7)"));
        QCOMPARE(p.texts().join(""), message);
        // Any row other than the two seeded ones is the new one; refused cases find none, and the
        // null value reads as an empty string.
        const QString added =
            sqlValue(*dm,
                     "select marka || '|' || massa || '|' || nom from accounts_dep.izdel "
                     "where marka not in ('Стол', 'TABLE-A') and id >= 10000")
                .toString();
        QCOMPARE(added, stored);
    }

    // Changing: the fields are filled from the row; the own mark is allowed; a group no longer
    // in use shows an empty box and is kept.
    void changeProduct() {
        products({"Стол", "Шкаф"});
        // Puts Шкаф into the excluded group with massa 0.75; the dialog must show an empty group
        // box yet keep the group on save.
        sqlExec(*dm, QString("update cmn_gds_and_srv.gds_and_srv set id_class_item=%1, massa=0.75 "
                             "where s_caption='Шкаф'")
                         .arg(groupOld));
        ScriptedPrompter p;
        QString seen;
        inList(
            [&] {
                form3->dataSet()->Locate("marka", "Шкаф");
                // A double-click with an empty index opens the change dialog for the current row.
                form3->DBGrid1->doubleClicked(QModelIndex());
                // Appended after the dialog step has set seen, so the current row number ends the
                // string; the expected value has Шкаф at row 4.
                seen += "|" + QString::number(form3->dataSet()->RecNo());
            },
            {[&](QDialog *d) {
                // Title, mark, massa and group text as filled from the row; the group part is
                // empty for the excluded group.
                seen = d->windowTitle() + "|" + form7->Edit1->text() + "|" + form7->Edit2->text() +
                       "|" + form7->cb_item->currentText();
                form7->Edit1->setText("шкаф");  // its own mark in another case
                form7->onSave();
                return form7->result();
            }});
        QCOMPARE(seen, QStringLiteral("Изменение данных изделия (7)|Шкаф|0.75||4"));
        QVERIFY(p.shown.isEmpty());
        // groupOld is kept even though the box showed nothing.
        QCOMPARE(sqlValue(*dm, QString("select marka || '|' || massa || '|' || id_class_item from "
                                       "accounts_dep.izdel where id=%1")
                                   .arg(productId("шкаф")))
                     .toString(),
                 QString("шкаф|0.750000|%1").arg(groupOld));
        // A stored number shown with a comma is saved with a point.
        dm->DecimalDelim = ",";
        inList(
            [&] {
                form3->dataSet()->Locate("marka", "шкаф");
                form3->onChange();
            },
            {[&](QDialog *) {
                // With a comma delimiter, 0,25 is what the user sees and types; the stored value
                // must still be 0.250000.
                form7->Edit2->setText("0,25");
                form7->onSave();
                return form7->result();
            }});
        // Restores the point so later tests see the default.
        dm->DecimalDelim = ".";
        QCOMPARE(sqlValue(*dm, "select massa::text from accounts_dep.izdel where marka='шкаф'")
                     .toString(),
                 QStringLiteral("0.250000"));
    }

    // The dialog opens with the focus in the mark, whatever field was used last, so a mark
    // typed at once never lands in "Расценка".
    void dialogFocusesMark() {
        // Leaves the focus in the number field, as a previous use would.
        form7->Edit2->setFocus();
        form7->show();
        QCOMPARE(form7->focusWidget(), static_cast<QWidget *>(form7->Edit1));
        form7->hide();
    }

    // The fixed products can be neither changed, chosen nor deleted.
    void fixedProducts() {
        // No products of the test's own, so only rows below id 10000 remain.
        products({});
        ScriptedPrompter p;
        ScriptedRunner runner;
        // The list must never report finishing during the choose run.
        QSignalSpy finished(form3.get(), &QDialog::finished);
        runner.steps << [&](QDialog *) {
            // Each fixed id is tried with change and delete in choose mode; no prompt may appear,
            // and no dialog may open, since no dialog step is queued.
            for (int id : {7777, 7778}) {
                form3->dataSet()->Locate("id", id);
                form3->onChange();
                form3->onDelete();
            }
            return int(QDialog::Rejected);
        };
        // A rejected choose run returns no row, and only the one list step runs.
        QVERIFY(!form3->choose(1));
        QCOMPARE(runner.ran.size(), 1);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(finished.count(), 0);
        // Tried again in list mode, where the delete button is shown.
        inList([&] {
            form3->dataSet()->Locate("id", 7778);
            form3->onChange();
            form3->onDelete();
        });
        QVERIFY(p.shown.isEmpty());
        // Both fixed products still exist.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.izdel where id in (7777,7778)")
                     .toInt(),
                 2);
    }

    void chooseProduct() {
        // Стол is stored with spaces around it.
        products({" Стол ", "Шкаф"});
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            // In choose mode Button2 reads Выбрать and Button1 and Button3 are hidden; any other
            // look ends the run at once.
            QStringList looks{form3->Button2->text(),
                              form3->Button1->isVisibleTo(form3.get()) ? "1" : "0",
                              form3->Button3->isVisibleTo(form3.get()) ? "1" : "0"};
            if (looks.join(",") != "Выбрать,0,0")
                return -1;
            // Typing Шк must land on Шкаф, and onChange must not open the dialog, since no dialog
            // step is queued.
            form3->Edit1->setText("Шк");
            form3->onChange();
            return int(QDialog::Accepted);
        };
        // The chosen row returns with Шкаф's name and id.
        const auto row = form3->choose(1);
        QVERIFY(row);
        QCOMPARE(row->name, QStringLiteral("Шкаф"));
        QCOMPARE(row->id.toInt(), productId("Шкаф"));
    }

    // Deletion: the questions by what the product has, and what each answer removes.
    void deleteProduct_data() {
        QTest::addColumn<bool>("oper");
        QTest::addColumn<QString>("recordDate");  // empty: none
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<QString>("left");  // operations, records, product
        // Expected texts of the operations question, the long question and the short question.
        const QString opQ = "По изделию есть расценки они будут удалены!!!";
        const QString longQ =
            "По изделию есть операции в текущем, предыдущем месяцах и ранее, они "
            "будут удалены. Удалить изделие? ";
        const QString shortQ = "Удалить изделие? ";
        // Without operations or records only the short question is asked; Yes removes the product.
        QTest::newRow("plain, yes")
            << false << "" << QList<bool>{true} << QStringList{shortQ} << "0 0 0";
        QTest::newRow("plain, no")
            << false << "" << QList<bool>{false} << QStringList{shortQ} << "0 0 1";
        // The two questions are answered separately: No then Yes keeps the operation and removes
        // the product, and Yes then No removes the operation and keeps the product.
        QTest::newRow("operations, no then yes")
            << true << "" << QList<bool>{false, true} << QStringList{opQ, shortQ} << "1 0 0";
        QTest::newRow("operations, yes then no")
            << true << "" << QList<bool>{true, false} << QStringList{opQ, shortQ} << "0 0 1";
        // With a record, the long question replaces the short one, and Yes removes the record too.
        QTest::newRow("records, yes") << true << "2024-03-01" << QList<bool>{true, true}
                                      << QStringList{opQ, longQ} << "0 0 0";
        // No keeps both the record and the product.
        QTest::newRow("records, no")
            << false << "2024-03-01" << QList<bool>{false} << QStringList{longQ} << "0 1 1";
        // Operations are not deleted from under the records that stay.
        QTest::newRow("records kept, operations yes")
            << true << "2024-03-01" << QList<bool>{true, false}
            << QStringList{opQ, longQ,
                           "Расценки изделия используются в 1 записи. Удаление невозможно."}
            << "1 1 1";
        // A record dated 2000-12-31 still counts for the long question.
        QTest::newRow("records of 2000")
            << false << "2000-12-31" << QList<bool>{false} << QStringList{longQ} << "0 1 1";
        // A record before 2000 is not asked about and stays; the short question is asked, and Yes
        // removes only the product.
        QTest::newRow("records before 2000")
            << false << "1999-05-01" << QList<bool>{true} << QStringList{shortQ} << "0 1 0";
        // Prices that records the deletion would not remove hold are refused before anything
        // is asked.
        QTest::newRow("prices held by records before 2000")
            << true << "1999-05-01" << QList<bool>{}
            << QStringList{"Расценки изделия используются в 1 записи. Удаление невозможно."}
            << "1 1 1";
    }
    void deleteProduct() {
        QFETCH(bool, oper);
        QFETCH(QString, recordDate);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, questions);
        QFETCH(QString, left);
        products({"Стол", "Шкаф", "Этажерка"});
        const int id = productId("Шкаф");
        // Without an operation of its own, the record refers to operation 7777.
        int op = 7777;
        // The new operation's id comes back through returning id.
        if (oper)
            op = sqlValue(*dm, QString("insert into accounts_dep.oper(vid, naimen, i_id, "
                                       "cena_new) values (2, 0, %1, 10) returning id")
                                   .arg(id))
                     .toInt();
        // %3 appears before %2 in the text, but QString::arg fills the lowest marker left, so id,
        // date and op land in %1, %2 and %3.
        if (!recordDate.isEmpty())
            sqlExec(*dm, QString("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, "
                                 "kol_vo, brak, cena, \"time\") values (1, %1, %3, '%2', 1, 1, 0, "
                                 "1, 8)")
                             .arg(id)
                             .arg(recordDate)
                             .arg(op));
        ScriptedPrompter p;
        // Answers are given in order to the prompts shown; the texts shown are compared
        // afterwards.
        p.answers = answers;
        QString current;
        QWidget *focused = nullptr;
        inList([&] {
            // The list is shown and activated, so the focus after deletion can be read from the
            // real focus widget.
            form3->show();
            QApplication::setActiveWindow(form3.get());
            QVERIFY(QTest::qWaitForWindowActive(form3.get()));
            form3->dataSet()->Locate("marka", "Шкаф");
            // Focus starts on the delete button, so the check below proves the list moved it to
            // the search field.
            form3->Button3->setFocus();
            form3->Button3->click();
            // The row current afterwards: Этажерка after Шкаф is deleted, or Шкаф itself when
            // kept.
            current = form3->dataSet()->FieldByName("marka").toString();
            focused = QApplication::focusWidget();
            form3->hide();
        });
        QCOMPARE(p.texts(), questions);
        // One caption for the questions and the refusals; typing searches again afterwards.
        for (const auto &s : p.shown) QCOMPARE(s.caption, QStringLiteral("Удаление"));
        QCOMPARE(focused, form3->Edit1);
        // Space-separated counts of the product's operations, records and product rows, in the
        // order of the left column.
        const QString counts =
            sqlValue(
                *dm,
                QString("select (select count(*) from accounts_dep.oper where i_id=%1) || ' ' || "
                        "(select count(*) from accounts_dep.smena where i_id=%1) || ' ' || "
                        "(select count(*) from accounts_dep.izdel where id=%1)")
                    .arg(id))
                .toString();
        QCOMPARE(counts, left);
        // left ends in 1 exactly when the product stays.
        QCOMPARE(current, left.endsWith("1") ? QStringLiteral("Шкаф") : QStringLiteral("Этажерка"));
    }

    // Deleting the records clears the timesheet cell of their day.
    void deleteClearsDayCell() {
        products({"Шкаф"});
        const int id = productId("Шкаф");
        // A record for worker 1, shift 1, dated 2024-03-05, using operation 7777.
        sqlExec(*dm,
                QString("insert into accounts_dep.smena(w_id, i_id, o_id, data, smena, kol_vo, "
                        "brak, cena, \"time\") values (1, %1, 7777, '2024-03-05', 1, 1, 0, 1, 8)")
                    .arg(id));
        // Timesheet row for the same worker, month and shift, with d5 set to match the record's
        // day.
        sqlExec(*dm,
                "insert into accounts_dep.h_tabel(w_id, year, month, smena, d5) "
                "values (1, 2024, 3, 1, 8)");
        ScriptedPrompter p;
        // A single question is expected, answered Yes.
        p.answers << true;
        inList([&] {
            form3->dataSet()->Locate("marka", "Шкаф");
            form3->onDelete();
        });
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.smena").toInt(), 0);
        // The cell is set to null, not to zero.
        QVERIFY(sqlValue(*dm, "select d5 from accounts_dep.h_tabel").isNull());
    }

    // A change is saved over the product as the list read it, into a group still there.
    // Deleted or changed on another workstation meanwhile: nothing is written, the user is told,
    // the dialog closes and the list shows the products afresh; a group deleted meanwhile is
    // refused and the dialog stays open.
    void changeOverRowAsRead_data() {
        QTest::addColumn<QString>("other");  // what the other workstation does first, :p, :g
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("after");  // the product's mark|massa, empty when gone
        QTest::addColumn<int>("result");
        // Alone, the change is saved and the dialog closes accepted.
        QTest::newRow("nobody else") << ""
                                     << ""
                                     << "Шкаф 2|2.500000" << int(QDialog::Accepted);
        // Deleted elsewhere: nothing is written, and the product is no longer in the list.
        QTest::newRow("deleted") << "delete from cmn_gds_and_srv.gds_and_srv where id=:p"
                                 << "Запись удалена другим пользователем."
                                 << "" << int(QDialog::Rejected);
        // Changed elsewhere: the other change stays, with the mark as it was, spaces included.
        QTest::newRow("changed")
            << "update cmn_gds_and_srv.gds_and_srv set massa=3 where id=:p"
            << "Запись изменена другим пользователем. Данные обновлены, повторите."
            << " Шкаф |3.000000" << int(QDialog::Rejected);
        // -1 means the dialog must stay open; it is compared as result 0.
        QTest::newRow("group deleted") << "delete from cmn_classifier.item where id=:g"
                                       << "Номенклатурная группа удалена другим пользователем."
                                       << " Шкаф |2.500000" << -1;
    }
    void changeOverRowAsRead() {
        QFETCH(QString, other);
        QFETCH(QString, message);
        QFETCH(QString, after);
        QFETCH(int, result);
        products({" Шкаф "});
        // A group of its own, so deleting it affects no other product.
        const int group = sqlValue(*dm,
                                   "insert into cmn_classifier.item(s_caption) values "
                                   "('Временная') returning id")
                              .toInt();
        // Exact mark, spaces included.
        const int id = productId(" Шкаф ");
        sqlExec(*dm, QString("update cmn_gds_and_srv.gds_and_srv set id_class_item=%1 where id=%2")
                         .arg(group)
                         .arg(id));
        // A second data module on its own connection acts as the other workstation.
        TDataModule6 second;
        second.connectTo(db->connectionString());
        ScriptedPrompter p;
        int closed = 0;
        bool listed = false;
        inList(
            [&] {
                form3->dataSet()->Locate("id", id);
                form3->onChange();
            },
            {[&](QDialog *) {
                // The other change lands after the dialog was filled from the row and before the
                // save.
                if (!other.isEmpty())
                    sqlExec(second, other.replace(":p", QString::number(id))
                                        .replace(":g", QString::number(group)));
                form7->Edit1->setText("Шкаф 2");
                // Reset to 0, so a dialog left open reads 0 rather than an earlier result.
                form7->setResult(0);
                // Saves through the button, as a user would.
                form7->Button1->click();
                closed = form7->result();
                // Whether the list, read afresh, still has the product.
                listed = form3->dataSet()->Locate("id", id);
                return -1;
            }});
        QCOMPARE(p.texts().join(""), message);
        // The -1 case expects the result still 0, with the dialog open.
        QCOMPARE(closed, result == -1 ? 0 : result);
        QCOMPARE(sqlValue(*dm, QString("select marka || '|' || massa from accounts_dep.izdel "
                                       "where id=%1")
                                   .arg(id))
                     .toString(),
                 after);
        QCOMPARE(listed, !after.isEmpty());
    }

    // A deletion asked about while another workstation saves a record of the product waits for
    // that save, finds the record, writes nothing and asks again about what is there now; on
    // Yes everything goes, the record's day cell with it.
    void deletionAsksAgainAfterSave() {
        products({});
        // A record for worker 1 on one operation of a new product Комод; fixture::operation also
        // writes the product's id into r.product.
        PositionRecord r;
        r.worker = 1;
        r.operation = fixture::operation(*dm, "Комод", 2, &r.product);
        r.price = *Decimal::parse("10");
        r.quantity = 1;
        r.hours = 8;
        r.date = QDate(2024, 3, 5);
        std::promise<void> saved;
        // The other workstation writes the record inside a transaction and signals once it is
        // written but not committed. It commits only when some session waits on its lock.
        race::Workstation other(db->connectionString(), [&](TDataModule6 &dm2) {
            Transaction tx(dm2.ADO_DB);
            writePosition(dm2, r);
            saved.set_value();
            if (race::anyWaitsOnLock(dm2))  // the deletion waits for this save
                tx.commit();
        });
        // Waits up to 10 s for the uncommitted write before starting the deletion.
        QVERIFY(saved.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready);
        ScriptedPrompter p;
        // Four Yes answers, one for each question expected.
        p.answers << true << true << true << true;
        inList([&] {
            form3->dataSet()->Locate("id", r.product);
            // The deletion first sees no record and asks the operations and short questions. Its
            // write then waits for the other commit, finds the record and asks the operations and
            // long questions.
            form3->Button3->click();
        });
        // The other workstation must finish with an empty string.
        QCOMPARE(other.finish(), QString());
        const QString opQ = "По изделию есть расценки они будут удалены!!!";
        QCOMPARE(p.texts(), QStringList({opQ, "Удалить изделие? ", opQ,
                                         "По изделию есть операции в текущем, предыдущем месяцах "
                                         "и ранее, они будут удалены. Удалить изделие? "}));
        // Product, operations and every record are gone, so the sum is 0.
        QCOMPARE(sqlValue(*dm, QString("select (select count(*) from accounts_dep.izdel where "
                                       "id=%1) + (select count(*) from accounts_dep.oper where "
                                       "i_id=%1) + (select count(*) from accounts_dep.smena)")
                                   .arg(r.product))
                     .toInt(),
                 0);
        // The cell shiftCell reads for the record's day is null.
        QVERIFY(fixture::shiftCell(*dm, 1, 1, r.date).isNull());
    }
};

// Builds a QApplication for the widgets and runs every slot of the class.
QTEST_MAIN(TstProductList)
#include "tst_product_list.moc"
