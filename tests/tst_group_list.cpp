// Nomenclature groups: the list with its "not used" mark, the choice for maintenance works, the
// refusals of deletion and the group dialog.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "reference/group_dialog.h"
#include "reference/group_list.h"
#include "support/db_test.h"
#include "support/scripted.h"

class TstGroupList : public DbTest {
    Q_OBJECT
    std::unique_ptr<GroupList> form26;
    std::unique_ptr<GroupDialog> form29;

    // Groups besides the fixed one: names, and which are not used.
    void groups(const QStringList &names, const QStringList &excluded = {}) {
        emptyTables({"fatigue", "h_tabel"});
        sqlExec(*dm, "delete from cmn_gds_and_srv.gds_and_srv where id >= 10000");
        sqlExec(*dm, "delete from cmn_classifier.item where id <> 1");
        for (QString n : names)
            sqlExec(*dm, QString("insert into cmn_classifier.item(s_caption, b_excluded) values "
                                 "('%1', %2)")
                             .arg(n.replace("'", "''"), excluded.contains(n) ? "1" : "0"));
    }
    int groupId(const QString &name) {
        return sqlValue(*dm, "select id from cmn_classifier.item where s_caption = '" + name + "'")
            .toInt();
    }
    // What the grid shows: name and mark of each row.
    QStringList shown() {
        QStringList out;
        for (int r = 0; r < form26->model()->rowCount(); ++r)
            out << form26->model()->index(r, 0).data().toString() + "|" +
                       form26->model()->index(r, 1).data().toString();
        return out;
    }
    QStringList stored() {
        QStringList out;
        DataSet q(QStringLiteral("q"));
        q.setDatabase(dm->ADO_DB);
        q.setSql("select s_caption, b_excluded, id_level from cmn_classifier.item order by id");
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r)
            out << q.value(r, "s_caption").toString() + "|" + q.value(r, "b_excluded").toString() +
                       "|" + q.value(r, "id_level").toString();
        return out;
    }

