// The main window's menu items of the group timesheets and the payroll summary open their
// windows in the right mode on today's month and close their queries afterwards.
#include <QComboBox>
#include <QTest>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/dataset.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/payroll_summary.h"

class TstGroupMenus : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Forms> forms = std::make_unique<Forms>();

private slots:
    void initTestCase() {
        db = std::make_unique<TestDb>();
        QVERIFY(startProgram({db->name(), db->host()}, *forms));
    }

    void groupTimesheets_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("N22") << "N22" << 7777 << "Табель по ном. гр. хоз. работы (31)";
        QTest::newRow("N19") << "N19" << 7778 << "Табель по ном. гр. ср. сдельная (31)";
    }
    void groupTimesheets() {
        QFETCH(QString, item);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        TForm31 *f = forms->Form31.get();
        QVERIFY(f);
        ScriptedRunner runner;
        const QDate today = QDate::currentDate();
        runner.steps << [&](QDialog *d) {
            [&] {
                QCOMPARE(d, static_cast<QDialog *>(f));
                QCOMPARE(f->Tag, kind);
                QCOMPARE(f->windowTitle(), caption);
                QVERIFY(f->CurrentQuery31->Active());
                QCOMPARE(f->ComboBox1->currentIndex(), today.month() - 1);
                QCOMPARE(f->cb_year->currentText(), QString::number(today.year()));
            }();
            return int(QDialog::Rejected);
        };
        forms->Form1->openers.value(openerNamed(item).value())();
        QCOMPARE(runner.ran.size(), 1);
        QVERIFY(!f->CurrentQuery31->Active() && !f->q_year->Active());
    }

    void payrollSummary() {
        TForm30 *f = forms->Form30.get();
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
        forms->Form1->openers.value(Opener::N23)();
        QCOMPARE(runner.ran.size(), 1);
        QVERIFY(!f->H_Tabel->Active() && !f->q_year->Active());
    }
};

QTEST_MAIN(TstGroupMenus)
#include "tst_group_menus.moc"
