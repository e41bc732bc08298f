#include "app/forms.h"
#include "app/figure_wiring.h"

#include <QCheckBox>
#include <QDateEdit>
#include "app/login_dialog.h"

#include "app/connection_dialog.h"
#include "app/history_view.h"
#include "app/live_screens.h"
#include "app/main_window.h"
#include "app/month_close_dialog.h"
#include "app/screen_registry.h"
#include "app/users_window.h"
#include "core/access_role.h"
#include "core/prompter.h"
#include "data/change_history.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/server_rights.h"
#include "maintenance/maintenance_entry.h"
#include "maintenance/maintenance_list.h"
#include "production/absence_window.h"
#include "production/crew_entry.h"
#include "production/operation_choice.h"
#include "production/operator_dialog.h"
#include "production/position_dialog.h"
#include "production/value_input_dialog.h"
#include "reference/accrual_kind_list.h"
#include "reference/group_dialog.h"
#include "reference/group_list.h"
#include "reference/import_window.h"
#include "reference/norm_screen.h"
#include "reference/operation_dialog.h"
#include "reference/operation_type_dialog.h"
#include "reference/operation_type_list.h"
#include "reference/price_list.h"
#include "reference/product_dialog.h"
#include "reference/product_list.h"
#include "reference/production_calendar.h"
#include "reference/worker_dialog.h"
#include "reference/worker_list.h"
#include "reports/change_log.h"
#include "reports/hours_timesheet_print.h"
#include "reports/report_dialog.h"
#include "reports/t13_window.h"
#include "timesheets/accrual_window.h"
#include "timesheets/drill_down.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/month_overview_window.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"

Forms::Forms() = default;

Forms::~Forms() {
    // Windows go before the data module whose connection they use.
    overview.reset();
    accrualTransfer.reset();
    accrualKinds.reset();
    T13.reset();
    Absences.reset();
    Form139.reset();
    importWindow.reset();
    Form138.reset();
    Form137.reset();
    Form136.reset();
    Form135.reset();
    DrillDown.reset();
    Calendar.reset();
    Form27.reset();
    Form19.reset();
    Form18.reset();
    Form30.reset();
    Form31.reset();
    Form33.reset();
    Form134.reset();
    Form25.reset();
    Form24.reset();
    Form11.reset();
    Form4.reset();
    Form22.reset();
    Form10.reset();
    Form132.reset();
    Form9.reset();
    Form8.reset();
    Form3.reset();
    Form7.reset();
    Form29.reset();
    Form26.reset();
    Form5.reset();
    Form2.reset();
    Form23.reset();
    Form1.reset();
    DataModule6.reset();
}

