#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

#include "data/decimal.h"
#include "reports/banded_report.h"

class ExcelApp;
class TDataModule6;

// "Расчетный листок": a worker's pay of a month line by line (piece work by product and
// operation, helpers' and operators' pay, hourly work by kind), his days and hours from the
// timesheet, and the totals as the piece-work timesheet and the payroll summary show them.
namespace payslip {

struct Line {
    int section = 0;  // 1 piece work, 2 helper, 3 operator, 4 hourly work
    QString item;
    std::optional<Decimal> qty, rejects, price, hours, amount;
};

struct Slip {
    int worker = 0;
    QString fio;
    QVector<Line> lines;
    // Totals from the month's sums of the timesheets: the journal's money and hours, the
    // hourly entries' by kind, and everything.
    std::optional<Decimal> pieceMoney, pieceHours, maintenance, averageRate, hourlyMoney,
        hourlyHours;
    Decimal total;
    int days = 0;            // days with hours in the timesheet
    qint64 timesheetHours = 0;
};

// The slips of a month, of one worker or (worker 0) of every worker with records or
// timesheet rows in the month, ordered by name.
QVector<Slip> load(TDataModule6 &dm, int month, int year, int worker = 0);
// The same read on the given connection (a standby's).
QVector<Slip> load(const QSqlDatabase &db, int month, int year, int worker = 0);

// The printed slips, one worker per page.
report::Report build(const QVector<Slip> &slips, int month, int year);

// The slips into the open workbook, one block of rows per worker, from row 1; false after an
// error box of the workbook.
bool write(ExcelApp &xl, const QVector<Slip> &slips, int month, int year);

QString sectionTitle(int section);

}  // namespace payslip
