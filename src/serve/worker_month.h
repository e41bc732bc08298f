#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <optional>

#include "data/dataset.h"
#include "data/decimal.h"
#include "rules/reports/pay_slip.h"

// One worker's month as his page shows it: his days and hours from the hours timesheet with the
// absence codes, every journal row of his with its mark, his hourly work and his pay slip. Read
// on a connection of the page's login through the views that show only the signed-in worker's
// rows (the session named by tabel.page_session).
namespace workerpage {

struct Day {
    int day = 0;
    std::optional<qint64> hours;  // the timesheet's hours of the day
    QString absence;              // the absence code of the day ("ОТ"), if any
    bool weekend = false;
};

struct JournalRow {
    QDate date;
    int shift = 0;
    QString product, operation;
    Decimal quantity, rejects, price, amount;
    bool confirmed = false;
};

struct HourlyRow {
    QDate date;
    QString kind;
    Decimal hours, price, amount;
    bool night = false, dayOff = false;
};

// His money of a nomenclature group as the payroll summary shows it.
struct GroupPay {
    QString group;
    Decimal amount;
};

struct Month {
    int month = 0, year = 0;
    bool closed = false;
    QVector<Day> days;
    QVector<JournalRow> journal;
    int unconfirmed = 0;
    QVector<HourlyRow> hourly;
    // Days whose timesheet hours differ from the hours of the records: the timesheet has not
    // been rebuilt since.
    QVector<int> behindDays;
    std::optional<payslip::Slip> slip;
    // The payroll summary's rows of his (its sums are rounded by day and group, the slip's once
    // for the month) and their total.
    QVector<GroupPay> payroll;
    Decimal payrollTotal;
};

// A statement of the page on this thread's connection, kept prepared between requests (one
// round trip a run); closed, its parameters to be set. forgetStatements drops them all, before
// the connection is made again.
DataSet &statement(const QSqlDatabase &db, const QString &sql);
void forgetStatements();

// A statement written against the tables, sent to the signed-in worker's views of them.
QString throughViews(const QString &sql);

// The month of the session's worker (his key, as the session gave it); closed: the month is
// closed.
Month read(const QSqlDatabase &db, int worker, int month, int year, bool closed);

// Months as year*12 + month - 1: those the page offers (the current one and the last closed
// one, or the one before the current where none is closed yet, newest first) and the closed.
struct Offered {
    QVector<int> months, closed;
};
Offered offeredMonths(const QSqlDatabase &db, const QDate &today);

}  // namespace workerpage
