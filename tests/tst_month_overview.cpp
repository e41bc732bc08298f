// The month in charts over the demo shop's last full month: every bar is the total of the
// timesheet or the payroll summary it stands for, and the records its click opens add up to it;
// the foreman's window has no pay and the server refuses him the statements behind it; the
// charts print and save as PDF and PNG on the reports' page.
#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "core/access_role.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/month_year.h"
#include "rules/overview/month_overview.h"
#include "rules/reports/hours_timesheet.h"
#include "rules/timesheets/payroll_sql.h"
#include "support/db_test.h"
#include "support/pdf_text.h"
#include "support/scripted.h"
#include "timesheets/drill_down.h"
#include "timesheets/month_overview_window.h"

namespace {

const overview::Options Everything{true, true};

// The value of a bar as the drill-down's sums work it out; no records make 0.
Decimal summed(TDataModule6 &dm, const drill::Source &s) {
    return drill::sums(dm, s).figure.value_or(Decimal());
}

}  // namespace

class TstMonthOverview : public DbTest {
    Q_OBJECT
    QTemporaryDir dir;
    int month = 0, year = 0;

    DataSet *open(const QString &name, const QString &sql, const QVariantMap &values) {
        auto *q = new DataSet(name, this);
        q->setDatabase(dm->ADO_DB);
        q->setSql(sql);
        for (auto it = values.begin(); it != values.end(); ++it) q->setParam(it.key(), it.value());
        q->Open();
        return q;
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
    }

    // Every bar with records: the drill-down's sums of those records are the bar, 0 differences.
    void everyBarIsItsRecords() {
        const overview::Month m = overview::read(*dm, year, month, Everything);
        QStringList differences;
        int checked = 0;
        for (const overview::Chart *c : overview::charts(m))
            for (const overview::Series &s : c->series)
                for (int i = 0; i < s.values.size(); ++i) {
                    if (!s.hasRecords(i))
                        continue;
                    ++checked;
                    const Decimal records = summed(*dm, s.sources[i]);
                    if (records != s.values[i])
                        differences << QStringLiteral("%1 / %2 / %3: %4 against %5")
                                           .arg(c->title, s.name, c->categories[i],
                                                s.values[i].toString(2), records.toString(2));
                }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
        QVERIFY2(checked > 150, qPrintable(QString::number(checked)));
    }

    // The bars are the totals of the screens they summarise: each day's hours the hours
    // timesheet's day column, each worker's hours his timesheet row, the pay of each group and
    // of the month the payroll summary's.
    void barsAreTheTimesheetsTotals() {
        const overview::Month m = overview::read(*dm, year, month, Everything);
        DataSet *h = open("H_Tabel", QString::fromUtf8(hours_timesheet::Sql),
                          {{"mnth", month}, {"yea", year}});
        QMap<QString, Decimal> byWorker;
        QVector<Decimal> byDay(31);
        for (int r = 0; r < h->RecordCount(); ++r)
            for (int d = 1; d <= 31; ++d) {
                const Decimal v = Decimal::fromVariant(h->value(r, QString("sd%1").arg(d)));
                byDay[d - 1] = byDay[d - 1] + v;
                byWorker[h->value(r, "fio").toString().trimmed()] =
                    byWorker.value(h->value(r, "fio").toString().trimmed()) + v;
            }
        QStringList differences;
        for (int d = 0; d < m.hours.categories.size(); ++d) {
            Decimal bar;
            for (const overview::Series &s : m.hours.series) bar = bar + s.values[d];
            if (bar != byDay[d])
                differences << QStringLiteral("day %1: %2 against %3")
                                   .arg(d + 1)
                                   .arg(bar.toString(2), byDay[d].toString(2));
        }
        for (const overview::Chart *c : {&m.mostHours, &m.leastHours})
            for (int i = 0; i < c->categories.size(); ++i)
                if (c->series[0].values[i] != byWorker.value(c->categories[i]))
                    differences << c->categories[i] + ": " + c->series[0].values[i].toString(2);
        QCOMPARE(int(m.mostHours.categories.size()), overview::WorkersShown);
        QCOMPARE(int(m.leastHours.categories.size()), overview::WorkersShown);

        const auto b = monthyear::bounds(month, year);
        DataSet *pay =
            open("payroll", QString::fromUtf8(payroll::MonthSql),
                 {{"data1", b.start}, {"data2", b.end}, {"data3", b.start}, {"data4", b.end}});
        QMap<QString, Decimal> byGroup;
        Decimal total;
        for (int r = 0; r < pay->RecordCount(); ++r) {
            const Decimal v = Decimal::fromVariant(pay->value(r, "sum_all"));
            byGroup[pay->value(r, "s_nom").toString().trimmed()] =
                byGroup.value(pay->value(r, "s_nom").toString().trimmed()) + v;
            total = total + v;
        }
        QCOMPARE(m.payByGroup.categories.size(), byGroup.size());
        for (int i = 0; i < m.payByGroup.categories.size(); ++i)
            if (m.payByGroup.series[0].values[i] != byGroup.value(m.payByGroup.categories[i]))
                differences << m.payByGroup.categories[i];
        QCOMPARE(m.payByMonth.series[0].values.last(), total);
        QVERIFY(!total.isZero());
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
    }

