// The piece-work timesheet against the real database: its four modes with their figures and
// columns, the month totals, the year list, the rebuild of the hourly rows (and its rollback)
// and the export.
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/same_rows.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/timesheet_grid.h"

namespace {
// November 2026 has 30 days and starts on a Sunday.
const QDate Nov2(2026, 11, 2), Nov3(2026, 11, 3), Nov4(2026, 11, 4), Nov5(2026, 11, 5);

// The four mode statements as first written, a subquery per worker and figure.
QString firstModeStatement(int mode) {
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QString("sum(h.d%1) as d%1").arg(d);
    QString head, tail;
    const QString k = QString::number(mode);
    if (mode == 0) {
        head =
            "select p.s_caption fio, p.id,h.i_type,\n"
            "(select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and "
            "s.data>=:d_date2 and s.w_id=p.id) i_time,\n"
            "(select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena s where "
            "s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id) f_price,\n"
            "(select case when coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else "
            "coalesce(sum((s.kol_vo-s.brak)*s.cena)/sum(time),0)::numeric(10,2) end from "
            "accounts_dep.smena s where s.data<:d_date5 and s.data>=:d_date6 and s.w_id=p.id) "
            "average_price,\n";
        tail =
            "from  cmn_contractor.person p, accounts_dep.h_tabel h\nwhere h.year=:i_year and "
            "h.month=:i_month and h.w_id=p.id and i_type=0\ngroup by p.id, p.s_caption, "
            "h.i_type\norder by fio";
    } else if (mode == 1) {
        head =
            "select p.s_caption fio, p.id,\n"
            "coalesce((select sum(s.time) from accounts_dep.smena s where s.data<:d_date1 and "
            "s.data>=:d_date2 and s.w_id=p.id),0)+\n"
            "coalesce((select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date7 and "
            "f.d_date>=:d_date8 and f.id_p=p.id),0) i_time,\n"
            "coalesce((select sum((s.kol_vo-s.brak)*s.cena)::numeric(10,2)from accounts_dep.smena "
            "s where s.data<:d_date3 and s.data>=:d_date4 and s.w_id=p.id),0)+ \n"
            "coalesce((select sum(f.cnt*f.price)::numeric(10,2)from accounts_dep.fatigue f where "
            "f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id),0) f_price,\n";
        tail =
            "from  cmn_contractor.person p, accounts_dep.h_tabel h\nwhere h.year=:i_year and "
            "h.month=:i_month and h.w_id=p.id\ngroup by p.id, p.s_caption\norder by fio";
    } else {
        head = QString(
                   "select p.s_caption fio, p.id,h.i_type, case when h.i_night=0 then 'дн.' else "
                   "'ноч.' end as s_night, h.i_night,\n"
                   "(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and "
                   "f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) "
                   "i_time,\n"
                   "(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where "
                   "f.d_date<:d_date3 and f.d_date>=:d_date4 and f.id_p=p.id and f.id_o=%1 and "
                   "f.i_night=h.i_night) f_price,\n"
                   "(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else "
                   "coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end \n"
                   "from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and "
                   "f.id_p=p.id and f.id_o=%1 and f.i_night=h.i_night) average_price,\n")
                   .arg(k);
        tail = QString(
                   "from  cmn_contractor.person p, accounts_dep.h_tabel h\nwhere h.year=:i_year "
                   "and h.month=:i_month and h.w_id=p.id and i_type=%1 \ngroup by p.id, "
                   "p.s_caption, h.i_type, h.i_night\norder by fio")
                   .arg(k);
    }
    return head + days.join(",\n") + "\n" + tail;
}
}  // namespace

class TstPieceWorkTimesheet : public DbTest {
    Q_OBJECT
    std::unique_ptr<PieceWorkTimesheet> f;
    int product = 0, op = 0;

