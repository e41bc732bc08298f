// Spreadsheet export: the workbook written, its handing to the spreadsheet program, the
// messages of its failures, and the progress caption of the "Excel" buttons.
#include <utime.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "output/spreadsheet_export.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "ui/excel_progress.h"

class TstSpreadsheetExport : public QObject {
    Q_OBJECT
    // Workbooks go to a temporary folder of this test, so "nothing written" can be checked.
    QTemporaryDir tmp;
    QByteArray oldTmp;

    QStringList tmpEntries() const {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    static void setModified(const QString &path, const QDateTime &when) {
        const utimbuf times{time_t(when.toSecsSinceEpoch()), time_t(when.toSecsSinceEpoch())};
        QVERIFY2(::utime(QFile::encodeName(path).constData(), &times) == 0, qPrintable(path));
    }

private slots:
    void initTestCase() {
        oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    }
    void cleanupTestCase() { qputenv("TMPDIR", oldTmp); }

    // Values, the text format, bold, blank cells, fitted widths and the hand-over to Calc.
    void writesWorkbookAndHandsItToCalc() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        ExcelApp app;
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        QCOMPARE(ShowExcel(app, false), 1);
        QVERIFY(!calc.started());
        // Header: text, bold, fitted.
        QCOMPARE(WriteCell(app, 1, 1, 1, "Фамилия Имя Отчество", true, true, true), 1);
        QCOMPARE(WriteCell(app, 1, 2, 1, "Часы", true, true, true), 1);
        // Rows: text-format numbers stay text; others become numbers.
        QCOMPARE(WriteCell(app, 1, 1, 2, "007", true, true, false), 1);
        QCOMPARE(WriteCell(app, 1, 2, 2, "7,5", false, true, false), 1);
        QCOMPARE(WriteCell(app, 1, 2, 3, "12", false, true, false), 1);
        QCOMPARE(WriteCell(app, 1, 3, 3, "8 ч", false, false, false), 1);
        // Empty values write nothing and succeed.
        QCOMPARE(WriteCell(app, 1, 1, 3, QString(), true, true, true), 1);
        QCOMPARE(WriteCell(app, 1, 4, 4, QString()), 1);
        // Basic form: the value only.
        QCOMPARE(WriteCell(app, 1, 5, 5, "Заготовки"), 1);
        QCOMPARE(WriteCell(app, 1, 6, 5, "0"), 1);
        // Thousands grouped by the locale's blank are a number; a blank elsewhere is text.
        QCOMPARE(WriteCell(app, 1, 7, 5, QString("1") + QChar(0x00A0) + "500,25"), 1);
        QCOMPARE(WriteCell(app, 1, 8, 5, "12 34"), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        QVERIFY(p.shown.isEmpty());

        const QStringList args = calc.waitForStart();
        QCOMPARE(args.size(), 3);
        QCOMPARE(args.mid(0, 2), (QStringList{"--calc", "-n"}));
        QCOMPARE(args[2], app.lastFile());
        QVERIFY(args[2].startsWith(tmp.path()));
        const SheetContent s = readSheet(args[2]);
        QVERIFY(s.ok);
        QCOMPARE(s.sheetCount, 1);

        struct Expect {
            const char *ref;
            QString value;
            bool isString, text, bold;
        };
        const Expect expected[] = {
            {"A1", "Фамилия Имя Отчество", true, true, true},
            {"B1", "Часы", true, true, true},
            {"A2", "007", true, true, false},
            {"B2", "7.5", false, false, false},
            {"B3", "12", false, false, false},
            {"C3", "8 ч", true, false, false},
            {"E5", "Заготовки", true, false, false},
            {"F5", "0", false, false, false},
            {"G5", "1500.25", false, false, false},
            {"H5", "12 34", true, false, false},
        };
        for (const Expect &e : expected) {
            QVERIFY2(s.has(e.ref), e.ref);
            const SheetCell c = s.cells.value(e.ref);
            QCOMPARE(c.value, e.value);
            QCOMPARE(c.isString, e.isString);
            QCOMPARE(c.textFormat, e.text);
            QCOMPARE(c.bold, e.bold);
        }
        QVERIFY(!s.has("A3"));
        QVERIFY(!s.has("D4"));
        QCOMPARE(s.cells.size(), 10);
        // Fitted columns follow their longest value; the others keep the default width.
        QVERIFY(s.widths.value(1) >= 20 && s.widths.value(1) < 30);
        QVERIFY(s.widths.value(2) >= 4 && s.widths.value(2) < s.widths.value(1));
        QVERIFY(!s.widths.contains(3));
        QVERIFY(!s.widths.contains(5));
        QVERIFY(!app.hasWorkbook());
    }

    // Without Calc the desktop's own opener gets the file.
    void fallsBackToXdgOpen() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram opener(QStringLiteral("xdg-open"));
        ExcelApp app;
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        QCOMPARE(WriteCell(app, 1, 1, 1, "Марка"), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        const QStringList args = opener.waitForStart();
        QCOMPARE(args, QStringList{app.lastFile()});
        QCOMPARE(readSheet(args[0]).value("A1"), QStringLiteral("Марка"));
        QVERIFY(p.shown.isEmpty());
    }

    // No spreadsheet program: both messages in turn, -1, and nothing written or started.
    void noSpreadsheetProgram() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram none{QString()};
        const QStringList before = tmpEntries();
        ExcelApp app;
        QCOMPARE(OpenWorkbook(app, QString()), -1);
        QCOMPARE(p.shown.size(), 2);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(p.shown[0].text, QStringLiteral("Невозможно открыть Microsoft Excel."));
        QCOMPARE(p.shown[1].caption, QStringLiteral("Ошибка"));
        QCOMPARE(p.shown[1].text, QStringLiteral("Ошибка открытия файла Microsoft Excel."));
        for (const auto &s : p.shown) QCOMPARE(s.icon, Prompter::Icon::Error);
        QVERIFY(!app.attached());
        QVERIFY(!app.hasWorkbook());
        p.clear();
        QCOMPARE(ShowExcel(app, false), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(tmpEntries(), before);
        QVERIFY(app.lastFile().isEmpty());
    }

    // Showing before any workbook was opened does nothing; an existing file is never opened.
    void showBeforeOpenAndFilePath() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        ExcelApp app;
        QCOMPARE(ShowExcel(app, true), 1);
        QVERIFY(p.shown.isEmpty());
        const QString file = tmp.filePath("own.xlsx");
        QCOMPARE(OpenWorkbook(app, file), -1);
        QCOMPARE(p.texts(), QStringList{"Ошибка открытия файла Microsoft Excel."});
        QVERIFY(!QFile::exists(file));
        QCOMPARE(ShowExcel(app, true), 1);
        QTest::qWait(100);
        QVERIFY(!calc.started());
    }

