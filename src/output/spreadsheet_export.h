#pragma once

#include <QString>
#include <memory>

class QDateTime;

// Writing tables into a new workbook and handing it to the spreadsheet program.
//
// Every "Excel" button goes through these three operations: OpenWorkbook starts a new workbook,
// WriteCell puts text into one cell of sheet 1, ShowExcel(true) finishes the workbook in a
// temporary folder and hands it to the spreadsheet program (LibreOffice Calc, else whatever
// xdg-open chooses) as a new untitled document, which the user keeps or drops. The program
// never saves the workbook anywhere the user would look for it.
//
// Failures are shown in error boxes through the prompter with the system's own texts.

// The spreadsheet program and the workbook being written. Empty until OpenWorkbook finds a
// spreadsheet program; a screen may keep one for all its exports.
class ExcelApp {
public:
    ExcelApp();
    ~ExcelApp();
    ExcelApp(const ExcelApp &) = delete;
    ExcelApp &operator=(const ExcelApp &) = delete;

    // A spreadsheet program was found by the last OpenWorkbook.
    bool attached() const;
    // A workbook is open for writing.
    bool hasWorkbook() const;
    // The state ShowExcel last set.
    bool visible() const;
    // The file of the last workbook handed to the spreadsheet program.
    QString lastFile() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
    friend int OpenWorkbook(ExcelApp &, const QString &);
    friend int ShowExcel(ExcelApp &, bool);
    friend int WriteCell(ExcelApp &, int, int, int, const QString &, bool, bool, bool);
    friend int WriteCell(ExcelApp &, int, int, int, const QString &);
};

// Starts a new workbook (the path must be empty: existing workbook files are not opened).
// 1 on success; -1 after "Невозможно открыть Microsoft Excel." when no spreadsheet program can
// be found, and "Ошибка открытия файла Microsoft Excel." when no workbook could be started.
int OpenWorkbook(ExcelApp &app, const QString &path);

// Hides the workbook while it is written (false) or finishes it and hands it to the
// spreadsheet program (true). Nothing happens without an open workbook. Always 1.
int ShowExcel(ExcelApp &app, bool visible);

// Puts the text into the cell of the sheet, column and row (all from 1). The text format keeps
// the value as typed text (number format "@"); without it a value that reads as a number is
// stored as a number. autoFit fits the column's width to its longest value; bold sets the
// font. An empty value leaves the cell blank. 1 on success, -1 after an error box.
int WriteCell(ExcelApp &app, int sheet, int column, int row, const QString &value, bool textFormat,
              bool autoFit, bool bold);
// The basic form: the value only, in the workbook's default format.
int WriteCell(ExcelApp &app, int sheet, int column, int row, const QString &value);

namespace spreadsheet {
// Without a window: while a file is set, OpenWorkbook needs no spreadsheet program and
// ShowExcel(true) saves the finished workbook as that file (replacing it) instead of handing it
// over; an empty name hands workbooks over again. A workbook that fails leaves no file.
void setSaveTarget(const QString &file);
QString saveTarget();

// The error text of a cell: "Ошибка при записи: лист 1, столбец 2, строка 3".
QString cellErrorText(int sheet, int column, int row);

// Removes the workbook folders the program left in tempDir (the system's temporary folder) that
// are older than a day at now: folders "tabel-" plus six characters, owned by this user, holding
// nothing but the workbook file "tabel.xlsx" (or nothing at all). A folder holding anything
// else is kept. Called at start; failures are ignored. Answers the number removed.
int removeOldWorkbookFolders(const QString &tempDir, const QDateTime &now) noexcept;
}  // namespace spreadsheet
