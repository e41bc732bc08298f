#include "app/figure_wiring.h"

#include "app/forms.h"
#include "data/dataset.h"
#include "maintenance/maintenance_entry.h"
#include "production/position_dialog.h"
#include "timesheets/drill_down.h"
#include "timesheets/drill_down_hooks.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"
#include "ui/modal_runner.h"

void wireFigures(Forms &f) {
    f.DrillDown = std::make_unique<TDrillDown>(f.DataModule6.get());
    TDrillDown *dd = f.DrillDown.get();
    // A journal row opens in the position dialog as "Изменить" opens it; the day counts as a
    // day off on Saturdays and Sundays.
    dd->changeJournalRow = [&f](DataSet *rows) {
        const QDate date = rows->FieldByName(QStringLiteral("data")).toDate();
        const JournalContext ctx{rows, date, rows->FieldByName(QStringLiteral("smena")).toInt(),
                                 timesheet::isWeekend(date)};
        f.Form11->openChange(ctx, false);
    };
    dd->changeHourlyRow = [&f](DataSet *rows) {
        const HourlyListContext ctx{rows, rows->FieldByName(QStringLiteral("d_date")).toDate(),
                                    rows->FieldByName(QStringLiteral("i_holiday")).toInt() != 0,
                                    rows->FieldByName(QStringLiteral("i_smena")).toInt()};
        f.Form24->prepareChange(ctx);
        runModal(f.Form24.get());
        f.Form24->type_work->Close();
    };
    const drill::Opener open = [dd](const drill::Source &s, const QString &shown) {
        return dd->open(s, shown);
    };
    drill::attach(f.Form19.get(), open);
    drill::attach(f.Form27.get(), open);
    drill::attach(f.Form31.get(), open);
    drill::attach(f.Form30.get(), open);
}
