#pragma once

#include <QString>

#include "data/decimal.h"

// The month's average piece rate of an hourly entry, as the month's calculation, the drill-down
// and the pay slip all work it out.
namespace rate {

// A worker's piece work of a period: the journal's money before rounding and its hours.
struct PieceWork {
    Decimal money, hours;
};

// The month's piece-work money, times 1.2 for night work and 2 for a day off, divided by the
// month's piece-work hours, to the kopeck; 0 without hours.
Decimal averageRate(const PieceWork &p, bool night, bool dayOff);
// The same written out: "сделка за месяц 3408,00 р. × 1,2 (ночь) / 8 ч = 511,20 р./ч".
QString averageRateText(const PieceWork &p, bool night, bool dayOff);

}  // namespace rate
