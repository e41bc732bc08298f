#pragma once

#include <QStringList>
#include <memory>

class TDataModule6;
class MainWindow;
class WorkerDialog;
class PriceList;
class WorkerList;
class OperationDialog;
class NormScreen;
class GroupList;
class GroupDialog;
class PositionDialog;
class ProductList;
class ProductDialog;
class OperationTypeList;
class OperationTypeDialog;
class LoginDialog;
class ValueInputDialog;
class PayrollSummary;
class GroupTimesheet;
class MaintenanceEntryDialog;
class MaintenanceList;
class OperatorDialog;
class OperationChoice;
class ReportDialog;
class ShiftTimesheet;
class PieceWorkTimesheet;
class HistoryView;
class ChangeLogWindow;
class MonthCloseDialog;
class UsersWindow;
class ImportWindow;
class CrewEntryDialog;
class DrillDownWindow;
class AbsenceWindow;
class T13Window;
class ProductionCalendar;
class AccrualKindList;
class AccrualTransfer;
class MonthOverviewWindow;

// The windows of the program, each created once at start and reused until the end.
struct Forms {
    std::unique_ptr<TDataModule6> DataModule6;
    std::unique_ptr<MainWindow> Form1;
    std::unique_ptr<LoginDialog> Form23;
    std::unique_ptr<WorkerDialog> Form2;
    std::unique_ptr<WorkerList> Form5;
    std::unique_ptr<GroupList> Form26;
    std::unique_ptr<GroupDialog> Form29;
    std::unique_ptr<ProductList> Form3;
    std::unique_ptr<ProductDialog> Form7;
    std::unique_ptr<OperationTypeList> Form8;
    std::unique_ptr<OperationTypeDialog> Form9;
    std::unique_ptr<ValueInputDialog> Form132;
    std::unique_ptr<OperationDialog> Form10;
    std::unique_ptr<PositionDialog> Form11;
    std::unique_ptr<NormScreen> Form22;
    std::unique_ptr<PriceList> Form4;
    std::unique_ptr<GroupTimesheet> Form31;
    std::unique_ptr<PayrollSummary> Form30;
    std::unique_ptr<MaintenanceEntryDialog> Form24;
    std::unique_ptr<MaintenanceList> Form25;
    std::unique_ptr<OperatorDialog> Form33;
    std::unique_ptr<OperationChoice> Form134;
    std::unique_ptr<ReportDialog> Form18;
    std::unique_ptr<ShiftTimesheet> Form19;
    std::unique_ptr<PieceWorkTimesheet> Form27;
    std::unique_ptr<HistoryView> Form135;        // history of a row
    std::unique_ptr<ChangeLogWindow> Form136;    // change log
    std::unique_ptr<MonthCloseDialog> Form137;   // closing and opening months
    std::unique_ptr<UsersWindow> Form138;        // person logins
    std::unique_ptr<ImportWindow> importWindow;  // reference lists from the shop's files
    std::unique_ptr<CrewEntryDialog> Form139;    // crew entry
    std::unique_ptr<DrillDownWindow> DrillDown;
    std::unique_ptr<AbsenceWindow> Absences;           // absences of workers
    std::unique_ptr<T13Window> T13;                    // the unified timesheet form
    std::unique_ptr<ProductionCalendar> Calendar;      // production calendar
    std::unique_ptr<AccrualKindList> accrualKinds;     // the shop's accrual codes
    std::unique_ptr<AccrualTransfer> accrualTransfer;  // the month for the accounting payroll
    std::unique_ptr<MonthOverviewWindow> overview;     // the month in charts

    Forms();
    ~Forms();
};

// The start-up sequence: the data module, the connection from the command line (arguments
// without the program name), the login dialog, then the other windows in their order, each
// wired to its opener. Given up in the connection window it answers false with no window left
// and no further message; when the connection fails past it (the login window cannot read the
// database) it shows "Подключение к БД отсутсвует!!!" and answers false likewise.
bool startProgram(const QStringList &args, Forms &forms);
