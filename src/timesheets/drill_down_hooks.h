#pragma once

#include <QModelIndex>
#include <QString>
#include <functional>
#include <optional>

#include "rules/timesheets/figure_source.h"

class ShiftTimesheet;
class PieceWorkTimesheet;
class PayrollSummary;
class GroupTimesheet;

// Where every figure of the timesheet windows and the payroll summary comes from: the records
// behind a grid cell, and the double click and Enter on the grids that show them.
namespace drill {

// A figure asked about: its records, and the figure as the grid shows it.
struct Asked {
    Source source;
    QString shown;
};

// Shows the records of a figure; answers true when a record was changed meanwhile.
using Opener = std::function<bool(const Source &, const QString &shown)>;

// The figure of a grid cell; none for a cell without one (a group row, a day past the month).
std::optional<Asked> figureAt(const ShiftTimesheet &f, int shift, const QModelIndex &index);
std::optional<Asked> figureAt(const PieceWorkTimesheet &f, const QModelIndex &index);
std::optional<Asked> figureAt(const GroupTimesheet &f, const QModelIndex &index);
std::optional<Asked> figureAt(const PayrollSummary &f, const QModelIndex &index);

// A double click or Enter on a figure of the window's grids opens its records; after a change
// the window shows the month afresh.
void attach(ShiftTimesheet *f, Opener open);
void attach(PieceWorkTimesheet *f, Opener open);
void attach(GroupTimesheet *f, Opener open);
void attach(PayrollSummary *f, Opener open);

}  // namespace drill
