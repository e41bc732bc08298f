#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include "reports/banded_report.h"

// The text of a PDF as pdftotext lays it out: one entry per printed line with its runs of
// blanks squeezed to one, and pages split at form feeds.
namespace pdftext {

inline QString layoutText(const QString &pdfFile) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                         QStringLiteral("UTF-8"), pdfFile, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QStringLiteral("<pdftotext failed>");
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
        if (!s.isEmpty()) out << s;
    }
    return out;
}

// Renders a report to a PDF in a temporary folder and answers its text. With TABEL_KEEP_PDF
// naming a folder, a copy of each PDF is kept there to be looked at.
inline QString render(const report::Report &r) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.pdf"));
    if (!report::renderPdf(r, file)) return QStringLiteral("<render failed>");
    const QString keep = qEnvironmentVariable("TABEL_KEEP_PDF");
    if (!keep.isEmpty()) {
        static int kept = 0;
        QFile::copy(file, QStringLiteral("%1/report-%2.pdf").arg(keep).arg(++kept, 3, 10,
                                                                         QLatin1Char('0')));
    }
    return layoutText(file);
}

}  // namespace pdftext
