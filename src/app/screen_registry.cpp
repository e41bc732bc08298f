// The openers of the screen registry: what each button and menu item of the main window opens,
// on the date, shift and row the main window shows.
#include "app/screen_registry.h"

#include <QCheckBox>
#include <QDateEdit>

#include "app/connection_dialog.h"
#include "app/forms.h"
#include "app/history_view.h"
#include "app/main_window.h"
#include "app/month_close_dialog.h"
#include "app/users_window.h"
#include "data/change_history.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "maintenance/maintenance_list.h"
#include "production/absence_window.h"
#include "production/crew_entry.h"
#include "production/operator_dialog.h"
#include "reference/accrual_kind_list.h"
#include "reference/group_list.h"
#include "reference/import_window.h"
#include "reference/operation_type_list.h"
#include "reference/price_list.h"
#include "reference/product_list.h"
#include "reference/production_calendar.h"
#include "reference/worker_list.h"
#include "reports/change_log.h"
#include "reports/report_dialog.h"
#include "reports/t13_window.h"
#include "timesheets/accrual_window.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/month_overview_window.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"

QString openerName(Opener key) {
    return QString::fromLatin1(screens::entry(key).name);
}

std::optional<Opener> openerNamed(const QString &name) {
    for (const screens::Entry &e : screens::Screens)
        if (QLatin1String(e.name) == name)
            return e.key;
    return std::nullopt;
}

namespace screens {

bool available(const Entry &e, const Available &a) {
    switch (e.needs) {
        case Needs::Nothing:
            return true;
        case Needs::ServerRights:
            return a.serverRights;
        case Needs::Closing:
            return a.closing;
        case Needs::History:
            return a.history;
        case Needs::Absences:
            return a.absences;
        case Needs::Accruals:
            return a.accruals;
    }
    return false;
}

namespace {

QDate journalDate(Forms &f) {
    return f.Form1->DateT->date();
}

// The journal the main window shows, for the dialogs that add to it.
JournalContext journalContext(Forms &f) {
    MainWindow *m = f.Form1.get();
    return JournalContext{m->CurrentQuery, m->DateT->date(), m->CurrentShift,
                          m->CBox1->isChecked()};
}

void months(Forms &f, MonthCloseDialog::Mode mode) {
    f.Form137->open(mode, f.Form1->today(), roleName(currentRole()));
    f.Form1->showMonthState();
}

void operatorPay(Forms &f, OperatorMode mode) {
    f.Form33->open(mode, OperatorContext{journalDate(f), f.Form1->CurrentShift});
}

}  // namespace

void openWorkers(Forms &f) {
    f.Form5->openList();
}
void openProducts(Forms &f) {
    f.Form3->openList();
}
void openPrices(Forms &f) {
    f.Form4->openList();
}
void openOperationTypes(Forms &f) {
    f.Form8->openList();
}
void openGroups(Forms &f) {
    f.Form26->openList();
}
// The production calendar of the journal date's year; the service changes it.
void openCalendar(Forms &f) {
    f.Calendar->open(journalDate(f), currentRole() == AccessRole::Service);
}
void openUsers(Forms &f) {
    f.Form138->open();
}
void openImport(Forms &f) {
    f.importWindow->open();
}
// The service changes the codes; the list is read-only for anyone else who reaches it.
void openAccrualKinds(Forms &f) {
    f.accrualKinds->open(currentRole() == AccessRole::Service);
}
void openPieceWork(Forms &f) {
    f.Form27->open(PieceWorkTimesheet::PieceWork);
}
void openShifts(Forms &f) {
    f.Form19->open(journalDate(f));
}
void openMaintenanceByWorker(Forms &f) {
    f.Form27->open(PieceWorkTimesheet::Maintenance);
}
void openMaintenanceByGroup(Forms &f) {
    f.Form31->openKind(7777);
}
void openAverageByWorker(Forms &f) {
    f.Form27->open(PieceWorkTimesheet::AverageRate);
}
void openAverageByGroup(Forms &f) {
    f.Form31->openKind(7778);
}
void openGeneral(Forms &f) {
    f.Form27->open(PieceWorkTimesheet::General);
}
void openPayroll(Forms &f) {
    f.Form30->open();
}
void openMonthClosing(Forms &f) {
    months(f, MonthCloseDialog::Close);
}
void openMonthOpening(Forms &f) {
    months(f, MonthCloseDialog::Open);
}
void openAbsences(Forms &f) {
    f.Absences->open(journalDate(f));
}
void openT13(Forms &f) {
    f.T13->open(journalDate(f));
}
void openAccruals(Forms &f) {
    f.accrualTransfer->open(f.Form1->today());
}
void openOverview(Forms &f) {
    f.overview->open(journalDate(f));
}
void openReports(Forms &f) {
    f.Form18->openFromMenu(f.Form1->today());
}
void openChangeLog(Forms &f) {
    f.Form136->open(f.Form1->today());
}
// The history of the journal's row under the cursor.
void openRowHistory(Forms &f) {
    DataSet *q = f.DataModule6->smenaQuery(f.Form1->CurrentShift);
    if (q->IsEmpty())
        return;
    f.Form135->open(history::table::Journal, q->FieldByName(QStringLiteral("id")));
}
void openRowCrew(Forms &f) {
    f.Form139->openCrewOf(journalContext(f));
}
// The maintenance works of the journal date.
void openMaintenanceDay(Forms &f) {
    f.Form25->openOn(journalDate(f));
}
void openPainting(Forms &f) {
    operatorPay(f, OperatorMode::Painting);
}
void openAuxiliary(Forms &f) {
    operatorPay(f, OperatorMode::Auxiliary);
}
void openNewCrew(Forms &f) {
    f.Form139->openNew(journalContext(f));
}
void openConnectionSettings(Forms &f) {
    editConnectionSettings(*f.DataModule6);
}

}  // namespace screens
