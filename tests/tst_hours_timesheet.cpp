// The printed hours timesheet against the real database: day totals of all a worker's rows,
// the 31 day boxes in every month, the header on every page, the preview it is shown in.
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/hours_timesheet_print.h"
#include "rules/reports/hours_timesheet.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/scripted.h"

class TstHoursTimesheet : public DbTest {
    Q_OBJECT

    void row(int worker, int month, int year, int shift, const QHash<int, int> &days) {
        QString cols, vals;
        for (auto it = days.begin(); it != days.end(); ++it) {
            cols += QString(", d%1").arg(it.key());
            vals += QString(", %1").arg(it.value());
        }
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, month, year, smena%1) "
                             "values (%2, %3, %4, %5%6)")
                         .arg(cols)
                         .arg(worker)
                         .arg(month)
                         .arg(year)
                         .arg(shift)
                         .arg(vals));
    }

    // Prints through the entry point the timesheet screen calls, and answers the PDF text the
    // preview's printer receives.
    QString printed(int month, int year) {
        ScriptedRunner runner;
        QString text;
        runner.steps << [&text](QDialog *d) {
            text = pdftext::previewText(d);
            return int(text.isNull() ? QDialog::Rejected : QDialog::Accepted);
        };
        printHoursTimesheet(*dm, month, year);
        if (runner.ran.size() != 1)
            return "<no preview>";
        return text;
    }

private slots:
    void initTestCase() { openDatabase(); }

    // Shift rows and hourly rows (shift 0) of a worker add up per day; April has no day 31,
    // yet its box is there; the total counts empty days as 0.
    void monthOfThirtyDays() {
        const int a = fixture::worker(*dm, "Иванов И.И.");
        const int b = fixture::worker(*dm, "Петров П.П.");
        row(a, 4, 2024, 1, {{1, 8}, {2, 8}});
        row(a, 4, 2024, 0, {{2, 3}, {30, 4}});
        row(b, 4, 2024, 2, {{15, 12}});
        row(b, 5, 2024, 2, {{15, 7}});  // another month
        const QString text = printed(4, 2024);
        const QStringList l = pdftext::lines(text);
        QStringList days;
        for (int d = 1; d <= 31; ++d) days << QString::number(d);
        QVERIFY2(l.contains("Апрель 2024 г. " + days.join(' ') + " Итого"), qPrintable(text));
        QVERIFY(l.contains("Иванов И.И. 8 11 4 23"));
        QVERIFY(l.contains("Петров П.П. 12 12"));
        QCOMPARE(l.last(), QString("1"));
        QCOMPARE(pdftext::pages(text).size(), 1);
        // Day 2 of Иванов stands under the header's "2", day 30 under "30".
        const QStringList raw = text.split('\n');
        const QString header = *std::find_if(raw.begin(), raw.end(),
                                             [](const QString &s) { return s.contains("Итого"); });
        const QString ivanov = *std::find_if(raw.begin(), raw.end(),
                                             [](const QString &s) { return s.contains("Иванов"); });
        QVERIFY(qAbs(ivanov.indexOf(" 11 ") + 2 - (header.indexOf(" 2 ") + 1)) <= 2);
        QVERIFY(qAbs(ivanov.indexOf(" 4 ") + 1 - (header.indexOf(" 30 ") + 2)) <= 2);
        emptyTables({"h_tabel"});
    }

    void emptyMonthPrintsHeaderAndPageNumber() {
        const QStringList l = pdftext::lines(printed(2, 2023));
        QCOMPARE(l.size(), 2);
        QVERIFY(l[0].startsWith("Февраль 2023 г. 1 2 3"));
        QCOMPARE(l[1], QString("1"));
    }

    // Many workers: the header line opens every page and every page carries its number.
    void headerOnEveryPage() {
        for (int i = 1; i <= 45; ++i) {
            const int w = fixture::worker(*dm, QString("Работник %1").arg(i, 2, 10, QChar('0')));
            row(w, 6, 2024, 1, {{3, i}});
        }
        const QStringList pages = pdftext::pages(printed(6, 2024));
        QCOMPARE(pages.size(), 2);
        for (int p = 0; p < pages.size(); ++p) {
            const QStringList l = pdftext::lines(pages[p]);
            QVERIFY2(l.first().startsWith("Июнь 2024 г. 1 2 3"), qPrintable(pages[p]));
            QCOMPARE(l.last(), QString::number(p + 1));
        }
        QVERIFY(pdftext::lines(pages[1]).contains("Работник 45 45 45"));
    }

    void caption() {
        QCOMPARE(hours_timesheet::caption(3, 2024), QString("Март 2024 г."));
        QCOMPARE(hours_timesheet::caption(12, 2025), QString("Декабрь 2025 г."));
        QCOMPARE(hours_timesheet::initialCaption(), QString("Данные за:"));
    }
};

QTEST_MAIN(TstHoursTimesheet)
#include "tst_hours_timesheet.moc"
