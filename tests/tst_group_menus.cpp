// The main window's menu items of the group timesheets and the payroll summary, triggered as a
// user triggers them, open their windows in the right mode on today's month and close their
// queries afterwards.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/dataset.h"
#include "support/db_test.h"
#include "support/main_menu.h"
#include "support/scripted.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/payroll_summary.h"

// Opens the group timesheet and payroll summary windows through the main window's menu, as a user
// would.
class TstGroupMenus : public DbTest {
    Q_OBJECT

    // Triggers the menu item reached by the titles of path; false when there is none.
    bool trigger(const QStringList &path) {
        // Each title of the path picks an item one level down from Form1's menu bar; a null result
        // means no item matches.
        QAction *a = mainmenu::item(*forms->Form1, path);
        if (!a)
            return false;
        // The window's dialog is answered by the ScriptedRunner steps while trigger() runs.
        a->trigger();
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(openProgram());
        // The service role: every item of "Табель" is usable.
        ScriptedRunner runner;
        // This one step answers with Accepted the dialog run while logging in with the service
        // code.
        runner.steps << [](QDialog *) { return int(QDialog::Accepted); };
        forms->Form23->Edit1->setText(TABEL_SERVICE_CODE2);
        forms->Form23->onLogIn();
    }

    void groupTimesheets_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        // Each row holds the menu path, the Tag value expected on Form31 and its expected title.
        QTest::newRow("maintenance by nomenclature")
            << QStringList{"Табель", "Табель хоз. работ", "По номенклатуре"}
            << GroupTimesheet::Maintenance << "Табель по ном. гр. хоз. работы (31)";
        QTest::newRow("average rate by nomenclature")
            << QStringList{"Табель", "Табель ср. сдельная", "По номенклатуре"}
            << GroupTimesheet::AverageRate << "Табель по ном. гр. ср. сдельная (31)";
    }
    void groupTimesheets() {
        QFETCH(QStringList, path);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        GroupTimesheet *f = forms->Form31.get();
        QVERIFY(f);
        ScriptedRunner runner;
        const QDate today = QDate::currentDate();
        runner.steps << [&](QDialog *d) {
            // QCOMPARE and QVERIFY return from their function on failure; inside this void lambda
            // they leave the step, which still returns Rejected, so the dialog closes either way.
            [&] {
                QCOMPARE(d, static_cast<QDialog *>(f));
                QCOMPARE(f->Tag, kind);
                QCOMPARE(f->windowTitle(), caption);
                QVERIFY(f->CurrentQuery31->Active());
                // The month list counts from 0, so December is expected at index 11.
                QCOMPARE(f->ComboBox1->currentIndex(), today.month() - 1);
                QCOMPARE(f->cb_year->currentText(), QString::number(today.year()));
            }();
            return int(QDialog::Rejected);
        };
        QVERIFY(trigger(path));
        // Exactly one dialog ran, the window opened by the menu item.
        QCOMPARE(runner.ran.size(), 1);
        // Closing the window must also close the month query and the year query.
        QVERIFY(!f->CurrentQuery31->Active() && !f->q_year->Active());
    }

    void payrollSummary() {
        PayrollSummary *f = forms->Form30.get();
        QVERIFY(f);
        ScriptedRunner runner;
        runner.steps << [&](QDialog *d) {
            [&] {
                QCOMPARE(d, static_cast<QDialog *>(f));
                QVERIFY(f->H_Tabel->Active());
                QCOMPARE(f->ComboBox1->currentIndex(), QDate::currentDate().month() - 1);
            }();
            return int(QDialog::Rejected);
        };
        QVERIFY(trigger({"Табель", "Общий табель ЗП"}));
        QCOMPARE(runner.ran.size(), 1);
        // As with the group timesheets, closing the summary closes both of its queries.
        QVERIFY(!f->H_Tabel->Active() && !f->q_year->Active());
    }
};

QTEST_MAIN(TstGroupMenus)
#include "tst_group_menus.moc"
