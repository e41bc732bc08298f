#pragma once

#include <QDialog>
#include <QFile>
#include <QPdfWriter>
#include <QPrinter>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <algorithm>
#include <tuple>

#include "reports/banded_report.h"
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

}  // namespace pdftext