private slots:
    void initTestCase() {
        openDatabase();
        form26 = std::make_unique<GroupList>(dm);
        form29 = std::make_unique<GroupDialog>(dm, form26->item);
        form26->setDialog(form29.get());
    }

    // List mode shows every group with "V" for those not used; choice mode offers only groups in
    // use until the user types, then the name filter alone; the window is put back afterwards.
    void listAndChoice() {
        groups({"Стулья", "Столы", "Старое", "Шкафы"}, {"Старое"});
        ScriptedRunner runner;
        QStringList seen;
        const auto looks = [&] {
            seen << QString("%1 %2 %3%4 %5 %6")
                        .arg(form26->width())
                        .arg(form26->DBGrid1->isColumnHidden(1) ? "hidden" : "shown")
                        .arg(form26->Button2->isVisibleTo(form26.get()) ? "1" : "0")
                        .arg(form26->Button1->isVisibleTo(form26.get()) ? "1" : "0")
                        .arg(form26->Button3->text())
                        .arg(form26->Edit1->isVisibleTo(form26.get()) ? "search" : "-");
        };
        runner.steps << [&](QDialog *) {
            looks();
            seen << shown().join(",");
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *) {
            looks();
            seen << shown().join(",");
            form26->Edit1->setText("Ст");
            seen << shown().join(",");
            form26->Edit1->clear();
            seen << shown().join(",");
            return int(QDialog::Rejected);
        };
        form26->openList();
        QVERIFY(!form26->choose(24));
        looks();
        QCOMPARE(seen, QStringList({
                           "585 shown 11 Изменить search",
                           "Общецеховые работы|,Старое|V,Столы|,Стулья|,Шкафы|",
                           "460 hidden 00 Выбрать search",
                           "Общецеховые работы|,Столы|,Стулья|,Шкафы|",
                           "Старое|V,Столы|,Стулья|",
                           "Общецеховые работы|,Старое|V,Столы|,Стулья|,Шкафы|",
                           "585 shown 11 Выбрать search",
                       }));
        QVERIFY(!form26->item->Filtered());
        QVERIFY(!form26->item->Active());
        QCOMPARE(form26->windowTitle(), QStringLiteral("Номенклатура (26)"));
        QCOMPARE(form26->DBGrid1->columnWidth(0), 407);
        QCOMPARE(form26->DBGrid1->columnWidth(1), 125);
        QCOMPARE(form26->model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Не используется"));
    }

    // "Выбрать" and the double click hand back the key and the name as stored, and close.
    void chooseHandsBackGroup() {
        groups({" Столы ", "Шкафы"});
        ScriptedRunner runner;
        bool enterChooses = false;
        runner.steps << [&](QDialog *) {
            // Enter chooses, as in the other choosers.
            enterChooses = form26->Button3->isDefault();
            form26->Edit1->setText(" Сто");
            form26->DBGrid1->doubleClicked(QModelIndex());
            return int(QDialog::Accepted);
        };
        const auto row = form26->choose(24);
        QVERIFY(enterChooses);
        QVERIFY(!form26->Button3->isDefault());
        QVERIFY(row);
        QCOMPARE(row->name, QStringLiteral(" Столы "));
        QCOMPARE(row->id.toInt(), groupId(" Столы "));
    }

    void deleteGroup_data() {
        QTest::addColumn<QString>("fixture");  // extra rows for the group "Столы" (:g)
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("left");  // groups left
        QTest::newRow("with products")
            << "insert into cmn_gds_and_srv.gds_and_srv(s_caption, massa, id_class_item) "
               "values ('Стол 1', 1, :g)"
            << true << "В номенклатурной группе есть изделия." << 3;
        QTest::newRow("with hourly records")
            << "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, cnt) "
               "values (:g, 7777, 1, '2024-03-01', 8)"
            << true << "В номенклатурной группе есть операции." << 3;
        QTest::newRow("with timesheet rows")
            << "insert into accounts_dep.h_tabel(w_id, month, year, i_type, id_nom, d1) values "
               "(1, 3, 2024, 7777, :g, 8), (2, 3, 2024, 7777, :g, 8)"
            << true << "Номенклатурная группа используется в 2 записях. Удаление невозможно." << 3;
        QTest::newRow("empty group, yes") << "" << true << "Удалить позицию из списка?" << 2;
        QTest::newRow("empty group, no") << "" << false << "Удалить позицию из списка?" << 3;
    }
    void deleteGroup() {
        QFETCH(QString, fixture);
        QFETCH(bool, yes);
        QFETCH(QString, message);
        QFETCH(int, left);
        groups({"Столы", "Шкафы"});
        if (!fixture.isEmpty())
            sqlExec(*dm, fixture.replace(":g", QString::number(groupId("Столы"))));
        ScriptedPrompter p;
        p.answers << yes;
        ScriptedRunner runner;
        QString current;
        runner.steps << [&](QDialog *) {
            form26->item->Locate("s_caption", "Столы");
            form26->Button1->click();
            current = form26->item->FieldByName("s_caption").toString() + "|" +
                      QString::number(form26->item->RecNo());
            return int(QDialog::Rejected);
        };
        form26->openList();
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(p.shown[0].question, message.startsWith("Удалить"));
        QCOMPARE(sqlValue(*dm, "select count(*) from cmn_classifier.item").toInt(), left);
        // The cursor stays on row 2: the next group after a deletion.
        QCOMPARE(current, (left == 2 ? "Шкафы" : "Столы") + QString("|2"));
    }

    // A change is saved over the group as the list read it. Deleted or changed on another
    // workstation meanwhile: nothing is written, the user is told, the dialog closes and the list
    // shows the groups afresh.
    void changeOverRowAsRead_data() {
        QTest::addColumn<QString>("other");  // what the other workstation does first, :g
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");  // shown
        QTest::newRow("deleted") << "delete from cmn_classifier.item where id=:g"
                                 << "Запись удалена другим пользователем."
                                 << QStringList{"Общецеховые работы|"};
        QTest::newRow("marked not used")
            << "update cmn_classifier.item set b_excluded=1 where id=:g"
            << "Запись изменена другим пользователем. Данные обновлены, повторите."
            << QStringList{"Общецеховые работы|", "Столы |V"};
    }
    void changeOverRowAsRead() {
        QFETCH(QString, other);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        groups({"Столы "});
        const int id = groupId("Столы ");
        TDataModule6 second;
        second.connectTo(db->connectionString());
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList listed;
        runner.steps << [&](QDialog *) {
            form26->item->Locate("id", id);
            form26->onChange();
            return int(QDialog::Rejected);
        };
        int result = -1;
        runner.steps << [&](QDialog *) {
            sqlExec(second, QString(other).replace(":g", QString::number(id)));
            form29->Edit1->setText("Стулья");
            form29->Button1->click();
            result = form29->result();
            listed = shown();
            return result;
        };
        form26->openList();
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(listed, after);
        QCOMPARE(sqlValue(*dm, "select count(*) from cmn_classifier.item where s_caption='Стулья'")
                     .toInt(),
                 0);
    }

    // The fixed group of the fixed products can never be deleted: refused, it stays in the
    // database with its products, and in the list.
    void fixedGroupKept() {
        groups({});
        const QString products =
            "select count(*) from cmn_gds_and_srv.gds_and_srv where id_class_item=1";
        const int productsBefore = sqlValue(*dm, products).toInt();
        QVERIFY(productsBefore > 0);
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList listed;
        runner.steps << [&](QDialog *) {
            form26->onDelete();
            listed = shown();
            return 0;
        };
        form26->openList();
        QCOMPARE(p.texts(), QStringList{"В номенклатурной группе есть изделия."});
        QCOMPARE(sqlValue(*dm, "select s_caption from cmn_classifier.item where id=1").toString(),
                 QStringLiteral("Общецеховые работы"));
        QCOMPARE(stored(), QStringList{"Общецеховые работы|0|2"});
        QCOMPARE(sqlValue(*dm, products).toInt(), productsBefore);
        QCOMPARE(listed, QStringList{"Общецеховые работы|"});
    }

    // Adding and changing: names stored trimmed (empty stays empty), the mark written, the
    // check box kept from the last showing for a new group; nothing is changed without a key.
    void addAndChange() {
        groups({"Старое"}, {"Старое"});
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList seen;
        runner.steps << [&](QDialog *) {
            form26->item->Locate("s_caption", "Старое");
            form26->onChange();  // change the group not used: its box is ticked
            form26->onAdd();     // add: the box is still ticked
            form26->onAdd();     // add an empty name, box cleared
            seen << QString::number(form26->item->RecNo());
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *d) {
            seen << d->windowTitle() + "|" + form29->Edit1->text() + "|" +
                        (form29->CheckBox1->isChecked() ? "1" : "0");
            form29->Edit1->setText("  Старое ' имя ");
            form29->onSave();
            return int(QDialog::Accepted);
        };
        runner.steps << [&](QDialog *) {
            seen << form29->Edit1->text() + "|" + (form29->CheckBox1->isChecked() ? "1" : "0");
            form29->Edit1->setText(" Новая ");
            form29->onSave();
            return int(QDialog::Accepted);
        };
        runner.steps << [&](QDialog *) {
            form29->Edit1->setText("   ");
            form29->CheckBox1->setChecked(false);
            form29->onSave();
            return int(QDialog::Accepted);
        };
        form26->openList();
        QCOMPARE(seen, QStringList({"Ведение групп (29)|Старое|1", "|1", "2"}));
        QCOMPARE(stored(),
                 QStringList({"Общецеховые работы|0|2", "Старое ' имя|1|2", "Новая|1|2", "|0|2"}));
        QVERIFY(p.shown.isEmpty());

        // The dialog in change mode without a group sends nothing.
        form29->Tag = 2;
        form29->Group = RowImage();
        form29->Edit1->setText("Никакая");
        form29->onSave();
        QCOMPARE(
            sqlValue(*dm, "select count(*) from cmn_classifier.item where s_caption = 'Никакая'")
                .toInt(),
            0);
    }

    // An empty choice list: nothing to choose.
    void emptyChoice() {
        sqlExec(*dm, "update cmn_classifier.item set b_excluded = 1");
        ScriptedRunner runner;
        QSignalSpy finished(form26.get(), &QDialog::finished);
        runner.steps << [&](QDialog *) {
            form26->onChange();
            return int(QDialog::Rejected);
        };
        QVERIFY(!form26->choose(24));
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(finished.count(), 0);
        sqlExec(*dm, "update cmn_classifier.item set b_excluded = 0");
    }
};

QTEST_MAIN(TstGroupList)
#include "tst_group_list.moc"
