#pragma once

#include <QVector>

class QTableView;

// Column widths that show every value and every title whole: each shown column gets its given
// width where its values and title fit, and just enough more where they would be cut. Values
// are measured as the grid's delegate draws them (bold cells included); a cell spanning several
// columns is left out. widths[c] <= 0 leaves column c's minimum to the grid's default width.
void fitColumns(QTableView *view, const QVector<int> &widths);

// Fits the columns now and again whenever the grid's model is reset (a data set opened again).
void keepColumnsFitted(QTableView *view, const QVector<int> &widths);

// What fitColumns measures for one column: the width its widest value and its title need.
int neededColumnWidth(const QTableView *view, int column);