    // A sheet other than 1, and cells outside the sheet, give their boxes and -1.
    void cellErrors() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        ExcelApp app;
        QCOMPARE(WriteCell(app, 1, 1, 1, "до открытия"), -1);
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибочный номер листа Microsoft Excel"));
        p.clear();
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        struct Case {
            int sheet, col, row;
            const char *caption;
            const char *text;
        };
        const Case cases[] = {
            {2, 3, 4, "Ошибочный номер листа Microsoft Excel",
             "Ошибка при записи: лист 2, столбец 3, строка 4"},
            {0, 1, 1, "Ошибочный номер листа Microsoft Excel",
             "Ошибка при записи: лист 0, столбец 1, строка 1"},
            {1, 0, 5, "Ошибка Microsoft Excel", "Ошибка при записи: лист 1, столбец 0, строка 5"},
            {1, 16385, 1, "Ошибка Microsoft Excel",
             "Ошибка при записи: лист 1, столбец 16385, строка 1"},
            {1, 1, 1048577, "Ошибка Microsoft Excel",
             "Ошибка при записи: лист 1, столбец 1, строка 1048577"},
        };
        for (const Case &c : cases) {
            p.clear();
            QCOMPARE(WriteCell(app, c.sheet, c.col, c.row, "x", true, true, false), -1);
            QCOMPARE(p.shown.size(), 1);
            QCOMPARE(p.shown[0].caption, QString::fromUtf8(c.caption));
            QCOMPARE(p.shown[0].text, QString::fromUtf8(c.text));
            QCOMPARE(p.shown[0].icon, Prompter::Icon::Error);
            // An empty value never fails: nothing is written at all.
            QCOMPARE(WriteCell(app, c.sheet, c.col, c.row, QString()), 1);
        }
        p.clear();
        QCOMPARE(WriteCell(app, 1, 16384, 1048576, "угол"), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        const SheetContent s = readSheet(calc.waitForFile());
        QCOMPARE(s.cells.keys(), QStringList{"XFD1048576"});
        QVERIFY(p.shown.isEmpty());
    }

