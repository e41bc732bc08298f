// The main window's menu "Табель" as the program builds it: every item is wired to what it
// opens; the items of the timesheet by shifts and of the piece-work timesheet, triggered as a
// user triggers them, open their windows on the right month and mode and close their queries
// afterwards; "Печать" of the timesheet by shifts prints the month it shows.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/openers.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "support/db_test.h"
#include "support/main_menu.h"
#include "support/pdf_text.h"
#include "support/scripted.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"

class TstTimesheetMenus : public DbTest {
    Q_OBJECT

    QAction *item(const QStringList &path) const { return mainmenu::item(*forms->Form1, path); }

private slots:
    void initTestCase() {
        QVERIFY(openProgram());
        // The service role: every item of "Табель" is usable.
        ScriptedRunner runner;
        runner.steps << [](QDialog *) { return int(QDialog::Accepted); };
        forms->Form23->Edit1->setText(TABEL_SERVICE_CODE2);
        forms->Form23->onLogIn();
        QVERIFY(MainWindow::menuEnabled(forms->Form1->N11));
    }

    // Each item of "Табель" is an opener of the main window's, named as the item, and something
    // is wired to it.
    void everyItemIsWired() {
        const QList<QAction *> items = mainmenu::leaves(item({"Табель"})->menu());
        QCOMPARE(items.size(), 14);
        for (QAction *a : items) {
            const std::optional<Opener> key = openerNamed(a->objectName());
            QVERIFY2(key, qPrintable(a->text()));
            QVERIFY2(forms->Form1->openers.value(*key), qPrintable(a->text()));
        }
    }

    // "Табель по сменам" takes the journal date's month and year; its "Печать" prints that
    // month's hours timesheet: the month, its workers and their hours.
    void shiftTimesheet() {
        const int w = sqlValue(*dm,
                               "insert into accounts_dep.person(fio) values ('Лебедев Л.Л.') "
                               "returning id")
                          .toInt();
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, smena, month, year, d3, d17) "
                             "values (%1, 1, 2, 2025, 8, 6), (%1, 1, 3, 2025, 5, null)")
                         .arg(w));
        ShiftTimesheet *f = forms->Form19.get();
        forms->Form1->DateT->setDate(QDate(2025, 2, 17));
        ScriptedRunner runner;
        bool seen = false;
        runner.steps << [&](QDialog *d) {
            seen = d == f;
            [&] {
                QCOMPARE(f->ComboBox1->currentText(), QString("Февраль"));
                QCOMPARE(f->ComboBox2->currentText(), QString("2025"));
                QVERIFY(dm->H_Tabel_1->Active());
            }();
            f->Button6->click();  // Печать: the month's hours timesheet in the preview
            return int(QDialog::Rejected);
        };
        QString previewTitle, printed;
        runner.steps << [&](QDialog *d) {
            previewTitle = d->windowTitle();
            printed = pdftext::previewText(d);
            return int(QDialog::Rejected);
        };
        QAction *a = item({"Табель", "Табель по сменам"});
        QVERIFY(a);
        a->trigger();
        QVERIFY(seen);
        QCOMPARE(previewTitle, QString("Предварительный просмотр"));
        const QStringList lines = pdftext::lines(printed);
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith("Февраль 2025 г. 1 2 3"),
                 qPrintable(printed));
        QVERIFY2(lines.contains("Лебедев Л.Л. 8 6 14"), qPrintable(printed));
        QVERIFY(!dm->H_Tabel_1->Active());
        emptyTables({"h_tabel"});
    }

    // The piece-work timesheet's items open its modes on today's month, each under the title of
    // its item.
    void pieceWork_data() {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("caption");
        QTest::newRow("piece work") << QStringList{"Табель", "Табель сделка"}
                                    << int(PieceWorkTimesheet::PieceWork) << "Табель сделка (27)";
        QTest::newRow("maintenance by people")
            << QStringList{"Табель", "Табель хоз. работ", "По людям"}
            << int(PieceWorkTimesheet::Maintenance) << "Табель хоз. работы (27)";
        QTest::newRow("average rate by people")
            << QStringList{"Табель", "Табель ср. сдельная", "По людям"}
            << int(PieceWorkTimesheet::AverageRate) << "Табель ср. сдельная (27)";
        QTest::newRow("general") << QStringList{"Табель", "Общий табель"}
                                 << int(PieceWorkTimesheet::General) << "Общий табель (27)";
    }
    void pieceWork() {
        QFETCH(QStringList, path);
        QFETCH(int, mode);
        QFETCH(QString, caption);
        PieceWorkTimesheet *f = forms->Form27.get();
        const QDate today = QDate::currentDate();
        ScriptedRunner runner;
        bool seen = false;
        runner.steps << [&](QDialog *d) {
            seen = d == f;
            [&] {
                QCOMPARE(f->Tag, mode);
                QCOMPARE(f->windowTitle(), caption);
                QVERIFY(f->CurrentQuery27->Active());
                QCOMPARE(f->ComboBox1->currentIndex(), today.month() - 1);
                QCOMPARE(f->cb_year->currentText(), QString::number(today.year()));
            }();
            return int(QDialog::Rejected);
        };
        QAction *a = item(path);
        QVERIFY(a);
        a->trigger();
        QVERIFY(seen);
        QCOMPARE(runner.ran.size(), 1);
        QVERIFY(!f->CurrentQuery27->Active());
        QVERIFY(!f->q_year->Active());
    }
};

QTEST_MAIN(TstTimesheetMenus)
#include "tst_timesheet_menus.moc"
