#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "data/decimal.h"
#include "data/row_image.h"
#include "rules/production/day_cells.h"

class TDataModule6;

// Kinds of hourly work: maintenance works and work paid at the worker's average piece rate.
inline constexpr int KindMaintenance = 7777;
inline constexpr int KindAverageRate = 7778;

// One entry of hourly work (a row of accounts_dep.fatigue): hours of a worker on a day, of one
// kind, booked to a nomenclature group, priced by the hour.
struct HourlyEntry {
    qint64 group = 0;
    int kind = KindMaintenance;
    int worker = 0;
    QDate date;
    int shift = 1;
    qint64 hours = 0;
    Decimal price;
    bool holiday = false;
    bool night = false;

    HourlyCell cell() const { return {worker, kind, night ? 1 : 0, group, date}; }
};

// Price of one hour: the norm price, doubled on a day off, 1.2 times at night (both: 2.4 times).
Decimal hourPrice(const Decimal &norm, bool dayOff, bool night);

// The most hours one entry may hold: a day.
inline constexpr qint64 MaxEntryHours = 24;

// An entry as the day list shows it (its current row): the values a change or a deletion is
// made over, and the cell it counts in.
RowImage entryImage(const DataSet &list);
HourlyCell cellOf(const RowImage &entry);

// Writes an entry with its timesheet day cell in one transaction. changed is null to insert;
// otherwise the entry as read, which is updated only when it is still as read (StaleRow
// otherwise; its date, month, year and shift stay); when it moved to another worker, kind, group
// or night flag, its old cell is recomputed as well. The worker and the group must still exist
// (Refusal otherwise); hours above a day are refused.
void writeHourlyEntry(TDataModule6 &dm, const HourlyEntry &e, const RowImage &changed = RowImage());

// Deletes an entry as read and recomputes the day cell it counted in, in one transaction;
// StaleRow when it was changed or deleted meanwhile.
void deleteHourlyEntry(TDataModule6 &dm, const RowImage &entry);

// The statement that prices every average-rate entry of a month from the worker's own piece
// work of that month (night entries 1.2 times, day-off entries twice), the month's values bound
// to it (:m, :y, and its first day and the next month's as :first and :next), and running it.
QString averageRateStatement();
QVariantMap averageRateValues(int month, int year);
void calculateAverageRate(TDataModule6 &dm, int month, int year);
