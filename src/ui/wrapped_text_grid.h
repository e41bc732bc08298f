#pragma once

class QStandardItemModel;
class QTableView;

// A read-only grid of text lists (the history of changes): whole rows selected, bold titles,
// long texts wrapped in the last column, which takes the rest of the width; the rows follow
// the widths the columns get once laid out.
void attachWrappedTextGrid(QTableView *view, QStandardItemModel *model);
