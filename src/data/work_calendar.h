#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <array>

class TDataModule6;

// The production calendar as the database keeps it: the kind of every day (working, shortened
// before a holiday, day off, public holiday), read for a range of days in one statement. Where
// the database has no calendar, or the year none entered, Saturday and Sunday are the days off.
namespace workcal {

enum class Kind : char { Working = 'W', Shortened = 'S', DayOff = 'O', Holiday = 'H' };

inline bool isDayOff(Kind k) {
    return k == Kind::DayOff || k == Kind::Holiday;
}
// A day's kind as the calendar's statement gives it ("W", "S", "O", "H"; empty: working).
inline Kind kindOf(const QString &text) {
    return text.isEmpty() ? Kind::Working : Kind(text.at(0).toLatin1());
}
// Saturday or Sunday: the day off where no calendar says otherwise.
inline bool isWeekend(const QDate &d) {
    return d.dayOfWeek() >= Qt::Saturday;
}

// The kinds of a run of days and whether their year's calendar is entered.
struct Days {
    QDate first;
    QVector<Kind> kinds;
    QVector<bool> entered;
    // The kind of a day of the run; a day outside it by the weekday alone.
    Kind at(const QDate &d) const;
    bool dayOff(const QDate &d) const { return isDayOff(at(d)); }
};

// Whether the database holds the calendar (asked once per connection).
bool available(const QSqlDatabase &db);
// Each read is one statement. On a data module's connection the statement is kept prepared and
// runs again in one round trip; on a bare connection it is prepared for the one read.
// The days from `from` up to, not including, `to`.
Days read(const QSqlDatabase &db, const QDate &from, const QDate &to);
Days read(TDataModule6 &dm, const QDate &from, const QDate &to);
// The days of one month.
Days month(const QSqlDatabase &db, int year, int month);
Days month(TDataModule6 &dm, int year, int month);
// Whether one date is a day off or a holiday.
bool isDayOff(const QSqlDatabase &db, const QDate &d);
bool isDayOff(TDataModule6 &dm, const QDate &d);
// The days off and holidays of a month, by day number 1..31 (false past the month's end).
std::array<bool, 31> daysOff(const QSqlDatabase &db, int year, int month);
std::array<bool, 31> daysOff(TDataModule6 &dm, int year, int month);

// The hours of a day at a week of `weekHours` hours, in hundredths of an hour: a fifth of the
// week, a shortened day one hour less, none on a day off.
qint64 hundredths(Kind k, qint64 weekHundredths);

// Working days and norm hours of a run of days at 40, 36 and 24 hours a week.
struct Norm {
    int workingDays = 0;
    int daysOff = 0;
    std::array<qint64, 3> hours{};  // hundredths of an hour at 40, 36 and 24 hours a week
};
inline constexpr std::array<int, 3> StandardWeeks{40, 36, 24};
Norm norm(const Days &days, const QDate &from, const QDate &to);
// Hours in hundredths as the calendars show them: "151", "135,8".
QString hoursText(qint64 hundredths);

}  // namespace workcal
