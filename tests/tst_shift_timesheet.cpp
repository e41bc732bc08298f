// The timesheet by shifts against the real database: the shift tabs and their drawing, the
// month rebuild from the journal (and its rollback), the export, what is printed and the year
// list.
#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/shared_sql.h"
#include "reports/hours_timesheet_print.h"
#include "rules/production/day_cells.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/same_rows.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/shift_tabs_sql.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"
#include "ui/column_fit.h"
#include "ui/frozen_columns.h"

namespace {
// November 2026 has 30 days and starts on a Sunday.
const QDate Nov1(2026, 11, 1), Nov2(2026, 11, 2), Nov3(2026, 11, 3), Nov4(2026, 11, 4);
}  // namespace

class TstShiftTimesheet : public DbTest {
    Q_OBJECT
    std::unique_ptr<ShiftTimesheet> f;
    int product = 0, op = 0;

    int row(int worker, int shift, QDate date, int hours, int qty = 1, double price = 1.0) {
        return fixture::journalRow(
            *dm, {worker, product, op, date, shift, hours, qty, 0, QStringLiteral("no"), price});
    }
    int count(const QString &sql) { return sqlValue(*dm, sql).toInt(); }
    QString fios(int shift) {
        QStringList names;
        DataSet *q = f->gridModel(shift)->dataSet();
        for (int r = 0; r < q->RecordCount(); ++r) names << q->value(r, "fio").toString();
        return names.join(',');
    }
    QVariant cellRole(int shift, int row, int day, int role) {
        TimesheetGridModel *m = f->gridModel(shift);
        return m->index(row, day).data(role);
    }
    QColor fg(int shift, int row, int day) {
        return cellRole(shift, row, day, Qt::ForegroundRole).value<QBrush>().color();
    }
    // A row of another worker's rows of the month with the given hours per day (dN=value).
    void hTabelRow(int worker, int shift, int month, int year, const QString &cells, int type = 0) {
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, smena, month, year, i_type, "
                             "%1) values (%2, %3, %4, %5, %6, %7)")
                         .arg(cells.section('=', 0, 0))
                         .arg(worker)
                         .arg(shift)
                         .arg(month)
                         .arg(year)
                         .arg(type)
                         .arg(cells.section('=', 1, 1)));
    }

