#pragma once

#include <functional>

class DataSet;
class ExcelApp;
class ExcelProgress;

// Writes the rows of a month query grouped by nomenclature group (id_nom, caption s_nom) to
// sheet 1 from row 3 on: the group's caption in bold in column 1, its rows, and a total row after
// each group. writeRow(i, row) writes query row i at sheet row `row`; groupTotal(row) writes the
// total of the group just finished. Answers the row of the last group total; the caller writes
// the grand total below it.
int writeGroupedRows(ExcelApp &xl, const DataSet &q, ExcelProgress &progress,
                     const std::function<void(int i, int row)> &writeRow,
                     const std::function<void(int row)> &groupTotal);