namespace {

// The position dialog chooses from the worker list and the price list, and is opened by the
// main window's "Добавить", "Изменить" and "Копия".
void wirePositionDialog(Forms &f) {
    PositionChoosers &c = f.Form11->choosers;
    c.worker = [&f]() -> std::optional<ChosenWorker> {
        const auto row = f.Form5->choose(1);
        if (!row)
            return std::nullopt;
        return ChosenWorker{row->id.toInt(), row->name, 0};
    };
    c.helper = [&f]() -> std::optional<ChosenWorker> {
        const auto row = f.Form5->choose(11);
        if (!row)
            return std::nullopt;
        return ChosenWorker{row->id.toInt(), row->name, row->hours.toInt()};
    };
    c.operation = [&f](const JournalContext &ctx, int operId) -> std::optional<PositionOperation> {
        const auto op = f.Form4->choose(PriceContext{ctx.dayOff, ctx.shift},
                                        operId ? std::optional<int>(operId) : std::nullopt);
        if (!op)
            return std::nullopt;
        DataSet *list = f.DataModule6->Oper;
        const Decimal base = list->Active()
                                 ? Decimal::fromVariant(list->FieldByName(QStringLiteral("cena")))
                                 : Decimal();
        return PositionOperation{op->productId, op->operId, op->price, base, op->description};
    };
    f.Form1->openPosition = [&f](int mode) {
        MainWindow *m = f.Form1.get();
        const JournalContext ctx{m->CurrentQuery, m->DateT->date(), m->CurrentShift,
                                 m->CBox1->isChecked()};
        if (mode == 0)
            f.Form11->openAdd(ctx);
        else
            f.Form11->openChange(ctx, mode == 2);
    };
}

// Crew entry chooses its operation as the position dialog does and attaches helpers to a saved
// line's row through the position dialog's helper stage.
void wireCrewEntry(Forms &f) {
    f.Form139->choosers.operation = f.Form11->choosers.operation;
    f.Form139->openHelpers = [&f](int rowId) {
        DataSet *journal = f.Form1->CurrentQuery;
        journal->Reopen();
        if (!journal->Locate(QStringLiteral("id"), rowId))
            return;
        MainWindow *m = f.Form1.get();
        f.Form11->openHelpers(JournalContext{
            journal, journal->FieldByName(QStringLiteral("data")).toDate(),
            journal->FieldByName(QStringLiteral("smena")).toInt(), m->CBox1->isChecked()});
    };
}

// The maintenance entry dialog chooses from the worker and group lists.
void wireMaintenance(Forms &f) {
    HourlyChoosers &c = f.Form24->choosers;
    c.worker = [&f]() -> std::optional<ChosenItem> {
        const auto row = f.Form5->choose(24);
        if (!row)
            return std::nullopt;
        return ChosenItem{keyText(row->id).toLongLong(), row->name};
    };
    c.group = [&f]() -> std::optional<ChosenItem> {
        const auto row = f.Form26->choose(24);
        if (!row)
            return std::nullopt;
        return ChosenItem{keyText(row->id).toLongLong(), row->name};
    };
}

// The operator dialog chooses its operator from the worker list.
void wireOperatorDialog(Forms &f) {
    f.Form33->chooseOperator = [&f]() -> std::optional<ChosenWorker> {
        const auto row = f.Form5->choose(33);
        if (!row)
            return std::nullopt;
        return ChosenWorker{row->id.toInt(), row->name, 0};
    };
}

// Closing and opening months, the change log and the history of a row; the maintenance list's
// menu opens the history of an hourly entry.
void wireChangeTracking(Forms &f) {
    TDataModule6 *dm = f.DataModule6.get();
    f.Form135 = std::make_unique<HistoryView>(dm);
    f.Form136 = std::make_unique<ChangeLogWindow>(dm);
    f.Form137 = std::make_unique<MonthCloseDialog>(dm);
    // The records behind a finding of the month's checklist, in the list of a figure's records.
    f.Form137->openRecords = [&f](const drill::Source &s) { f.DrillDown->open(s, QString()); };
    f.Form25->openHistory = [&f](const QVariant &id) {
        f.Form135->open(history::table::Hourly, id);
    };
}

// Creates the windows after the login dialog, in their order, and connects each button and
// menu item of the main window to its opener in the screen registry.
void createScreens(Forms &f) {
    TDataModule6 *dm = f.DataModule6.get();
    f.Form2 = std::make_unique<WorkerDialog>(dm);
    f.Form5 = std::make_unique<WorkerList>(dm, f.Form2.get());
    f.Form26 = std::make_unique<GroupList>(dm);
    f.Form29 = std::make_unique<GroupDialog>(dm, f.Form26->item);
    f.Form26->setDialog(f.Form29.get());
    // The production calendar of the journal date's year; the service changes it.
    f.Calendar = std::make_unique<ProductionCalendar>(dm);
    f.Form7 = std::make_unique<ProductDialog>(dm);
    f.Form3 = std::make_unique<ProductList>(dm, f.Form7.get());
    f.Form9 = std::make_unique<OperationTypeDialog>(dm);
    f.Form8 = std::make_unique<OperationTypeList>(dm, f.Form9.get());
    f.Form132 = std::make_unique<ValueInputDialog>();
    f.Form5->setValueInput(f.Form132.get());
    f.Form10 = std::make_unique<OperationDialog>(dm);
    f.Form22 = std::make_unique<NormScreen>(dm);
    f.Form4 = std::make_unique<PriceList>(dm, f.Form10.get(), f.Form22.get());
    // The operation dialog picks its product and operation type from their lists.
    f.Form10->chooseProduct = [&f]() -> std::optional<OperationDialog::Product> {
        const auto row = f.Form3->choose(1);
        if (!row)
            return std::nullopt;
        return OperationDialog::Product{row->id.toInt(), row->name};
    };
    f.Form10->chooseOperationType = [&f]() -> std::optional<OperationDialog::OperationType> {
        const auto row = f.Form8->choose(1);
        if (!row)
            return std::nullopt;
        return OperationDialog::OperationType{row->id.toInt(), row->name};
    };
    f.Form11 = std::make_unique<PositionDialog>(dm);
    wirePositionDialog(f);
    f.Form139 = std::make_unique<CrewEntryDialog>(dm);
    wireCrewEntry(f);
    // Summary reports of a period, from the menu "Отчеты".
    f.Form18 = std::make_unique<ReportDialog>(dm);
    // The timesheet by shifts opens on the journal date's month and prints the month's hours
    // timesheet; the piece-work timesheet serves four items of the menu "Табель".
    f.Form19 = std::make_unique<ShiftTimesheet>(dm);
    f.Form19->printTimesheet = [&f](int month, int year) {
        printHoursTimesheet(*f.DataModule6, month, year, f.Form19.get());
    };
    f.Form27 = std::make_unique<PieceWorkTimesheet>(dm);
    // Timesheets by nomenclature group (maintenance works, average piece rate) and the payroll
    // summary, from the menu "Табель".
    f.Form31 = std::make_unique<GroupTimesheet>(dm);
    f.Form30 = std::make_unique<PayrollSummary>(dm);
    f.Form24 = std::make_unique<MaintenanceEntryDialog>(dm);
    f.Form25 = std::make_unique<MaintenanceList>(dm, f.Form24.get());
    wireMaintenance(f);
    f.Form134 = std::make_unique<OperationChoice>(dm);
    f.Form33 = std::make_unique<OperatorDialog>(dm, f.Form134.get());
    wireOperatorDialog(f);
    wireChangeTracking(f);
    // Absences and the unified timesheet form from "Табель"; F4 on a day cell of the timesheet
    // by shifts enters the absence of its worker on that day.
    f.Absences = std::make_unique<AbsenceWindow>(dm);
    f.T13 = std::make_unique<T13Window>(dm);
    f.Form19->openAbsence = [&f](int worker, const QDate &day) { f.Absences->open(day, worker); };
    // The person logins, from "Справочники" where the server holds the rights.
    f.Form138 = std::make_unique<UsersWindow>(dm);
    f.importWindow = std::make_unique<ImportWindow>(dm);
    // The accrual kinds and the month handed to the accounting payroll.
    f.accrualKinds = std::make_unique<AccrualKindList>(dm);
    f.accrualTransfer = std::make_unique<AccrualTransfer>(dm);
    // The month in charts; its bars open the list of a figure's records (wireFigures).
    f.overview = std::make_unique<MonthOverviewWindow>(dm);
    wireFigures(f);
    for (const screens::Entry &e : screens::Screens) {
        Q_ASSERT_X(e.open, "createScreens", e.name);
        if (e.open)
            f.Form1->openers.insert(e.key, [&f, open = e.open] { open(f); });
    }
}

}  // namespace

