#pragma once

#include <QDate>
#include <QString>

class TDataModule6;

// Closed months: once the payroll of a month is paid, the month is closed and nothing may change
// its journal, hourly entries or timesheet any more. The database refuses such a change itself
// (MonthClosed); the screens ask first, so the user hears of it before typing a whole position.
namespace monthclosing {

// The database keeps closed months (a site database may not have them yet).
bool available(TDataModule6 &dm);

// The month of the date is closed (false where the database keeps no closed months).
bool isClosed(TDataModule6 &dm, const QDate &date);
// A window's caption with the state of the month it shows: " — месяц 11.2026 закрыт" added when
// the month is closed, taken off when it is not (the caption's own text stays).
QString captionWithState(const QString &caption, TDataModule6 &dm, const QDate &date);
// Throws MonthClosed ("Месяц 11.2026 закрыт. Изменения запрещены.") when it is.
void refuseIfClosed(TDataModule6 &dm, const QDate &date);

// Closes / opens a month, under the month's exclusive lock: a save in that month under way ends
// first, and one that comes after sees the month closed. by names who closed it. A month already
// closed (or not closed) is refused with a message, nothing written.
void closeMonth(TDataModule6 &dm, int month, int year, const QString &by);
void openMonth(TDataModule6 &dm, int month, int year);

}  // namespace monthclosing