private slots:
    void initTestCase() {
        openDatabase();
        op = fixture::operation(*dm, "Стол", 2, &product);
        f = std::make_unique<ShiftTimesheet>(dm);
        f->today = [] { return QDate(2026, 12, 12); };
    }
    void cleanup() { emptyTables({"h_tabel", "smena", "fatigue"}); }

    // The rebuild writes one row per worker and shift with the day's hours and leaves the days
    // without work empty; stale cells and rows go, hourly rows and other months stay.
    void rebuildFromJournal() {
        ScriptedPrompter p;
        const int a = fixture::worker(*dm, "Андреев А.А."),
                  b = fixture::worker(*dm, "Борисов Б.Б.");
        row(a, 1, Nov2, 5);
        row(a, 1, Nov2, 3);  // same day and shift: 8
        row(a, 2, Nov3, 9);
        row(a, 4, Nov4, 2);  // overtime gets a row too
        row(b, 1, Nov3, 7);
        row(b, 1, QDate(2026, 10, 31), 4);        // another month
        hTabelRow(a, 1, 11, 2026, "d10=12");      // stale cell of a day without work
        hTabelRow(b, 3, 11, 2026, "d3=6");        // stale row of a shift without work
        hTabelRow(a, 0, 11, 2026, "d5=4", 7777);  // hourly row
        hTabelRow(b, 1, 10, 2026, "d31=4");       // October's row

        f->prepare(Nov2);
        f->Button1->click();
        QVERIFY(p.shown.isEmpty());
        QVERIFY(!f->PB->isVisible());
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where month=11 and smena>0"), 4);
        QCOMPARE(fixture::shiftCell(*dm, a, 1, Nov2).toInt(), 8);
        QVERIFY(fixture::shiftCell(*dm, a, 1, QDate(2026, 11, 10)).isNull());
        QVERIFY(fixture::shiftCell(*dm, a, 1, Nov3).isNull());
        QCOMPARE(fixture::shiftCell(*dm, a, 2, Nov3).toInt(), 9);
        QCOMPARE(fixture::shiftCell(*dm, a, 4, Nov4).toInt(), 2);
        QCOMPARE(fixture::shiftCell(*dm, b, 1, Nov3).toInt(), 7);
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where smena=3"), 0);
        QCOMPARE(count(QString("select d5 from accounts_dep.h_tabel where w_id=%1 and "
                               "i_type=7777")
                           .arg(a)),
                 4);
        QCOMPARE(count(QString("select d31 from accounts_dep.h_tabel where w_id=%1 and "
                               "month=10")
                           .arg(b)),
                 4);
        // The tabs show the rebuilt rows.
        QCOMPARE(fios(1), QString("Андреев А.А.,Борисов Б.Б."));
        QCOMPARE(fios(2), QString("Андреев А.А."));
        QCOMPARE(fios(3), QString());
        QCOMPARE(f->gridModel(1)->index(0, 32).data().toString(), QString("8"));

        // A month without journal records loses its shift rows, keeps its hourly rows.
        f->prepare(QDate(2026, 9, 15));
        hTabelRow(a, 1, 9, 2026, "d1=8");
        hTabelRow(a, 0, 9, 2026, "d1=3", 7778);
        f->Button1->click();
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where month=9 and smena>0"), 0);
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel where month=9 and smena=0"), 1);
    }

    // A failure half-way leaves the month as it was and shows the database's message.
    void rebuildFailureChangesNothing() {
        ScriptedPrompter p;
        const int a = fixture::worker(*dm, "Алексеев"), bad = fixture::worker(*dm, "Яковлев");
        row(a, 1, Nov2, 8);
        row(bad, 1, Nov4, 8);
        hTabelRow(a, 1, 11, 2026, "d20=5");
        sqlExec(*dm, QString("create function pg_temp_refuse() returns trigger language plpgsql as "
                             "$f$ begin if new.w_id=%1 then raise exception 'refused'; end if; "
                             "return new; end $f$")
                         .arg(bad));
        sqlExec(*dm,
                "create trigger refuse before insert on accounts_dep.h_tabel for each row "
                "execute function pg_temp_refuse()");
        f->prepare(Nov2);
        f->Button1->click();
        sqlExec(*dm, "drop trigger refuse on accounts_dep.h_tabel");
        sqlExec(*dm, "drop function pg_temp_refuse()");
        QCOMPARE(p.shown.size(), 1);
        // The server's English goes under the program's sentence, never alone.
        QCOMPARE(p.shown[0].text, QStringLiteral("Сервер базы данных не выполнил действие."));
        QVERIFY(p.shown[0].details.contains("refused"));
        QCOMPARE(count("select count(*) from accounts_dep.h_tabel"), 1);
        QCOMPARE(count(QString("select d20 from accounts_dep.h_tabel where w_id=%1").arg(a)), 5);
        QVERIFY(!f->PB->isVisible());
        QVERIFY(dm->H_Tabel_1->Active());
    }

    // Day columns: titles red on weekends and silver past the month's end; cells silver when
    // empty (red on weekends), bold at 8, bold on light green above 8, invisible past the end.
    void drawing() {
        const int a = fixture::worker(*dm, "Волков");
        row(a, 1, Nov2, 1);
        hTabelRow(a, 1, 11, 2026, "d1=0");
        sqlExec(*dm, QString("update accounts_dep.h_tabel set d2=8, d3=9, d6=3, d30=2 where "
                             "w_id=%1")
                         .arg(a));
        f->prepare(Nov2);
        TimesheetGridModel *m = f->gridModel(1);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(f->dayMark(1), ShiftTimesheet::DayMark::Weekend);
        QCOMPARE(f->dayMark(2), ShiftTimesheet::DayMark::Workday);
        QCOMPARE(f->dayMark(31), ShiftTimesheet::DayMark::PastEnd);
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        QCOMPARE(m->headerData(31, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(192, 192, 192));
        QVERIFY(!m->headerData(2, Qt::Horizontal, Qt::ForegroundRole).isValid());
        QCOMPARE(fg(1, 0, 1), QColor(Qt::red));                          // 0 on a Sunday
        QVERIFY(cellRole(1, 0, 2, Qt::FontRole).value<QFont>().bold());  // 8
        QVERIFY(!cellRole(1, 0, 2, Qt::BackgroundRole).isValid());
        QCOMPARE(cellRole(1, 0, 3, Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(192, 220, 192));  // 9
        QVERIFY(cellRole(1, 0, 3, Qt::FontRole).value<QFont>().bold());
        QVERIFY(!cellRole(1, 0, 6, Qt::ForegroundRole).isValid());  // 3: as it is
        QVERIFY(!cellRole(1, 0, 6, Qt::FontRole).isValid());
        // The production calendar's holiday on a Wednesday is red like a weekend.
        QCOMPARE(f->dayMark(4), ShiftTimesheet::DayMark::Weekend);
        QCOMPARE(fg(1, 0, 4), QColor(Qt::red));
        QCOMPARE(fg(1, 0, 5), QColor(192, 192, 192));                // empty Thursday
        QCOMPARE(fg(1, 0, 31), f->palette().color(QPalette::Base));  // past the end
        QCOMPARE(m->index(0, 32).data().toString(), QString("22"));
        QCOMPARE(m->index(0, 32).data(Qt::BackgroundRole).value<QBrush>().color(),
                 QColor(225, 228, 255));
        // A 31-day month shows day 31 again: 31.12.2026, a Thursday, is a day off by decree.
        f->ComboBox1->setCurrentIndex(11);
        QCOMPARE(f->dayMark(31), ShiftTimesheet::DayMark::Weekend);
        QCOMPARE(m->headerData(31, Qt::Horizontal, Qt::ForegroundRole).value<QBrush>().color(),
                 QColor(Qt::red));
        QCOMPARE(f->dayMark(30), ShiftTimesheet::DayMark::Workday);
        QVERIFY(!m->headerData(30, Qt::Horizontal, Qt::ForegroundRole).isValid());
    }

    // December runs to the first of January; a worker without journal records in the month is
    // missing from the tabs; Обновить re-reads the rows.
    void decemberAndRefresh() {
        const int a = fixture::worker(*dm, "Григорьев"), b = fixture::worker(*dm, "Дмитриев");
        row(a, 1, QDate(2026, 12, 31), 8);
        row(b, 1, QDate(2027, 1, 1), 8);
        hTabelRow(a, 1, 12, 2026, "d31=8");
        hTabelRow(b, 1, 12, 2026, "d30=8");
        f->prepare(QDate(2026, 12, 5));
        QCOMPARE(fios(1), QString("Григорьев"));
        row(b, 2, QDate(2026, 12, 1), 1);
        f->Button5->click();
        QCOMPARE(fios(1), QString("Григорьев,Дмитриев"));
    }

    // The three tabs are read at once: each tab shows the rows and figures of its own
    // statement, on a month with money in fractions, a row without hours, a worker on several
    // tabs, one without journal records in the month, overtime and hourly rows, and the months
    // around; its own statement opens it again on Обновить.
    void tabsReadAtOnce() {
        const int a = fixture::worker(*dm, "Жуков Ж.Ж."), b = fixture::worker(*dm, "Егоров Е.Е."),
                  c = fixture::worker(*dm, "Фомин Ф.Ф."), d = fixture::worker(*dm, "Уваров У.У.");
        row(a, 1, Nov2, 8, 3, 12.345);
        row(a, 2, Nov3, 5, 7, 0.1);
        row(a, 3, Nov4, 4, 2, 10.0);
        row(b, 1, Nov3, 7, 11, 1.0 / 3);
        row(b, 4, Nov4, 3, 1, 2.5);
        row(c, 2, QDate(2026, 10, 31), 6);  // another month only
        row(d, 1, QDate(2026, 12, 1), 6);   // the next month only
        hTabelRow(a, 1, 11, 2026, "d2=8");
        hTabelRow(a, 2, 11, 2026, "d3=5");
        hTabelRow(a, 3, 11, 2026, "d4=4");
        hTabelRow(b, 1, 11, 2026, "d3=0");  // no hours: 0 an hour
        hTabelRow(b, 4, 11, 2026, "d4=3");
        hTabelRow(b, 0, 11, 2026, "d5=4", 7777);
        hTabelRow(c, 2, 11, 2026, "d1=6");  // no journal records in the month
        hTabelRow(d, 3, 11, 2026, "d30=6");
        hTabelRow(a, 1, 10, 2026, "d31=2");
        const QHash<QString, QVariant> params{
            {"mnth", 11}, {"yea", 2026}, {"date1", Nov1}, {"date2", QDate(2026, 12, 1)}};
        const QStringList tabs = statementRows(*dm, sql::shiftTabs(), params);
        f->prepare(Nov2);
        for (int shift = 1; shift <= 3; ++shift) {
            const QStringList own = statementRows(*dm, sql::hTabelN(shift), params);
            QStringList read, shown;
            for (const QString &line : tabs)
                if (line.contains(QString("|smena=%1|").arg(shift)))
                    read << line;
            compareRows(read, own, {"fio"});
            DataSet *q = f->gridModel(shift)->dataSet();
            const QStringList fields = q->fieldNames();
            for (int r = 0; r < q->RecordCount(); ++r) {
                QStringList cells;
                for (int i = 0; i < fields.size(); ++i) {
                    const QVariant v = q->valueAt(r, i);
                    cells << fields[i] + '=' + (v.isNull() ? QString("null") : v.toString());
                }
                shown << cells.join('|');
            }
            compareRows(shown, own, {"fio"});
        }
        QCOMPARE(fios(1), QString("Егоров Е.Е.,Жуков Ж.Ж."));
        QCOMPARE(fios(2), QString("Жуков Ж.Ж."));
        QCOMPARE(fios(3), QString("Жуков Ж.Ж."));
        // Обновить runs each tab's own statement.
        row(c, 2, Nov3, 1);
        f->Button5->click();
        QCOMPARE(fios(2), QString("Жуков Ж.Ж.,Фомин Ф.Ф."));
        QCOMPARE(fios(1), QString("Егоров Е.Е.,Жуков Ж.Ж."));
    }

    // With the window open, the tab in view is fitted to its rows at once; a tab out of view
    // is fitted when the user turns to it, its frozen names with it, nothing shown cut.
    void tabOutOfViewFittedWhenShown() {
        const int a = fixture::worker(*dm, "Константинопольский-Задунайский К.К.");
        row(a, 2, Nov3, 30, 12345, 1.5);
        hTabelRow(a, 2, 11, 2026, "d3=30");
        f->PageControl1->setCurrentIndex(0);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        f->prepare(Nov2);
        QTableView *g = f->grid(2);
        QVERIFY(!g->isVisible());
        f->PageControl1->setCurrentIndex(1);
        QVERIFY(g->isVisible());
        for (int c = 0; c < g->model()->columnCount(); ++c)
            if (!g->isColumnHidden(c))
                QVERIFY2(g->columnWidth(c) >= neededColumnWidth(g, c),
                         qPrintable(QString::number(c)));
        QCOMPARE(f->frozenColumns(2)->leadingView()->columnWidth(0), g->columnWidth(0));
        // The panes follow the grid's widths and lie on its edges: after the fit, after a column
        // dragged wider, and with a total hidden and shown again.
        FrozenColumns *frozen = f->frozenColumns(2);
        const auto panesFollow = [&] {
            for (QTableView *pane : {frozen->leadingView(), frozen->trailingView()})
                for (int c = 0; c < g->model()->columnCount(); ++c)
                    if (!pane->isColumnHidden(c) && pane->columnWidth(c) != g->columnWidth(c))
                        return false;
            const QRect right = frozen->trailingView()->geometry();
            return right.right() + 1 == g->frameWidth() + std::min(g->viewport()->width(),
                                                                   g->horizontalHeader()->length());
        };
        QVERIFY(panesFollow());
        g->setColumnWidth(0, g->columnWidth(0) + 17);
        QVERIFY(panesFollow());
        const int lastTotal = g->model()->columnCount() - 1;
        QVERIFY(!frozen->trailingView()->isColumnHidden(lastTotal));
        g->setColumnHidden(lastTotal, true);
        QVERIFY(frozen->trailingView()->isColumnHidden(lastTotal) ||
                frozen->trailingView()->columnWidth(lastTotal) == 0);
        QVERIFY(panesFollow());
        g->setColumnHidden(lastTotal, false);
        QVERIFY(!frozen->trailingView()->isColumnHidden(lastTotal));
        QVERIFY(panesFollow());
        f->PageControl1->setCurrentIndex(0);
        f->hide();
    }

    // Opening takes the working date's month and year; the year list runs from 2007 and
    // reaches the next year; the shift queries are closed after the window.
    void openingAndYears() {
        ScriptedRunner runner;
        ShiftTimesheet *seen = nullptr;
        runner.steps << [&](QDialog *d) {
            seen = static_cast<ShiftTimesheet *>(d);
            return int(QDialog::Rejected);
        };
        f->open(QDate(2026, 3, 14));
        QCOMPARE(seen, f.get());
        QCOMPARE(f->ComboBox1->currentText(), QString("Март"));
        QCOMPARE(f->ComboBox2->currentText(), QString("2026"));
        QCOMPARE(f->ComboBox2->itemText(0), QString("2007"));
        QCOMPARE(f->ComboBox2->itemText(f->ComboBox2->count() - 1), QString("2027"));
        QVERIFY(!dm->H_Tabel_1->Active() && !dm->H_Tabel_2->Active() && !dm->H_Tabel_3->Active());
        // A working date beyond the list is still chosen.
        f->prepare(QDate(2031, 1, 2));
        QCOMPARE(f->ComboBox2->currentText(), QString("2031"));
        QCOMPARE(f->ComboBox1->currentText(), QString("Январь"));
    }

    // Печать prints the hours timesheet of the month chosen in the window, not of the working
    // date's, wired to the printed timesheet as the program wires it: each worker of that month
    // with his hours of every shift and his hourly work added up per day, and his total.
    void print() {
        const int a = fixture::worker(*dm, "Зайцев З.З."), b = fixture::worker(*dm, "Ильин И.И."),
                  c = fixture::worker(*dm, "Котов К.К.");
        hTabelRow(a, 1, 3, 2026, "d2=8");
        hTabelRow(a, 2, 3, 2026, "d2=3");
        hTabelRow(a, 0, 3, 2026, "d31=4", 7777);
        hTabelRow(b, 3, 3, 2026, "d15=12");
        hTabelRow(c, 1, 11, 2026, "d2=7");  // the working date's month
        f->printTimesheet = [this](int m, int y) { printHoursTimesheet(*dm, m, y, f.get()); };
        f->prepare(Nov2);
        f->ComboBox1->setCurrentIndex(2);
        ScriptedRunner runner;
        QString text;
        runner.steps << [&text](QDialog *d) {
            text = pdftext::previewText(d);
            return int(QDialog::Rejected);
        };
        f->Button6->click();
        QCOMPARE(runner.ran.size(), 1);
        QStringList days;
        for (int d = 1; d <= 31; ++d) days << QString::number(d);
        const QStringList l = pdftext::lines(text);
        QVERIFY2(l.contains("Март 2026 г. " + days.join(' ') + " Итого"), qPrintable(text));
        QVERIFY2(l.contains("Зайцев З.З. 11 4 15"), qPrintable(text));
        QVERIFY2(l.contains("Ильин И.И. 12 12"), qPrintable(text));
        QVERIFY2(!text.contains("Котов"), qPrintable(text));
        f->printTimesheet = nullptr;
        f->Button6->click();  // nothing wired: nothing happens
        QCOMPARE(runner.ran.size(), 1);
    }

    // The export sums every row of a worker in the month, shift 0 included, and lists workers
    // without journal records; 31 day columns whatever the month; progress in the caption.
    void exportMonth() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        const int a = fixture::worker(*dm, "Егоров"), b = fixture::worker(*dm, "Жуков");
        hTabelRow(a, 1, 11, 2026, "d2=8");
        hTabelRow(a, 2, 11, 2026, "d3=9");
        hTabelRow(a, 0, 11, 2026, "d3=2", 7777);
        hTabelRow(b, 1, 11, 2026, "d30=7");
        f->prepare(Nov2);
        f->Button2->click();
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(s.value("A1"), QString("Ноябрь 2026"));
        QVERIFY(s.cells["A1"].bold && s.cells["A1"].textFormat);
        QCOMPARE(s.value("A2"), QString("Фамилия И.О."));
        QCOMPARE(s.value("B2"), QString("1"));
        QCOMPARE(s.value("AF2"), QString("31"));
        QVERIFY(s.cells["AF2"].bold && !s.cells["AF2"].textFormat);
        QCOMPARE(s.value("AG2"), QString("Итого"));
        QCOMPARE(s.value("A3"), QString("Егоров"));
        QVERIFY(!s.cells["A3"].bold && s.cells["A3"].textFormat);
        QCOMPARE(s.value("C3"), QString("8"));
        QCOMPARE(s.value("D3"), QString("11"));
        QVERIFY(!s.has("B3") && !s.has("E3"));
        QCOMPARE(s.value("AG3"), QString("19"));
        QVERIFY(!s.cells["AG3"].isString);
        QCOMPARE(s.value("A4"), QString("Жуков"));
        QCOMPARE(s.value("AE4"), QString("7"));
        QCOMPARE(s.value("AG4"), QString("7"));
        QVERIFY(!s.has("A5"));
        QCOMPARE(f->Button2->text(), QString("Excel (2 из 2)"));
        QVERIFY(!f->H_Tabel->Active());

        // Without a spreadsheet program: the two messages and nothing else.
        FakeSpreadsheetProgram none{QString()};
        p.clear();
        f->Button2->click();
        QCOMPARE(p.texts(), (QStringList{"Невозможно открыть Microsoft Excel.",
                                         "Ошибка открытия файла Microsoft Excel."}));
        QVERIFY(!f->H_Tabel->Active());
        // Showing the window puts the caption back.
        f->show();
        QCOMPARE(f->Button2->text(), QString("Excel"));
        f->hide();
    }
};

QTEST_MAIN(TstShiftTimesheet)
#include "tst_shift_timesheet.moc"