    void journal(int worker, int shift, QDate date, int hours, int qty, double price) {
        fixture::journalRow(
            *dm, {worker, product, op, date, shift, hours, qty, 0, QStringLiteral("no"), price});
    }
    void entry(int worker, int kind, QDate date, int hours, const QString &price, int night = 0,
               int group = 1) {
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                             "i_mnth, i_year, cnt, price, i_night) values (%1, %2, %3, '%4', %5, "
                             "%6, %7, %8, %9)")
                         .arg(group)
                         .arg(kind)
                         .arg(worker)
                         .arg(date.toString("dd.MM.yyyy"))
                         .arg(date.month())
                         .arg(date.year())
                         .arg(hours)
                         .arg(price)
                         .arg(night));
    }
    // A timesheet row: cells as "d2=8, d3=4".
    void hRow(int worker, int month, int year, const QString &cells, int shift = 1, int type = 0,
              int night = 0, int group = 0) {
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, month, year, smena, i_type, "
                             "i_night, id_nom) values (%1, %2, %3, %4, %5, %6, %7)")
                         .arg(worker)
                         .arg(month)
                         .arg(year)
                         .arg(shift)
                         .arg(type)
                         .arg(night)
                         .arg(group));
        if (!cells.isEmpty())
            sqlExec(*dm, QString("update accounts_dep.h_tabel set %1 where id=(select max(id) "
                                 "from accounts_dep.h_tabel)")
                             .arg(cells));
    }
    int count(const QString &sql) { return sqlValue(*dm, sql).toInt(); }
    void openOn(PieceWorkTimesheet::Mode mode, QDate today) {
        f->today = [today] { return today; };
        f->prepare(mode);
    }
    // The shown text of a row's field.
    QString shown(int row, const QString &field) {
        TimesheetGridModel *m = f->model();
        return m->index(row, m->columnOf(field)).data().toString();
    }
    int rowOf(const QString &fio, const QString &night = QString()) {
        DataSet *q = f->CurrentQuery27;
        for (int r = 0; r < q->RecordCount(); ++r)
            if (q->value(r, "fio").toString() == fio &&
                (night.isEmpty() || q->value(r, "s_night").toString() == night))
                return r;
        return -1;
    }

