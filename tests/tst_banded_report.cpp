// The banded report renderer's PDF file: written whole or not at all, by the program's own
// writer with every word where a painter puts it; figures measured by their characters as
// the font lays them out.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <stdexcept>

#include "output/band_layout.h"
#include "output/banded_report.h"
#include "output/report_pages.h"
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
        // Asked for in that font but printed wholly in the font Qt falls back to (which has
        // TrueType outlines): the program's writer, with that font alone.
        r.detail = [lines](int row) {
            report::Band b = lines(row);
            b.texts.first().text = QStringLiteral("☃☃");
            b.texts.first().font = QFont(QStringLiteral("Nimbus Sans"), 10);
            return b;
        };
        QVERIFY(report::renderPdf(r, file));
        QVERIFY(pdftext::tool("pdfinfo", file).contains(QRegularExpression("Producer: +Tabel")));
        const QString fallback = pdftext::tool("pdffonts", file);
        QVERIFY2(fallback.contains("DejaVuSans") && !fallback.contains("Nimbus"),
                 qPrintable(fallback));
        QCOMPARE(pdftext::lines(pdftext::layoutText(file)), QStringList(3, "☃☃"));
    }

    // Names beyond the font the forms print in, each a row of a report in the forms' fonts:
    // the program's PDF prints them as Qt's device does, in Qt's shaping. A character the font
    // lacks comes from the font Qt falls back to and copies as itself; a letter and its
    // combining mark print as one; a character beyond the first plane is one glyph; a tab
    // stands at its stop; a long name wraps as measured.
    void namesBeyondTheFontAsPainted_data() {
        QTest::addColumn<QString>("name");
        for (const auto &[what, name] : pdftext::namesBeyondTheFont()) QTest::newRow(what) << name;
    }
    void namesBeyondTheFontAsPainted() {
        QFETCH(QString, name);
        report::Report r;
        r.name = name;
        r.layout = report::a4(QPageLayout::Portrait, 10);
        r.rows.setFields({QStringLiteral("n")});
        for (int i = 0; i < 4; ++i) r.rows.append({i});
        r.detail = [name](int row) {
            report::Band b;
            b.height = 14;
            QFont f(row < 3 ? QStringLiteral("Arial") : QStringLiteral("Times New Roman"), 9 + row);
            f.setBold(row == 1);
            f.setItalic(row == 2);
            b.text(0, 0, 120, 14, name, f, Qt::AlignLeft | Qt::AlignTop);
            b.text(120, 0, 70, 14, name.left(12), f, Qt::AlignRight | Qt::AlignVCenter);
            return b;
        };
        QTemporaryDir dir;
        const QString own = dir.filePath("own.pdf"), painted = dir.filePath("painted.pdf");
        QVERIFY(report::renderPdf(r, own));
        QVERIFY(pdftext::paintedPdf(r, painted));
        // Written by the program's writer, not handed to Qt's device.
        const QString info = pdftext::tool("pdfinfo", own);
        QVERIFY2(info.contains(QRegularExpression("Producer: +Tabel")), qPrintable(info));
        QVERIFY2(pdftext::lines(info).contains("Title: " + name.simplified()), qPrintable(info));
        const QString differences = pdftext::differences(own, painted);
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
        // Every word copies as written (a letter and its mark as the one letter they make).
        const QString text = pdftext::layoutText(own).normalized(QString::NormalizationForm_C);
        for (const QString &word : name.normalized(QString::NormalizationForm_C)
                                       .split(QRegularExpression("[\\s-]+"), Qt::SkipEmptyParts))
            QVERIFY2(text.contains(word), qPrintable(word + " in " + text));
    }

    // A character no installed font has is never printed as a box of the writer's own: the
    // report goes through Qt's device, and the log says which character.
    void characterOfNoFontSaid() {
        report::Report r = threeRows(-1);
        const auto lines = r.detail;
        r.detail = [lines](int row) {
            report::Band b = lines(row);
            if (row == 1)
                b.texts.first().text = QStringLiteral("Знак \uE000 и ₽");
            return b;
        };
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no installed font has U\\+E000;"));
        QVERIFY(report::renderPdf(r, file));
        const QString info = pdftext::tool("pdfinfo", file);
        QVERIFY2(info.contains(QRegularExpression("Producer: +Qt")), qPrintable(info));
        QCOMPARE(pdftext::lines(pdftext::layoutText(file)).first(), QString("Строка 1"));
    }

    // Each font goes in as the subset of the glyphs the document prints, named with a tag of
    // its own; the document has its identifier and qpdf finds it sound; a one-page report
    // stays small (a font embedded whole is hundreds of kilobytes). For archiving it is
    // PDF/A-1b: metadata that says so and repeats the title, the sRGB profile of its output,
    // every font embedded.
    void subsetsAndArchive() {
        report::Report r;
        r.name = QStringLiteral("Отчет <A & B> за ноябрь 2026 г.");
        r.layout = report::a4(QPageLayout::Portrait, 10);
        r.rows.setFields({QStringLiteral("n")});
        for (int i = 0; i < 40; ++i) r.rows.append({i});
        r.title = [&r] {
            report::Band b;
            b.height = 10;
            QFont f(QStringLiteral("Arial"), 12);
            f.setBold(true);
            b.text(0, 0, 190, 10, r.name, f, Qt::AlignHCenter | Qt::AlignVCenter);
            return b;
        };
        r.detail = [](int row) {
            report::Band b;
            b.height = 5;
            const QFont f(QStringLiteral("Arial"), 9);
            b.text(0, 0, 120, 5, QStringLiteral("Работник %1 (цех %2)").arg(row).arg(row % 3), f);
            b.text(120, 0, 70, 5, QString::number(row * 37.25 + 1000.5, 'f', 2), f,
                   Qt::AlignRight | Qt::AlignVCenter);
            b.line(0, 5, 190, 5, Qt::SolidLine);
            return b;
        };
        QTemporaryDir dir;
        const QString file = dir.filePath("report.pdf");
        const auto tags = [](const QString &pdf) {
            QStringList out;
            static const QRegularExpression name(
                "^([A-Z]{6})\\+(\\S+) +CID TrueType +Identity-H +yes yes yes",
                QRegularExpression::MultilineOption);
            const QString fonts = pdftext::tool("pdffonts", pdf);
            for (auto it = name.globalMatch(fonts); it.hasNext();) {
                const auto m = it.next();
                out << m.captured(2) + "=" + m.captured(1);
            }
            return out;
        };
        for (const bool archival : {false, true}) {
            report::setArchivalPdf(archival);
            QVERIFY(report::renderPdf(r, file));
            report::setArchivalPdf(false);
            QVERIFY2(QFileInfo(file).size() < 30000,
                     qPrintable(QString::number(QFileInfo(file).size())));
            QProcess qpdf;
            qpdf.start("qpdf", {"--check", file});
            QVERIFY(qpdf.waitForFinished(30000));
            QVERIFY2(qpdf.exitCode() == 0,
                     qpdf.readAllStandardOutput() + qpdf.readAllStandardError());
            const QStringList t = tags(file);
            QCOMPARE(t.size(), 2);
            QVERIFY2(t[0].section('=', 1) != t[1].section('=', 1), qPrintable(t.join(' ')));
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY(QRegularExpression("/ID \\[<([0-9A-F]{32})> <\\1>\\]")
                        .match(QString::fromLatin1(bytes))
                        .hasMatch());
            QVERIFY(pdftext::lines(pdftext::tool("pdfinfo", file)).contains("Title: " + r.name));
            QCOMPARE(bytes.contains("/GTS_PDFA1"), archival);
            if (!archival)
                continue;
            // The metadata, read as XML: PDF/A-1, conformance B, the title and the producer.
            QProcess meta;
            meta.start("pdfinfo", {"-meta", file});
            QVERIFY(meta.waitForFinished(30000));
            QXmlStreamReader xml(meta.readAllStandardOutput());
            QMap<QString, QString> values;
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement) {
                    const QString element = xml.qualifiedName().toString();
                    if (element != "rdf:li" && element != "pdfaid:part" &&
                        element != "pdfaid:conformance" && element != "pdf:Producer")
                        continue;
                    values.insert(element, xml.readElementText());
                }
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QCOMPARE(values, (QMap<QString, QString>{{"pdfaid:part", "1"},
                                                     {"pdfaid:conformance", "B"},
                                                     {"rdf:li", r.name},
                                                     {"pdf:Producer", "Tabel"}}));
            QVERIFY(
                pdftext::tool("pdfinfo", file).contains(QRegularExpression("PDF version: +1.4")));
            QVERIFY(bytes.contains("/DestOutputProfile"));
        }
        // Other glyphs of the same faces: subsets of their own tags.
        const QStringList first = tags(file);
        r.name = QStringLiteral("Другой отчет");
        r.detail = [](int row) {
            report::Band b;
            b.height = 5;
            b.text(0, 0, 190, 5, QStringLiteral("Сумма %1").arg(row),
                   QFont(QStringLiteral("Arial"), 9));
            return b;
        };
        QVERIFY(report::renderPdf(r, file));
        const QStringList second = tags(file);
        QCOMPARE(second.size(), 2);
        for (const QString &t : second) QVERIFY2(!first.contains(t), qPrintable(t));
    }
};

QTEST_MAIN(TstBandedReport)
#include "tst_banded_report.moc"
