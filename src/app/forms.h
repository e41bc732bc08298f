#pragma once

#include <QStringList>
#include <memory>

class TDataModule6;
class TForm1;
class TForm2;
class TForm4;
class TForm5;
class TForm10;
class TForm22;
class TForm26;
class TForm29;
class TForm11;
class TForm3;
class TForm7;
class TForm8;
class TForm9;
class TForm23;
class TForm132;
class TForm30;
class TForm31;
class TForm24;
class TForm25;
class TForm33;
class TForm134;
class TForm18;
class TForm19;
class TForm27;
class TForm135;
class TForm136;
class TForm137;
class TForm138;
class ImportWindow;
class TForm139;
class TDrillDown;
class TAbsences;
class TT13;
class ProductionCalendar;
class AccrualKindList;
class AccrualTransfer;

// The windows of the program, each created once at start and reused until the end.
struct Forms {
    std::unique_ptr<TDataModule6> DataModule6;
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm23> Form23;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TForm5> Form5;
    std::unique_ptr<TForm26> Form26;
    std::unique_ptr<TForm29> Form29;
    std::unique_ptr<TForm3> Form3;
    std::unique_ptr<TForm7> Form7;
    std::unique_ptr<TForm8> Form8;
    std::unique_ptr<TForm9> Form9;
    std::unique_ptr<TForm132> Form132;
    std::unique_ptr<TForm10> Form10;
    std::unique_ptr<TForm11> Form11;
    std::unique_ptr<TForm22> Form22;
    std::unique_ptr<TForm4> Form4;
    std::unique_ptr<TForm31> Form31;
    std::unique_ptr<TForm30> Form30;
    std::unique_ptr<TForm24> Form24;
    std::unique_ptr<TForm25> Form25;
    std::unique_ptr<TForm33> Form33;
    std::unique_ptr<TForm134> Form134;
    std::unique_ptr<TForm18> Form18;
    std::unique_ptr<TForm19> Form19;
    std::unique_ptr<TForm27> Form27;
    std::unique_ptr<TForm135> Form135;           // history of a row
    std::unique_ptr<TForm136> Form136;           // change log
    std::unique_ptr<TForm137> Form137;           // closing and opening months
    std::unique_ptr<TForm138> Form138;           // person logins
    std::unique_ptr<ImportWindow> importWindow;  // reference lists from the shop's files
    std::unique_ptr<TForm139> Form139;           // crew entry
    std::unique_ptr<TDrillDown> DrillDown;
    std::unique_ptr<TAbsences> Absences;               // absences of workers
    std::unique_ptr<TT13> T13;                         // the unified timesheet form
    std::unique_ptr<ProductionCalendar> Calendar;      // production calendar
    std::unique_ptr<AccrualKindList> accrualKinds;     // the shop's accrual codes
    std::unique_ptr<AccrualTransfer> accrualTransfer;  // the month for the accounting payroll

    Forms();
    ~Forms();
};

// The start-up sequence: the data module, the connection from the command line (arguments
// without the program name), the login dialog, then the other windows in their order, each
// wired to its opener. Given up in the connection window it answers false with no window left
// and no further message; when the connection fails past it (the login window cannot read the
// database) it shows "Подключение к БД отсутсвует!!!" and answers false likewise.
bool startProgram(const QStringList &args, Forms &forms);
