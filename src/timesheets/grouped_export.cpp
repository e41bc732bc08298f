/*
 * Lays a query's rows onto sheet rows group by group. The first group's s_nom caption goes to row
 * 3 and data starts at row 4. Each change of id_nom has groupTotal close the group, then writes a
 * caption row and then the row itself.
 */
#include "timesheets/grouped_export.h"

#include "data/dataset.h"
#include "output/spreadsheet_export.h"
#include "ui/excel_progress.h"

int writeGroupedRows(ExcelApp &xl, const DataSet &q, ExcelProgress &progress,
                     const std::function<void(int, int)> &writeRow,
                     const std::function<void(int)> &groupTotal) {
    const int rows = q.Active() ? q.RecordCount() : 0;
    const auto caption = [&](int i, int row) {
        const QVariant v = q.value(i, QStringLiteral("s_nom"));
        WriteCell(xl, 1, 1, row, v.isNull() ? QString() : v.toString().trimmed(), true, true, true);
    };
    int r = 3;
    QVariant group;
    if (rows > 0) {
        caption(0, r);
        group = q.value(0, QStringLiteral("id_nom"));
    }
    ++r;
    for (int i = 0; i < rows; ++i) {
        if (q.value(i, QStringLiteral("id_nom")) != group) {
            groupTotal(r);
            ++r;
            caption(i, r);
            group = q.value(i, QStringLiteral("id_nom"));
            ++r;
        }
        writeRow(i, r);
        ++r;
        progress.show(r - 3);
    }
    // Called even with no rows, then at row 4, so an empty query still gets one total row.
    groupTotal(r);
    return r;
}
