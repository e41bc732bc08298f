#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include "data/row_image.h"
#include "rules/production/position_writer.h"

class TDataModule6;

// A crew: the workers who did one operation on one product in one colour on the same date and
// shift, each line becoming a journal row of its own. A crew is recognised in the journal by
// exactly that: the rows of one date, shift, product, operation and colour (the operators' and
// helpers' pay records excepted).

// One line of a crew: the journal row it makes, the worker's name, and the row it was read
// from when the crew is corrected (null for a new line).
struct CrewLine {
    PositionRecord record;
    QString fio;
    RowImage row;
};

// What a crew is made of when it is read from the journal.
struct CrewKey {
    QDate date;
    int shift = 1;
    int product = 0;
    int operation = 0;
    int color = 0;
};

// The message for the first line that cannot be written as it stands (a worker twice, rejects
// above the quantity, a value out of a row's bounds), naming the line and its worker; line is
// set to its index. Empty when every line may be written.
QString crewLineError(const QVector<CrewLine> &lines, int *line = nullptr);

// Writes the crew's lines as journal rows, with their day cells, in one transaction: every line
// as writePosition writes a single position, or none. Reference rows (all the workers, the
// product, the operation) are locked first, then the month, then each line's key; a line that
// duplicates a row already in the journal is refused with its line and worker named (the
// refusal's line() tells which) before anything is written. removed are the crew's rows whose
// lines were deleted in a correction: they go in the same transaction. A line read from a row
// whose worker was changed replaces that row by a new one. Answers each line's row id.
class CrewRefusal : public Refusal {
public:
    CrewRefusal(const QString &text, int line) : Refusal(text), m_line(line) {}
    int line() const { return m_line; }

private:
    int m_line;
};
QVector<int> writeCrew(TDataModule6 &dm, const QVector<CrewLine> &lines,
                       const QVector<RowImage> &removed = {});

// The crew of a key as it stands in the journal, in the order its rows were entered; each
// line carries its row as read.
QVector<CrewLine> readCrew(TDataModule6 &dm, const CrewKey &key);

// The workers of the last crew entered on the product and operation other than on the date and
// shift given, in the order they were entered, with their hours (quantities left at 0).
QVector<CrewLine> lastCrew(TDataModule6 &dm, int product, int operation, const QDate &date,
                           int shift);

// The usual hours of a shift: the hours a worker most often had in a day of that shift in the
// month before the date (his rows of the day together); 8 (4 in overtime) where there are none.
int usualShiftHours(TDataModule6 &dm, int shift, const QDate &date);
