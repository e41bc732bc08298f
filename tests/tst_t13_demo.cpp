// The unified timesheet form over the demo shop's last full month, where a vacation, a sick
// leave and an absence not explained were entered: for every worker its hours are the hours
// timesheet's, the payroll summary's and the timesheet by shifts', and its absences are the days
// entered, read back from the printed PDF and from the workbook. Printed on A4 and on Letter
// paper, every page keeps its landscape page and its words.
#include <QAction>
#include <QFile>
#include <QMap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "core/access_role.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "output/spreadsheet_export.h"
#include "reports/preview_dialog.h"
#include "reports/report_preview.h"
#include "rules/production/absences.h"
#include "rules/reports/hours_timesheet.h"
#include "rules/reports/t13.h"
#include "support/db_test.h"
#include "support/pdf_text.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"

namespace {

// Millimetres to the points of a PDF page; the page's margin is 10 mm.
double pt(double mm) {
    return (mm + 10) * 72 / 25.4;
}

}  // namespace

class TstT13Demo : public DbTest {
    Q_OBJECT
    QTemporaryDir dir;
    int month = 0, year = 0;
    t13::Sheet sheet;

    // Prints the report from its preview on a printer of the given paper that writes a PDF.
    QString printed(const report::Report &r, QPageSize::PageSizeId paper, const QString &name) {
        const QString file = dir.filePath(name + ".pdf");
        QFile::remove(file);
        ScriptedRunner runner;
        runner.steps << [&](QDialog *d) {
            auto *preview = qobject_cast<ReportPreview *>(d);
            if (!preview)
                return int(QDialog::Rejected);
            QPrinter *printer = preview->printer();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            printer->setPageSize(QPageSize(paper));
            preview->findChild<QAction *>("printAction")->trigger();
            return preview->result();
        };
        runner.steps << [](QDialog *d) {
            return int(qobject_cast<QPrintDialog *>(d) ? QDialog::Accepted : QDialog::Rejected);
        };
        previewReport(r);
        return file;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        openDatabase();
        QVERIFY(db->loadDemoShop());
        setCurrentRole(AccessRole::Service);
        const QDate last = QDate::currentDate().addMonths(-1);
        month = last.month();
        year = last.year();
        sheet = t13::load(dm->ADO_DB, month, year, QString());
        QVERIFY(sheet.workers.size() > 20);
    }

    // The demo's absences are in its last full month: a vacation, a sick leave, one day not
    // explained; the form counts their days as entered.
    void absencesAsEntered() {
        DataSet q("entered");
        q.setDatabase(dm->ADO_DB);
        q.setSql(
            "select w_id, code, count(*) as days from accounts_dep.absence "
            "where d_date >= :d1 and d_date < :d2 group by w_id, code");
        q.setParam("d1", QDate(year, month, 1));
        q.setParam("d2", QDate(year, month, 1).addMonths(1));
        q.Open();
        QStringList codes;
        QMap<int, QMap<QString, int>> entered;
        for (int r = 0; r < q.RecordCount(); ++r) {
            entered[q.value(r, "w_id").toInt()][q.value(r, "code").toString()] =
                q.value(r, "days").toInt();
            codes << q.value(r, "code").toString();
        }
        codes.sort();
        QCOMPARE(codes, (QStringList{"Б", "НН", "ОТ"}));
        for (const t13::Worker &w : sheet.workers) {
            QMap<QString, int> shown;
            for (const t13::Absence &a : w.absences) shown[a.code] = a.days;
            QCOMPARE(shown, entered.value(w.id));
        }
    }

