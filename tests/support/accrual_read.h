#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "data/decimal.h"

class TDataModule6;

// Reading an accruals file back as the payroll program would, and the payroll summary's
// amounts to compare it with.
namespace accrualread {

// The lines of a CSV file (";" separated, CR LF, quotes doubled), decoded from the encoding
// ("UTF-8" or "Windows-1251").
QList<QStringList> csvLines(const QByteArray &bytes, const char *encoding = "UTF-8");
// The lines of sheet 1 of the workbook, each cell's stored value (columns A to H).
QList<QStringList> xlsxLines(const QString &file);
// Amounts of the lines between the captions and the totals, added up by personnel number;
// the totals line's amount under "ИТОГО".
QMap<QString, Decimal> byNumber(const QList<QStringList> &lines);
// The payroll summary's amounts of the month by personnel number, and their total under
// "ИТОГО".
QMap<QString, Decimal> payrollByNumber(TDataModule6 &dm, int month, int year);
// A readable list of the differences between two such maps; empty when equal.
QStringList differences(const QMap<QString, Decimal> &file, const QMap<QString, Decimal> &payroll);

}  // namespace accrualread
