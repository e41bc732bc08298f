#pragma once

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>
#include <algorithm>
#include <tuple>
#include <utility>

#include "output/banded_report.h"
#include "reports/preview_dialog.h"

// The text of a PDF as pdftotext lays it out: one entry per printed line with its runs of
// blanks squeezed to one, and pages split at form feeds.
namespace pdftext {

inline QString layoutText(const QString &pdfFile) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page.
inline QStringList pages(const QString &text) {
    QStringList pages = text.split(QLatin1Char('\f'));
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// Non-empty lines with blanks squeezed.
inline QStringList lines(const QString &text) {
    QStringList out;
    for (const QString &l : text.split(QLatin1Char('\n'))) {
        const QString s = l.simplified();
        if (!s.isEmpty())
            out << s;
    }
    return out;
}

// Renders a report to a PDF in a temporary folder and answers its text. With TABEL_KEEP_PDF
// naming a folder, a copy of each PDF is kept there to be looked at.
inline QString render(const report::Report &r) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    if (!report::renderPdf(r, file))
        return QStringLiteral("<render failed>");
    const QString keep = qEnvironmentVariable("TABEL_KEEP_PDF");
    if (!keep.isEmpty()) {
        static int kept = 0;
        QFile::copy(
            file,
            QStringLiteral("%1/report-%2.pdf").arg(keep).arg(++kept, 3, 10, QLatin1Char('0')));
    }
    return layoutText(file);
}

// What a print preview's printer receives, printed to a PDF instead, as text; empty when the
// dialog is no print preview. For the step of a scripted modal run that meets the preview.
inline QString previewText(QDialog *dialog) {
    auto *preview = qobject_cast<ReportPreview *>(dialog);
    if (!preview)
        return QString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("preview.pdf"));
    QPrinter *printer = preview->printer();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    preview->print(printer);
    return layoutText(file);
}

// A word of a PDF page where pdftotext -bbox finds it, in points from the page's top left.
struct Word {
    QString text;
    QRectF box;
};
struct Page {
    QSizeF size;  // points
    QVector<Word> words;
    QStringList texts() const {
        QStringList t;
        for (const Word &w : words) t << w.text;
        return t;
    }
};

// The pages of a PDF with their words and the boxes around them.
inline QVector<Page> boxes(const QString &pdfFile) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"),
                                          QStringLiteral("UTF-8"), pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QString xml = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression tag(QStringLiteral(
        "<page width=\"([\\d.]+)\" height=\"([\\d.]+)\">|<word xMin=\"([-\\d.]+)\" "
        "yMin=\"([-\\d.]+)\" xMax=\"([-\\d.]+)\" yMax=\"([-\\d.]+)\">([^<]*)</word>"));
    QVector<Page> pages;
    for (auto it = tag.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            pages.append(Page{QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()), {}});
        } else if (!pages.isEmpty()) {
            const QPointF a(m.captured(3).toDouble(), m.captured(4).toDouble());
            const QPointF b(m.captured(5).toDouble(), m.captured(6).toDouble());
            QString text = m.captured(7);
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            pages.last().words.append(Word{text, QRectF(a, b)});
        }
    }
    return pages;
}

// The report as Qt's own PDF device paints it, the way the preview and the printers draw: what
// the program's PDF writer is held to. False when it could not be written.
inline bool paintedPdf(const report::Report &r, const QString &file) {
    QPdfWriter writer(file);
    writer.setResolution(600);
    return report::renderWithLayout(r, writer) > 0;
}

// Each page's words ordered by their text, then their place: the words of two PDFs of the same
// pages pair up one by one, whatever order each was read in.
inline QVector<Page> byPlace(QVector<Page> pages) {
    for (Page &page : pages)
        std::sort(page.words.begin(), page.words.end(), [](const Word &x, const Word &y) {
            return std::make_tuple(x.text, qRound(x.box.top()), qRound(x.box.left())) <
                   std::make_tuple(y.text, qRound(y.box.top()), qRound(y.box.left()));
        });
    return pages;
}

// The output of a poppler tool run on the PDF (pdfinfo, pdffonts).
inline QString tool(const QString &program, const QString &pdfFile) {
    QProcess p;
    p.start(program, {pdfFile});
    if (!p.waitForFinished(30000))
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Names beyond the fonts the forms print in, by what they try: characters the font lacks
// (printed from the font Qt falls back to), letters with combining marks, characters beyond
// the first plane, a tab, a long Cyrillic name.
inline QList<std::pair<const char *, QString>> namesBeyondTheFont() {
    return {{"missing glyphs", QStringLiteral("Оплата 100 ₽ ☃ — Петров ₽")},
            {"combining marks", QStringLiteral("Андреи\u0306 Ёжиков Zoe\u0308 Cafe\u0301")},
            {"beyond the first plane", QStringLiteral("Знак 𝔸 и 𝔹 Иванов")},
            {"tab", QStringLiteral("Иванов\tИван Иванович")},
            {"long Cyrillic",
             QStringLiteral("Константинопольский-Преображенский Александр Вольдемарович "
                            "(старший мастер участка порошковой покраски и сборки) 1 234 567,89")}};
}

// The pages of a PDF as grey pictures at the resolution (dots per inch).
inline QVector<QImage> pictures(const QString &pdfFile, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
             QStringLiteral("-png"), pdfFile, prefix});
    QVector<QImage> out;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return out;
    QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files);
    files.sort();
    for (const QString &f : files)
        out << QImage(dir.filePath(f)).convertToFormat(QImage::Format_Grayscale8);
    return out;
}