    // Every worker's hours of the month: the form's, the printed hours timesheet's, the payroll
    // summary's and the shift timesheet's "Отраб." are one figure.
    void hoursAgree() {
        DataSet h("H_Tabel");
        h.setDatabase(dm->ADO_DB);
        h.setSql(QString::fromUtf8(hours_timesheet::Sql));
        h.setParam("mnth", month);
        h.setParam("yea", year);
        h.Open();
        QMap<QString, qint64> timesheet;
        for (int r = 0; r < h.RecordCount(); ++r) {
            qint64 total = 0;
            for (int d = 1; d <= 31; ++d) total += h.value(r, QString("sd%1").arg(d)).toLongLong();
            timesheet[h.value(r, "fio").toString().trimmed()] = total;
        }
        PayrollSummary payroll(dm);
        payroll.prepare(QDate(year, month, 1));
        ShiftTimesheet shifts(dm);
        shifts.prepare(QDate(year, month, 1));
        int compared = 0;
        for (const t13::Worker &w : sheet.workers) {
            if (!timesheet.contains(w.fio))
                continue;
            ++compared;
            QCOMPARE(w.monthHours(), timesheet.value(w.fio));
            QCOMPARE(payroll.monthHours().value(w.id).worked, w.monthHours());
        }
        QVERIFY(compared > 20);
        TimesheetGridModel *m = shifts.gridModel(1);
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString fio = m->index(r, 0).data().toString().trimmed();
            QCOMPARE(m->index(r, ShiftTimesheet::NormColumn + 1).data().toString(),
                     QString::number(timesheet.value(fio)));
        }
        // The worker on vacation works to a smaller norm than one without absences.
        const auto hours = absences::monthHours(*dm, month, year);
        const auto find = [this](bool vacation) {
            return std::find_if(sheet.workers.begin(), sheet.workers.end(),
                                [vacation](const t13::Worker &w) {
                                    return w.absencesText().startsWith("ОТ") == vacation &&
                                           (vacation || w.absences.isEmpty());
                                });
        };
        QVERIFY(find(true) != sheet.workers.end() && find(false) != sheet.workers.end());
        QVERIFY(hours.value(find(true)->id).norm < hours.value(find(false)->id).norm);
    }

    // The printed form read back: next to every worker's name, the month's days and hours and
    // his absences, where the form puts them.
    void pdfReadBack() {
        const QString file = dir.filePath("t13.pdf");
        QVERIFY(report::renderPdf(t13::build(sheet), file));
        const QVector<pdftext::Page> pages = pdftext::boxes(file);
        QVERIFY(!pages.isEmpty());
        int found = 0;
        for (const t13::Worker &w : sheet.workers) {
            const QString surname = w.fio.section(' ', 0, 0);
            for (const pdftext::Page &page : pages) {
                for (const pdftext::Word &name : page.words) {
                    // The name stands in its column, at the left.
                    if (name.text != surname || name.box.left() > pt(58) ||
                        name.box.left() < pt(8) - 1)
                        continue;
                    // The name is centred on the upper half of the worker's four lines.
                    const double top = name.box.center().y() - 4.5 * 72 / 25.4;
                    const double bottom = top + 18 * 72 / 25.4;
                    QStringList month, absent;
                    for (const pdftext::Word &x : page.words) {
                        const QPointF c = x.box.center();
                        if (c.y() < top || c.y() > bottom)
                            continue;
                        if (c.x() >= pt(224) && c.x() <= pt(242))
                            month << x.text;
                        else if (c.x() > pt(242))
                            absent << x.text;
                    }
                    QCOMPARE(month, (QStringList{QString::number(w.monthDays()),
                                                 QString::number(w.monthHours())}));
                    QCOMPARE(absent.join(' '), w.absencesText());
                    ++found;
                }
            }
        }
        QCOMPARE(found, sheet.workers.size());
    }

    // The workbook read back: the month's days and hours as numbers, the absences as text.
    void workbookReadBack() {
        const QString file = dir.filePath("t13.xlsx");
        spreadsheet::setSaveTarget(file);
        {
            ExcelApp xl;
            QCOMPARE(OpenWorkbook(xl, QString()), 1);
            ShowExcel(xl, false);
            QVERIFY(t13::write(xl, sheet));
            ShowExcel(xl, true);
        }
        spreadsheet::setSaveTarget(QString());
        const SheetContent s = readSheet(file);
        QVERIFY(s.ok);
        for (int n = 0; n < sheet.workers.size(); ++n) {
            const t13::Worker &w = sheet.workers[n];
            const int row = 7 + 4 * n;
            QCOMPARE(s.value(QString("B%1").arg(row)), w.fio);
            QCOMPARE(s.value(QString("W%1").arg(row)).toInt(), w.monthDays());
            QCOMPARE(s.value(QString("X%1").arg(row)).toLongLong(), w.monthHours());
            QVERIFY(!s.cells.value(QString("X%1").arg(row)).isString);
            QCOMPARE(s.value(QString("Y%1").arg(row)), w.absencesText());
            // The halves' hours add up to the month's.
            QCOMPARE(s.value(QString("V%1").arg(row + 1)).toLongLong() +
                         s.value(QString("V%1").arg(row + 3)).toLongLong(),
                     w.monthHours());
        }
    }

    // Printed from the preview on A4 and on Letter paper: the form's landscape page on the
    // paper's size, every word inside it, the same words on the same pages as its own PDF, the
    // page number at the foot.
    void printedOnEveryPaper_data() {
        QTest::addColumn<int>("paper");
        QTest::newRow("A4") << int(QPageSize::A4);
        QTest::newRow("Letter") << int(QPageSize::Letter);
    }
    void printedOnEveryPaper() {
        QFETCH(int, paper);
        const report::Report r = t13::build(sheet);
        const QString file = printed(r, QPageSize::PageSizeId(paper), "print");
        const QVector<pdftext::Page> pages = pdftext::boxes(file);
        QVERIFY(pages.size() >= 2);
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty())
            QFile::copy(file, shots + "/t13-" + QTest::currentDataTag() + ".pdf");
        const QString own = dir.filePath("own.pdf");
        QVERIFY(report::renderPdf(r, own));
        const QVector<pdftext::Page> ownPages = pdftext::boxes(own);
        QCOMPARE(pages.size(), ownPages.size());
        const QSizeF expected = QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Point);
        for (int p = 0; p < pages.size(); ++p) {
            const pdftext::Page &page = pages[p];
            QVERIFY(qAbs(page.size.width() - expected.height()) < 1);
            QVERIFY(qAbs(page.size.height() - expected.width()) < 1);
            QStringList words = page.texts(), ownWords = ownPages[p].texts();
            words.sort();
            ownWords.sort();
            QCOMPARE(words, ownWords);
            const QRectF paperRect(QPointF(0, 0), page.size);
            for (const pdftext::Word &w : page.words)
                QVERIFY2(paperRect.contains(w.box), qPrintable(w.text));
            QVERIFY(page.texts().contains("Неявки"));
            const auto lowest = std::max_element(
                page.words.begin(), page.words.end(),
                [](const auto &a, const auto &b) { return a.box.bottom() < b.box.bottom(); });
            QCOMPARE(lowest->text, QString::number(p + 1));
        }
    }
};

QTEST_MAIN(TstT13Demo)
#include "tst_t13_demo.moc"
