// The banded report renderer's PDF file: written whole or not at all, by the program's own
// writer with every word where a painter puts it; figures measured by their characters as
// the font lays them out.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "reports/band_layout.h"
#include "reports/banded_report.h"
#include "reports/report_pages.h"
#include "support/pdf_text.h"

class TstBandedReport : public QObject {
    Q_OBJECT

    static report::Report threeRows(int failingRow) {
        report::Report r;
        r.layout = report::a4(QPageLayout::Portrait, 10);
        r.rows.setFields({QStringLiteral("n")});
        for (int i = 1; i <= 3; ++i) r.rows.append({i});
        r.detail = [failingRow](int row) {
            if (row == failingRow)
                throw std::runtime_error("band failed");
            report::Band b;
            b.height = 6;
            b.text(0, 0, 40, 6, QStringLiteral("Строка %1").arg(row + 1), QFont());
            return b;
        };
        return r;
    }

private slots:
    // A report that fails part way leaves no PDF; an earlier file of the name stays as it was.
    void failedReportLeavesNoPdf() {
        for (const bool earlier : {false, true}) {
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("report.pdf"));
            if (earlier) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("earlier");
            }
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, report::renderPdf(threeRows(1), file));
            const QStringList left =
                QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            QCOMPARE(left, earlier ? QStringList{"report.pdf"} : QStringList());
            if (earlier) {
                QFile f(file);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), QByteArray("earlier"));
            }
            // The same report without the failure replaces it whole.
            QVERIFY(report::renderPdf(threeRows(-1), file));
            QCOMPARE(pdftext::lines(pdftext::layoutText(file)),
                     (QStringList{"Строка 1", "Строка 2", "Строка 3"}));
        }
    }

    // A figure's width summed from its characters and their kerning is the width the font
    // lays the whole text out to, in every font a form prints in.
    void figuresMeasuredAsLaidOut() {
        QBuffer nothing;
        QPdfWriter device(&nothing);
        device.setResolution(600);
        report::Metrics m(device);
        const QStringList figures{"0",          "1 234 567,89", "= 2971,19",  "× 90,036", "-0.5",
                                  "100%",       "12:30",        "(7)",        "1/2",      "+1 000",
                                  "1\u00A0000", "7\u202F77",    "11.11.2026", "  42  ",   "07"};
        for (const char *family : {"Arial", "Times New Roman"})
            for (const int points : {7, 8, 9, 12, 13})
                for (const bool bold : {false, true}) {
                    QFont f(family, points);
                    f.setBold(bold);
                    const QFont &font = m.printed(f);
                    const QFontMetricsF shaped(font, &device);
                    for (const QString &t : figures)
                        QVERIFY2(
                            qAbs(m.width(font, t) - shaped.horizontalAdvance(t) / m.dpmm()) < 1e-9,
                            qPrintable(
                                QString("%1 %2 %3: %4").arg(family).arg(points).arg(bold).arg(t)));
                }
    }

    // Texts beyond the forms' usual letters, in every style, print and read back as given,
    // each word where the painter on a PDF device puts it.
    void ownPdfReadsBack() {
        const QStringList texts{"Ёлка №5 «Весна» — итог", "Café, naïve; ½ × 3 = 1,5",
                                "AVAW Te Ty LT fi fl", "Сумма: 1 234 567,89 р.",
                                "Знак § и ‰, ± и ≤ 10 °C"};
        report::Report r;
        r.name = QStringLiteral("Проверка «печати» №1");
        r.layout = report::a4(QPageLayout::Portrait, 10);
        r.rows.setFields({QStringLiteral("n")});
        for (int i = 0; i < texts.size() * 4; ++i) r.rows.append({i});
        r.detail = [texts](int row) {
            report::Band b;
            b.height = 8;
            QFont f(row % 3 ? QStringLiteral("Arial") : QStringLiteral("Times New Roman"),
                    9 + row % 4);
            f.setBold(row % 2);
            f.setItalic(row % 4 == 3);
            b.text(0, 0, 150, 8, texts[row % texts.size()], f, Qt::AlignLeft | Qt::AlignVCenter,
                   row % 5 ? QColor() : QColor(230, 230, 230));
            b.text(150, 0, 40, 8, QString::number(row * 1001.5, 'f', 2), f,
                   Qt::AlignRight | Qt::AlignVCenter);
            b.line(0, 7.9, 190, 7.9, row % 2 ? Qt::DotLine : Qt::SolidLine);
            b.frame = row % 7 == 0;
            return b;
        };
        QTemporaryDir dir;
        const QString own = dir.filePath("own.pdf"), painted = dir.filePath("painted.pdf");
        QVERIFY(report::renderPdf(r, own));
        QVERIFY(pdftext::paintedPdf(r, painted));
        const QVector<pdftext::Page> a = pdftext::byPlace(pdftext::boxes(own)),
                                     b = pdftext::byPlace(pdftext::boxes(painted));
        QCOMPARE(a.size(), 1);
        QCOMPARE(b.size(), 1);
        QCOMPARE(a[0].texts(), b[0].texts());
        for (int w = 0; w < a[0].words.size(); ++w) {
            const QRectF x = a[0].words[w].box, y = b[0].words[w].box;
            QVERIFY2(qAbs(x.left() - y.left()) < 0.5 && qAbs(x.right() - y.right()) < 0.5 &&
                         qAbs(x.top() - y.top()) < 0.5,
                     qPrintable(a[0].words[w].text));
        }
        const QStringList lines = pdftext::lines(pdftext::layoutText(own));
        for (const QString &t : texts)
            QVERIFY2(lines.filter(t.simplified()).size() == 4, qPrintable(t));
        QVERIFY(pdftext::lines(pdftext::tool("pdfinfo", own)).contains("Title: " + r.name));
        // Nothing drawn at all is still a PDF of one empty page.
        report::Report empty;
        empty.layout = r.layout;
        QVERIFY(report::renderPdf(empty, own));
        QCOMPARE(pdftext::boxes(own).size(), 1);
    }

    // Letters built of other glyphs (a letter and its accent) print whole: the page in the
    // program's PDF holds as much ink as the painter's, letter for letter.
    void accentedLettersPrintWhole() {
        report::Report r;
        r.layout = report::a4(QPageLayout::Portrait, 10);
        r.rows.setFields({QStringLiteral("n")});
        r.rows.append({1});
        r.detail = [](int) {
            report::Band b;
            b.height = 30;
            QFont f(QStringLiteral("Arial"), 48);
            b.text(0, 0, 190, 30, QStringLiteral("ЁйÅéïÇ"), f, Qt::AlignLeft | Qt::AlignVCenter);
            return b;
        };
        QTemporaryDir dir;
        const QString own = dir.filePath("own.pdf"), painted = dir.filePath("painted.pdf");
        QVERIFY(report::renderPdf(r, own));
        QVERIFY(pdftext::paintedPdf(r, painted));
        const auto ink = [&dir](const QString &pdf) {
            const QString prefix = dir.filePath(QFileInfo(pdf).baseName());
            QProcess p;
            p.start("pdftoppm", {"-r", "100", "-gray", "-png", "-singlefile", pdf, prefix});
            if (!p.waitForFinished(30000) || p.exitCode() != 0)
                return -1;
            const QImage page(prefix + ".png");
            int dark = 0;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x) dark += qGray(page.pixel(x, y)) < 128;
            return dark;
        };
        const int a = ink(own), b = ink(painted);
        QVERIFY2(b > 1000 && qAbs(a - b) < b / 50,
                 qPrintable(QString("%1 against %2").arg(a).arg(b)));
    }

    // A font of PostScript outlines, which the writer does not embed: the report is written
    // whole as Qt's PDF device paints it, its text in that font.
    void fontNotEmbeddedWrittenAnotherWay() {
        report::Report r = threeRows(-1);
        const auto lines = r.detail;
        r.detail = [lines](int row) {
            report::Band b = lines(row);
            b.texts.first().font = QFont(QStringLiteral("Nimbus Sans"), 10);
            return b;
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(report::renderPdf(r, file));
        QCOMPARE(pdftext::lines(pdftext::layoutText(file)),
                 (QStringList{"Строка 1", "Строка 2", "Строка 3"}));
        const QString fonts = pdftext::tool("pdffonts", file);
        QVERIFY2(fonts.contains("NimbusSans"), qPrintable(fonts));
        // Written by Qt's device, not by the program's writer.
        const QString info = pdftext::tool("pdfinfo", file);
        QVERIFY2(info.contains(QRegularExpression("Producer: +Qt")), qPrintable(info));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
    }
};

QTEST_MAIN(TstBandedReport)
#include "tst_banded_report.moc"
