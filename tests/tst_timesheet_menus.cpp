// The main window's menu items of the timesheet by shifts and the piece-work timesheet open
// their windows on the right month and mode and close their queries afterwards; "Печать" of
// the timesheet by shifts reaches the printed hours timesheet.
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"

class TstTimesheetMenus : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Forms> forms = std::make_unique<Forms>();

private slots:
    void initTestCase() {
        db = std::make_unique<TestDb>();
        QVERIFY(startProgram({db->name(), db->host()}, *forms));
    }

    // "Табель по сменам" takes the journal date's month and year.
    void shiftTimesheet() {
        TForm19 *f = forms->Form19.get();
        QVERIFY(f);
        QVERIFY(f->printTimesheet);
        forms->Form1->DateT->setDate(QDate(2025, 2, 17));
        ScriptedRunner runner;
        bool seen = false;
        runner.steps << [&](QDialog *d) {
            seen = d == f;
            [&] {
                QCOMPARE(f->ComboBox1->currentText(), QString("Февраль"));
                QCOMPARE(f->ComboBox2->currentText(), QString("2025"));
                QVERIFY(forms->DataModule6->H_Tabel_1->Active());
            }();
            f->Button6->click();  // Печать: the month's hours timesheet in the preview
            return int(QDialog::Rejected);
        };
        QString previewTitle;
        runner.steps << [&](QDialog *d) {
            previewTitle = d->windowTitle();
            return int(QDialog::Rejected);
        };
        forms->Form1->openers.value(Opener::N13)();
        QVERIFY(seen);
        QCOMPARE(previewTitle, QString("Предварительный просмотр"));
        QVERIFY(!forms->DataModule6->H_Tabel_1->Active());
    }

    void pieceWork_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("caption");
        QTest::newRow("N9") << "N9" << 9 << "Табель сделка (27)";
        QTest::newRow("N20") << "N20" << 14 << "Табель хоз. работы (27)";
        QTest::newRow("N18") << "N18" << 15 << "Табель ср. сдельная (27)";
        QTest::newRow("N17") << "N17" << 17 << "Общий табель (27)";
    }
    // The piece-work timesheet's menu items open its modes on today's month.
    void pieceWork() {
        QFETCH(QString, item);
        QFETCH(int, tag);
        QFETCH(QString, caption);
        TForm27 *f = forms->Form27.get();
        QVERIFY(f);
        const QDate today = QDate::currentDate();
        ScriptedRunner runner;
        bool seen = false;
        runner.steps << [&](QDialog *d) {
            seen = d == f;
            [&] {
                QCOMPARE(f->Tag, tag);
                QCOMPARE(f->windowTitle(), caption);
                QVERIFY(f->CurrentQuery27->Active());
                QCOMPARE(f->ComboBox1->currentIndex(), today.month() - 1);
                QCOMPARE(f->cb_year->currentText(), QString::number(today.year()));
            }();
            return int(QDialog::Rejected);
        };
        const std::optional<Opener> key = openerNamed(item);
        QVERIFY(key && forms->Form1->openers.contains(*key));
        forms->Form1->openers.value (*key)();
        QVERIFY(seen);
        QVERIFY(!f->CurrentQuery27->Active());
        QVERIFY(!f->q_year->Active());
    }
};

QTEST_MAIN(TstTimesheetMenus)
#include "tst_timesheet_menus.moc"
