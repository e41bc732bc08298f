// The main window's journal: day-off box, shift buttons, the confirmation colours and double
// click, change and copy, deletion with its day cell, an empty journal, and the warning of
// rights the server does not hold.
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include "admin/migrations.h"
#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "maintenance/maintenance_list.h"
#include "production/operation_choice.h"
#include "production/operator_dialog.h"
#include "production/position_dialog.h"
#include "reference/group_list.h"
#include "reference/operation_type_list.h"
#include "reference/price_list.h"
#include "reference/product_list.h"
#include "reference/production_calendar.h"
#include "reference/worker_list.h"
#include "reports/report_dialog.h"
#include "rules/production/day_cells.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/month_overview_window.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "ui/column_fit.h"
#include "ui/dataset_model.h"
#include "ui/date_edit.h"

namespace {
const QDate Saturday(2026, 12, 12), Wednesday(2026, 12, 9), Sunday(2026, 12, 13);
const QDate Friday(2026, 12, 11);
}  // namespace

class TstMainWindow : public DbTest {
    Q_OBJECT
    MainWindow *f = nullptr;
    int product = 0, op = 0, helperOp = 7779;

    int row(int worker, int shift, QDate date, int hours, const QString &ok = "no", int o = 0) {
        return fixture::journalRow(*dm,
                                   {worker, product, o ? o : op, date, shift, hours, 5, 0, ok});
    }
    // Logs in with a word and activates the window on a given "today".
    void login(const QString &word, QDate today) {
        ScriptedRunner runner;
        runner.steps << [](QDialog *) { return int(QDialog::Accepted); };
        forms->Form23->Edit1->setText(word);
        forms->Form23->onLogIn();
        f->today = [today] { return today; };
        f->onActivate();
    }
    QColor okColour(int row) {
        auto *m = static_cast<DataSetModel *>(f->DBGrid2->model());
        return m->index(row, m->columnOf("ok")).data(Qt::ForegroundRole).value<QColor>();
    }
    QString okOfRow(int id) {
        return sqlValue(*dm, QString("select ok from accounts_dep.smena where id=%1").arg(id))
            .toString();
    }

private slots:
    void initTestCase() {
        QVERIFY(openProgram());
        f = forms->Form1.get();
        op = fixture::operation(*dm, "Шкаф", 2, &product);
    }

    // Activation on a Saturday ticks the box; a Wednesday clears it; a Sunday ticks it again.
    void dayOffFollowsTheCalendar() {
        login(TABEL_SERVICE_CODE2, Saturday);
        QCOMPARE(f->DateT->date(), Saturday);
        QVERIFY(f->CBox1->isChecked());
        QVERIFY(f->CBox1->styleSheet().contains("rgb(255, 0, 0)"));
        f->DateT->setDate(Wednesday);
        f->onDateChosen();
        QVERIFY(!f->CBox1->isChecked());
        QVERIFY(f->CBox1->styleSheet().isEmpty());
        f->DateT->setDate(Sunday);
        f->onDateChosen();
        QVERIFY(f->CBox1->isChecked());
        // Activation on a weekday never clears a ticked box.
        f->today = [] { return Wednesday; };
        f->onActivate();
        QVERIFY(f->CBox1->isChecked());
        QCOMPARE(dm->Smena3->param("data").toDate(), Wednesday);
    }

    // "Выходной" follows the production calendar: a holiday on a weekday opens ticked and a
    // position added on it gets the operation at twice its list price; a Saturday made a working
    // day by decree opens cleared; a day off moved by decree ticks it; a year without a
    // calendar keeps Saturday and Sunday.
    void dayOffFromProductionCalendar() {
        const QDate holiday(2025, 11, 4), workingSaturday(2025, 11, 1), moved(2025, 11, 3);
        f->CBox1->setChecked(false);
        login(TABEL_SERVICE_CODE2, holiday);
        QVERIFY(f->CBox1->isChecked());
        QVERIFY(f->CBox1->styleSheet().contains("rgb(255, 0, 0)"));
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString price;
        runner.steps << [&](QDialog *) {
            forms->Form11->onChooseOperation();
            price = forms->Form11->PosPrice.toString(2);
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *d) {
            dm->Oper->Locate("id", op);
            forms->Form4->onRowOpened();
            return d->result();
        };
        f->RadioButton1->setChecked(true);
        f->openPosition(0);
        QCOMPARE(price, QStringLiteral("20.00"));  // list price 10

        const QList<QPair<QDate, bool>> days{{workingSaturday, false},    {moved, true},
                                             {QDate(2025, 11, 5), false}, {QDate(2026, 1, 9), true},
                                             {QDate(2028, 1, 3), false},  // not entered
                                             {QDate(2028, 1, 8), true}};  // a Saturday
        for (const auto &[day, off] : days) {
            f->DateT->setDate(day);
            f->onDateChosen();
            QVERIFY2(f->CBox1->isChecked() == off, qPrintable(day.toString()));
        }
        // By hand the box still turns either way.
        f->CBox1->click();
        QVERIFY(!f->CBox1->isChecked());
        // Activation on the working Saturday leaves the box as it was.
        f->CBox1->setChecked(false);
        login(TABEL_SERVICE_CODE2, workingSaturday);
        QVERIFY(!f->CBox1->isChecked());
    }

