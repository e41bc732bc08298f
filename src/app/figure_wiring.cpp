#include "app/figure_wiring.h"

#include "app/forms.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "maintenance/maintenance_entry.h"
#include "reports/pay_slip_print.h"
#include "timesheets/grouped_grid.h"
#include "ui/month_year.h"

#include <QComboBox>
#include <QTableView>
#include "production/position_dialog.h"
#include "timesheets/drill_down.h"
#include "timesheets/drill_down_hooks.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/month_overview_window.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "ui/modal_runner.h"

void wireFigures(Forms &f) {
    f.DrillDown = std::make_unique<DrillDownWindow>(f.DataModule6.get());
    DrillDownWindow *dd = f.DrillDown.get();
    // A journal row opens in the position dialog as "Изменить" opens it; the day counts as a
    // day off where the production calendar has a day off or a holiday.
    // In a closed month both open for reading only.
    dd->changeJournalRow = [&f](DataSet *rows, bool readOnly) {
        const QDate date = rows->FieldByName(QStringLiteral("data")).toDate();
        const JournalContext ctx{rows, date, rows->FieldByName(QStringLiteral("smena")).toInt(),
                                 workcal::isDayOff(*f.DataModule6, date)};
        if (readOnly)
            f.Form11->openView(ctx);
        else
            f.Form11->openChange(ctx, false);
    };
    dd->changeHourlyRow = [&f](DataSet *rows, bool readOnly) {
        const HourlyListContext ctx{rows, rows->FieldByName(QStringLiteral("d_date")).toDate(),
                                    rows->FieldByName(QStringLiteral("i_holiday")).toInt() != 0,
                                    rows->FieldByName(QStringLiteral("i_smena")).toInt()};
        if (readOnly)
            f.Form24->prepareView(ctx);
        else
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
    f.overview->openRecords = open;

    // Pay slips of the chosen month for the worker under the cursor or for all.
    TDataModule6 *dm = f.DataModule6.get();
    PieceWorkTimesheet *f27 = f.Form27.get();
    payslip::addButton(f27->Button2, dm, [f27] {
        DataSet *q = f27->CurrentQuery27;
        const int worker =
            q && q->Active() && !q->IsEmpty() ? q->FieldByName(QStringLiteral("id")).toInt() : 0;
        return payslip::Choice{f27->month(), f27->year(), worker};
    });
    PayrollSummary *f30 = f.Form30.get();
    payslip::addButton(f30->Button2, dm, [f30] {
        // The worker of the row under the cursor, by his key.
        return payslip::Choice{monthyear::chosenMonth(f30->ComboBox1),
                               monthyear::chosenYear(f30->cb_year), f30->currentWorker()};
    });
}
