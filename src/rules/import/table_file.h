#pragma once

#include <QString>
#include <QVector>

// A sheet read from a file the shop keeps its lists in: an xlsx or ods workbook (its first sheet)
// or a CSV text. Cells are kept as text, with what makes a cell unfit to import: a formula
// (its value is the spreadsheet's, not the shop's) or a part of a merged range.
namespace tablefile {

struct Cell {
    QString text;
    bool formula = false;
    bool merged = false;
};

// One row of the sheet as the spreadsheet numbers it (1 = the first row).
struct Row {
    int number = 0;
    QVector<Cell> cells;
    const Cell &at(int column) const;
    bool blank() const;
};

struct Sheet {
    QString format;     // "xlsx", "ods" or "csv"
    QString name;       // the sheet's name; the file's name for CSV
    QString encoding;   // CSV: "UTF-8" or "Windows-1251"
    QChar separator;    // CSV: ';' or ','
    QVector<Row> rows;  // rows with some content, in order
    QString error;      // why the file could not be read; empty when it was
};

// Reads the file by its ending (.xlsx, .ods, otherwise CSV).
Sheet read(const QString &path);
// CSV from bytes: the encoding (UTF-8 when the bytes are valid UTF-8, with or without a byte
// order mark, else Windows-1251) and the separator (';' or ',', whichever the header line holds
// more of outside quotes) are found and reported.
Sheet readCsv(const QByteArray &bytes, const QString &name);

// "A", "B", ... "AA" for a 0-based column.
QString columnLetters(int column);

}  // namespace tablefile
