#pragma once

#include <QDate>
#include <optional>

#include "data/decimal.h"
#include "production/day_cells.h"

class TDataModule6;

// One journal row as the position dialog writes it.
struct PositionRecord {
    int worker = 0;
    int product = 0;
    int operation = 0;
    Decimal price;  // per piece, written with at most four decimals
    qint64 quantity = 0;
    qint64 rejects = 0;
    qint64 hours = 0;
    QDate date;
    int shift = 1;
    int color = 0;
};

// Writes a journal row with its timesheet day cell in one transaction. The duplicate check
// (same worker, operation, product, date, shift and colour; another row than the one changed)
// and the write are serialized per key across workstations; a duplicate shows "Позиция с
// такими параметрами уже заведена!" and writes nothing. changedId 0 inserts, otherwise updates
// that row (its mark stays); movedFrom is the old cell of a changed row that moved to another
// worker, shift or date. Answers the row's id, or nothing for a duplicate.
std::optional<int> writePosition(TDataModule6 &dm, const PositionRecord &r, int changedId,
                                 std::optional<ShiftCell> movedFrom = std::nullopt);