    void gridColumnsAndShiftButtons() {
        const int w = fixture::worker(*dm, "Сменщик");
        row(w, 1, Wednesday, 4);
        row(w, 2, Wednesday, 6);
        row(w, 2, Wednesday, 2);
        f->DateT->setDate(Wednesday);
        f->onDateChosen();
        QCOMPARE(f->DBGrid2->model()->rowCount(), 1);
        f->RadioButton2->setChecked(true);
        QCOMPARE(f->CurrentShift, 2);
        QCOMPARE(f->DBGrid2->model()->rowCount(), 2);
        QVERIFY(f->RadioButton2->styleSheet().contains("rgb(0, 128, 0)"));
        QVERIFY(f->RadioButton1->styleSheet().isEmpty());
        auto *m = f->DBGrid2->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles,
                 (QStringList{"Фамилия И.О.", "Марка изделия", "Операция", "Вид", "Цвет", "Часы",
                              "Кол-во", "Брак", "Итого (р.)", "Премия (%)", "OK", "Заведен"}));
        QCOMPARE(f->DBGrid2->columnWidth(0), 250);
        QCOMPARE(f->DBGrid2->columnWidth(1), 260);
        QCOMPARE(f->DBGrid2->columnWidth(10), 37);
        QVERIFY(f->DBGrid2->isColumnHidden(9));
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Сменщик"));
        QCOMPARE(m->index(0, 8).data().toString(), QStringLiteral("5.00"));  // (5 - 0) x 1.00
        f->RadioButton1->setChecked(true);
        QCOMPARE(f->CurrentShift, 1);
    }

    // "да" is green; a double click makes it "no" (red), another makes it "ok" (green).
    void confirmation() {
        const QDate d(2026, 11, 2);
        const int w = fixture::worker(*dm, "Подтверждаемый");
        const int id = row(w, 1, d, 4, "да");
        f->DateT->setDate(d);
        f->onDateChosen();
        QCOMPARE(okColour(0), QColor(0, 128, 0));
        f->onConfirm();
        QCOMPARE(okOfRow(id), QStringLiteral("no"));
        QCOMPARE(okColour(0), QColor(255, 0, 0));
        f->onConfirm();
        QCOMPARE(okOfRow(id), QStringLiteral("ok"));
        QCOMPARE(okColour(0), QColor(0, 128, 0));
        // The foreman's double click changes nothing.
        const QString saved = f->RoleWord;
        f->RoleWord = TABEL_ROLE_FOREMAN;
        f->onConfirm();
        QCOMPARE(okOfRow(id), QStringLiteral("ok"));
        f->RoleWord = saved;
    }

    // "Изменить" and "Копия" skip the pay records of helpers, painting operators and brigade
    // helpers (a copy would pay twice); on a piece-work row "Копия" opens the dialog in copy mode.
    void changeAndCopy() {
        const QDate d(2026, 11, 3);
        for (const int payRecord : {7779, 7780, 7781})
            row(fixture::worker(*dm, QString("Аавтор %1").arg(payRecord)), 1, d, 1, "no",
                payRecord);
        const int w2 = fixture::worker(*dm, "Яковлев");
        row(w2, 1, d, 1);
        QList<int> modes;
        f->openPosition = [&](int mode) { modes << mode; };
        f->DateT->setDate(d);
        f->onDateChosen();
        QCOMPARE(dm->Smena1->RecordCount(), 4);
        for (int rec = 1; rec <= 3; ++rec) {
            dm->Smena1->setRecNo(rec);
            QVERIFY(dm->Smena1->FieldByName("o_id").toInt() >= 7779);
            f->onChange();
            f->onCopy();
            QVERIFY2(modes.isEmpty(), qPrintable(dm->Smena1->FieldByName("fio").toString()));
        }
        dm->Smena1->setRecNo(4);
        f->onChange();
        f->onCopy();
        f->onAdd();
        QCOMPARE(modes, (QList<int>{1, 2, 0}));
        QCOMPARE(dm->Smena1->RecNo(), 4);
        f->openPosition = nullptr;
    }

    // Deleting one of two rows lowers the cell to the other's hours; the last clears the cell only.
    void deletion() {
        ScriptedPrompter p;
        const QDate d(2026, 10, 14), other(2026, 10, 15);
        const int w = fixture::worker(*dm, "Удаляемый");
        row(w, 1, d, 3);
        row(w, 1, d, 5);
        row(w, 1, other, 7);
        daycells::upsert(*dm, ShiftCell{w, 1, d});
        daycells::upsert(*dm, ShiftCell{w, 1, other});
        f->RadioButton1->setChecked(true);
        f->DateT->setDate(d);
        f->onDateChosen();
        QCOMPARE(dm->Smena1->RecordCount(), 2);

        p.answers << false;  // No changes nothing
        f->onDelete();
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(p.shown[0].text, QStringLiteral("Удалить позицию из списка?"));
        QCOMPARE(dm->Smena1->RecordCount(), 2);

        dm->Smena1->setRecNo(1);
        const int firstHours = dm->Smena1->FieldByName("time").toInt();
        p.answers << true;
        f->onDelete();
        QCOMPARE(dm->Smena1->RecordCount(), 1);
        QCOMPARE(fixture::shiftCell(*dm, w, 1, d).toInt(), 8 - firstHours);
        p.answers << true;
        f->onDelete();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
        QVERIFY(fixture::shiftCell(*dm, w, 1, d).isNull());
        QCOMPARE(fixture::shiftCell(*dm, w, 1, other).toInt(), 7);
    }

    // With nothing in the journal, delete, change, copy and confirm do nothing and say nothing.
    void emptyJournal() {
        ScriptedPrompter p;
        int opened = 0;
        f->openPosition = [&](int) { ++opened; };
        f->DateT->setDate(QDate(2001, 1, 1));
        f->onDateChosen();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
        f->onDelete();
        f->onChange();
        f->onCopy();
        f->onConfirm();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(opened, 0);
        f->openPosition = nullptr;
    }

    // Every button and menu item opens its screen (the first window shown modally).
    void everyItemOpensItsScreen_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QDialog *>("screen");
        Forms &w = *forms;
        const QList<QPair<const char *, QDialog *>> items{
            {"N1", w.Form5.get()},          {"N3", w.Form3.get()},
            {"N4", w.Form4.get()},          {"N6", w.Form8.get()},
            {"N8", w.Form26.get()},         {"N9", w.Form27.get()},
            {"N13", w.Form19.get()},        {"N17", w.Form27.get()},
            {"N18", w.Form27.get()},        {"N19", w.Form31.get()},
            {"N20", w.Form27.get()},        {"N22", w.Form31.get()},
            {"N23", w.Form30.get()},        {"N10", w.Form18.get()},
            {"Button5", w.Form25.get()},    {"Button6", w.Form33.get()},
            {"Button7", w.Form33.get()},    {"N33", w.Calendar.get()},
            {"NOverview", w.overview.get()}};
        for (const auto &[item, screen] : items) QTest::newRow(item) << item << screen;
    }
    void everyItemOpensItsScreen() {
        QFETCH(QString, item);
        QFETCH(QDialog *, screen);
        ScriptedPrompter p;
        ScriptedRunner runner;
        QDialog *shown = nullptr;
        runner.steps << [&](QDialog *d) {
            shown = d;
            return int(QDialog::Rejected);
        };
        const std::optional<Opener> key = openerNamed(item);
        QVERIFY(key && f->openers.contains(*key));
        f->openers.value (*key)();
        QVERIFY(screen);
        QCOMPARE(shown, screen);
    }

    // Every way of settling on a date runs the date change once: the new date's rows are shown
    // and "Выходной" follows the day, so a position added next is priced for it.
    void dateChangeEveryWay_data() {
        QTest::addColumn<QString>("way");
        for (const char *w : {"calendar by keyboard", "arrow key", "wheel", "typing"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void dateChangeEveryWay() {
        QFETCH(QString, way);
        f->show();
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        sqlExec(*dm, "delete from accounts_dep.smena where data='12.12.2026'");
        row(fixture::worker(*dm, "Субботний"), 1, Saturday, 8);
        f->RadioButton1->setChecked(true);
        f->DateT->setDate(Friday);
        f->onDateChosen();
        QVERIFY(!f->CBox1->isChecked());
        QCOMPARE(dm->Smena1->RecordCount(), 0);
        QSignalSpy runs(dm->Smena4, &DataSet::opened);
        if (way == "calendar by keyboard") {
            QTest::keyClick(f, Qt::Key_D, Qt::ControlModifier);
            QCalendarWidget *calendar = f->DateT->calendarWidget();
            QTRY_VERIFY(calendar->isVisible());
            QWidget *days = calendar->findChild<QAbstractItemView *>();
            QTest::keyClick(days, Qt::Key_Right);
            QTest::keyClick(days, Qt::Key_Return);
            QTRY_VERIFY(!calendar->isVisible());
        } else {
            f->DateT->setFocus();
            if (way == "arrow key") {
                QTest::keyClick(f->DateT, Qt::Key_Up);
            } else if (way == "wheel") {
                const QPointF at(5, 5);
                QWheelEvent wheel(at, f->DateT->mapToGlobal(at), {}, {0, 120}, Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(f->DateT, &wheel);
            } else {
                QTest::keyClick(f->DateT, Qt::Key_1);
                QTest::keyClick(f->DateT, Qt::Key_2);
                QCOMPARE(runs.count(), 0);  // not while typing
            }
            f->DBGrid2->setFocus();
        }
        QTRY_COMPARE(runs.count(), 1);
        QTest::qWait(20);
        QCOMPARE(runs.count(), 1);
        QCOMPARE(f->DateT->date(), Saturday);
        QCOMPARE(dm->Smena1->param("data").toDate(), Saturday);
        QCOMPARE(dm->Smena1->RecordCount(), 1);
        QVERIFY(f->CBox1->isChecked());
        // However the calendar is left (here Escape after a move), the journal is the shown date's.
        f->DateT->setFocus();
        static_cast<DateEdit *>(f->DateT)->showCalendar();
        QTRY_VERIFY(f->DateT->calendarWidget()->isVisible());
        QWidget *days = f->DateT->calendarWidget()->findChild<QAbstractItemView *>();
        QTest::keyClick(days, Qt::Key_Left);
        QTest::keyClick(days, Qt::Key_Escape);
        QTRY_VERIFY(!f->DateT->calendarWidget()->isVisible());
        QTest::qWait(20);
        QCOMPARE(dm->Smena1->param("data").toDate(), f->DateT->date());
        // A calendar closed is a date chosen, the same date included.
        QCOMPARE(runs.count(), 2);
        f->hide();
    }

    // The journal's columns share the window's room: a long operation name (a brigade helper's
    // pay record) takes width from the text columns that do not need theirs, so "Заведен" stays
    // in view at the window's own size; a larger window widens the text columns.
    void journalColumnsShareTheRoom() {
        sqlExec(*dm, "delete from accounts_dep.smena where data='11.12.2026'");
        row(fixture::worker(*dm, "Бригадный"), 1, Friday, 8, "no", 7781);
        f->resize(1260, 700);
        f->show();
        f->RadioButton1->setChecked(true);
        f->DateT->setDate(Friday);
        f->onDateChosen();
        QTableView *g = f->DBGrid2;
        auto *m = static_cast<DataSetModel *>(g->model());
        QCOMPARE(m->index(0, m->columnOf("vid")).data().toString(),
                 QString("Подсобный рабочий бригады"));
        const auto rightEdge = [g] {
            int last = -1;
            for (int c = 0; c < g->model()->columnCount(); ++c)
                if (!g->isColumnHidden(c))
                    last = c;
            return g->horizontalHeader()->sectionPosition(last) + g->columnWidth(last);
        };
        QTRY_VERIFY(rightEdge() <= g->viewport()->width());
        QVERIFY(g->columnWidth(m->columnOf("vid")) >= neededColumnWidth(g, m->columnOf("vid")));
        for (int c = 0; c < m->columnCount(); ++c)
            if (!g->isColumnHidden(c))
                QVERIFY(g->columnWidth(c) >= neededColumnWidth(g, c));
        // With TABEL_SHOTS set to a folder: a picture of the journal there.
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty())
            QVERIFY(f->grab().save(shots + "/journal_brigade_helper.png"));
        const int marka = g->columnWidth(m->columnOf("marka"));
        f->resize(1600, 700);
        QTRY_VERIFY(g->columnWidth(m->columnOf("marka")) > marka + 50);
        QTRY_COMPARE(rightEdge(), g->viewport()->width());
        f->resize(1260, 700);
        f->hide();
    }

    // An arrow step keeps the focus in the date box, so the next arrow steps the date again;
    // the calendar closed on the same date applies the weekday rule to "Выходной" again.
    void dateBoxKeepsItsKeys() {
        f->show();
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->DateT->setDate(Friday);
        f->onDateChosen();
        f->DateT->setFocus();
        QTest::keyClick(f->DateT, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), f->DateT);
        QTest::keyClick(f->DateT, Qt::Key_Up);
        QCOMPARE(f->DateT->date(), Friday.addDays(2));
        QCOMPARE(dm->Smena1->param("data").toDate(), Friday.addDays(2));
        QVERIFY(f->CBox1->isChecked());
        f->CBox1->click();
        QVERIFY(!f->CBox1->isChecked());
        static_cast<DateEdit *>(f->DateT)->showCalendar();
        QTRY_VERIFY(f->DateT->calendarWidget()->isVisible());
        QTest::keyClick(f->DateT->calendarWidget()->findChild<QAbstractItemView *>(),
                        Qt::Key_Return);
        QTRY_VERIFY(!f->DateT->calendarWidget()->isVisible());
        QTRY_VERIFY(f->CBox1->isChecked());
        QCOMPARE(f->DateT->date(), Friday.addDays(2));
        QCOMPARE(QApplication::focusWidget(), f->DBGrid2);
        f->hide();
    }

    // "Покраска" and "Бригада" show the pay record at once on the shift it was written to,
    // whatever query an earlier action left current.
    void operatorRecordShownOnItsShift() {
        ScriptedPrompter p;
        const QDate d(2026, 10, 21);
        const int painter = fixture::worker(*dm, "Маляр");
        const int operatorId = fixture::worker(*dm, "Оператор смены");
        f->DateT->setDate(d);
        const std::array<QRadioButton *, 4> radios{f->RadioButton1, f->RadioButton2,
                                                   f->RadioButton3, f->RadioButton4};
        for (int shift = 1; shift <= 4; ++shift) {
            row(painter, shift, d, 8);
            f->onDateChosen();
            radios[shift - 1]->setChecked(true);
            // An earlier action left another shift's query current.
            f->CurrentQuery = dm->smenaQuery(shift == 1 ? 2 : 1);
            const int before = f->DBGrid2->model()->rowCount();
            OperatorDialog *dialog = forms->Form33.get();
            dialog->chooseOperator = [&] {
                return std::optional<ChosenWorker>(ChosenWorker{operatorId, "Оператор смены"});
            };
            ScriptedRunner runner;
            runner.steps << [&](QDialog *) {
                dialog->onChooseOperator();
                dialog->onAdd();
                dialog->onSave();
                return dialog->result();
            };
            runner.steps << [&](QDialog *) {
                forms->Form134->onChoose();
                return forms->Form134->result();
            };
            (shift % 2 ? f->Button6 : f->Button7)->click();
            QVERIFY2(p.shown.isEmpty(), qPrintable(p.texts().join('\n')));
            QCOMPARE(f->DBGrid2->model()->rowCount(), before + 1);
            QCOMPARE(dm->smenaQuery(shift)->RecordCount(), before + 1);
            QVERIFY(dm->smenaQuery(shift)->Locate("fio", "Оператор смены"));
            QCOMPARE(f->CurrentQuery, dm->smenaQuery(shift));
        }
        f->RadioButton1->setChecked(true);
    }

    // The entry date shows whole; the window fits a 1280 x 800 screen with every column in view.
    void fitsTheScreen() {
        auto *m = static_cast<DataSetModel *>(f->DBGrid2->model());
        const int vvod = m->columnOf("vvod");
        QVERIFY(f->DBGrid2->columnWidth(vvod) >=
                f->DBGrid2->fontMetrics().horizontalAdvance("31.12.2026") + 8);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QVERIFY(f->frameGeometry().width() <= 1280);
        QVERIFY(f->minimumSizeHint().width() <= 1280);
        int columns = 0;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!f->DBGrid2->isColumnHidden(c))
                columns += f->DBGrid2->columnWidth(c);
        QVERIFY2(columns <= f->DBGrid2->viewport()->width() + 1,
                 qPrintable(QString("%1 > %2").arg(columns).arg(f->DBGrid2->viewport()->width())));
        // Tab leaves the grid both ways; arrows stay in it.
        f->DBGrid2->setFocus();
        QTest::keyClick(f->DBGrid2, Qt::Key_Tab);
        QVERIFY(!f->DBGrid2->hasFocus());
        f->DBGrid2->setFocus();
        QTest::keyClick(f->DBGrid2, Qt::Key_Backtab);
        QVERIFY(!f->DBGrid2->hasFocus());
        f->hide();
    }

    // "Обновить" shows rows written elsewhere.
    void refresh() {
        const QDate d(2026, 10, 20);
        f->DateT->setDate(d);
        f->onDateChosen();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
        row(fixture::worker(*dm, "Другой"), 1, d, 2);
        f->onRefresh();
        QCOMPARE(dm->Smena1->RecordCount(), 1);
        // A row whose mark is null is never shown.
        sqlExec(*dm, "update accounts_dep.smena set ok=null where data='20.10.2026'");
        f->onRefresh();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
    }

    // The version guard refuses a database that missed a migration of this build, naming the
    // command that brings it up to date.
    void databaseBehindTheBuildRefused() {
        QSignalSpy behind(f, &MainWindow::schemaBehind);
        f->CheckVersion();
        QCOMPARE(behind.size(), 0);
        const int need = migrations::programLevel();
        sqlExec(*dm, QString("update accounts_dep.schema_migration set number = -number "
                             "where number = %1")
                         .arg(need));
        f->CheckVersion();
        sqlExec(*dm, QString("update accounts_dep.schema_migration set number = -number "
                             "where number = %1")
                         .arg(-need));
        QCOMPARE(behind.size(), 1);
        QCOMPARE(behind.first().at(0).toString(),
                 QString("База данных не обновлена для этой версии программы (уровень базы %1, "
                         "нужен %2). Администратору: tabel db upgrade %3")
                     .arg(need - 1)
                     .arg(need)
                     .arg(db->name()));
    }

    // "Сервис → Проверка базы данных…" is the service's: it tells what differs from what the
    // build expects, or that nothing does; the foreman does not see it.
    void databaseCheckFromTheMenu() {
        login(TABEL_ROLE_FOREMAN, Wednesday);
        QAction *check = f->findChild<QAction *>("DbCheck");
        QVERIFY(check);
        QVERIFY(!check->isVisible());
        login(TABEL_SERVICE_CODE2, Wednesday);
        QVERIFY(check->isVisible() && check->isEnabled());
        ScriptedPrompter p;
        check->trigger();
        sqlExec(*dm, "alter table accounts_dep.smena disable trigger smena_history");
        check->trigger();
        sqlExec(*dm, "alter table accounts_dep.smena enable trigger smena_history");
        QCOMPARE(p.shown.size(), 2);
        QCOMPARE(p.shown[0].text, QString("Расхождений нет."));
        QCOMPARE(p.shown[1].text, QString("Расхождения с тем, что ожидает эта версия программы:\n"
                                          "триггер истории smena_history отключен на "
                                          "accounts_dep.smena"));
    }

    // The red line over the journal: absent for a person login, shown for a superuser's
    // connection with what to do. Last: it connects the program as the superuser.
    void rightsWarningForSuperuserOnly() {
        login(TABEL_SERVICE_CODE2, Wednesday);
        auto *line = f->findChild<QLabel *>("rightsWarning");
        QVERIFY(line);
        QVERIFY(!line->isVisibleTo(f));
        dm->connectTo(db->connectionString("sys"));
        f->onActivate();
        QVERIFY(line->isVisibleTo(f));
        QCOMPARE(line->text(), QString("Права не защищены сервером: вход под суперпользователем "
                                       "sys (войдите личным пользователем, tabel users add)."));
        QVERIFY(line->styleSheet().contains("#c00000"));
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
