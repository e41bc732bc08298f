#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

#include "output/banded_report.h"

class ExcelApp;

// The unified timesheet form T-13 of a month: per worker the code and the hours of every day
// in two rows for each half of the month, the days and hours of each half and of the month,
// and the absences by code in days. The hours are the hours timesheet's day cells under the
// code of their work (Я, Н, РВ, С), days off of the calendar В, the absences as entered; the
// codes come from the server (accounts_dep.t13_cells), so the form always agrees with the
// timesheet.
namespace t13 {

struct Day {
    QStringList codes;  // in the order of the day: the codes of work, then the absence
    QStringList hours;  // the hours of each code of work
    QString codeText() const { return codes.join(QLatin1Char('/')); }
    QString hoursText() const { return hours.join(QLatin1Char('/')); }
    bool worked() const { return !hours.isEmpty(); }
};

struct Absence {
    QString code;
    int days = 0;
};

struct Worker {
    int id = 0;
    QString fio, tabNo, staff;
    std::array<Day, 31> days;
    std::array<int, 2> halfDays{};      // days worked in the first and the second half
    std::array<qint64, 2> halfHours{};  // hours of each half
    int monthDays() const { return halfDays[0] + halfDays[1]; }
    qint64 monthHours() const { return halfHours[0] + halfHours[1]; }
    QVector<Absence> absences;     // by code, in the order they first occur
    QString absencesText() const;  // "ОТ 14, Б 5"
};

struct Sheet {
    int month = 0, year = 0;
    QString department;  // empty: every department
    int daysInMonth = 0;
    QVector<Worker> workers;
};

// The departments workers are in (their position held), for the choice of the form's.
QStringList departments(const QSqlDatabase &db);

// The form of a month: workers with hours or absences in it and workers employed in it (hired,
// not dismissed), of one department (their position held) or of all (empty), by name. Three
// statements for the whole month.
Sheet load(const QSqlDatabase &db, int month, int year, const QString &department);

// "Табель учета рабочего времени" on A4 landscape, four lines a worker.
report::Report build(const Sheet &sheet);

// The form into the open workbook: four rows a worker, hours and totals as numbers; false
// after an error box of the workbook.
bool write(ExcelApp &xl, const Sheet &sheet);

// The first day of each half: 1 and 16.
inline int halfOf(int day) {
    return day <= 15 ? 0 : 1;
}

}  // namespace t13
