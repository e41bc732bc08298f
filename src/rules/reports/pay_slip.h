#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

#include "data/decimal.h"
#include "output/banded_report.h"

class ExcelApp;
class TDataModule6;

// "Расчетный листок": a worker's pay of a month line by line (piece work by product and
// operation, helpers' and operators' pay, hourly work by kind), his days and hours from the
// timesheet, and the totals as the piece-work timesheet and the payroll summary show them.
// Every line reads "paid × price = amount" with the very price it was computed with; the lines
// of a part add up to the part's sum exactly, a rounding difference being a line of its own.
namespace payslip {

struct Line {
    int section = 0;  // 1 piece work, 2 helper, 3 operator, 4 hourly work
    QString item;     // product; operation, or the kind of hourly work
    QString why;  // what sets the line's price apart: "смена 3", "выходной", a date...
    std::optional<Decimal> qty, rejects, hours;
    Decimal paid;           // pieces paid (quantity less rejects), hours of hourly work
    Decimal price;          // the price the amount was computed with (at most four decimals)
    Decimal amount;         // paid × price, to the kopeck with halves up
    QString note;           // how the price was worked out (the average piece rate)
    bool rounding = false;  // the month's sum less the lines: the sum is rounded once
    int kind = 0;           // hourly work: 7777 maintenance, 7778 average piece rate
    bool night = false, dayOff = false;
    QDate since;  // the first day of the line's records
};

struct Slip {
    int worker = 0;
    QString fio;
    QString staff;       // department or position held
    QString tabNo;       // personnel number; empty where none is set
    QStringList groups;  // nomenclature groups his pay of the month goes to
    QVector<Line> lines;
    // Totals from the month's sums of the timesheets: the journal's money and hours, the
    // hourly entries' by kind, and everything.
    std::optional<Decimal> pieceMoney, pieceHours, maintenance, averageRate, hourlyMoney,
        hourlyHours;
    Decimal pieceMoneyExact;  // the journal's money before rounding (the average rate's base)
    Decimal total;
    int days = 0;  // days with hours in the timesheet
    qint64 timesheetHours = 0;
};

// Piece work (sections 1 to 3) or hourly work (section 4).
inline bool isPieceWork(int section) {
    return section >= 1 && section <= 3;
}

// The slips of a month, of one worker (by key) or (worker 0) of every worker with records or
// timesheet rows in the month, ordered by name and key.
QVector<Slip> load(TDataModule6 &dm, int month, int year, int worker = 0);
// The same read on the given connection (a standby's). through, when given, rewrites each
// statement's text before it is sent (the worker page reads its own views of the tables).
QVector<Slip> load(const QSqlDatabase &db, int month, int year, int worker = 0,
                   const std::function<QString(const QString &)> &through = {});

// The statement of the month's totals of every worker (or of the one worker bound to :worker):
// d_date2 the month's first day, d_date1 the next month's, i_month and i_year.
QString totalsStatement(bool oneWorker);

// A price as it was computed with: its own decimals, at least two and at most four ("90,036").
QString priceText(const Decimal &price);

// One printed line of a slip and its texts, in the columns of the slip (item, quantity,
// rejects, hours, paid, "× price", "= amount"): what the paper shows, row by row.
inline constexpr int ColumnCount = 7;
struct Printed {
    enum Kind { Section, Item, Note, Sum, Info, Total } kind;
    QStringList cells;  // ColumnCount texts
};
QVector<Printed> printedRows(const Slip &slip);
QStringList columnTitles();
// "Таб. № 17, Сварочный участок; номенкл. группы: Столы, Шкафы": the personnel number, or the
// worker's key where he has none.
QString whoText(const Slip &slip);
// "за ноябрь 2026 г."
QString monthText(int month, int year);

// The printed slips, one worker per page.
report::Report build(const QVector<Slip> &slips, int month, int year);

// The slips into the open workbook, one block of rows per worker, from row 1; false after an
// error box of the workbook.
bool write(ExcelApp &xl, const QVector<Slip> &slips, int month, int year);

QString sectionTitle(int section);

}  // namespace payslip
