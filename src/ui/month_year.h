#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;

// Month and year choice of the timesheet screens: the Russian month names in calendar order
// (item position + 1 = month number), year lists that always reach the current year and the
// next, and the bounds of a month as the statements take them.
namespace monthyear {

// "Январь" … "Декабрь".
const QStringList &monthNames();
// The name of month 1..12; empty for anything else.
QString monthName(int month);

// Fills a month box with the twelve names (keeping the box's signals quiet).
void fillMonths(QComboBox *box);
// The chosen month number 1..12 (January when nothing is chosen).
int chosenMonth(const QComboBox *box);

// The years a year box offers: the given years, the current year and the next, and the year to
// be selected, without repeats, in ascending order.
QList<int> yearList(const QList<int> &years, int currentYear, int selected);
// Fills a year box with the years as text and selects the given year (keeping the box's
// signals quiet).
void fillYears(QComboBox *box, const QList<int> &years, int selected);
// The chosen year, 0 when the box shows none.
int chosenYear(const QComboBox *box);

// A month from its first day (inclusive) to the first day of the next (exclusive); December
// rolls over into January of the next year.
struct MonthBounds {
    QDate start;
    QDate end;
};
MonthBounds bounds(int month, int year);

}  // namespace monthyear
