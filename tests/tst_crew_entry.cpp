// Crew entry: a crew typed on one grid and saved as one journal row per worker, with the same
// rules as a single position (prices, limits, duplicates, day cells, closed months, all or none);
// the grid's keys; "Как в прошлый раз"; a crew opened again from one of its rows; its helpers.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/data_module.h"
#include "data/transaction.h"
#include "production/crew_entry.h"
#include "production/position_dialog.h"
#include "reference/price_list.h"
#include "rules/production/month_closing.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"

namespace {
// A Saturday (a day off) and another; the crew works the night shift.
const QDate Day(2026, 11, 21);
const QDate OtherDay(2026, 11, 28);
const int Shift = 3;
Decimal dec(const char *t) {
    return *Decimal::parse(QString::fromLatin1(t));
}
// A number as the screens show it (the decimal comma).
QString num(const char *t) {
    return QString::fromLatin1(t).replace('.', QLocale().decimalPoint());
}
const QStringList Names{"Абрамов А.А.",  "Белов Б.Б.",  "Волков В.В.", "Гусев Г.Г.",
                        "Дмитриев Д.Д.", "Егоров Е.Е.", "Жуков Ж.Ж.",  "Зайцев З.З."};
}  // namespace

class TstCrewEntry : public DbTest {
    Q_OBJECT
    std::unique_ptr<CrewEntryDialog> crew;
    std::unique_ptr<PositionDialog> single;
    int product = 0, op = 0, paintProduct = 0, paintOp = 0;
    QVector<int> workers;
    int helper = 0;
    int helpersOpened = 0;

    JournalContext ctx(const QDate &date = Day, int shift = Shift) {
        DataSet *j = dm->smenaQuery(shift);
        j->Close();
        j->setParam("data", date);
        j->setParam("ok", "ta");
        j->Open();
        return {j, date, shift, date.dayOfWeek() >= 6};
    }
    // The price list's choice: the list's price with the day-off and shift factors.
    std::optional<PositionOperation> chosen(const JournalContext &c, bool paint = false) {
        const Decimal base = dec("12.345");
        return PositionOperation{paint ? paintProduct : product, paint ? paintOp : op,
                                 PriceList::factoredPrice(base, PriceContext{c.dayOff, c.shift}),
                                 base,
                                 paint ? "Шкаф; Покраска порошковая; Готовая продукция"
                                       : "Стол; Сварка; Готовая продукция"};
    }
    // One key as a user presses it, to the crew's grid.
    void key(Qt::Key k, const QString &text = QString()) {
        QTest::sendKeyEvent(QTest::Press, crew->DBGrid1, k, text, Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, crew->DBGrid1, k, text, Qt::NoModifier);
    }
    void type(const QString &text) {
        for (const QChar c : text) key(Qt::Key(c.toUpper().unicode()), QString(c));
    }
    // A new crew on the grid: worker by his first letters and Enter, then quantity, rejects and
    // hours each ended by Enter (empty: the default kept).
    void line(const QString &letters, const QString &qty, const QString &rejects = {},
              const QString &hours = {}) {
        type(letters);
        key(Qt::Key_Return);
        type(qty);
        key(Qt::Key_Return);
        type(rejects);
        key(Qt::Key_Return);
        type(hours);
        key(Qt::Key_Return);
    }
    void newCrew(const JournalContext &c) {
        crew->prepareNew(c);
        crew->onChooseOperation();
    }
    int count(const QString &where) {
        return sqlValue(*dm, "select count(*) from accounts_dep.smena where " + where).toInt();
    }
    int cellCount() { return sqlValue(*dm, "select count(*) from accounts_dep.h_tabel").toInt(); }

private slots:
    void initTestCase() {
        openDatabase();
        const int welding =
            sqlValue(*dm, "insert into accounts_dep.vid_oper(vid) values ('Сварка') returning id")
                .toInt();
        op = fixture::operation(*dm, "Стол", welding, &product);
        paintOp = fixture::operation(*dm, "Шкаф", 2, &paintProduct);
        for (const QString &n : Names) workers << fixture::worker(*dm, n);
        helper = fixture::worker(*dm, "Подсобный П.П.");
        crew = std::make_unique<CrewEntryDialog>(dm);
        crew->choosers.operation = [this](const JournalContext &c, int) { return chosen(c); };
        crew->openHelpers = [this](int) { ++helpersOpened; };
        single = std::make_unique<PositionDialog>(dm);
        single->choosers.operation = [this](const JournalContext &c, int) { return chosen(c); };
    }
    void init() {
        emptyTables({"smena", "h_tabel", "person_temp"});
        if (monthclosing::isClosed(*dm, Day))
            monthclosing::openMonth(*dm, Day.month(), Day.year(), "Исправление");
    }

