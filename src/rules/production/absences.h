#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include "data/decimal.h"

class TDataModule6;

// Absences of workers: one day of one worker under a code of the unified timesheet form
// (vacation, sick leave, an absence not explained...). A range of days is written as one row a
// day, all of them or none. The database refuses what may not be (a code of work, a day before
// hiring or after dismissal, a day with hours, a closed month); the screens ask the same first.
namespace absences {

struct Kind {
    QString code;   // letter code, "ОТ"
    QString digit;  // "09"
    QString caption;
    bool enterable = false;    // entered as an absence (the codes of work come from the records)
    bool reducesNorm = false;  // its working days leave the norm of hours
};

// The database keeps absences (a site database may not have them yet).
bool available(TDataModule6 &dm);

// Every kind in the order of its digit code; only those entered as absences when asked.
QVector<Kind> kinds(TDataModule6 &dm, bool enterableOnly);

// The first reason the days from..to (inclusive) of the worker cannot take an absence, in the
// words the database refuses with; empty when nothing stands in the way. Checked on the
// workstation before writing, so that the user hears of it before anything is sent.
QString refusal(TDataModule6 &dm, int worker, const QDate &from, const QDate &to);

// Writes the absence on every day from..to (inclusive) in one transaction: all days or none.
// Throws the database's refusal.
void enter(TDataModule6 &dm, int worker, const QDate &from, const QDate &to, const QString &code);

// Changes the code of one absence as it was read (id, old code); false when it was changed or
// removed meanwhile (nothing written).
bool changeCode(TDataModule6 &dm, int id, const QString &oldCode, const QString &code);

// Removes the absences by their keys in one transaction; answers how many were there.
int remove(TDataModule6 &dm, const QVector<int> &ids);

// A worker's hours of a month against his norm: the norm from the calendar, his working week,
// his hiring and dismissal and the absences that reduce it; worked, every hour of his timesheet
// rows of the month (all shifts and the hourly rows, as the printed hours timesheet adds them).
struct MonthHours {
    Decimal norm;
    qint64 worked = 0;
    bool employed = false;  // has a norm this month (employed on some day of it)
    Decimal deviation() const { return Decimal::fromInteger(worked) - norm; }
};
// Every worker with a norm or with hours in the month, by key; the statement kept prepared on
// the data module's connection (one round trip).
QHash<int, MonthHours> monthHours(TDataModule6 &dm, int month, int year);
// The statement monthHours runs (its fields w_id, norm, worked, employed; its parameters hy, hm,
// y2, m2: the year and month twice), for a read that runs it with others in one round trip, and
// one of its rows read into the hours.
QString monthHoursStatement();
void addMonthHours(QHash<int, MonthHours> &hours, const QVariant &worker, const QVariant &norm,
                   const QVariant &worked, const QVariant &employed);
// Hours as shown: the decimal comma, no trailing zeros ("158,4", "-8").
QString hoursText(const Decimal &hours);

// The longest range entered at once, in days.
inline constexpr int MaxRangeDays = 366;

}  // namespace absences
