// Printing the reports and the hours timesheet as a clerk does, from the preview: on a printer
// whose paper is A4 and on one whose paper is Letter every page holds its figures, its "Итого"
// and its number inside the paper, and breaks where the preview breaks; long reports repeat a
// worker's name above his totals on a new page; money prints to the kopeck; no printer is said
// so and writes nothing; the jobs and the PDFs carry the report's title.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "data/data_module.h"
#include "data/dataset.h"
#include "output/report_pages.h"
#include "reports/preview_dialog.h"
#include "reports/report_preview.h"
#include "rules/reports/hours_timesheet.h"
#include "rules/reports/period_reports.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/scripted.h"

using period_reports::Kind;

namespace {

const QDate From(2026, 11, 1), To(2026, 12, 1);

// A figure with more than two decimals: "20.833333", "22.500".
const QRegularExpression LongDecimals(QStringLiteral("(?<![\\d.,])\\d+[.,]\\d{3,}(?![\\d.,])"));

}  // namespace

class TstReportPrint : public DbTest {
    Q_OBJECT
    QTemporaryDir dir;

    int insert(const QString &sql) { return sqlValue(*dm, sql + " returning id").toInt(); }

    // The five printed forms of November 2026 over the fixture's shop.
    report::Report form(const QString &which) {
        if (which == "hours") {
            DataSet q("H_Tabel");
            q.setDatabase(dm->ADO_DB);
            q.setSql(QString::fromUtf8(hours_timesheet::Sql));
            q.setParam("mnth", 11);
            q.setParam("yea", 2026);
            q.Open();
            return hours_timesheet::prepare(report::Rows::fromDataSet(q), 11, 2026);
        }
        const Kind kind = which == "workers"         ? Kind::Workers
                          : which == "products"      ? Kind::Products
                          : which == "worker detail" ? Kind::WorkerDetail
                                                     : Kind::ProductDetail;
        std::unique_ptr<DataSet> q(period_reports::makeQuery(kind, dm->ADO_DB, nullptr));
        period_reports::setPeriod(*q, kind, From, To);
        q->Open();
        return period_reports::prepare(kind, report::Rows::fromDataSet(*q), From, To);
    }

