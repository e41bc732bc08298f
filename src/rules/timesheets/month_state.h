#pragma once

#include <array>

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

}  // namespace monthstate