// The dark pixels of one picture with no dark pixel of the other at their place or beside it:
// ink one page has and the other has not.
inline int inkApart(const QImage &a, const QImage &b) {
    const auto dark = [](const QImage &i, int x, int y) {
        return x >= 0 && y >= 0 && x < i.width() && y < i.height() && i.constScanLine(y)[x] < 128;
    };
    int apart = 0;
    for (const auto &[one, other] : {std::pair{&a, &b}, std::pair{&b, &a}})
        for (int y = 0; y < one->height(); ++y)
            for (int x = 0; x < one->width(); ++x) {
                if (!dark(*one, x, y))
                    continue;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx) near = dark(*other, x + dx, y + dy);
                apart += !near;
            }
    return apart;
}

// How the program's PDF differs from the PDF Qt's device writes of the same report: in its
// pages and their sizes, in each word's text and place (within half a point), in its lines of
// text, and in its ink (at 100 dots per inch, every dark pixel with one of the other beside
// it). Empty where they agree.
// Qt's device writes no text for characters beyond the first plane (its map from glyphs to
// text holds 16-bit characters): words of them are left out of the program's PDF here, and
// their ink still compared.
inline QString differences(const QString &own, const QString &painted) {
    QString out;
    QTextStream said(&out);
    // With TABEL_KEEP_PDF naming a folder, both are kept there to be looked at.
    if (const QString keep = qEnvironmentVariable("TABEL_KEEP_PDF"); !keep.isEmpty()) {
        static int kept = 0;
        ++kept;
        QFile::copy(own,
                    QStringLiteral("%1/own-%2.pdf").arg(keep).arg(kept, 3, 10, QLatin1Char('0')));
        QFile::copy(
            painted,
            QStringLiteral("%1/painted-%2.pdf").arg(keep).arg(kept, 3, 10, QLatin1Char('0')));
    }
    const auto beyond = [](const QString &t) {
        return std::any_of(t.begin(), t.end(), [](QChar c) { return c.isSurrogate(); });
    };
    QVector<Page> a = byPlace(boxes(own));
    const QVector<Page> b = byPlace(boxes(painted));
    for (Page &p : a)
        p.words.erase(std::remove_if(p.words.begin(), p.words.end(),
                                     [&](const Word &w) { return beyond(w.text); }),
                      p.words.end());
    if (a.size() != b.size() || a.isEmpty())
        said << "pages " << a.size() << " against " << b.size() << "\n";
    for (int p = 0; p < a.size() && p < b.size(); ++p) {
        if (a[p].size != b[p].size)
            said << "page " << p + 1 << ": another size\n";
        if (a[p].texts() != b[p].texts()) {
            said << "page " << p + 1 << ": words " << a[p].texts().join(QLatin1Char('|'))
                 << " against " << b[p].texts().join(QLatin1Char('|')) << "\n";
            continue;
        }
        for (int w = 0; w < a[p].words.size(); ++w) {
            const QRectF x = a[p].words[w].box, y = b[p].words[w].box;
            if (qAbs(x.left() - y.left()) >= 0.5 || qAbs(x.right() - y.right()) >= 0.5 ||
                qAbs(x.top() - y.top()) >= 0.5 || qAbs(x.bottom() - y.bottom()) >= 0.5)
                said << "page " << p + 1 << ": " << a[p].words[w].text << " at " << x.left() << ","
                     << x.top() << "-" << x.right() << " against " << y.left() << "," << y.top()
                     << "-" << y.right() << "\n";
        }
    }
    QString ownText = layoutText(own);
    ownText.removeIf([](QChar c) { return c.isSurrogate(); });
    const QStringList ownLines = lines(ownText), paintedLines = lines(layoutText(painted));
    if (ownLines != paintedLines)
        said << "lines:\n"
             << ownLines.join(QLatin1Char('\n')) << "\nagainst\n"
             << paintedLines.join(QLatin1Char('\n')) << "\n";
    // A glyph at 100 dots per inch is some tens of pixels; a few pixels on an edge are the
    // rounding of two rasterizations.
    const QVector<QImage> x = pictures(own, 100), y = pictures(painted, 100);
    for (int p = 0; p < x.size() && p < y.size(); ++p)
        if (const int apart = inkApart(x[p], y[p]); apart > 15)
            said << "page " << p + 1 << ": " << apart << " pixels of ink apart\n";
    return out;
}

}  // namespace pdftext
