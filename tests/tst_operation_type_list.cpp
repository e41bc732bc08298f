// Operation types: the list, the choice with its search box, the duplicate check of the dialog
// and the fixed types that cannot be touched.
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "reference/operation_type_dialog.h"
#include "reference/operation_type_list.h"
#include "reference/product_list.h"
#include "support/db_test.h"
#include "support/scripted.h"

// Drives the operation-type list form8 and its edit dialog form9 against the test database. Both
// are built once and shared by every test, so each test that writes types first deletes the rows
// with id 10000 and up and inserts its own.
class TstOperationTypeList : public DbTest {
    Q_OBJECT
    std::unique_ptr<OperationTypeDialog> form9;
    // The list is given form9, and the tests expect its add and change actions to open that dialog
    // as the next modal step after the list itself.
    std::unique_ptr<OperationTypeList> form8;

    // Returns the names of the types the tests inserted, in id order, so an added type follows
    // 'Резка'. The types with smaller ids, such as 3, 7777 and 7778, never appear here.
    QStringList stored() {
        QStringList out;
        DataSet q(QStringLiteral("q"));
        q.setDatabase(dm->ADO_DB);
        q.setSql("select vid from accounts_dep.vid_oper where id >= 10000 order by id");
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r) out << q.value(r, "vid").toString();
        return out;
    }

