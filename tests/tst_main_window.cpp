// The main window's journal: day-off box, shift buttons, the confirmation colours and double
// click, change and copy, deletion with its day cell, and an empty journal.
#include <QCheckBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "production/day_cells.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "ui/dataset_model.h"

namespace {
const QDate Saturday(2026, 12, 12), Wednesday(2026, 12, 9), Sunday(2026, 12, 13);
}

class TstMainWindow : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<Forms> forms = std::make_unique<Forms>();
    TForm1 *f = nullptr;
    TDataModule6 *dm = nullptr;
    int product = 0, op = 0, helperOp = 7779;

    int row(int worker, int shift, QDate date, int hours, const QString &ok = "no", int o = 0) {
        return fixture::journalRow(*dm, {worker, product, o ? o : op, date, shift, hours, 5, 0, ok});
    }
    // Logs in with a word and activates the window on a given "today".
    void login(const QString &word, QDate today) {
        ScriptedRunner runner;
        runner.steps << [](QDialog *) { return int(QDialog::Accepted); };
        forms->Form23->Edit1->setText(word);
        forms->Form23->Button1Click();
        f->today = [today] { return today; };
        f->FormActivate();
    }
    QColor okColour(int row) {
        auto *m = static_cast<DataSetModel *>(f->DBGrid2->model());
        return m->index(row, m->columnOf("ok")).data(Qt::ForegroundRole).value<QColor>();
    }
    QString okOfRow(int id) {
        return sqlValue(*dm, QString("select ok from accounts_dep.smena where id=%1").arg(id)).toString();
    }

