#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

#include "data/decimal.h"
#include "data/row_image.h"
#include "rules/production/day_cells.h"

class DataSet;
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

// The largest values one journal row may hold: a shift's hours fit in a day, rejects in their
// column, and a quantity keeps the row's pay within what the timesheets add up.
inline constexpr qint64 MaxRowHours = 24;
inline constexpr qint64 MaxRowQuantity = 999999;
inline constexpr qint64 MaxRowRejects = 32767;
inline const Decimal MaxRowPay = Decimal::fromUnits(9'999'999'990'000);

// Binds a journal row's values under the names of the journal's columns (:w_id, :i_id, :o_id,
// :cena, :kol_vo, :brak, :data, :smena, :color, :time) and today's entry date (:vvod).
void bindJournalValues(DataSet &q, const PositionRecord &r);

// The message for a value out of those bounds, naming its field; empty when all are within.
QString positionLimitError(const PositionRecord &r);

// A journal row as the shift journal shows it (its current row) / as just written: the values a
// change, a confirmation or a deletion is made over.
RowImage journalImage(const DataSet &journal);
RowImage journalImage(int id, const PositionRecord &r, const QVariant &ok);

// The refusal of a journal row that is there already (same worker, operation, product, date,
// shift and colour), as the screens tell it.
inline QString duplicatePositionText() {
    return QStringLiteral("Позиция с такими параметрами уже заведена!");
}

// Writes a journal row with its timesheet day cell in one transaction. The duplicate check
// (same worker, operation, product, date, shift and colour; another row than the one changed)
// and the write are serialized per key across workstations; a duplicate writes nothing and
// answers nothing once the transaction has ended, and the caller tells the user.
// changed is null to insert; otherwise the row as it was read, which is updated only when it is
// still as read (StaleRow otherwise; its mark stays) and whose old cell is recomputed when the
// row moved to another worker, shift or date. The worker, product and operation must still
// exist (Refusal otherwise): deletions of them wait for the save and then see its row.
// Answers the row's id, or nothing for a duplicate.
std::optional<int> writePosition(TDataModule6 &dm, const PositionRecord &r,
                                 const RowImage &changed = RowImage());

// Deletes the journal row as read with the day cell it counted in / confirms or unconfirms it,
// each in one transaction; StaleRow when it was changed or deleted meanwhile.
void deletePosition(TDataModule6 &dm, const RowImage &row);
void setPositionMark(TDataModule6 &dm, const RowImage &row, const QString &mark);

// The auxiliary workers (helpers) of a position, each to become a journal row of their own on
// the position's date, shift and colour, priced at the amount they earned, under the helpers'
// operation.
struct HelperRows {
    struct Helper {
        int listId = 0;  // the helper's row in the position's list (accounts_dep.person_temp)
        int worker = 0;
        Decimal amount;  // written as the row's price, at most four decimals
        Decimal hours;   // written rounded to whole hours
    };
    int product = 0;
    QDate date;
    int shift = 1;
    int color = 0;
    QList<Helper> helpers;
};

// Writes every helper's journal row and takes the helper off the list, all or none, in one
// transaction. The helpers and the product are taken shared first; a helper deleted meanwhile
// is refused (Refusal) and nothing is written.
void writeHelperRows(TDataModule6 &dm, const HelperRows &rows);
