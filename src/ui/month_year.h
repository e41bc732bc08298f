#pragma once

#include "rules/month_year.h"

class QComboBox;

// The month and year boxes of the monthly screens, filled from the names and year lists of the
// rules layer.
namespace monthyear {

// Fills a month box with the twelve names (keeping the box's signals quiet).
void fillMonths(QComboBox *box);
// The chosen month number 1..12 (January when nothing is chosen).
int chosenMonth(const QComboBox *box);

// Fills a year box with the years as text and selects the given year (keeping the box's
// signals quiet).
void fillYears(QComboBox *box, const QList<int> &years, int selected);
// The chosen year, 0 when the box shows none.
int chosenYear(const QComboBox *box);

}  // namespace monthyear