namespace {

// Where the server holds the rights, a login that holds none of the program's four roles can do
// nothing here: what it lacks and who gives it, in the program's words; empty when it holds one
// (or the database has no rights of its own).
QString missingRoles(TDataModule6 &dm) {
    if (!serverrights::enabled(dm.ADO_DB))
        return QString();
    QStringList names;
    for (const AccessRole role :
         {AccessRole::Office, AccessRole::Foreman, AccessRole::Storekeeper, AccessRole::Service}) {
        if (serverrights::holds(dm.ADO_DB, serverRoleName(role)))
            return QString();
        names << QStringLiteral("«") + roleName(role) + QStringLiteral("»");
    }
    return QStringLiteral(
               "Пользователю базы данных «%1» не дана ни одна роль программы (%2): работать "
               "в программе ему нельзя. Роли дает служба (Справочники → Пользователи… или "
               "tabel users roles).")
        .arg(serverrights::login(dm.ADO_DB), names.join(QStringLiteral(", ")));
}

}  // namespace

bool startProgram(const QStringList &args, Forms &f) {
    f.DataModule6 = std::make_unique<TDataModule6>();
    f.Form1 = std::make_unique<MainWindow>(f.DataModule6.get());
    try {
        // Given up in the connection window, which has said why: the program ends quietly.
        if (!connectAtStart(*f.DataModule6, args)) {
            f.Form1.reset();
            f.DataModule6.reset();
            return false;
        }
        const QString lacking = missingRoles(*f.DataModule6);
        if (!lacking.isEmpty()) {
            Prompter::current().error(QStringLiteral("Ошибка"), lacking);
            f.Form1.reset();
            f.DataModule6.reset();
            return false;
        }
        f.Form23 = std::make_unique<LoginDialog>(f.Form1.get());
    } catch (const std::exception &) {
        Prompter::current().error(QStringLiteral("Ошибка!"),
                                  QStringLiteral("Подключение к БД отсутсвует!!!"));
        f.Form23.reset();
        f.Form1.reset();
        f.DataModule6.reset();
        return false;
    }
    f.Form1->CurrentQuery = f.DataModule6->Smena1;
    createScreens(f);
    followLiveChanges(f);
    return true;
}