    // Eight lines become eight journal rows, each exactly the row the position dialog writes for
    // the same worker and figures; each line shows the pay its row has in the journal (rejects
    // off, to the kopeck) and the total is theirs; every day cell equals its records.
    void eightLinesAreEightPositions() {
        ScriptedPrompter p;
        newCrew(ctx());
        QCOMPARE(crew->Edit3->text(), num("29.628"));
        const QStringList qty{"12", "7", "30", "15", "9", "11", "14", "100"};
        for (int i = 0; i < 8; ++i)
            line(Names[i].left(2), qty[i], i == 2 ? "3" : "", i == 5 ? "10" : "");
        QCOMPARE(crew->lineCount(), 9);  // the next line waits
        QVERIFY(crew->onSave());
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(count("true"), 8);
        QVERIFY(crew->saved());
        QCOMPARE(crew->lineCount(), 8);

        // The same figures through the position dialog, on another day off of the same shift.
        for (int i = 0; i < 8; ++i) {
            single->prepareAdd(ctx(OtherDay));
            single->onActivate();
            single->PosWorkerId = workers[i];
            single->Edit1->setText(Names[i]);
            single->onChooseOperation();
            single->Edit3->setText(qty[i]);
            single->Edit4->setText(i == 2 ? "3" : "0");
            single->Edit6->setText(i >= 5 ? "10" : "8");  // kept from the line above
            single->recalcPrices();
            QCOMPARE(crew->cellText(i, CrewEntryDialog::ColAmount),
                     sqlValue(*dm, QString("select round((kol_vo-brak)*cena::numeric, 2) from "
                                           "accounts_dep.smena where w_id=%1 and data='%2'")
                                       .arg(workers[i])
                                       .arg(Day.toString("dd.MM.yyyy")))
                         .toString()
                         .replace('.', QLocale().decimalPoint()));
            QCOMPARE(crew->cellText(i, CrewEntryDialog::ColWorker), Names[i]);
            QVERIFY(single->onSave());
            single->reject();
        }
        const QString cols =
            "w_id, i_id, o_id, cena, kol_vo, brak, smena, color, time, ok, vvod, "
            "round((kol_vo-brak)*cena::numeric, 2)";
        const QString rows =
            "select string_agg(concat_ws('|', %1), ';' order by w_id) from "
            "accounts_dep.smena where data='%2'";
        QCOMPARE(sqlValue(*dm, rows.arg(cols, Day.toString("dd.MM.yyyy"))).toString(),
                 sqlValue(*dm, rows.arg(cols, OtherDay.toString("dd.MM.yyyy"))).toString());
        QCOMPARE(count("cena=29.628 and time=8"), 10);  // 12,345 × 2 × 1,2
        // Every worker's day cell holds his day's hours.
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.h_tabel h where smena=3 and "
                          "d21 = (select sum(time) from accounts_dep.smena s where "
                          "s.w_id=h.w_id and s.smena=3 and s.data='21.11.2026')")
                     .toInt(),
                 8);
        // 30 pieces less 3 rejects at 29,628 pay 799,96; the eight lines 5777,47, as saved.
        QCOMPARE(crew->cellText(2, CrewEntryDialog::ColAmount), num("799.96"));
        QCOMPARE(crew->Label7->text(), "Строк: 8   Сумма: " + num("5777.47"));
        QCOMPARE(sqlValue(*dm,
                          "select sum(round((kol_vo-brak)*cena::numeric, 2)) from "
                          "accounts_dep.smena where data='21.11.2026'")
                     .toString(),
                 QString("5777.47"));
        // Saved lines are looked at, not typed over; helpers go to a saved line's row.
        QVERIFY(!crew->Button5->isEnabled());
        QVERIFY(crew->Button4->isEnabled());
        crew->onHelpers();
        QCOMPARE(helpersOpened, 1);
    }

    // A line that duplicates a journal row is named with its worker; nothing is written until it
    // is removed.
    void duplicateLineWritesNothing() {
        ScriptedPrompter p;
        fixture::journalRow(*dm, {workers[4], product, op, Day, Shift, 4, 5, 0, "no", 29.628});
        newCrew(ctx());
        for (int i = 0; i < 6; ++i) line(Names[i].left(2), "10");
        p.clear();
        QVERIFY(!crew->onSave());
        QCOMPARE(
            p.texts(),
            QStringList{"Строка 5, Дмитриев Д.Д.: Позиция с такими параметрами уже заведена!"});
        QCOMPARE(count("true"), 1);
        QCOMPARE(cellCount(), 0);
        QCOMPARE(crew->DBGrid1->currentIndex().row(), 4);
        // Removed by Delete on its line: the rest is written.
        key(Qt::Key_Delete);
        QCOMPARE(crew->lineCount(), 6);
        QVERIFY(crew->onSave());
        QCOMPARE(count("true"), 6);
    }

    // Bounds of a row refused per line with the field named; nothing written.
    void limitsPerLine_data() {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("rejects");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("column");
        QTest::newRow("quantity") << "1000000"
                                  << "0"
                                  << "8"
                                  << "Количество не может превышать 999999!" << 1;
        QTest::newRow("rejects") << "50000"
                                 << "40000"
                                 << "8"
                                 << "Брак не может превышать 32767!" << 2;
        QTest::newRow("rejects above quantity") << "5"
                                                << "6"
                                                << "8"
                                                << "Брак не может превышать количество!" << 2;
        QTest::newRow("hours") << "5"
                               << "0"
                               << "25"
                               << "Время не может превышать 24 ч!" << 3;
        QTest::newRow("pay") << "999999"
                             << "0"
                             << "8"
                             << "Сумма позиции не может превышать 9999999,99!" << 1;
    }
    void limitsPerLine() {
        QFETCH(QString, qty);
        QFETCH(QString, rejects);
        QFETCH(QString, hours);
        QFETCH(QString, message);
        QFETCH(int, column);
        ScriptedPrompter p;
        newCrew(ctx());
        line("Аб", "10");
        line("Бе", "10");
        line("Во", qty, rejects);
        // The hours typed after a click into their cell and left by a click: checked at the save
        // (Enter checks them at once).
        crew->DBGrid1->setCurrentIndex(crew->DBGrid1->model()->index(2, CrewEntryDialog::ColHours));
        type(hours);
        crew->DBGrid1->setCurrentIndex(
            crew->DBGrid1->model()->index(3, CrewEntryDialog::ColWorker));
        line("Гу", "10");
        QVERIFY(!crew->onSave());
        QCOMPARE(p.texts(), QStringList{"Строка 3, Волков В.В.: " + message});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(crew->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(crew->DBGrid1->currentIndex().column(), column);
        QCOMPARE(count("true"), 0);
        QCOMPARE(cellCount(), 0);
        QVERIFY(!crew->saved());
    }

    // A closed month writes nothing: refused before the save and by the server inside it.
    void closedMonthWritesNothing() {
        ScriptedPrompter p;
        newCrew(ctx());
        line("Аб", "10");
        line("Бе", "11");
        monthclosing::closeMonth(*dm, Day.month(), Day.year(), "Офис");
        QVERIFY(!crew->onSave());
        QCOMPARE(p.texts(), QStringList{"Месяц 11.2026 закрыт. Изменения запрещены."});
        QCOMPARE(count("true"), 0);
        QVERIFY(!crew->saved());
        // The server refuses it as well, all lines rolled back.
        QVector<CrewLine> lines(2);
        for (int i = 0; i < 2; ++i) {
            lines[i].record =
                PositionRecord{workers[i], product, op, dec("10"), 5, 0, 8, Day, Shift, 0};
            lines[i].fio = Names[i];
        }
        QVERIFY_THROWS_EXCEPTION(MonthClosed, writeCrew(*dm, lines));
        QVERIFY(!Transaction::anyOpen());
        QCOMPARE(count("true"), 0);
        QCOMPARE(cellCount(), 0);
    }

    // All lines or none: the last line's worker deleted meanwhile leaves no row of the others.
    void allOrNone() {
        ScriptedPrompter p;
        const int gone = fixture::worker(*dm, "Ушедший У.У.");
        QVector<CrewLine> lines(3);
        for (int i = 0; i < 3; ++i) {
            lines[i].record = PositionRecord{
                i < 2 ? workers[i] : gone, product, op, dec("10"), 5, 0, 8, Day, Shift, 0};
            lines[i].fio = i < 2 ? Names[i] : "Ушедший У.У.";
        }
        sqlExec(*dm, QString("delete from accounts_dep.person where id=%1").arg(gone));
        QVERIFY_THROWS_EXCEPTION(Refusal, writeCrew(*dm, lines));
        QCOMPARE(count("true"), 0);
        QCOMPARE(cellCount(), 0);
        QVERIFY(p.shown.isEmpty());
    }

    // The grid's keys: letters find the worker (the list follows), Enter or a digit takes him;
    // Enter walks quantity, rejects, hours and the next line's worker; rejects start at 0, hours
    // at the shift's usual hours and then as the line above; Down moves a line, Delete removes
    // one; a worker goes in once.
    void keys() {
        ScriptedPrompter p;
        // The shift's usual hours are a worker's day in it (two rows of 6 make 12), not a row's.
        for (const int w : {workers[7], workers[6]}) {
            const QDate d = Day.addDays(w == workers[7] ? -3 : -4);
            fixture::journalRow(*dm, {w, product, op, d, Shift, 6, 5, 0, "no", 10});
            fixture::journalRow(*dm, {w, paintProduct, paintOp, d, Shift, 6, 5, 0, "no", 10});
        }
        fixture::journalRow(*dm,
                            {workers[5], product, op, Day.addDays(-4), Shift, 7, 5, 0, "no", 10});
        newCrew(ctx());
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColRejects), QStringLiteral("0"));
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColHours),
                 QStringLiteral("12"));  // usual in shift 3
        type("д");
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColWorker), QStringLiteral("д"));
        QCOMPARE(crew->Workers->RecordCount(), 1);
        QCOMPARE(crew->Workers->FieldByName("fio").toString(), Names[4]);
        type("7");  // a digit takes him and starts the quantity
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColWorker), Names[4]);
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColQuantity), QStringLiteral("7"));
        type("5");
        key(Qt::Key_Return);
        QCOMPARE(crew->DBGrid1->currentIndex().column(), int(CrewEntryDialog::ColRejects));
        type("2");
        key(Qt::Key_Return);
        type("10");
        key(Qt::Key_Return);
        QCOMPARE(crew->DBGrid1->currentIndex(), crew->DBGrid1->model()->index(1, 0));
        QCOMPARE(crew->cellText(1, CrewEntryDialog::ColHours), QStringLiteral("10"));  // from above
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColAmount), num("2162.84"));  // 73 × 29,628
        // Up and Down among the workers found, Backspace takes a letter back.
        type("ж");
        QCOMPARE(crew->Workers->RecordCount(), 1);
        key(Qt::Key_Backspace);
        QCOMPARE(crew->Workers->RecordCount(), 9);
        type("е");  // Егоров
        key(Qt::Key_Return);
        QCOMPARE(crew->cellText(1, CrewEntryDialog::ColWorker), Names[5]);
        // Down leaves the line at once, its rejects and hours kept.
        type("3");
        key(Qt::Key_Down);
        QCOMPARE(crew->DBGrid1->currentIndex(), crew->DBGrid1->model()->index(2, 0));
        QCOMPARE(crew->lineCount(), 3);
        // The same worker again: refused, the letters stay.
        type("дм");
        key(Qt::Key_Return);
        QCOMPARE(p.texts(), QStringList{"Работник Дмитриев Д.Д. уже есть в бригаде (строка 1)!"});
        QCOMPARE(crew->cellText(2, CrewEntryDialog::ColWorker), QStringLiteral("дм"));
        // Up moves to the line above in the same column; Delete removes a line.
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        key(Qt::Key_Up);
        QCOMPARE(crew->DBGrid1->currentIndex().row(), 1);
        key(Qt::Key_Delete);
        QCOMPARE(crew->lineCount(), 2);
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColWorker), Names[4]);
        // Letters do nothing in a number cell.
        crew->DBGrid1->setCurrentIndex(crew->DBGrid1->model()->index(0, 1));
        type("ab");
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColQuantity), QStringLiteral("75"));
        p.answers << true;
        crew->onExit();
    }

    // What a foreman meets while typing: letters that find nobody are told at once (and at
    // Enter, and at the save with what was typed), in red until taken back; hours no day holds
    // are told on leaving their cell, which keeps them, and are never carried to the next line.
    void toldWhileTyping() {
        ScriptedPrompter p;
        newCrew(ctx());
        const auto colour = [this](int row) {
            return crew->DBGrid1->model()
                ->index(row, CrewEntryDialog::ColWorker)
                .data(Qt::ForegroundRole)
                .value<QColor>();
        };
        const QString nobody = "Нет работника, ФИО которого начинается с «Бю»!";
        type("Бю");
        QCOMPARE(p.texts(), QStringList{nobody});
        QCOMPARE(colour(0), QColor(255, 0, 0));
        type("р");
        QCOMPARE(p.texts().size(), 1);  // once, not at every letter
        key(Qt::Key_Return);
        QCOMPARE(p.texts().last(), "Нет работника, ФИО которого начинается с «Бюр»!");
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColWorker), QStringLiteral("Бюр"));
        type("5");  // a digit takes nobody either
        QCOMPARE(p.texts().size(), 3);
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColQuantity), QString());
        p.clear();
        QVERIFY(!crew->onSave());
        QCOMPARE(p.texts(),
                 QStringList{"Строка 1: Нет работника, ФИО которого начинается с «Бюр»!"});
        QCOMPARE(count("true"), 0);
        key(Qt::Key_Backspace);
        key(Qt::Key_Backspace);
        QCOMPARE(colour(0), QColor(0, 0, 255));
        key(Qt::Key_Return);
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColWorker), Names[1]);

        // Quantity 11, rejects 2, hours 25: told on Enter, the cell kept for the next digits.
        p.clear();
        type("11");
        key(Qt::Key_Return);
        type("2");
        key(Qt::Key_Return);
        type("25");
        key(Qt::Key_Return);
        QCOMPARE(p.texts(), QStringList{"Время не может превышать 24 ч!"});
        QCOMPARE(crew->DBGrid1->currentIndex(),
                 crew->DBGrid1->model()->index(0, CrewEntryDialog::ColHours));
        QCOMPARE(crew->lineCount(), 1);
        type("9");
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColHours), QStringLiteral("9"));
        key(Qt::Key_Return);
        QCOMPARE(crew->lineCount(), 2);
        QCOMPARE(crew->cellText(1, CrewEntryDialog::ColHours), QStringLiteral("9"));
        // 9 pieces paid at 29,628: the pay its row will have, to the kopeck.
        QCOMPARE(crew->cellText(0, CrewEntryDialog::ColAmount), num("266.65"));
        // Hours past a day left by the mouse are not carried either: the next line takes the
        // shift's usual hours.
        type("Во");
        key(Qt::Key_Return);
        type("4");
        crew->DBGrid1->setCurrentIndex(crew->DBGrid1->model()->index(1, CrewEntryDialog::ColHours));
        type("0");
        QCOMPARE(crew->cellText(1, CrewEntryDialog::ColHours), QStringLiteral("90"));
        crew->DBGrid1->setCurrentIndex(
            crew->DBGrid1->model()->index(1, CrewEntryDialog::ColQuantity));
        key(Qt::Key_Down);
        QCOMPARE(crew->lineCount(), 3);
        QCOMPARE(crew->cellText(2, CrewEntryDialog::ColHours), QStringLiteral("8"));
        p.answers << true;
        crew->onExit();
    }

    // "Как в прошлый раз": the workers of the last crew on the product and operation, in the
    // order they were entered, with their hours; quantities left to type.
    void likeLastTime() {
        ScriptedPrompter p;
        const QDate before = Day.addDays(-7);
        // An earlier crew, entered first; the last one; another operation entered later.
        fixture::journalRow(*dm,
                            {workers[1], product, op, before.addDays(3), 2, 8, 5, 0, "no", 10});
        fixture::journalRow(*dm, {workers[2], product, op, before, 1, 10, 5, 0, "no", 10});
        fixture::journalRow(*dm, {workers[0], product, op, before, 1, 8, 5, 0, "no", 10});
        fixture::journalRow(*dm, {workers[6], product, op, before, 1, 6, 5, 0, "no", 10});
        fixture::journalRow(*dm, {workers[3], paintProduct, paintOp, before, 1, 8, 5, 0, "no", 10});
        newCrew(ctx());
        crew->onLastCrew();
        QCOMPARE(crew->lineCount(), 3);
        const int order[] = {2, 0, 6}, hours[] = {10, 8, 6};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(crew->cellText(i, CrewEntryDialog::ColWorker), Names[order[i]]);
            QCOMPARE(crew->cellText(i, CrewEntryDialog::ColQuantity), QString());
            QCOMPARE(crew->cellText(i, CrewEntryDialog::ColRejects), QStringLiteral("0"));
            QCOMPARE(crew->cellText(i, CrewEntryDialog::ColHours), QString::number(hours[i]));
        }
        QCOMPARE(crew->DBGrid1->currentIndex(), crew->DBGrid1->model()->index(0, 1));
        // Quantity and Down, line by line.
        type("11");
        key(Qt::Key_Down);
        type("12");
        key(Qt::Key_Down);
        type("13");
        QVERIFY(crew->onSave());
        QCOMPARE(count(QString("data='%1' and smena=3 and o_id=%2")
                           .arg(Day.toString("dd.MM.yyyy"))
                           .arg(op)),
                 3);
        QCOMPARE(count(QString("w_id=%1 and kol_vo=12 and time=8 and smena=3").arg(workers[0])), 1);
        // No crew before on an operation: said so, nothing filled.
        crew->choosers.operation = [this](const JournalContext &c, int) { return chosen(c, true); };
        newCrew(ctx(OtherDay));
        crew->choosers.operation = [this](const JournalContext &c, int) { return chosen(c); };
        sqlExec(*dm, QString("delete from accounts_dep.smena where o_id=%1").arg(paintOp));
        p.clear();
        crew->onLastCrew();
        QCOMPARE(p.texts(), QStringList{"Бригада на этой операции ещё не заводилась."});
        QCOMPARE(crew->lineCount(), 1);
        // A painting operation asks for its colour before anything is written.
        line("Аб", "5");
        p.clear();
        QVERIFY(!crew->onSave());
        QCOMPARE(p.texts(), QStringList{"Все поля должны быть заполнены!"});
        crew->Edit2->setText("7035");
        QVERIFY(crew->onSave());
        QCOMPARE(count("color=7035"), 1);
    }

    // A crew opened again from any of its rows: its lines as written; changed lines update their
    // rows (the mark kept), a deleted line's row goes with its day cell, a new line is added.
    void openedAgainForCorrection() {
        ScriptedPrompter p;
        newCrew(ctx());
        line("Аб", "10");
        line("Бе", "11");
        line("Во", "12");
        QVERIFY(crew->onSave());
        const int first = crew->lineRowId(0), third = crew->lineRowId(2);
        sqlExec(*dm, QString("update accounts_dep.smena set ok='ok' where id=%1").arg(first));
        // Another crew of the same day on another colour is not this one.
        fixture::journalRow(*dm, {workers[3], product, op, Day, Shift, 8, 5, 0, "no", 10, 5});
        JournalContext c = ctx();
        QVERIFY(c.journal->Locate("id", third));
        QVERIFY(crew->prepareCrewOf(c));
        QCOMPARE(crew->windowTitle(), QStringLiteral("Изменение бригады (139)"));
        QCOMPARE(crew->lineCount(), 3);
        QCOMPARE(crew->cellText(1, CrewEntryDialog::ColWorker), Names[1]);
        QCOMPARE(crew->cellText(1, CrewEntryDialog::ColQuantity), QStringLiteral("11"));
        QCOMPARE(crew->Edit1->text(), QStringLiteral("Стол; Сварка; Готовая продукция"));
        // Line 1: quantity 20; line 3 deleted; a new line for Гусев.
        QCOMPARE(crew->DBGrid1->currentIndex(), crew->DBGrid1->model()->index(0, 1));
        type("20");
        crew->DBGrid1->setCurrentIndex(crew->DBGrid1->model()->index(2, 0));
        p.answers << true;
        key(Qt::Key_Delete);
        QCOMPARE(p.texts(), QStringList{"Удалить позицию из списка?"});
        crew->DBGrid1->setCurrentIndex(crew->DBGrid1->model()->index(1, 3));
        key(Qt::Key_Down);
        line("Гу", "9");
        QVERIFY(crew->onSave());
        QCOMPARE(count(QString("id=%1 and kol_vo=20 and ok='ok'").arg(first)), 1);
        QCOMPARE(count(QString("id=%1").arg(third)), 0);
        QVERIFY(fixture::shiftCell(*dm, workers[2], Shift, Day).isNull());
        QCOMPARE(count(QString("w_id=%1 and color=0 and kol_vo=9").arg(workers[3])), 1);
        QCOMPARE(count("color=5"), 1);
        QCOMPARE(count("true"), 4);
        // A pay record's row has no crew.
        const int pay =
            fixture::journalRow(*dm, {workers[5], product, 7779, Day, Shift, 2, 1, 0, "no", 40});
        c = ctx();
        QVERIFY(c.journal->Locate("id", pay));
        QVERIFY(!crew->prepareCrewOf(c));
    }

    // Helpers of a crew's row are attached as a position's: the position dialog opens on the
    // saved row in its helper stage and pays them 0.7 of the row's earnings per hour.
    void helpersOfACrewRow() {
        ScriptedPrompter p;
        newCrew(ctx());
        line("Аб", "12", "2", "5");
        QVERIFY(crew->onSave());
        JournalContext c = ctx();
        QVERIFY(c.journal->Locate("id", crew->lineRowId(0)));
        single->choosers.helper = [this]() -> std::optional<ChosenWorker> {
            return ChosenWorker{helper, "Подсобный П.П.", 3};
        };
        single->prepareHelpers(c);
        QVERIFY(!single->Button1->isEnabled());
        QVERIFY(single->CheckBox1->isEnabled());
        single->CheckBox1->setChecked(true);
        single->onHelpersWanted();
        single->onAddHelper();
        QCOMPARE(single->AuxRate.toString(2), QStringLiteral("41.48"));  // 29,628 × 0,7 × 10 / 5
        single->onSaveHelpers();
        QCOMPARE(count(QString("w_id=%1 and o_id=7779 and cena=124.44 and time=3 and smena=3")
                           .arg(helper)),
                 1);
        QCOMPARE(count(QString("id=%1 and kol_vo=12").arg(crew->lineRowId(0))), 1);
        QVERIFY(p.shown.isEmpty());
    }
};

QTEST_MAIN(TstCrewEntry)
#include "tst_crew_entry.moc"
