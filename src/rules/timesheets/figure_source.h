#pragma once

#include <QDate>
#include <QString>
#include <optional>

#include "data/decimal.h"
#include "rules/maintenance/average_rate.h"

class DataSet;
class TDataModule6;

// The records behind one figure of a timesheet or of the payroll summary: which journal rows
// and which hourly entries it was made from, and the figure worked out from them the way the
// screen that shows it works it out.
namespace drill {

// How the screen rounds its money. Timesheet: the month's journal money and the entries'
// money each rounded once (the timesheets by shifts and the piece-work timesheet). Groups:
// rounded per worker, night flag and group and added up (the group timesheets' rows and their
// footers). Payroll: each day's money rounded per worker and group, added up per worker and
// group, then over the workers (the payroll summary's rows and footers).
enum class Basis { Timesheet, Groups, Payroll };

// The figure asked about.
enum class Figure { Hours, Money, Rate, MoneyWithoutCoefficient, Pieces };

struct Source {
    QString title;   // what the figure is, in the user's words
    QDate from, to;  // the records' dates: from inclusive, to exclusive
    int worker = 0;  // person id; 0: every worker
    bool journal = false;
    int shift = 0;  // journal rows of one shift; 0: every shift
    bool hourly = false;
    int kind = 0;            // entries of one kind (7777, 7778); 0: every kind
    int night = -1;          // entries of one night flag; -1: both
    qint64 group = 0;        // nomenclature group (of the entry, or of the journal row's product)
    int operationType = -1;  // journal rows of one operation type (0: of none); -1: every type
    // Journal rows of products made only: not the pay rows of helpers and operators (7779 to
    // 7781), whose quantity is a count of payments, not of pieces.
    bool madeOnly = false;
    Figure figure = Figure::Money;
    Basis basis = Basis::Timesheet;
    // Only the records of one finding of the month's checklist (month_findings_rows), of the
    // month of `from`; empty: every record.
    QString finding;
};

// The journal rows of the source, with every field the position dialog reads, the money as
// the timesheets compute it (money) and rounded to kopecks (summa).
QString journalRowsSql(const Source &s);
// The hourly entries of the source, with every field the maintenance entry reads.
QString hourlyRowsSql(const Source &s);
// The statement of the sums: hours and money of each part and the figure.
QString sumsSql(const Source &s);
// Puts the source's values into a data set of one of these statements.
void bind(DataSet &ds, const Source &s);

struct Sums {
    std::optional<Decimal> journalHours, journalMoney;  // empty without journal rows
    std::optional<Decimal> hourlyHours, hourlyMoney;    // empty without entries
    std::optional<Decimal> figure;                      // empty where the screen shows nothing
};
Sums sums(TDataModule6 &dm, const Source &s);

// The figure as the screens write it: hours whole, money and rates with two decimals.
QString figureText(const Source &s, const std::optional<Decimal> &figure);

// A worker's piece work of a period: the journal's money before rounding and its hours.
rate::PieceWork pieceWork(TDataModule6 &dm, int worker, const QDate &from, const QDate &to);

}  // namespace drill