    // A click on a bar opens exactly its records, the figure shown agreeing with them; a bar on
    // its side is found from the top; the tooltip gives the figure.
    void barOpensItsRecords() {
        MonthOverviewWindow w(dm);
        w.prepare(QDate(year, month, 1));
        QStringList charts;
        for (QChartView *v : w.chartViews()) charts << v->objectName();
        QCOMPARE(charts, (QStringList{"outputPieces", "outputMoney", "hours", "payByGroup",
                                      "payByType", "payByMonth", "mostHours", "leastHours"}));
        QVector<std::pair<drill::Source, QString>> opened;
        w.openRecords = [&](const drill::Source &s, const QString &shown) {
            opened << std::make_pair(s, shown);
            return false;
        };
        DrillDownWindow drill(dm);
        const auto all = overview::charts(w.figures());
        for (int c = 0; c < all.size(); ++c) {
            const overview::Series &s = all[c]->series[0];
            // The largest value of the first series: one with records.
            const int i =
                int(std::max_element(s.values.begin(), s.values.end()) - s.values.begin());
            auto *bars =
                static_cast<QAbstractBarSeries *>(w.chartViews()[c]->chart()->series().first());
            const bool side = bars->type() == QAbstractSeries::SeriesTypeHorizontalBar;
            opened.clear();
            emit bars->barSets().first()->clicked(side ? int(s.values.size()) - 1 - i : i);
            QCOMPARE(int(opened.size()), 1);
            QCOMPARE(opened[0].first.title, s.sources[i].title);
            drill.prepare(opened[0].first, opened[0].second);
            QVERIFY2(drill.Label5->text().isEmpty(), qPrintable(drill.Label5->text()));
            QCOMPARE(drill.figure(), opened[0].second);
            QVERIFY(w.tipOf(c, 0, i).contains(opened[0].second));
        }
        // The keyboard: on the workers' chart Down moves to the second worker, Enter opens his
        // records; on the days' chart Right and Up move to the second day's second shift.
        QChartView *workers = w.chartViews()[6];
        opened.clear();
        QTest::keyClick(workers, Qt::Key_Down);
        QTest::keyClick(workers, Qt::Key_Return);
        QCOMPARE(int(opened.size()), 1);
        QCOMPARE(opened[0].first.title, all[6]->series[0].sources[1].title);
        QChartView *days = w.chartViews()[0];
        QTest::keyClick(days, Qt::Key_Right);
        QTest::keyClick(days, Qt::Key_Up);
        QVERIFY2(w.LabelHint->text().startsWith(all[0]->series[1].name + ", 2"),
                 qPrintable(w.LabelHint->text()));

        // A norm has no records: nothing opens.
        opened.clear();
        w.openBar(int(all.size()) - 1, 1, 0);
        QVERIFY(opened.isEmpty());
    }

    // Every page on A4 landscape: the PDF has a page for each tab with the charts' titles; the
    // PNG is the page shown.
    void printsAndSaves() {
        MonthOverviewWindow w(dm);
        w.prepare(QDate(year, month, 1));
        const QString pdf = dir.filePath("overview.pdf");
        QVERIFY(w.writePdf(pdf));
        const QString text = pdftext::layoutText(pdf);
        QCOMPARE(int(text.count(QChar('\f'))), w.pageCount());
        QVERIFY(text.contains("Обзор месяца"));
        for (const overview::Chart *c : overview::charts(w.figures()))
            QVERIFY2(text.contains(c->title.left(20)), qPrintable(c->title));
        // "Печать" where there is no printer says so and offers the PDF, written where chosen;
        // a file that cannot be written is said too, and nothing is left.
        ScriptedPrompter p;
        p.answers << true << true;
        QString asked;
        w.chooseFile = [&](QWidget *, const QString &suggested, bool) {
            asked = suggested;
            return dir.filePath(p.shown.size() == 1 ? "printed" : "nowhere/printed");
        };
        w.ButtonPrint->click();
        QVERIFY2(p.shown.size() == 1 && p.shown[0].text.startsWith("Принтер не найден"),
                 qPrintable(p.texts().join('\n')));
        QVERIFY(asked.endsWith(
            QString("Обзор месяца %1.%2.pdf").arg(month, 2, 10, QChar('0')).arg(year)));
        QCOMPARE(pdftext::layoutText(dir.filePath("printed.pdf")), text);
        w.ButtonPrint->click();
        QCOMPARE(p.shown.last().text, QStringLiteral("Не удалось записать файл."));
        QVERIFY(!QFile::exists(dir.filePath("nowhere/printed.pdf")));

        const QString png = dir.filePath("overview.png");
        QVERIFY(w.writePng(0, png));
        const QImage image(png);
        QVERIFY(image.width() > image.height());
        QVERIFY(qAbs(double(image.width()) / image.height() - 297.0 / 210) < 0.01);
    }
    // The foreman's window shows output, hours and workers but no pay, and never asks for it:
    // the server would refuse him the payroll's statements.
    void foremanSeesNoPay() {
        auto foreman = db->connect("t_foreman");
        setCurrentRole(AccessRole::Foreman);
        MonthOverviewWindow w(foreman.get());
        w.prepare(QDate(year, month, 1));
        QVERIFY(!w.figures().withPay);
        QStringList charts;
        for (QChartView *v : w.chartViews()) charts << v->objectName();
        QCOMPARE(charts, (QStringList{"outputPieces", "hours", "mostHours", "leastHours"}));
        QStringList tabs;
        for (int i = 0; i < w.Tabs->count(); ++i) tabs << w.Tabs->tabText(i);
        QCOMPARE(tabs, (QStringList{"Выпуск", "Часы", "Работники"}));
        // Against the shop's median: the norm of hours is not the foreman's to read.
        QCOMPARE(w.figures().mostHours.series[1].name, QStringLiteral("Медиана цеха"));
        const overview::Options payAsked{true, false};
        QVERIFY_THROWS_EXCEPTION(std::exception, overview::read(*foreman, year, month, payAsked));
        setCurrentRole(AccessRole::Service);
    }
};

QTEST_MAIN(TstMonthOverview)
#include "tst_month_overview.moc"
