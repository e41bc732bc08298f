#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include "data/decimal.h"

class QSqlDatabase;
class TDataModule6;

// The month handed to the accounting payroll: one line per worker and accrual kind (personnel
// number, name, department, the shop's accrual code and name, days, hours, amount) and a last
// line of totals, written as a workbook and as a CSV file the payroll program loads. The
// amounts by worker are the payroll summary's to the kopeck; a closed month gives the same
// bytes every time, an open month only a draft, marked so in the file's name and first line.
namespace accruals {

// One accrual kind: what Tabel pays (its fixed name), the shop's code and name for it.
struct Kind {
    QString kind, code, caption;
    int order = 0;
};

// Whether the database keeps the accrual kinds (its migration was applied).
bool available(TDataModule6 &dm);
// The accrual kinds in their order.
QVector<Kind> kinds(TDataModule6 &dm);
// The shop's new code and name of a kind, over the kind as it was read.
struct KindChange {
    Kind read;
    QString code, caption;
};
// Saves the changes in one action: Refusal, and nothing written, when a code or a name is empty
// or too long, when two kinds would have one code, or when a kind was changed on another
// workstation since it was read.
void saveKinds(TDataModule6 &dm, const QVector<KindChange> &changes);

// One line of the file.
struct Line {
    int worker = 0;
    QString tabNo, fio, department, kind, code, caption;
    int days = 0;
    Decimal hours, amount;
};

struct Month {
    int month = 0, year = 0;
    bool draft = true;  // the month is not closed
    QVector<Line> lines;
    int days = 0;
    Decimal hours, total;
};

// The month's lines read from the records. Refusal (nothing written) when a worker of the month
// has no personnel number, when one number is held by several workers, when an accrual kind
// is missing from the list, or when the amounts by worker or in total differ from the payroll
// summary's.
Month load(TDataModule6 &dm, int month, int year);

enum class Encoding { Utf8, Windows1251 };
QString encodingName(Encoding e);  // "UTF-8", "Windows-1251"

// The file's first line: "Начисления за 11.2026", or for an open month
// "ЧЕРНОВИК. Начисления за 11.2026 (месяц не закрыт)".
QString titleLine(const Month &m);
// The CSV text: fields separated by ";", lines ended by CR LF, numbers with a decimal comma.
// Refusal when a character of the text has no place in Windows-1251 and that is the encoding.
QByteArray csv(const Month &m, Encoding e);
// The workbook's bytes: the same lines, numbers as numeric cells; the same bytes for the same
// month.
QByteArray xlsx(const Month &m);
// The file's name without its extension: "accruals-11-2026", "accruals-11-2026-draft".
QString baseName(const Month &m);

// Writes the month's workbook and CSV file into the folder (replacing files of the same name)
// and records both in the history of exports, in one action: a refusal or a failure leaves no
// file and no record. Answers the paths written.
QStringList exportMonth(TDataModule6 &dm, int month, int year, const QString &dir, Encoding e);

// The last export of the month as a line for the window: "Последняя передача: 14.12.2026 09:30,
// ivanova (черновик)"; empty when the month was never exported.
QString lastExport(TDataModule6 &dm, int month, int year);

// The encoding chosen last on this workstation (UTF-8 until one is chosen), and remembering it.
Encoding rememberedEncoding();
void rememberEncoding(Encoding e);

}  // namespace accruals
