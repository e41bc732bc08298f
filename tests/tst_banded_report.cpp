// The banded report renderer's PDF file: written whole or not at all.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

#include "reports/banded_report.h"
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
};

QTEST_MAIN(TstBandedReport)
#include "tst_banded_report.moc"