private slots:
    void initTestCase() {
        db = std::make_unique<TestDb>();
        QVERIFY(startProgram({db->name(), db->host()}, *forms));
        f = forms->Form1.get();
        dm = forms->DataModule6.get();
        op = fixture::operation(*dm, "Шкаф", 2, &product);
    }
    void cleanupTestCase() {
        forms.reset();
        db.reset();
    }

    // Activation on a Saturday ticks the box; a Wednesday clears it; a Sunday ticks it again.
    void dayOffFollowsTheCalendar() {
        login(TABEL_SERVICE_CODE2, Saturday);
        QCOMPARE(f->DateT->date(), Saturday);
        QVERIFY(f->CBox1->isChecked());
        QVERIFY(f->CBox1->styleSheet().contains("rgb(255, 0, 0)"));
        f->DateT->setDate(Wednesday);
        f->DateTCloseUp();
        QVERIFY(!f->CBox1->isChecked());
        QVERIFY(f->CBox1->styleSheet().isEmpty());
        f->DateT->setDate(Sunday);
        f->DateTCloseUp();
        QVERIFY(f->CBox1->isChecked());
        // Activation on a weekday never clears a ticked box.
        f->today = [] { return Wednesday; };
        f->FormActivate();
        QVERIFY(f->CBox1->isChecked());
        QCOMPARE(dm->Smena3->param("data").toDate(), Wednesday);
    }

    void gridColumnsAndShiftButtons() {
        const int w = fixture::worker(*dm, "Сменщик");
        row(w, 1, Wednesday, 4);
        row(w, 2, Wednesday, 6);
        row(w, 2, Wednesday, 2);
        f->DateT->setDate(Wednesday);
        f->DateTCloseUp();
        QCOMPARE(f->DBGrid2->model()->rowCount(), 1);
        f->RadioButton2->setChecked(true);
        QCOMPARE(f->CurrentShift, 2);
        QCOMPARE(f->DBGrid2->model()->rowCount(), 2);
        QVERIFY(f->RadioButton2->styleSheet().contains("rgb(0, 128, 0)"));
        QVERIFY(f->RadioButton1->styleSheet().isEmpty());
        auto *m = f->DBGrid2->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c) titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Фамилия И.О.", "Марка изделия", "Операция", "Вид", "Цвет", "Часы",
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
        f->DateTCloseUp();
        QCOMPARE(okColour(0), QColor(0, 128, 0));
        f->DBGrid2DblClick();
        QCOMPARE(okOfRow(id), QStringLiteral("no"));
        QCOMPARE(okColour(0), QColor(255, 0, 0));
        f->DBGrid2DblClick();
        QCOMPARE(okOfRow(id), QStringLiteral("ok"));
        QCOMPARE(okColour(0), QColor(0, 128, 0));
        // The foreman's double click changes nothing.
        const QString saved = f->RoleWord;
        f->RoleWord = TABEL_ROLE_FOREMAN;
        f->DBGrid2DblClick();
        QCOMPARE(okOfRow(id), QStringLiteral("ok"));
        f->RoleWord = saved;
    }

    // "Изменить" skips helper and painting-operator rows; "Копия" opens the dialog in copy mode.
    void changeAndCopy() {
        const QDate d(2026, 11, 3);
        const int w = fixture::worker(*dm, "Аавтор");
        row(w, 1, d, 1, "no", 7779);
        const int w2 = fixture::worker(*dm, "Яковлев");
        row(w2, 1, d, 1);
        QList<int> modes;
        f->openPosition = [&](int mode) { modes << mode; };
        f->DateT->setDate(d);
        f->DateTCloseUp();
        QCOMPARE(dm->Smena1->RecordCount(), 2);
        dm->Smena1->setRecNo(1);
        f->Button2Click();
        f->N21Click();
        QVERIFY(modes.isEmpty());
        dm->Smena1->setRecNo(2);
        f->Button2Click();
        f->N21Click();
        f->Button1Click();
        QCOMPARE(modes, (QList<int>{1, 2, 0}));
        QCOMPARE(dm->Smena1->RecNo(), 2);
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
        f->DateTCloseUp();
        QCOMPARE(dm->Smena1->RecordCount(), 2);

        p.answers << false;  // No changes nothing
        f->Button3Click();
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(p.shown[0].text, QStringLiteral("Удалить позицию из списка?"));
        QCOMPARE(dm->Smena1->RecordCount(), 2);

        dm->Smena1->setRecNo(1);
        const int firstHours = dm->Smena1->FieldByName("time").toInt();
        p.answers << true;
        f->Button3Click();
        QCOMPARE(dm->Smena1->RecordCount(), 1);
        QCOMPARE(fixture::shiftCell(*dm, w, 1, d).toInt(), 8 - firstHours);
        p.answers << true;
        f->Button3Click();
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
        f->DateTCloseUp();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
        f->Button3Click();
        f->Button2Click();
        f->N21Click();
        f->DBGrid2DblClick();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(opened, 0);
        f->openPosition = nullptr;
    }

    // Every button and menu item opens its screen (the first window shown modally).
    void everyItemOpensItsScreen_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("screen");
        const QList<QPair<const char *, const char *>> items{
            {"N1", "TForm5"},     {"N3", "TForm3"},      {"N4", "TForm4"},   {"N6", "TForm8"},
            {"N8", "TForm26"},    {"N9", "TForm27"},     {"N13", "TForm19"}, {"N17", "TForm27"},
            {"N18", "TForm27"},   {"N19", "TForm31"},    {"N20", "TForm27"}, {"N22", "TForm31"},
            {"N23", "TForm30"},   {"N10", "TForm18"},    {"Button5", "TForm25"},
            {"Button6", "TForm33"}, {"Button7", "TForm33"}};
        for (const auto &[item, screen] : items) QTest::newRow(item) << item << screen;
    }
    void everyItemOpensItsScreen() {
        QFETCH(QString, item);
        QFETCH(QString, screen);
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString shown;
        runner.steps << [&](QDialog *d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        };
        QVERIFY(f->openers.contains(item));
        f->openers.value(item)();
        QCOMPARE(shown, screen);
    }

    // "Обновить" shows rows written elsewhere.
    void refresh() {
        const QDate d(2026, 10, 20);
        f->DateT->setDate(d);
        f->DateTCloseUp();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
        row(fixture::worker(*dm, "Другой"), 1, d, 2);
        f->Button8Click();
        QCOMPARE(dm->Smena1->RecordCount(), 1);
        // A row whose mark is null is never shown.
        sqlExec(*dm, "update accounts_dep.smena set ok=null where data='20.10.2026'");
        f->Button8Click();
        QCOMPARE(dm->Smena1->RecordCount(), 0);
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_main_window.moc"