    // One app serves several exports: each one is a workbook of its own.
    void reusedForSeveralExports() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        ExcelApp app;
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        QCOMPARE(WriteCell(app, 1, 1, 1, "первая"), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        const QString first = calc.waitForFile();
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        QCOMPARE(WriteCell(app, 1, 2, 2, "вторая"), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        QTRY_VERIFY(calc.waitForFile() != first);
        const SheetContent s = readSheet(calc.waitForFile());
        QCOMPARE(s.cells.keys(), QStringList{"B2"});
        QCOMPARE(readSheet(first).value("A1"), QStringLiteral("первая"));
    }

    // The disk fills up while the workbook is written: the error box, and neither the part
    // written nor its folder stays. The workbook file is made a link to /dev/full, which takes
    // the file open and then refuses every write, even for root.
    void failedWriteLeavesNothing() {
        QVERIFY2(QFileInfo(QStringLiteral("/dev/full")).exists(), "needs /dev/full");
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        const QStringList before = tmpEntries();
        ExcelApp app;
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        const QStringList opened = tmpEntries();
        QCOMPARE(opened.size(), before.size() + 1);
        QString folder;
        for (const QString &e : opened) {
            if (!before.contains(e))
                folder = tmp.filePath(e);
        }
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QStringLiteral("/tabel.xlsx")));
        // Enough rows that the writes fail part way, not only at the end.
        for (int row = 1; row <= 500; ++row)
            QCOMPARE(WriteCell(app, 1, 1, row, QStringLiteral("Строка %1").arg(row)), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        QCOMPARE(p.texts(), QStringList{"Ошибка открытия файла Microsoft Excel."});
        QCOMPARE(tmpEntries(), before);
        QVERIFY(!app.hasWorkbook());
        QVERIFY(app.lastFile().isEmpty());
        QTest::qWait(100);
        QVERIFY(!calc.started());
    }

    // An export the caller gives up (after a failed cell, say) leaves nothing once its app is
    // destroyed or opens the next workbook.
    void abandonedWorkbookLeavesNothing() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        const QStringList before = tmpEntries();
        {
            ExcelApp app;
            QCOMPARE(OpenWorkbook(app, QString()), 1);
            QCOMPARE(WriteCell(app, 1, 1, 1, "начало"), 1);
            QCOMPARE(WriteCell(app, 1, 0, 2, "мимо"), -1);
            QCOMPARE(tmpEntries().size(), before.size() + 1);
        }
        QCOMPARE(tmpEntries(), before);

