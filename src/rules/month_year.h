#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// Months and years of the monthly screens and reports: the Russian month names in calendar order
// (item position + 1 = month number), year lists that always reach the current year and the
// next, and the bounds of a month as the statements take them.
namespace monthyear {

// "Январь" … "Декабрь".
const QStringList &monthNames();
// The name of month 1..12; empty for anything else.
QString monthName(int month);

// The years a year box offers: the given years, the current year and the next, and the year to
// be selected, without repeats, in ascending order.
QList<int> yearList(const QList<int> &years, int currentYear, int selected);

// A month from its first day (inclusive) to the first day of the next (exclusive); December
// rolls over into January of the next year.
struct MonthBounds {
    QDate start;
    QDate end;
};
MonthBounds bounds(int month, int year);

}  // namespace monthyear
