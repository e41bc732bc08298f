#pragma once

#include <QHash>
#include <QString>
#include <QTemporaryDir>

// What the tests need around the spreadsheet export: a stand-in spreadsheet program first on
// PATH that records the file it was handed, and a reader of the written workbook's sheet 1.

// Puts a stand-in "soffice" (or "xdg-open") into a folder of its own and makes that folder the
// whole PATH (plus what the stand-in script itself needs), so no real spreadsheet program can
// start. With no program at all, nothing that could open a workbook is found.
class FakeSpreadsheetProgram {
public:
    // program: "soffice", "xdg-open" or empty for none.
    explicit FakeSpreadsheetProgram(const QString &program = QStringLiteral("soffice"));
    ~FakeSpreadsheetProgram();

    // The arguments of the last start, one per entry; waits up to 5 s for the start.
    QStringList waitForStart() const;
    // The workbook file of the last start (its last argument).
    QString waitForFile() const;
    bool started() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

// One cell of sheet 1 as the workbook stores it.
struct SheetCell {
    QString value;
    bool isString = false;    // stored as text, not as a number
    bool textFormat = false;  // number format "@"
    bool bold = false;
};

struct SheetContent {
    bool ok = false;
    QHash<QString, SheetCell> cells;  // by reference such as "B3"
    QHash<int, double> widths;        // set column widths, by column from 1
    int sheetCount = 0;
    bool has(const QString &ref) const { return cells.contains(ref); }
    QString value(const QString &ref) const { return cells.value(ref).value; }
};

// Reads sheet 1 of an .xlsx file (unzip must be installed).
SheetContent readSheet(const QString &xlsxFile);
