// Pay slips of a month against the real database: the lines and totals of a worker worked out
// by hand, the totals equal to the piece-work timesheet's and the payroll summary's figures for
// every worker, the printed slips (one worker a page) and the workbook read back.
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/banded_report.h"
#include "reports/pay_slip.h"
#include "support/pay_month.h"
#include "support/pdf_text.h"
#include "support/scripted.h"
#include "support/test_db.h"
#include "support/workbook.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/spreadsheet_export.h"

namespace {
QString text(const std::optional<Decimal> &v, int decimals) {
    return v ? v->toString(decimals) : QStringLiteral("-");
}
}  // namespace

class TstPaySlip : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TDataModule6> dm;
    paymonth::Shop shop;

private slots:
    void initTestCase() {
        db = std::make_unique<TestDb>();
        dm = db->connect();
        shop = paymonth::build(*dm);
    }

    void linesAndTotals() {
        const auto slips = payslip::load(*dm, 11, 2026, shop.astakhov);
        QCOMPARE(slips.size(), 1);
        const payslip::Slip &s = slips.first();
        QStringList lines;
        for (const auto &l : s.lines)
            lines << QString("%1|%2|%3|%4|%5|%6|%7")
                         .arg(l.section).arg(l.item, text(l.qty, 0), text(l.rejects, 0),
                                             text(l.price, 2), text(l.hours, 0),
                                             text(l.amount, 2));
        const QStringList expected{
            "1|Полка; Покраска порошковая|4|0|1.25|2|5.00",
            "1|Полка; Покраска порошковая|10|2|2.50|8|20.00",
            "1|Полка; Покраска порошковая|3|3|5.00|4|0.00",  // every piece rejected
            "2|Полка|-|-|-|3|21.00",
            "3|Оператор покраски|-|-|-|6|30.60",
            "3|Подсобный рабочий бригады|-|-|-|2|10.00",
            "4|ср. сдельная, выходной|-|-|640.00|4|2560.00",
            "4|хоз. работы|-|-|300.00|5|1500.00",
            "4|хоз. работы, ночь|-|-|360.00|3|1080.00"};
        QCOMPARE(lines, expected);
        QCOMPARE(text(s.pieceMoney, 2), shop.pieceMoney);
        QCOMPARE(text(s.pieceHours, 0), QString("25"));
        QCOMPARE(text(s.maintenance, 2), QString("2580.00"));
        QCOMPARE(text(s.averageRate, 2), shop.averageRate);
        QCOMPARE(s.total.toString(2), shop.total);
        // Days with hours in the timesheet: 2 to 7 November; 37 hours.
        QCOMPARE(s.days, 6);
        QCOMPARE(s.timesheetHours, qint64(shop.totalHours));
    }

    // Every worker's slip total is the general timesheet's money and his payroll summary rows;
    // the piece work is the piece-work timesheet's.
    void totalsAgreeWithTheTimesheets() {
        const auto slips = payslip::load(*dm, 11, 2026);
        QCOMPARE(slips.size(), 2);
        TForm27 f(dm.get());
        f.today = [] { return QDate(2026, 11, 20); };
        const auto figure = [&f](TForm27::Mode mode, int worker) {
            f.prepare(mode);
            DataSet *q = f.CurrentQuery27;
            for (int r = 0; r < q->RecordCount(); ++r)
                if (q->value(r, "id").toInt() == worker)
                    return Decimal::fromVariant(q->value(r, "f_price")).toString(2);
            return QString("none");
        };
        TForm30 summary(dm.get());
        summary.prepare(QDate(2026, 11, 20));
        for (const auto &s : slips) {
            QCOMPARE(s.total.toString(2), figure(TForm27::General, s.worker));
            QCOMPARE(text(s.pieceMoney, 2), figure(TForm27::PieceWork, s.worker));
            Decimal paid;
            for (int r = 0; r < summary.H_Tabel->RecordCount(); ++r)
                if (summary.H_Tabel->value(r, "fio").toString() == s.fio)
                    paid = paid + Decimal::fromVariant(summary.H_Tabel->value(r, "sum_all"));
            QCOMPARE(s.total.toString(2), paid.toString(2));
        }
    }

    void printedOneWorkerAPage() {
        const auto slips = payslip::load(*dm, 11, 2026);
        const QString t = pdftext::render(payslip::build(slips, 11, 2026));
        const QStringList pages = pdftext::pages(t);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages[0].contains("Расчетный листок за ноябрь 2026 г."));
        QVERIFY(pages[0].contains("Астахов А. А."));
        QVERIFY(!pages[0].contains("Белов Б. Б."));
        QVERIFY(pages[1].contains("Белов Б. Б."));
        const QStringList first = pdftext::lines(pages[0]);
        QVERIFY(first.contains("Итого начислено 5226.60"));
        QVERIFY(first.contains("Отработано по табелю: дней 6, часов 37"));
        QVERIFY(first.contains("Полка; Покраска порошковая 3 3 5.00 4 0.00"));
    }

    void workbook() {
        ScriptedPrompter prompter;
        QTemporaryDir dir;
        const QString file = dir.filePath("листки.xlsx");
        spreadsheet::setSaveTarget(file);
        ExcelApp xl;
        QCOMPARE(OpenWorkbook(xl, QString()), 1);
        QVERIFY(payslip::write(xl, payslip::load(*dm, 11, 2026), 11, 2026));
        ShowExcel(xl, true);
        spreadsheet::setSaveTarget(QString());
        QVERIFY(prompter.shown.isEmpty());
        const SheetContent sheet = readSheet(file);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.value("A1"), QString("Расчетный листок за 11.2026"));
        QCOMPARE(sheet.value("B1"), QString("Астахов А. А."));
        QString total;
        for (int r = 1; r < 40 && total.isEmpty(); ++r)
            if (sheet.value(QString("A%1").arg(r)) == "Итого начислено")
                total = sheet.value(QString("F%1").arg(r));
        QCOMPARE(total.toDouble(), 5226.60);
        QVERIFY(!sheet.cells.value("F3").isString);  // numbers are numeric cells
    }
};

QTEST_MAIN(TstPaySlip)
#include "tst_pay_slip.moc"
