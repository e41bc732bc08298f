#pragma once

#include <QDate>
#include <functional>

class TDataModule6;
class Transaction;

// The day cell of the monthly hours timesheet (accounts_dep.h_tabel, columns d1..d31) kept in
// step with the records: the cell holds the day's total hours of its key.
//
// Shift cells are keyed by worker and shift (1..4) and summed from the journal; hourly cells of
// maintenance and average-rate hours by worker, kind (7777/7778), night flag and group, summed
// from accounts_dep.fatigue. Each operation runs in one transaction under an advisory lock on
// the row's key (and the month's shared lock), so two workstations never create two rows of one
// key and a rebuild never runs between a save's record and its cell; called inside an outer
// transaction it joins it.
struct ShiftCell {
    int worker = 0;
    int shift = 0;
    QDate date;
};

struct HourlyCell {
    int worker = 0;
    int kind = 0;
    int night = 0;
    qint64 group = 0;
    QDate date;
};

namespace daycells {

// The timesheet month of a date: every writer of a day cell holds it shared until its
// transaction ends, a month rebuild holds it exclusive. An action that writes records and then
// their cells takes it right after its reference-row locks (the program's lock order); the cell
// operations below take it themselves as well.
void lockMonth(Transaction &tx, const QDate &date, bool exclusive = false);

// After a record was added or changed: the cell ends up holding the day total; the row of the
// key is created, with only this day set, when the month has none yet.
void upsert(TDataModule6 &dm, const ShiftCell &cell);
void upsert(TDataModule6 &dm, const HourlyCell &cell);

// After a record was deleted or moved away: the cell is set to the day total, or cleared
// (null) when the day has no records left; the other days of the row stay, and a row left
// without any cell is deleted.
void recompute(TDataModule6 &dm, const ShiftCell &cell);
void recompute(TDataModule6 &dm, const HourlyCell &cell);

// Day totals as the cells take them (0 when there is no record).
int dayTotal(TDataModule6 &dm, const ShiftCell &cell);
int dayTotal(TDataModule6 &dm, const HourlyCell &cell);

// Month rebuilds: the month's rows of one family (shift rows, or the hourly rows of shift 0) are
// deleted and inserted again from the records, a few statements whatever the size of the shop,
// in one transaction under the month's exclusive lock: a failure leaves the month as it was.
// Afterwards the month holds one row per key with records, each day cell holding the day's
// total (0 when its records have no hours) and days without records empty. progress(days)
// reports the end.
void rebuildShiftMonth(TDataModule6 &dm, int month, int year,
                       const std::function<void(int day)> &progress = {});
void rebuildHourlyMonth(TDataModule6 &dm, int month, int year,
                        const std::function<void(int day)> &progress = {});

}  // namespace daycells