        ExcelApp app;
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        QCOMPARE(WriteCell(app, 1, 1, 1, "брошенная"), 1);
        const QStringList first = tmpEntries();
        QCOMPARE(OpenWorkbook(app, QString()), 1);
        const QStringList second = tmpEntries();
        QCOMPARE(second.size(), first.size());
        QVERIFY(second != first);
        QCOMPARE(WriteCell(app, 1, 2, 2, "новая"), 1);
        QCOMPARE(ShowExcel(app, true), 1);
        QCOMPARE(readSheet(calc.waitForFile()).cells.keys(), QStringList{"B2"});
    }

    // At start, old workbook folders holding only the workbook go; everything else stays.
    void removesOldWorkbookFoldersOnly() {
        QTemporaryDir root;
        QDir dir(root.path());
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime old = now.addSecs(-25 * 3600);
        struct Case {
            const char *folder;
            QStringList files;
            QDateTime modified;
            bool removed;
        };
        const Case cases[] = {
            {"tabel-a1B2c3", {"tabel.xlsx"}, old, true},
            {"tabel-EMPTY0", {}, old, true},
            {"tabel-fresh0", {"tabel.xlsx"}, now.addSecs(-23 * 3600), false},
            {"tabel-extra0", {"tabel.xlsx", "notes.txt"}, old, false},
            {"tabel-hidden", {"tabel.xlsx", ".~lock.tabel.xlsx#"}, old, false},
            {"tabel-other0", {"other.xlsx"}, old, false},
            {"tabel-subdir", {"tabel.xlsx/"}, old, false},
            {"tabel-seven00", {"tabel.xlsx"}, old, false},
            {"tabel-test-pg.Ab12Cd", {}, old, false},
            {"Tabel-upper0", {"tabel.xlsx"}, old, false},
            {"report-abcdef", {"tabel.xlsx"}, old, false},
        };
        for (const Case &c : cases) {
            QVERIFY(dir.mkdir(c.folder));
            for (const QString &f : c.files) {
                const QString path = dir.filePath(c.folder) + QLatin1Char('/') + f;
                if (f.endsWith(QLatin1Char('/'))) {
                    QVERIFY(QDir().mkdir(path));
                } else {
                    QFile file(path);
                    QVERIFY(file.open(QIODevice::WriteOnly));
                    file.write("PK");
                }
            }
            setModified(dir.filePath(c.folder), c.modified);
        }
        // A file named like a folder, and a link to an old folder elsewhere, are not folders of
        // the program.
        QFile plain(dir.filePath("tabel-file00"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        setModified(plain.fileName(), old);
        QTemporaryDir elsewhere;
        QFile kept(elsewhere.filePath("tabel.xlsx"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        setModified(elsewhere.path(), old);
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath("tabel-link00")));

        QCOMPARE(spreadsheet::removeOldWorkbookFolders(root.path(), now), 2);
        for (const Case &c : cases) {
            QVERIFY2(dir.exists(c.folder) != c.removed, c.folder);
            for (const QString &f : c.files) {
                const QString path = dir.filePath(c.folder) + QLatin1Char('/') + f;
                QVERIFY2(QFileInfo::exists(path) != c.removed, qPrintable(path));
            }
        }
        QVERIFY(QFileInfo::exists(plain.fileName()));
        QVERIFY(QFileInfo::exists(elsewhere.filePath("tabel.xlsx")));
        QVERIFY(QFileInfo(dir.filePath("tabel-link00")).isSymLink());
        // A temporary folder that is not there is passed over quietly.
        QCOMPARE(spreadsheet::removeOldWorkbookFolders(root.filePath("missing"), now), 0);
    }

    // The caption follows a few times a second and always shows the last row; an export that
    // ends leaves its last count unless the screen put its own text.
    void progressCaption() {
        QPushButton b(QStringLiteral("Excel"));
        {
            ExcelProgress pr(&b, 3);
            QStringList seen{b.text()};
            for (int i = 0; i < 3; ++i) {
                pr.rowDone();
                seen << b.text();
            }
            QCOMPARE(seen, (QStringList{"Excel (0 из 3)", "Excel (0 из 3)", "Excel (0 из 3)",
                                        "Excel (3 из 3)"}));
            QTest::qWait(120);
        }
        ExcelProgress open(&b, QStringLiteral("..."), false);
        QCOMPARE(b.text(), QStringLiteral("Excel (0 из ...)"));
        QTest::qWait(120);
        open.show(12);
        QCOMPARE(b.text(), QStringLiteral("Excel (12 из ...)"));
        open.show(13);
        QCOMPARE(b.text(), QStringLiteral("Excel (12 из ...)"));
        {
            ExcelProgress last(&b, QStringLiteral("..."), false);
            last.show(5);
        }
        QCOMPARE(b.text(), QStringLiteral("Excel (5 из ...)"));
        {
            ExcelProgress replaced(&b, QStringLiteral("..."), false);
            replaced.show(5);
            b.setText(QStringLiteral("Excel"));
        }
        QCOMPARE(b.text(), QStringLiteral("Excel"));
    }
};

QTEST_MAIN(TstSpreadsheetExport)
#include "tst_spreadsheet_export.moc"
