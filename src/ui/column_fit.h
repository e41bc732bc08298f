#pragma once

#include <QVector>

class QTableView;

// Column widths that show every value and every title whole: each shown column gets its given
// width where its values and title fit, and just enough more where they would be cut. Values
// are measured as the grid's delegate draws them (bold cells included); a cell spanning several
// columns is left out. widths[c] <= 0 leaves column c's minimum to the grid's default width.
//
// The stretching columns (names, texts) share the room the grid has: the spare width of a grid
// wider than its columns goes to them in proportion to their given widths, and where the
// columns are wider than the grid they give up width, down to what their values and titles
// need, so that the other columns stay in view. Without stretching columns nothing depends on
// the grid's width.
void fitColumns(QTableView *view, const QVector<int> &widths, const QVector<int> &stretching = {});

// Fits the columns now and again whenever the grid's model is reset (a data set opened again)
// and, with stretching columns, whenever the grid's width changes.
void keepColumnsFitted(QTableView *view, const QVector<int> &widths,
                       const QVector<int> &stretching = {});

// The width the grid's viewport lacks to show every shown column at its given width, or wider
// where its values or title need it: 0 when everything fits.
int lackingWidth(const QTableView *view, const QVector<int> &widths);

// What fitColumns measures for one column: the width its widest value and its title need.
int neededColumnWidth(const QTableView *view, int column);