private slots:
    void initTestCase() {
        openDatabase();
        form9 = std::make_unique<OperationTypeDialog>(dm);
        form8 = std::make_unique<OperationTypeList>(dm, form9.get());
    }

    // No search box in list mode; in choice mode an empty one over the whole list.
    void modes() {
        // Each modal dialog opened while the runner lives goes to its next step, whose return
        // value ends it as the result. Three steps cover the three openings below.
        ScriptedRunner runner;
        QStringList seen;
        // Records what each opening shows: the search box, whether Button1 and Button3 are
        // visible, Button2's caption and the row count. It then types "По" into the search box, so
        // the next opening proves the box starts empty again and the list is unfiltered at 7 rows.
        const auto looks = [&](QDialog *) {
            seen << QString("%1 %2%3 %4 %5")
                        .arg(form8->Edit1->isVisibleTo(form8.get()) ? "search" : "-")
                        .arg(form8->Button1->isVisibleTo(form8.get()) ? "1" : "0")
                        .arg(form8->Button3->isVisibleTo(form8.get()) ? "1" : "0")
                        .arg(form8->Button2->text())
                        .arg(form8->model()->rowCount());
            form8->Edit1->setText("По");
            return int(QDialog::Rejected);
        };
        runner.steps << looks << looks << looks;
        form8->openList();
        // choose gives an empty result when its dialog is rejected.
        QVERIFY(!form8->choose(1));
        form8->openList();
        // List mode hides the search box, shows both side buttons and labels Button2 "Изменить".
        // Choice mode shows the search box, hides Button1 and Button3 and relabels Button2
        // "Выбрать".
        QCOMPARE(seen, QStringList({"- 11 Изменить 7", "search 00 Выбрать 7", "- 11 Изменить 7"}));
        QCOMPARE(form8->windowTitle(), QStringLiteral("Виды операций (8)"));
        QCOMPARE(form8->DBGrid1->columnWidth(0), 309);
    }

    // In choice mode, text typed in the search box moves the cursor to the matching type, and
    // onChange then takes the current row as the choice. "Покраска ж" is enough to tell the liquid
    // painting apart from "Покраска порошковая".
    void chooseType() {
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            form8->Edit1->setText("Покраска ж");
            form8->onChange();
            return int(QDialog::Accepted);
        };
        const auto row = form8->choose(1);
        QVERIFY(row);
        QCOMPARE(row->id.toInt(), 3);
        QCOMPARE(row->name, QStringLiteral("Покраска жидкая"));
    }

    // Adding and renaming: blanks refused, case-only duplicates refused (Cyrillic too), a
    // rename to its own name allowed.
    void writeType_data() {
        // add picks onAdd over onChange on the 'Резка' row. message is every prompt text joined,
        // empty when nobody is told anything. after is stored() once the list has closed.
        QTest::addColumn<bool>("add");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        // The typed name is stored trimmed, and a name of blanks only is refused as unfilled.
        QTest::newRow("add trimmed") << true << "  Сборка "
                                     << "" << QStringList{"Резка", "Сборка"};
        QTest::newRow("add quote") << true << "Резка 'А'"
                                   << "" << QStringList{"Резка", "Резка 'А'"};
        QTest::newRow("add blank") << true << "   "
                                   << "Все поля должны быть заполнены!" << QStringList{"Резка"};
        QTest::newRow("add case only") << true << "РЕЗКА"
                                       << "Такая операция уже заведена!" << QStringList{"Резка"};
        // The duplicate check also covers the fixed types, which stored() never lists.
        QTest::newRow("add fixed name") << true << "Хоз. Работы"
                                        << "Такая операция уже заведена!" << QStringList{"Резка"};
        // The row being renamed is left out of the duplicate check, so changing only the case of
        // its own name is saved.
        QTest::newRow("rename own case") << false << "резка"
                                         << "" << QStringList{"резка"};
        QTest::newRow("rename to other") << false << "покраска ЖИДКАЯ"
                                         << "Такая операция уже заведена!" << QStringList{"Резка"};
    }
    void writeType() {
        QFETCH(bool, add);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        // Each data row starts from a single test type, 'Резка'.
        sqlExec(*dm, "delete from accounts_dep.vid_oper where id >= 10000");
        sqlExec(*dm, "insert into accounts_dep.vid_oper(vid) values ('Резка')");
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString title;
        // The first step is the list. It selects 'Резка' so that a change edits that row, and
        // opens the dialog through onAdd or onChange. Once that returns, it rejects the list to
        // end openList.
        runner.steps << [&](QDialog *) {
            form8->dataSet()->Locate("vid", "Резка");
            add ? form8->onAdd() : form8->onChange();
            return int(QDialog::Rejected);
        };
        // The second step is the edit dialog. It captures the title and the name the box starts
        // with, which is empty when adding. It then saves the typed text and ends with whatever
        // result onSave left the dialog in.
        runner.steps << [&](QDialog *d) {
            title = d->windowTitle() + "|" + form9->Edit1->text();
            form9->Edit1->setText(typed);
            form9->onSave();
            return form9->result();
        };
        form8->openList();
        QCOMPARE(title, add ? QStringLiteral("Заведение нового вида операций|")
                            : QStringLiteral("Изменение данных вида операции|Резка"));
        QCOMPARE(p.texts().join(""), message);
        QCOMPARE(stored(), after);
    }

    // The fixed types can be neither changed, chosen nor deleted; others are deleted on Yes and
    // the cursor stays on the same row number.
    void deleteAndFixed() {
        // There are two deletable types, so deleting the first leaves a row for the cursor to land
        // on.
        sqlExec(*dm, "delete from accounts_dep.vid_oper where id >= 10000");
        sqlExec(*dm, "insert into accounts_dep.vid_oper(vid) values ('Резка'), ('Сборка')");
        ScriptedPrompter p;
        // Only one Yes is queued. The fixed types must raise no question, or the prompt list
        // checked below would hold more than one text.
        p.answers << true;
        ScriptedRunner runner;
        // A fixed type taken by onChange in choice mode would end the list, and this spy shows
        // that never happens.
        QSignalSpy finished(form8.get(), &QDialog::finished);
        QString after;
        runner.steps << [&](QDialog *) {
            // 7777 and 7778 are fixed types. For each one, both change and delete must do nothing:
            // no dialog opens and nothing is asked.
            for (int id : {7777, 7778}) {
                form8->dataSet()->Locate("id", id);
                form8->onChange();
                form8->onDelete();
            }
            form8->dataSet()->Locate("vid", "Резка");
            // The row number is kept from before the deletion, to show the cursor stays on the
            // same number afterwards, now on 'Сборка'.
            const int row = form8->dataSet()->RecNo();
            form8->onDelete();
            after = form8->dataSet()->FieldByName("vid").toString() + "|" +
                    QString::number(form8->dataSet()->RecNo() - row);
            return int(QDialog::Rejected);
        };
        QVERIFY(!form8->choose(1));
        // Only the list itself was shown, so no edit dialog opened for a fixed type.
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(p.texts(), QStringList{"Удалить вид операции?"});
        QCOMPARE(after, QStringLiteral("Сборка|0"));
        QCOMPARE(
            sqlValue(*dm, "select count(*) from accounts_dep.vid_oper where id in (7777, 7778)")
                .toInt(),
            2);
    }

    // A type that operations of the price list use is not deleted, and nobody is asked.
    void deleteRefusedWhileUsed() {
        sqlExec(*dm, "delete from accounts_dep.vid_oper where id >= 10000");
        // The insert returns the new type's id, which is used to locate the type and to link
        // price-list operations to it.
        const int type =
            sqlValue(*dm, "insert into accounts_dep.vid_oper(vid) values ('Резка') returning id")
                .toInt();
        // Two price-list operations use the type, which is why the refusal reports a count of 2.
        sqlExec(*dm, QString("insert into accounts_dep.oper(vid, naimen, i_id) values "
                             "(%1, 0, 7777), (%1, 1, 7777)")
                         .arg(type));
        ScriptedPrompter p;
        // A Yes is queued but must go unused: the refusal is the only text shown, with no delete
        // question before it.
        p.answers << true;
        ScriptedRunner runner;
        runner.steps << [&](QDialog *) {
            form8->dataSet()->Locate("id", type);
            form8->Button3->click();
            return int(QDialog::Rejected);
        };
        form8->openList();
        QCOMPARE(p.texts(),
                 QStringList{"Вид операции используется в 2 записях. Удаление невозможно."});
        QCOMPARE(stored(), QStringList{"Резка"});
        // Removes the links so that later tests can clear the type with their id >= 10000 delete.
        sqlExec(*dm, QString("delete from accounts_dep.oper where vid=%1").arg(type));
    }

    // A rename is saved over the type as the list read it. Deleted or renamed on another
    // workstation meanwhile: nothing is written, the user is told, the dialog closes and the
    // list shows the types afresh.
    void renameOverRowAsRead_data() {
        QTest::addColumn<QString>("other");  // what the other workstation does first, :t
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("deleted") << "delete from accounts_dep.vid_oper where id=:t"
                                 << "Запись удалена другим пользователем." << QStringList{};
        QTest::newRow("renamed")
            << "update accounts_dep.vid_oper set vid='Резка 2' where id=:t"
            << "Запись изменена другим пользователем. Данные обновлены, повторите."
            << QStringList{"Резка 2"};
    }
    void renameOverRowAsRead() {
        QFETCH(QString, other);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        sqlExec(*dm, "delete from accounts_dep.vid_oper where id >= 10000");
        // The name carries a trailing space, just as the list reads it. After the refresh that
        // spelling must be gone from the list, whichever way the other workstation changed the
        // row.
        const int type =
            sqlValue(*dm, "insert into accounts_dep.vid_oper(vid) values ('Резка ') returning id")
                .toInt();
        // A second data module on its own connection plays the other workstation, so its change
        // lands outside dm's session after the list has read the row.
        TDataModule6 second;
        second.connectTo(db->connectionString());
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList listed;
        // onChange runs the dialog step inside it. The rows are read only after it returns, so
        // listed shows the list as it stands once the dialog has closed.
        runner.steps << [&](QDialog *) {
            form8->dataSet()->Locate("id", type);
            form8->onChange();
            for (int r = 0; r < form8->model()->rowCount(); ++r)
                listed << form8->model()->index(r, 0).data().toString();
            return int(QDialog::Rejected);
        };
        int result = -1;
        runner.steps << [&](QDialog *) {
            // The other workstation acts after the dialog has opened with the old name and before
            // the rename is saved.
            sqlExec(second, QString(other).replace(":t", QString::number(type)));
            form9->Edit1->setText("Раскрой");
            form9->Button1->click();
            result = form9->result();
            return result;
        };
        form8->openList();
        QCOMPARE(p.texts(), QStringList{message});
        // On a conflict the dialog closes as Rejected and writes nothing.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(stored(), after);
        // The renamed type shows in the refreshed list, while a deleted one is simply absent.
        QCOMPARE(listed.contains("Резка 2"), !after.isEmpty());
        QVERIFY(!listed.contains("Резка "));
    }

    // The menu items open their lists in list mode.
    void menuOpensLists() {
        ScriptedRunner runner;
        Forms forms;
        // Starts the whole program on the test database, filling forms with its windows.
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        QStringList opened;
        // There are four steps, one for each menu action below, and each rejects its list at once.
        for (int i = 0; i < 4; ++i)
            runner.steps << [&](QDialog *d) {
                opened << d->windowTitle() + "|" + QString::number(d->property("tag").toInt());
                // The cast assumes every dialog these actions open is a ReferenceList. A Tag of 0
                // on all four is what the test takes as list mode.
                auto *list = static_cast<ReferenceList *>(d);
                opened.last() = d->windowTitle() + "|" + QString::number(list->Tag);
                return int(QDialog::Rejected);
            };
        for (QAction *a : {forms.Form1->N1, forms.Form1->N3, forms.Form1->N6, forms.Form1->N8})
            a->trigger();
        QCOMPARE(opened, QStringList({"Список рабочих|0", "Изделия (3)|0", "Виды операций (8)|0",
                                      "Номенклатура (26)|0"}));
    }
};

QTEST_MAIN(TstOperationTypeList)
#include "tst_operation_type_list.moc"
