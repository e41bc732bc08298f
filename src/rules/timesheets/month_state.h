#pragma once

#include <QHash>
#include <array>

#include "rules/production/absences.h"

class TDataModule6;

// What a month's timesheet window shows of its month besides its rows: whether the month is
// closed and which of its days are days off or holidays, read in one statement (one round trip
// instead of one for the closing and one for the calendar).
namespace monthstate {

struct State {
    bool closed = false;
    // By day number 1..31, false past the month's end: the production calendar where the
    // database has one, otherwise Saturday and Sunday.
    std::array<bool, 31> off{};
};

State read(TDataModule6 &dm, int year, int month);
// The same, with every worker's norm and hours of the month (absences::monthHours) read in the
// same round trip into hours; hours is left empty where the database holds no absences.
State read(TDataModule6 &dm, int year, int month, QHash<int, absences::MonthHours> &hours);

}  // namespace monthstate