private slots:
    void initTestCase() {
        openDatabase();
        op = fixture::operation(*dm, "Полка", 2, &product);
        f = std::make_unique<PieceWorkTimesheet>(dm);
    }
    void cleanup() {
        f->finish();
        emptyTables({"h_tabel", "smena", "fatigue"});
    }

    // Piece work: journal hours and money of the month per worker over his shift rows; the
    // money per hour is empty when there are no hours; hourly rows and other months stay out.
    void pieceWorkMode() {
        const int a = fixture::worker(*dm, "Астахов"), b = fixture::worker(*dm, "Белов"),
                  c = fixture::worker(*dm, "Васин");
        journal(a, 1, Nov2, 8, 10, 2.5);
        journal(a, 2, Nov3, 4, 3, 5);
        journal(a, 1, QDate(2026, 12, 1), 7, 100, 1);  // next month
        journal(b, 1, Nov4, 0, 4, 1.5);                // money without hours
        hRow(a, 11, 2026, "d2=8");
        hRow(a, 11, 2026, "d3=4", 2);
        hRow(a, 11, 2026, "d3=5", 0, 7777);  // hourly row: not piece work
        hRow(b, 11, 2026, "d4=0");
        hRow(c, 11, 2026, "d5=3");  // no journal records
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 11, 20));
        QCOMPARE(f->windowTitle(), QString("Табель сделка (27)"));
        QCOMPARE(f->Tag, 9);
        QCOMPARE(f->CurrentQuery27, f->H_Tabel0);
        QCOMPARE(f->CurrentQuery27->RecordCount(), 3);
        const int ra = rowOf("Астахов"), rb = rowOf("Белов"), rc = rowOf("Васин");
        QCOMPARE(shown(ra, "i_time"), QString("12"));
        QCOMPARE(shown(ra, "f_price"), QString("40.00"));
        QCOMPARE(shown(ra, "average_price"), QString("3.33"));
        QCOMPARE(shown(ra, "d2"), QString("8"));
        QCOMPARE(shown(ra, "d3"), QString("4"));
        QCOMPARE(shown(rb, "i_time"), QString("0"));
        QCOMPARE(shown(rb, "f_price"), QString("6.00"));
        QCOMPARE(shown(rb, "average_price"), QString("0.00"));  // no hours: 0 an hour
        QCOMPARE(shown(rc, "i_time"), QString());
        QCOMPARE(shown(rc, "f_price"), QString());
        QCOMPARE(shown(rc, "d5"), QString("3"));
        // Columns of the mode and the month: a 30-day month hides day 31 and widens the names.
        QVERIFY(f->DBGrid->isColumnHidden(1));
        QVERIFY(!f->DBGrid->isColumnHidden(35));
        QVERIFY(f->DBGrid->isColumnHidden(32));
        QVERIFY(!f->DBGrid->isColumnHidden(31));
        QCOMPARE(f->DBGrid->columnWidth(0), 238 + 20);
        QCOMPARE(f->model()->titleColor(2), QColor(Qt::red));  // 1 November: Sunday
        QVERIFY(!f->model()->titleColor(3).isValid());
        QCOMPARE(f->model()->index(ra, 2).data(Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        QCOMPARE(f->model()->index(ra, 33).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(225, 228, 255));
        // Afterwards the columns are back as they were.
        f->finish();
        QCOMPARE(f->DBGrid->columnWidth(0), 208);
        QVERIFY(!f->DBGrid->isColumnHidden(1));
        QVERIFY(!f->CurrentQuery27->Active() && !f->q_year->Active());
    }

    // December's figures run to the first of January; a 28-day month hides three days and
    // gives their width to the names, the same however often a short month is loaded.
    void monthBounds() {
        const int a = fixture::worker(*dm, "Гусев");
        journal(a, 1, QDate(2026, 12, 31), 8, 1, 1);
        journal(a, 1, QDate(2027, 1, 1), 5, 1, 1);
        hRow(a, 12, 2026, "d31=8");
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 12, 3));
        QCOMPARE(shown(0, "i_time"), QString("8"));
        QCOMPARE(f->DBGrid->columnWidth(0), 238);

        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 2, 3));
        QVERIFY(f->DBGrid->isColumnHidden(30) && f->DBGrid->isColumnHidden(31) &&
                f->DBGrid->isColumnHidden(32));
        QCOMPARE(f->DBGrid->columnWidth(0), 238 + 60);
        f->cb_year->setCurrentIndex(f->cb_year->findText("2027"));
        emit f->cb_year->activated(f->cb_year->currentIndex());
        QCOMPARE(f->year(), 2027);
        QCOMPARE(f->DBGrid->columnWidth(0), 238 + 60);
        // February three times, then a long month and back: always the same width.
        for (int i = 0; i < 3; ++i) f->load();
        QCOMPARE(f->DBGrid->columnWidth(0), 238 + 60);
        f->ComboBox1->setCurrentIndex(2);
        QCOMPARE(f->DBGrid->columnWidth(0), 238);
        f->ComboBox1->setCurrentIndex(1);
        QCOMPARE(f->DBGrid->columnWidth(0), 238 + 60);
    }

    // One click, one workbook: while an export runs, its button and what would reload the rows
    // are disabled, so a second click (the second half of a double click) starts nothing.
    void exportButtonDisabledWhileExporting() {
        ScriptedPrompter p;
        const int a = fixture::worker(*dm, "Лавров"), b = fixture::worker(*dm, "Львов");
        hRow(a, 11, 2026, "d2=8");
        hRow(b, 11, 2026, "d3=7");
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 11, 20));
        const int rows = f->CurrentQuery27->RecordCount();
        FakeSpreadsheetProgram calc;
        QStringList during;
        // Runs while the export lets the window take input after its first row.
        QMetaObject::invokeMethod(
            f.get(),
            [&] {
                const QList<QWidget *> controls{f->Button2, f->Button3, f->Button5, f->ComboBox1,
                                                f->cb_year};
                for (QWidget *w : controls)
                    if (w->isEnabled())
                        during << w->objectName();
                f->Button2->click();
            },
            Qt::QueuedConnection);
        f->Button2->click();
        QCOMPARE(during, QStringList());
        QVERIFY(f->Button2->isEnabled() && f->ComboBox1->isEnabled() && f->Button3->isEnabled());
        QVERIFY(p.shown.isEmpty());
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QVERIFY(s.has(QString("A%1").arg(rows + 2)));
        QCOMPARE(f->Button2->text(), QString("Excel (%1 из %1)").arg(rows));
    }

    // The last record of a worker's month deleted, or moved to another worker or group, takes
    // his timesheet row with it on every path that clears a cell: he is no longer listed, as
    // after a rebuild.
    void lastRecordTakesItsRow() {
        ScriptedPrompter p;
        const QDate d(2026, 11, 10);
        const int gone = fixture::worker(*dm, "Ушедший"), from = fixture::worker(*dm, "Отдавший");
        const int to = fixture::worker(*dm, "Принявший");
        PositionRecord r;
        r.worker = gone;
        r.product = product;
        r.operation = op;
        r.price = Decimal(2);
        r.quantity = 3;
        r.hours = 5;
        r.date = d;
        const auto first = writePosition(*dm, r);
        PositionRecord moved = r;
        moved.worker = from;
        const auto second = writePosition(*dm, moved);
        QVERIFY(first && second);
        const qint64 other = sqlValue(*dm,
                                      "insert into cmn_classifier.item(s_caption) values "
                                      "('Другая') returning id")
                                 .toLongLong();
        HourlyEntry e;
        e.group = 1;
        e.kind = 7777;
        e.worker = gone;
        e.date = d;
        e.hours = 3;
        e.price = Decimal(100);
        writeHourlyEntry(*dm, e);
        HourlyEntry e2 = e;
        e2.worker = from;
        writeHourlyEntry(*dm, e2);
        const auto entryOf = [this](int worker) {
            DataSet q("entry");
            q.setDatabase(dm->ADO_DB);
            q.setSql(QString("select * from accounts_dep.fatigue where id_p=%1").arg(worker));
            q.Open();
            return entryImage(q);
        };
        const auto rowsOf = [this](int worker, const QString &where) {
            return count(QString("select count(*) from accounts_dep.h_tabel where w_id=%1 and "
                                 "month=11 and year=2026 and %2")
                             .arg(worker)
                             .arg(where));
        };
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 11, 20));
        QVERIFY(rowOf("Ушедший") >= 0 && rowOf("Отдавший") >= 0);

        deletePosition(*dm, journalImage(*first, r, "no"));
        PositionRecord taken = moved;
        taken.worker = to;
        QVERIFY(writePosition(*dm, taken, journalImage(*second, moved, "no")));
        f->load();
        QCOMPARE(rowOf("Ушедший"), -1);
        QCOMPARE(rowOf("Отдавший"), -1);
        QVERIFY(rowOf("Принявший") >= 0);
        QCOMPARE(rowsOf(gone, "smena>0") + rowsOf(from, "smena>0"), 0);

        deleteHourlyEntry(*dm, entryOf(gone));
        HourlyEntry regrouped = e2;
        regrouped.group = other;
        writeHourlyEntry(*dm, regrouped, entryOf(from));
        QCOMPARE(rowsOf(gone, "smena=0"), 0);
        QCOMPARE(rowsOf(from, "smena=0 and id_nom=1"), 0);
        QCOMPARE(rowsOf(from, QString("smena=0 and id_nom=%1").arg(other)), 1);
        openOn(PieceWorkTimesheet::Maintenance, QDate(2026, 11, 20));
        QCOMPARE(rowOf("Ушедший"), -1);
        QVERIFY(rowOf("Отдавший") >= 0);
        QVERIFY(p.shown.isEmpty());
    }

    // Maintenance and average-rate modes: one row per worker and night flag with the hours,
    // money and rate of that kind and flag.
    void hourlyModes() {
        const int d = fixture::worker(*dm, "Данилов"), e = fixture::worker(*dm, "Ершов");
        entry(d, 7777, Nov2, 8, "100");
        entry(d, 7777, Nov4, 2, "110");
        entry(d, 7777, Nov3, 4, "150", 1);
        entry(d, 7778, Nov5, 6, "50");
        entry(e, 7777, Nov5, 0, "90");
        hRow(d, 11, 2026, "d2=8, d4=2", 0, 7777, 0, 1);
        hRow(d, 11, 2026, "d3=4", 0, 7777, 1, 1);
        hRow(d, 11, 2026, "d5=6", 0, 7778, 0, 1);
        hRow(e, 11, 2026, "d5=0", 0, 7777, 0, 1);

        openOn(PieceWorkTimesheet::Maintenance, QDate(2026, 11, 20));
        QCOMPARE(f->windowTitle(), QString("Табель хоз. работы (27)"));
        QCOMPARE(f->CurrentQuery27->RecordCount(), 3);
        const int day = rowOf("Данилов", "дн."), night = rowOf("Данилов", "ноч.");
        QVERIFY(day >= 0 && night >= 0);
        QCOMPARE(shown(day, "i_time"), QString("10"));
        QCOMPARE(shown(day, "f_price"), QString("1020.00"));
        QCOMPARE(shown(day, "average_price"), QString("102.00"));
        QCOMPARE(shown(day, "d4"), QString("2"));
        QCOMPARE(shown(night, "i_time"), QString("4"));
        QCOMPARE(shown(night, "f_price"), QString("600.00"));
        QCOMPARE(shown(night, "average_price"), QString("150.00"));
        QCOMPARE(shown(rowOf("Ершов"), "average_price"), QString("0.00"));  // no hours: 0
        QVERIFY(!f->DBGrid->isColumnHidden(1) && !f->DBGrid->isColumnHidden(35));
        QCOMPARE(f->DBGrid->columnWidth(0), 208 + 20);

        openOn(PieceWorkTimesheet::AverageRate, QDate(2026, 11, 20));
        QCOMPARE(f->windowTitle(), QString("Табель ср. сдельная (27)"));
        QCOMPARE(f->CurrentQuery27->RecordCount(), 1);
        QCOMPARE(shown(0, "s_night"), QString("дн."));
        QCOMPARE(shown(0, "i_time"), QString("6"));
        QCOMPARE(shown(0, "f_price"), QString("300.00"));
        QCOMPARE(shown(0, "average_price"), QString("50.00"));
    }

    // The general mode adds journal and hourly hours and money over all the worker's rows;
    // the totals show each kind's money, and "Итого:" adds them even when a part is missing.
    void generalModeAndTotals() {
        const int a = fixture::worker(*dm, "Жданов");
        journal(a, 1, Nov2, 8, 10, 2.5);  // 25
        journal(a, 1, Nov3, 1, 0, 9);     // no pieces: out of "Сделка:"
        entry(a, 7777, Nov3, 2, "100");   // 200
        entry(a, 7778, Nov4, 3, "50");    // 150
        hRow(a, 11, 2026, "d2=8, d3=1");
        hRow(a, 11, 2026, "d3=2", 0, 7777, 0, 1);
        hRow(a, 11, 2026, "d4=3", 0, 7778, 0, 1);
        openOn(PieceWorkTimesheet::General, QDate(2026, 11, 20));
        QCOMPARE(f->windowTitle(), QString("Общий табель (27)"));
        QCOMPARE(f->CurrentQuery27->RecordCount(), 1);
        QCOMPARE(shown(0, "i_time"), QString("14"));
        QCOMPARE(shown(0, "f_price"), QString("375.00"));
        QCOMPARE(shown(0, "d3"), QString("3"));
        QVERIFY(f->DBGrid->isColumnHidden(1) && f->DBGrid->isColumnHidden(35));
        QCOMPARE(f->DBGrid->columnWidth(0), 304 + 20);
        QCOMPARE(f->DBText1->text(), QString("150.00"));  // Ср. сдел.
        QCOMPARE(f->DBText2->text(), QString("200.00"));  // Хоз. работы
        QCOMPARE(f->DBText3->text(), QString("25.00"));   // Сделка
        QCOMPARE(f->DBText4->text(), QString("375.00"));  // Итого

        // October: piece work only.
        journal(a, 1, QDate(2026, 10, 5), 8, 4, 10);
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 10, 20));
        QCOMPARE(f->DBText3->text(), QString("40.00"));
        QCOMPARE(f->DBText2->text(), QString());
        QCOMPARE(f->DBText1->text(), QString());
        QCOMPARE(f->DBText4->text(), QString("40.00"));
        // September: nothing at all.
        f->ComboBox1->setCurrentIndex(8);
        QCOMPARE(f->DBText3->text(), QString());
        QCOMPARE(f->DBText4->text(), QString());
    }

    // Numbers on screen take the decimal comma of the user's locale, in the grid and in the
    // month totals alike.
    void decimalComma() {
        const int a = fixture::worker(*dm, "Запятов");
        journal(a, 1, Nov2, 3, 10, 1.25);
        hRow(a, 11, 2026, "d2=3");
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 11, 20));
        const QString money = shown(rowOf("Запятов"), "f_price");
        const QString rate = shown(rowOf("Запятов"), "average_price");
        const QString total = f->DBText3->text();
        QLocale::setDefault(before);
        QCOMPARE(money, QString("12,50"));
        QCOMPARE(rate, QString("4,17"));
        QVERIFY2(total.contains(',') && !total.contains('.'), qPrintable(total));
    }

    // The year box holds the years with rows and always the current year and the next, so a
    // month of a year without rows yet can be rebuilt.
    void yearList() {
        const int a = fixture::worker(*dm, "Зайцев");
        hRow(a, 5, 2020, "d1=8");
        openOn(PieceWorkTimesheet::Maintenance, QDate(2027, 3, 10));
        QStringList items;
        for (int i = 0; i < f->cb_year->count(); ++i) items << f->cb_year->itemText(i);
        QCOMPARE(items, (QStringList{"2020", "2027", "2028"}));
        QCOMPARE(f->cb_year->currentText(), QString("2027"));
        QCOMPARE(f->ComboBox1->currentText(), QString("Март"));
        entry(a, 7777, QDate(2027, 3, 2), 5, "10");
        f->Button3->click();
        QCOMPARE(count("select d2 from accounts_dep.h_tabel where year=2027 and month=3 and "
                       "i_type=7777"),
                 5);
        QCOMPARE(f->CurrentQuery27->RecordCount(), 1);
    }

    // The rebuild writes one row per worker, kind, night flag and group with each day's hours;
    // stale hourly rows go; shift rows and other months stay.
    void rebuildHourlyRows() {
        ScriptedPrompter p;
        const int a = fixture::worker(*dm, "Исаев"), b = fixture::worker(*dm, "Карпов");
        entry(a, 7777, Nov2, 3, "10");
        entry(a, 7777, Nov2, 2, "10");        // same key and day: 5
        entry(a, 7777, Nov3, 4, "10", 1);     // night
        entry(a, 7777, Nov4, 6, "10", 0, 2);  // another group
        entry(a, 7778, Nov5, 7, "10");
        entry(b, 7777, QDate(2026, 10, 30), 1, "10");  // another month
        hRow(a, 11, 2026, "d20=9", 0, 7777, 0, 1);     // stale cell
        hRow(b, 11, 2026, "d1=9", 0, 7778, 0, 1);      // stale row
        hRow(a, 11, 2026, "d2=8", 1);                  // shift row
        hRow(b, 10, 2026, "d30=1", 0, 7777, 0, 1);     // October
        openOn(PieceWorkTimesheet::Maintenance, QDate(2026, 11, 20));
        f->Button3->click();
        QVERIFY(p.shown.isEmpty());
        QVERIFY(!f->PB->isVisible());
        const auto cell = [&](int kind, int night, int group, int day) {
            return sqlValue(*dm, QString("select d%1 from accounts_dep.h_tabel where w_id=%2 and "
                                         "i_type=%3 and i_night=%4 and id_nom=%5 and month=11")
                                     .arg(day)
                                     .arg(a)
                                     .arg(kind)
                                     .arg(night)
                                     .arg(group));
        };
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where month=11 and smena=0"), 4);
        QCOMPARE(cell(7777, 0, 1, 2).toInt(), 5);
        QVERIFY(cell(7777, 0, 1, 20).isNull());
        QCOMPARE(cell(7777, 1, 1, 3).toInt(), 4);
        QCOMPARE(cell(7777, 0, 2, 4).toInt(), 6);
        QCOMPARE(cell(7778, 0, 1, 5).toInt(), 7);
        QCOMPARE(
            count(QString("select d2 from accounts_dep.h_tabel where smena=1 and w_id=%1").arg(a)),
            8);
        QCOMPARE(count("select d30 from accounts_dep.h_tabel where month=10"), 1);
        QVERIFY(f->CurrentQuery27->Active());
        QCOMPARE(f->CurrentQuery27->RecordCount(), 2);  // Исаев дн. and ноч.

        // A failure half-way changes nothing.
        const int bad = fixture::worker(*dm, "Ломов");
        entry(bad, 7777, QDate(2026, 11, 25), 1, "10");
        sqlExec(*dm, QString("create function pg_temp_refuse() returns trigger language plpgsql "
                             "as $f$ begin if new.w_id=%1 then raise exception 'refused'; end if; "
                             "return new; end $f$")
                         .arg(bad));
        sqlExec(*dm,
                "create trigger refuse before insert on accounts_dep.h_tabel for each row "
                "execute function pg_temp_refuse()");
        sqlExec(*dm, "update accounts_dep.fatigue set cnt=1 where cnt=7");
        f->Button3->click();
        sqlExec(*dm, "drop trigger refuse on accounts_dep.h_tabel");
        sqlExec(*dm, "drop function pg_temp_refuse()");
        QCOMPARE(p.shown.size(), 1);
        // The server's English goes under the program's sentence, never alone.
        QCOMPARE(p.shown[0].text, QStringLiteral("Сервер базы данных не выполнил действие."));
        QVERIFY(p.shown[0].details.contains("refused"));
        QCOMPARE(cell(7778, 0, 1, 5).toInt(), 7);
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where month=11 and smena=0"), 4);
        QVERIFY(!f->PB->isVisible());
        QVERIFY(f->CurrentQuery27->Active());

        // A month without entries loses its hourly rows.
        f->ComboBox1->setCurrentIndex(8);
        hRow(a, 9, 2026, "d1=8", 0, 7777, 0, 1);
        f->Button3->click();
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where month=9"), 0);
    }

    // The export writes the shown table: titles, the day columns from column 3, hours, money
    // and rate; the night mark only in the hourly modes, no rate in the general mode.
    void exportModes() {
        ScriptedPrompter p;
        // Each export hands its own workbook to a spreadsheet program of its own.
        const auto exported = [this] {
            FakeSpreadsheetProgram calc;
            f->Button2->click();
            return readSheet(calc.waitForFile());
        };
        const int a = fixture::worker(*dm, "Макаров"), b = fixture::worker(*dm, "Носов");
        journal(a, 1, Nov2, 8, 10, 2.5);
        journal(a, 2, Nov3, 4, 3, 5);
        journal(b, 1, Nov4, 0, 4, 1.5);
        entry(a, 7777, Nov5, 2, "100", 1);
        hRow(a, 11, 2026, "d2=8");
        hRow(a, 11, 2026, "d3=4", 2);
        hRow(b, 11, 2026, "d4=0");
        hRow(a, 11, 2026, "d5=2", 0, 7777, 1, 1);

        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 11, 20));
        SheetContent s = exported();
        QVERIFY(s.ok);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(s.value("A1"), QString("Ноябрь 2026"));
        QVERIFY(s.cells["A1"].bold && s.cells["A1"].textFormat);
        QCOMPARE(s.value("A2"), QString("Фамилия И.О."));
        QVERIFY(!s.has("B2"));
        QCOMPARE(s.value("C2"), QString("1"));
        QCOMPARE(s.value("AG2"), QString("31"));
        QCOMPARE(s.value("AH2"), QString("Итого (ч.)"));
        QCOMPARE(s.value("AI2"), QString("Итого (р.)"));
        QCOMPARE(s.value("AJ2"), QString("Час (р.)"));
        QCOMPARE(s.value("A3"), QString("Макаров"));
        QVERIFY(!s.has("B3") && !s.has("C3"));
        QCOMPARE(s.value("D3"), QString("8"));
        QCOMPARE(s.value("E3"), QString("4"));
        QCOMPARE(s.value("AH3"), QString("12"));
        QCOMPARE(s.value("AI3"), QString("40"));
        QVERIFY(!s.cells["AI3"].isString);
        QCOMPARE(s.value("AJ3"), QString("3.33"));
        QCOMPARE(s.value("A4"), QString("Носов"));
        QCOMPARE(s.value("AH4"), QString("0"));
        QCOMPARE(s.value("AJ4"), QString("0"));  // no hours: 0 an hour
        QVERIFY(!s.cells["AJ4"].isString);
        QVERIFY(!s.has("A5"));
        QCOMPARE(f->Button2->text(), QString("Excel (2 из 2)"));

        openOn(PieceWorkTimesheet::General, QDate(2026, 11, 20));
        s = exported();
        QVERIFY(!s.has("AJ2") && !s.has("B3") && !s.has("AJ3"));
        QCOMPARE(s.value("AH3"), QString("14"));
        QCOMPARE(s.value("AI3"), QString("240"));

        openOn(PieceWorkTimesheet::Maintenance, QDate(2026, 11, 20));
        s = exported();
        QCOMPARE(s.value("B3"), QString("ноч."));
        QVERIFY(s.cells["B3"].textFormat);
        QCOMPARE(s.value("G3"), QString("2"));
        QCOMPARE(s.value("AJ3"), QString("100"));
        QCOMPARE(f->Button2->text(), QString("Excel (1 из 1)"));

        // Without a spreadsheet program: the two messages.
        FakeSpreadsheetProgram none{QString()};
        f->Button2->click();
        QCOMPARE(p.texts(), (QStringList{"Невозможно открыть Microsoft Excel.",
                                         "Ошибка открытия файла Microsoft Excel."}));
        // Closing the window puts the caption back.
        f->show();
        f->hide();
        QCOMPARE(f->Button2->text(), QString("Excel"));
    }

    // Обновить re-reads the rows and keeps the cursor's row number.
    void refresh() {
        const int a = fixture::worker(*dm, "Орлов"), b = fixture::worker(*dm, "Петров");
        hRow(a, 11, 2026, "d2=8");
        hRow(b, 11, 2026, "d2=8");
        openOn(PieceWorkTimesheet::PieceWork, QDate(2026, 11, 20));
        f->CurrentQuery27->setRecNo(2);
        sqlExec(*dm, QString("update accounts_dep.h_tabel set d3=5 where w_id=%1").arg(b));
        f->Button5->click();
        QCOMPARE(f->CurrentQuery27->RecNo(), 2);
        QCOMPARE(shown(1, "d3"), QString("5"));
    }

    // A refresh keeps the name column at the mode's and month's width (a 30-day month adds its
    // hidden day's width) and brings the month totals under the grid up to the rows above them.
    void refreshKeepsWidthsAndTotals_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("nameWidth");
        QTest::newRow("piece work") << int(PieceWorkTimesheet::PieceWork) << 238;
        QTest::newRow("maintenance") << int(PieceWorkTimesheet::Maintenance) << 208;
        QTest::newRow("general") << int(PieceWorkTimesheet::General) << 304;
    }
    void refreshKeepsWidthsAndTotals() {
        QFETCH(int, mode);
        QFETCH(int, nameWidth);
        const int a = fixture::worker(*dm, "Обновляемый");
        journal(a, 1, Nov2, 8, 10, 2.5);
        entry(a, 7777, Nov3, 2, "100");
        hRow(a, 11, 2026, "d2=8");
        hRow(a, 11, 2026, "d3=2", 0, 7777, 0, 1);
        openOn(PieceWorkTimesheet::Mode(mode), QDate(2026, 11, 20));
        QCOMPARE(f->DBGrid->columnWidth(0), nameWidth + 20);
        QCOMPARE(f->DBText4->text(), QString("225.00"));
        entry(a, 7777, QDate(2026, 11, 5), 1, "100");
        sqlExec(*dm, "update accounts_dep.h_tabel set d5=1 where i_type=7777");
        f->Button5->click();
        QCOMPARE(f->DBGrid->columnWidth(0), nameWidth + 20);
        QCOMPARE(f->DBText2->text(), QString("300.00"));
        QCOMPARE(f->DBText4->text(), QString("325.00"));
        // With TABEL_SHOTS set to a folder: a picture of the timesheet after the refresh there.
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty())
            QVERIFY(f->grab().save(shots + "/piece_work_after_refresh_" +
                                   QString(QTest::currentDataTag()).replace(' ', '_') + ".png"));
    }

    // Each mode's statement returns exactly the rows of the statement first written, on a
    // month with the edge cases: journal hours without money and money without hours, rejects,
    // day and night entries of both kinds, entries without price, workers with timesheet rows
    // but no records, and records of the neighbouring months.
    void statementsMatchFirstText() {
        const int a = fixture::worker(*dm, "Сверка А."), b = fixture::worker(*dm, "Сверка Б.");
        const int c = fixture::worker(*dm, "Сверка В.");
        journal(a, 1, Nov2, 8, 10, 2.5);
        journal(a, 2, Nov3, 0, 5, 3.1);
        journal(b, 1, Nov4, 6, 4, 0);
        journal(b, 1, QDate(2026, 12, 1), 5, 100, 1);
        sqlExec(*dm, "update accounts_dep.smena set brak=2 where kol_vo=10");
        entry(a, 7777, Nov2, 3, "10");
        entry(a, 7777, Nov5, 2, "12.5", 1);
        entry(b, 7778, Nov3, 4, "null");
        entry(b, 7778, Nov4, 0, "9");
        entry(c, 7777, QDate(2026, 10, 31), 7, "10");
        for (const int w : {a, b, c}) {
            hRow(w, 11, 2026, "d2=8", 1);
            hRow(w, 11, 2026, "d3=3", 0, 7777, 0, 1);
            hRow(w, 11, 2026, "d5=2", 0, 7777, 1, 1);
            hRow(w, 11, 2026, "d4=4", 0, 7778, 0, 1);
        }
        QHash<QString, QVariant> params{{"i_year", 2026}, {"i_month", 11}};
        for (int i = 1; i <= 8; ++i)
            params.insert(QString("d_date%1").arg(i),
                          i % 2 ? QDate(2026, 12, 1) : QDate(2026, 11, 1));
        const QList<std::pair<int, DataSet *>> modes{
            {0, f->H_Tabel0}, {1, f->H_Tabel_all}, {7777, f->H_Tabel7777}, {7778, f->H_Tabel7778}};
        for (const auto &[mode, query] : modes) {
            const QStringList expected = statementRows(*dm, firstModeStatement(mode), params);
            QVERIFY(expected.size() >= 3);
            compareRows(statementRows(*dm, query->sqlText(), params), expected, {"fio"});
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(TstPieceWorkTimesheet)
#include "tst_piece_work_timesheet.moc"