    // Prints the report from its preview on a printer of the given paper that writes a PDF,
    // through "Печать" and the print dialog; answers the PDF's file.
    QString printed(const report::Report &r, QPageSize::PageSizeId paper, const QString &name) {
        const QString file = dir.filePath(name + ".pdf");
        QFile::remove(file);
        ScriptedRunner runner;
        bool accepted = false;
        runner.steps << [&](QDialog *d) {
            auto *preview = qobject_cast<ReportPreview *>(d);
            if (!preview)
                return int(QDialog::Rejected);
            QPrinter *printer = preview->printer();
            // The printer's own paper: what its queue or the print dialog gives.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(file);
            printer->setPageSize(QPageSize(paper));
            preview->findChild<QAction *>("printAction")->trigger();
            accepted = preview->result() == QDialog::Accepted;
            return preview->result();
        };
        runner.steps << [](QDialog *d) {
            return int(qobject_cast<QPrintDialog *>(d) ? QDialog::Accepted : QDialog::Rejected);
        };
        previewReport(r);
        if (!accepted)
            return QString();
        return file;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        openDatabase();
        // A shop of 45 workers: everybody's hours in the timesheet, 14 of them with piece work
        // on 4 products, hourly work priced to fractions of a kopeck; Аксенов made every one of
        // 20 products of 12 groups in two operations and four colours, a block of pages.
        QVector<int> groups, products;
        QVector<QVector<int>> operations;
        for (int g = 0; g < 12; ++g)
            groups << insert(QString("insert into cmn_classifier.item(s_caption) values "
                                     "('Группа %1')")
                                 .arg(g + 1, 2, 10, QChar('0')));
        const int types[] = {insert("insert into accounts_dep.vid_oper(vid) values ('Гибка')"),
                             insert("insert into accounts_dep.vid_oper(vid) values ('Сварка')")};
        for (int p = 0; p < 20; ++p) {
            products << insert(QString("insert into cmn_gds_and_srv.gds_and_srv(s_caption, massa, "
                                       "id_class_item) values ('ИЗД-%1', 0.37, %2)")
                                   .arg(p + 1, 2, 10, QChar('0'))
                                   .arg(groups[p % 12]));
            operations << QVector<int>{};
            for (const int t : types)
                operations[p] << insert(QString("insert into accounts_dep.oper(vid, naimen, i_id) "
                                                "values (%1, %2, %3)")
                                            .arg(t)
                                            .arg(p % 2)
                                            .arg(products[p]));
        }
        for (int i = 0; i < 45; ++i) {
            const QString fio =
                i == 0 ? QString("Аксенов А.А.") : QString("Работник %1").arg(i, 2, 10, QChar('0'));
            const int w = fixture::worker(*dm, fio);
            sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, month, year, smena, d1, "
                                 "d15, d30) values (%1, 11, 2026, 1, 8, %2, 4)")
                             .arg(w)
                             .arg(i % 12));
            if (i >= 14)
                continue;
            const int kinds = i == 0 ? 20 : 4;
            for (int p = 0; p < kinds; ++p) {
                for (int op = 0; op < (i == 0 ? 2 : 1); ++op)
                    for (int color = 0; color < (i == 0 ? 4 : 1); ++color) {
                        fixture::Row r;
                        r.worker = w;
                        r.product = products[p];
                        r.operation = operations[p][op];
                        r.date = QDate(2026, 11, 2 + p);
                        r.qty = 7 + i;
                        r.rejects = p % 3;
                        r.price = 12.345 + i;
                        r.hours = 3 + p % 5;
                        r.color = color;
                        fixture::journalRow(*dm, r);
                    }
            }
            for (const auto &[kind, night] : {std::pair{7777, 0}, std::pair{7778, 1}})
                sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                                     "i_mnth, i_year, cnt, price, i_night) values (%1, %2, %3, "
                                     "'10.11.2026', 11, 2026, 3, 11.115, %4)")
                                 .arg(groups[0])
                                 .arg(kind)
                                 .arg(w)
                                 .arg(night));
        }
    }

    // Every printed form on A4 and on Letter: the pages of the preview, each on the printer's
    // paper, every word inside it; the page number last on every page; "Итого" on every page
    // of the timesheet and each worker's total in it; the report's totals on its last page.
    // A PDF is written by the program's own writer, one string of glyphs per text: every
    // word stands where a painter on a PDF device puts it, in its font, and reads back as
    // it was printed, on every page of every form.
    // A worker named beyond the font prints in the timesheet as the painter prints him.
    void ownPdfAsPainted_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("name");
        for (const char *which :
             {"hours", "workers", "products", "worker detail", "product detail"})
            QTest::newRow(which) << which << QString();
        for (const auto &[what, name] : pdftext::namesBeyondTheFont())
            QTest::newRow(qPrintable(QString("hours, ") + what)) << "hours" << name;
    }
    void ownPdfAsPainted() {
        QFETCH(QString, which);
        QFETCH(QString, name);
        int named = 0;
        if (!name.isEmpty()) {
            named = fixture::worker(*dm, name);
            sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, month, year, smena, d1, "
                                 "d2) values (%1, 11, 2026, 1, 8, 7)")
                             .arg(named));
        }
        const report::Report r = form(which);
        if (named) {
            sqlExec(*dm, QString("delete from accounts_dep.h_tabel where w_id=%1").arg(named));
            sqlExec(*dm, QString("delete from accounts_dep.person where id=%1").arg(named));
        }
        const QString own = dir.filePath("own.pdf"), painted = dir.filePath("painted.pdf");
        QVERIFY(report::renderPdf(r, own));
        QVERIFY(pdftext::paintedPdf(r, painted));
        if (named) {
            QVERIFY(pdftext::tool("pdfinfo", own).contains(QRegularExpression("Producer: +Tabel")));
            const QString differences = pdftext::differences(own, painted);
            QVERIFY2(differences.isEmpty(), qPrintable(differences));
            return;
        }
        // Each word against the word of the same text and place: the order the words are read
        // in may differ where two stand side by side.
        const QVector<pdftext::Page> a = pdftext::byPlace(pdftext::boxes(own)),
                                     b = pdftext::byPlace(pdftext::boxes(painted));
        QVERIFY(a.size() >= 2);
        QCOMPARE(a.size(), b.size());
        for (int p = 0; p < a.size(); ++p) {
            QCOMPARE(a[p].size, b[p].size);
            QCOMPARE(a[p].words.size(), b[p].words.size());
            for (int w = 0; w < a[p].words.size(); ++w) {
                const pdftext::Word &x = a[p].words[w], &y = b[p].words[w];
                const QString where = QString("page %1: %2 at %3,%4 against %5 at %6,%7")
                                          .arg(p + 1)
                                          .arg(x.text)
                                          .arg(x.box.left())
                                          .arg(x.box.top())
                                          .arg(y.text)
                                          .arg(y.box.left())
                                          .arg(y.box.top());
                QVERIFY2(x.text == y.text, qPrintable(where));
                QVERIFY2(qAbs(x.box.left() - y.box.left()) < 0.5 &&
                             qAbs(x.box.right() - y.box.right()) < 0.5 &&
                             qAbs(x.box.top() - y.box.top()) < 0.5 &&
                             qAbs(x.box.bottom() - y.box.bottom()) < 0.5,
                         qPrintable(where));
            }
        }
        QCOMPARE(pdftext::lines(pdftext::layoutText(own)),
                 pdftext::lines(pdftext::layoutText(painted)));
        const QString info = pdftext::tool("pdfinfo", own);
        QVERIFY2(pdftext::lines(info).contains("Title: " + r.name), qPrintable(info));
        const QString fonts = pdftext::tool("pdffonts", own);
        QVERIFY2(fonts.contains("LiberationSans") && !fonts.contains("DejaVu"), qPrintable(fonts));
    }

    void everyFormOnEveryPaper_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("paper");
        for (const char *which :
             {"hours", "workers", "products", "worker detail", "product detail"}) {
            QTest::newRow(qPrintable(QString(which) + " A4")) << which << int(QPageSize::A4);
            QTest::newRow(qPrintable(QString(which) + " Letter"))
                << which << int(QPageSize::Letter);
        }
    }
    void everyFormOnEveryPaper() {
        QFETCH(QString, which);
        QFETCH(int, paper);
        const report::Report r = form(which);
        const QString file = printed(r, QPageSize::PageSizeId(paper), "print");
        QVERIFY2(!file.isEmpty(), "nothing printed");
        const QVector<pdftext::Page> pages = pdftext::boxes(file);
        QVERIFY(pages.size() >= 2);
        // With TABEL_SHOTS naming a folder, the printed PDF is kept there to be looked at.
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty())
            QFile::copy(file,
                        shots + "/" + QString(QTest::currentDataTag()).replace(' ', '_') + ".pdf");

        // The preview's pages: the report on its own A4.
        const QString own = dir.filePath("own.pdf");
        QVERIFY(report::renderPdf(r, own));
        const QVector<pdftext::Page> ownPages = pdftext::boxes(own);
        QCOMPARE(pages.size(), ownPages.size());

        const QSizeF expected = QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Point);
        const bool landscape = which == "hours";
        const QStringList layout = pdftext::pages(pdftext::layoutText(file));
        QCOMPARE(layout.size(), pages.size());
        for (int p = 0; p < pages.size(); ++p) {
            const pdftext::Page &page = pages[p];
            const QString where = QString("%1, page %2").arg(QTest::currentDataTag()).arg(p + 1);
            QVERIFY2(
                qAbs(page.size.width() - (landscape ? expected.height() : expected.width())) < 1 &&
                    qAbs(page.size.height() - (landscape ? expected.width() : expected.height())) <
                        1,
                qPrintable(where));
            // The same words on the same page as the preview shows.
            QStringList words = page.texts(), ownWords = ownPages[p].texts();
            words.sort();
            ownWords.sort();
            QCOMPARE(words, ownWords);
            const QRectF paperRect(QPointF(0, 0), page.size);
            for (const pdftext::Word &w : page.words)
                QVERIFY2(paperRect.contains(w.box), qPrintable(where + ": " + w.text));
            // The page number is the lowest word and stands at the right.
            const auto lowest = std::max_element(
                page.words.begin(), page.words.end(),
                [](const auto &a, const auto &b) { return a.box.bottom() < b.box.bottom(); });
            QCOMPARE(lowest->text, QString::number(p + 1));
            QVERIFY(lowest->box.left() > page.size.width() / 2);
            const QStringList lines = pdftext::lines(layout[p]);
            if (which == "hours") {
                QVERIFY2(page.texts().contains("Итого"), qPrintable(where));
                // Every worker's line ends with his month's total: 12 + his hours of day 15.
                for (const QString &l : lines) {
                    if (!l.startsWith("Работник"))
                        continue;
                    const int i = l.section(' ', 1, 1).toInt();
                    QVERIFY2(l.endsWith(" " + QString::number(12 + i % 12)), qPrintable(l));
                }
            }
        }
        const QString last = layout.last();
        if (which != "hours")
            QVERIFY2(last.contains("Итого:"), qPrintable(last));
        // The job's name is the PDF's title: the report's title with its period.
        QVERIFY2(pdftext::lines(pdftext::tool("pdfinfo", file)).contains("Title: " + r.name),
                 qPrintable(pdftext::tool("pdfinfo", file)));
        // The fonts the package declares, metric-compatible with the ones the forms name.
        const QString fonts = pdftext::tool("pdffonts", file);
        QVERIFY2(fonts.contains("LiberationSans") && !fonts.contains("DejaVu"), qPrintable(fonts));
    }

    // The preview shows its first page before the later ones are laid out: only the first
    // page is known when it opens and when its page is painted; the rest come a slice at a
    // time while the window is in use, the count said as known so far until the last. Each
    // page painted alone, from where it starts, is the page the whole report prints.
    void previewShowsFirstPageAtOnce_data() {
        QTest::addColumn<QString>("which");
        for (const char *which : {"hours", "workers", "worker detail", "product detail"})
            QTest::newRow(which) << which;
    }
    void previewShowsFirstPageAtOnce() {
        QFETCH(QString, which);
        const report::Report r = form(which);
        const QString whole = dir.filePath("whole.pdf");
        QVERIFY(report::renderPdf(r, whole));
        const QStringList printedPages = pdftext::pages(pdftext::layoutText(whole));
        QVERIFY(printedPages.size() >= 2);

        struct Seen {
            int atOpen = 0, afterPaint = 0, dark = 0, laidOut = 0, shownLast = 0;
            bool completeAtOpen = true, completeAfterPaint = true, completeLater = false;
            QString countAfterPaint, countLater;
        } seen;
        ScriptedRunner runner;
        runner.steps << [&](QDialog *d) {
            auto *preview = qobject_cast<ReportPreview *>(d);
            if (!preview)
                return int(QDialog::Rejected);
            auto *count = preview->findChild<QLabel *>("pageCount");
            seen.atOpen = preview->pages().count();
            seen.completeAtOpen = preview->pages().complete();
            preview->show();
            // Page 1 on the screen: dark print on its white paper.
            const QImage page = preview->findChild<QWidget *>("pageView")->grab().toImage();
            for (int y = 0; y < page.height(); y += 2)
                for (int x = 0; x < page.width(); x += 2) seen.dark += qGray(page.pixel(x, y)) < 80;
            seen.afterPaint = preview->pages().count();
            seen.completeAfterPaint = preview->pages().complete();
            seen.countAfterPaint = count->text();
            // The rest while the window waits for the user.
            seen.completeLater = QTest::qWaitFor([&] { return preview->pages().complete(); });
            seen.laidOut = preview->pages().count();
            seen.countLater = count->text();
            preview->showPage(seen.laidOut + 5);
            seen.shownLast = preview->currentPage();
            preview->hide();
            return int(QDialog::Rejected);
        };
        previewReport(r);
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(seen.atOpen, 1);
        QVERIFY(!seen.completeAtOpen);
        QCOMPARE(seen.afterPaint, 1);
        QVERIFY(!seen.completeAfterPaint);
        QCOMPARE(seen.countAfterPaint, QString("из 1…"));
        QVERIFY2(seen.dark > 200, qPrintable(QString::number(seen.dark)));
        QVERIFY(seen.completeLater);
        QCOMPARE(seen.laidOut, printedPages.size());
        QCOMPARE(seen.countLater, QString("из %1").arg(printedPages.size()));
        QCOMPARE(seen.shownLast, printedPages.size() - 1);

        // Each page painted on its own, last first, on the device the whole report went to.
        const QString alone = dir.filePath("alone.pdf");
        QStringList pages;
        {
            QPdfWriter writer(alone);
            writer.setResolution(600);
            writer.setPageLayout(r.layout);
            report::Pages laidOut(r, writer);
            while (laidOut.layOutNext()) {
            }
            QCOMPARE(laidOut.count(), printedPages.size());
            for (int p = laidOut.count() - 1; p >= 0; --p) {
                const QString one = dir.filePath(QString("page%1.pdf").arg(p));
                QPdfWriter w(one);
                w.setResolution(600);
                w.setPageLayout(r.layout);
                QPainter painter(&w);
                laidOut.paint(p, painter, w.logicalDpiX() / 25.4);
                painter.end();
                pages.prepend(pdftext::layoutText(one));
            }
        }
        for (int p = 0; p < pages.size(); ++p)
            QCOMPARE(pdftext::lines(pages[p]), pdftext::lines(printedPages[p]));
    }

    // No money on paper with more than two decimals: the hourly lines of the detailed worker
    // report, the piece pay of every report, the totals.
    void moneyToTheKopeck() {
        for (const char *which :
             {"hours", "workers", "products", "worker detail", "product detail"}) {
            const QString text = pdftext::render(form(which));
            const auto m = LongDecimals.match(text);
            QVERIFY2(!m.hasMatch(), qPrintable(QString(which) + ": " + m.captured()));
        }
        const QStringList l = pdftext::lines(pdftext::render(form("worker detail")));
        QVERIFY2(l.contains("Ср. сд. (нч.) 3 33.35 27.79"), qPrintable(l.join('\n')));
    }

    // Column captions on every page; a worker or a product going on to a new page repeats its
    // name there, marked as continued.
    void captionsAndNamesOnEveryPage_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("opening");  // the first line of every later page
        QTest::newRow("workers") << "workers"
                                 << "^\\S.* Сумма без Р/К$";
        QTest::newRow("worker detail") << "worker detail"
                                       << "^\\S.* Часы Брак Количество Сумма$";
        QTest::newRow("products") << "products"
                                  << "^Коробки Количество$";
        QTest::newRow("product detail") << "product detail"
                                        << "^Брак Коробки Кол-во Сумма$";
    }
    void captionsAndNamesOnEveryPage() {
        QFETCH(QString, which);
        QFETCH(QString, opening);
        const QStringList pages = pdftext::pages(pdftext::render(form(which)));
        QVERIFY(pages.size() >= 2);
        bool continued = false;
        for (int p = 1; p < pages.size(); ++p) {
            const QStringList l = pdftext::lines(pages[p]);
            QVERIFY2(QRegularExpression(opening).match(l.first()).hasMatch(),
                     qPrintable(QString("page %1:\n").arg(p + 1) + pages[p]));
            if (which.startsWith("product")) {
                // The product group that opens the page under the captions: its name.
                QVERIFY2(l.value(1).startsWith("Группа "), qPrintable(pages[p]));
            }
            continued = continued || l.join('\n').contains(" (продолжение)");
        }
        if (which.startsWith("worker"))
            QVERIFY(continued);
    }

    // A worker's block ending at every place around a page break: his totals never open a page
    // without his name above them, the name marked as continued; nor does a name close a page
    // without a line of its block under it.
    void totalsNeverWithoutName_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("workers") << int(Kind::Workers);
        QTest::newRow("worker detail") << int(Kind::WorkerDetail);
    }
    void totalsNeverWithoutName() {
        QFETCH(int, kind);
        const Kind k = Kind(kind);
        const QStringList fields =
            k == Kind::Workers
                ? QStringList{"fio",   "nom",    "vid",    "naimen",  "color",      "kolvo",
                              "summa", "f_sum7", "f_sum8", "f_sum78", "f_sum7_all", "f_sum8_all"}
                : QStringList{"fio",      "marka",     "vid",        "naimen",    "color",
                              "sum_time", "brk",       "kolvo",      "summa",     "f_sum7",
                              "f_sum7_n", "f_sum8",    "f_sum8_n",   "f_sum7h",   "f_sum7h_n",
                              "f_sum8h",  "f_sum8h_n", "f_sum7_all", "f_sum8_all"};
        int breaksInBlock = 0;
        for (int n = 30; n <= 62; ++n) {
            report::Rows rows;
            rows.setFields(fields);
            const auto add = [&](const QString &fio, int i) {
                QVector<QVariant> row;
                for (const QString &f : fields) {
                    if (f == "fio")
                        row << fio;
                    else if (f == "nom")
                        row << QString("Группа %1").arg(i / 25);
                    else if (f == "marka")
                        row << QString("ИЗД-%1").arg(i);
                    else if (f == "vid")
                        row << "Гибка";
                    else if (f == "summa")
                        row << QString("%1.45").arg(100 + i);
                    else
                        row << (f == "naimen" || f == "color" ? 0 : 2);
                }
                rows.append(row);
            };
            for (int i = 0; i < n; ++i) add("Аксенов А.А.", i);
            for (int i = 0; i < 3; ++i) add("Борисов Б.Б.", i);
            const report::Report r =
                period_reports::build(k, rows, period_reports::title(k, From, To));
            const QStringList pages = pdftext::pages(pdftext::render(r));
            for (int p = 1; p < pages.size(); ++p) {
                const QStringList l = pdftext::lines(pages[p]);
                const QString where =
                    QString("%1 rows, page %2:\n%3").arg(n).arg(p + 1).arg(pages[p]);
                const bool summaryOnly =
                    p == pages.size() - 1 && l.size() <= 5 && l.join('\n').contains("Хоз.р.:");
                QVERIFY2(summaryOnly || l.first().startsWith("Аксенов А.А.") ||
                             l.first().startsWith("Борисов Б.Б."),
                         qPrintable(where));
                if (l.first().startsWith("Аксенов А.А. (продолжение)"))
                    ++breaksInBlock;
            }
            for (int p = 0; p < pages.size(); ++p) {
                // A name is never the last line before the page number.
                const QStringList l = pdftext::lines(pages[p]);
                QVERIFY2(l.size() < 2 || !l[l.size() - 2].startsWith("Борисов"),
                         qPrintable(pages[p]));
            }
        }
        QVERIFY(breaksInBlock > 5);
    }

    // No printer: "Печать" says so in the system's words and writes nothing; with yes, the
    // report goes to the PDF file chosen, suggested under the report's name and month.
    void noPrinter() {
        const report::Report r = form("hours");
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toUtf8());
        const QString chosen = dir.filePath("сохранено.pdf");
        QString suggested;
        reportprint::choosePdfFile = [&](QWidget *, const QString &s) {
            suggested = s;
            return chosen;
        };
        for (const bool save : {false, true}) {
            ScriptedPrompter prompter;
            prompter.answers << save;
            ScriptedRunner runner;
            int printDialogs = 0;
            bool stillOpen = false;
            runner.steps << [&](QDialog *d) {
                auto *preview = qobject_cast<ReportPreview *>(d);
                if (!preview)
                    return int(QDialog::Rejected);
                preview->printer()->setPrinterName("Нет такого принтера");
                preview->findChild<QAction *>("printAction")->trigger();
                stillOpen = preview->result() != QDialog::Accepted;
                return int(QDialog::Rejected);
            };
            runner.steps << [&](QDialog *) {
                ++printDialogs;
                return int(QDialog::Accepted);
            };
            previewReport(r);
            QCOMPARE(printDialogs, 0);
            QVERIFY(stillOpen);
            QCOMPARE(prompter.shown.size(), 1);
            QCOMPARE(prompter.shown[0].caption, QString("Печать"));
            QVERIFY(prompter.shown[0].question);
            QVERIFY2(prompter.shown[0].text.startsWith("Принтер не найден"),
                     qPrintable(prompter.shown[0].text));
            QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList());
            QCOMPARE(QFileInfo::exists(chosen), save);
        }
        QCOMPARE(suggested, home.filePath("Табель по времени за 11.2026.pdf"));
        QVERIFY(pdftext::layoutText(chosen).contains("Ноябрь 2026 г."));
        // Printed straight to a printer that is not there: the same message, no file.
        {
            ScriptedPrompter prompter;
            QPrinter printer;
            printer.setPrinterName("Нет такого принтера");
            QVERIFY(!reportprint::printWithDialog(r, printer, nullptr));
            QCOMPARE(prompter.shown.size(), 1);
            QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList());
        }
        qputenv("HOME", oldHome);
        QFile::remove(chosen);
    }

    // The print dialog suggests a print to a file under the report's file name, one dot
    // before "pdf" (not the job's name "... 2026 г." with ".pdf" added).
    void printDialogSuggestsFileName() {
        const report::Report r = form("workers");
        QPrinter printer;
        reportprint::setUp(printer, r);
        const auto dialog = reportprint::printDialog(r, printer, nullptr);
        auto *file = dialog->findChild<QLineEdit *>("filename");
        QVERIFY(file);
        QCOMPARE(QFileInfo(file->text()).fileName(), QString("Отчет по рабочим за 11.2026.pdf"));
        QVERIFY(!file->text().contains(".."));
        QCOMPARE(printer.docName(), r.name);
    }

    // "Сохранить в PDF" of the preview: the file named by the report and its month, the PDF
    // titled by the report's title and period.
    void pdfFromPreview() {
        const report::Report r = form("workers");
        QString suggested;
        const QString chosen = dir.filePath("отчет");  // without ".pdf"
        reportprint::choosePdfFile = [&](QWidget *, const QString &s) {
            suggested = s;
            return chosen;
        };
        ScriptedRunner runner;
        runner.steps << [](QDialog *d) {
            d->findChild<QAction *>("pdfAction")->trigger();
            return int(QDialog::Rejected);
        };
        previewReport(r);
        QCOMPARE(QFileInfo(suggested).fileName(), QString("Отчет по рабочим за 11.2026.pdf"));
        QVERIFY(pdftext::tool("pdfinfo", chosen + ".pdf")
                    .contains("Отчет по рабочим за период с 01.11.2026 по 01.12.2026"));
        QCOMPARE(period_reports::fileName(Kind::Products, QDate(2026, 11, 1), QDate(2026, 11, 16)),
                 QString("Отчет по продукции с 01.11.2026 по 16.11.2026"));
    }
};

QTEST_MAIN(TstReportPrint)
#include "tst_report_print.moc"
