#pragma once

#include <cstddef>
#include <iterator>

#include "app/openers.h"
#include "core/access_role.h"

struct Forms;

// The registry of screens: every button and menu item of the main window that opens a screen
// is one entry here, with the menu it sits in, its text, the roles that may use it, what the
// database must keep for it to be shown, and its opener. The main window builds its menus and
// applies the role from this table; the start-up wires each key to its opener from it.
namespace screens {

// Where an item sits on the main window.
enum class Place {
    Reference,              // Справочники
    Timesheets,             // Табель
    TimesheetsMaintenance,  // Табель → Табель хоз. работ
    TimesheetsAverage,      // Табель → Табель ср. сдельная
    Reports,                // Отчеты
    Service,                // Сервис
    RowMenu,                // the journal row's own menu
    Journal,                // a button of the journal or its pop-up menu: the login sets those
};

// What the database must keep for the item to be shown at all.
enum class Needs {
    Nothing,
    ServerRights,  // person logins: the server holds the rights
    Closing,       // closed months
    History,       // the history of changes
    Absences,      // absences and the production calendar's timesheet
    Accruals,      // the accrual kinds and the record of the files for the accounting payroll
};

// A set of roles.
constexpr unsigned roleBit(AccessRole r) {
    return 1u << unsigned(r);
}
inline constexpr unsigned ServiceOnly = roleBit(AccessRole::Service);
inline constexpr unsigned OfficeAndService = roleBit(AccessRole::Office) | ServiceOnly;
// The month at a glance: the foreman sees output and hours, the office and the service pay too.
inline constexpr unsigned OverviewRoles = OfficeAndService | roleBit(AccessRole::Foreman);
inline constexpr unsigned EveryRole = roleBit(AccessRole::Office) | roleBit(AccessRole::Foreman) |
                                      roleBit(AccessRole::Storekeeper) | ServiceOnly;

struct Entry {
    Opener key;
    const char *name;  // the item's objectName
    Place place;
    const char *text = nullptr;  // the menu item's text (UTF-8); none for a button
    unsigned roles = EveryRole;
    Needs needs = Needs::Nothing;
    bool lineBefore = false;       // a separator above the item in its menu
    bool onlyWhenAllowed = false;  // hidden, not just disabled, for a role that may not use it
    void (*open)(Forms &) = nullptr;
};

// The openers, one per entry (screen_registry.cpp).
void openWorkers(Forms &);
void openProducts(Forms &);
void openPrices(Forms &);
void openOperationTypes(Forms &);
void openGroups(Forms &);
void openCalendar(Forms &);
void openUsers(Forms &);
void openImport(Forms &);
void openAccrualKinds(Forms &);
void openPieceWork(Forms &);
void openShifts(Forms &);
void openMaintenanceByWorker(Forms &);
void openMaintenanceByGroup(Forms &);
void openAverageByWorker(Forms &);
void openAverageByGroup(Forms &);
void openGeneral(Forms &);
void openPayroll(Forms &);
void openMonthClosing(Forms &);
void openMonthOpening(Forms &);
void openAbsences(Forms &);
void openT13(Forms &);
void openAccruals(Forms &);
void openOverview(Forms &);
void openReports(Forms &);
void openChangeLog(Forms &);
void openRowHistory(Forms &);
void openRowCrew(Forms &);
void openMaintenanceDay(Forms &);
void openPainting(Forms &);
void openAuxiliary(Forms &);
void openNewCrew(Forms &);
void openConnectionSettings(Forms &);

// clang-format off
inline constexpr Entry Screens[] = {
    {.key = Opener::N1, .name = "N1", .place = Place::Reference, .text = "Рабочие",
     .roles = ServiceOnly, .open = openWorkers},
    {.key = Opener::N3, .name = "N3", .place = Place::Reference, .text = "Изделия",
     .roles = ServiceOnly, .open = openProducts},
    {.key = Opener::N4, .name = "N4", .place = Place::Reference, .text = "Цены",
     .roles = ServiceOnly, .open = openPrices},
    {.key = Opener::N6, .name = "N6", .place = Place::Reference, .text = "Операции",
     .roles = ServiceOnly, .open = openOperationTypes},
    {.key = Opener::N8, .name = "N8", .place = Place::Reference, .text = "Ном. группы",
     .roles = ServiceOnly, .open = openGroups},
    {.key = Opener::N33, .name = "N33", .place = Place::Reference,
     .text = "Производственный календарь", .roles = ServiceOnly, .open = openCalendar},
    {.key = Opener::N28, .name = "N28", .place = Place::Reference, .text = "Пользователи…",
     .roles = ServiceOnly, .needs = Needs::ServerRights, .lineBefore = true,
     .open = openUsers},
    // The shop's own lists brought in: the service's, as every write of the reference lists.
    {.key = Opener::N31, .name = "N31", .place = Place::Reference, .text = "Импорт из таблицы…",
     .roles = ServiceOnly, .onlyWhenAllowed = true, .open = openImport},
    // The shop's accrual codes of the file for the accounting payroll.
    {.key = Opener::NAccrualKinds, .name = "NAccrualKinds", .place = Place::Reference,
     .text = "Виды начислений", .roles = ServiceOnly, .needs = Needs::Accruals,
     .open = openAccrualKinds},
    {.key = Opener::N9, .name = "N9", .place = Place::Timesheets, .text = "Табель сделка",
     .roles = ServiceOnly, .open = openPieceWork},
    {.key = Opener::N13, .name = "N13", .place = Place::Timesheets, .text = "Табель по сменам",
     .roles = ServiceOnly, .open = openShifts},
    {.key = Opener::N20, .name = "N20", .place = Place::TimesheetsMaintenance, .text = "По людям",
     .roles = ServiceOnly, .open = openMaintenanceByWorker},
    {.key = Opener::N22, .name = "N22", .place = Place::TimesheetsMaintenance,
     .text = "По номенклатуре", .roles = ServiceOnly, .open = openMaintenanceByGroup},
    {.key = Opener::N18, .name = "N18", .place = Place::TimesheetsAverage, .text = "По людям",
     .roles = ServiceOnly, .open = openAverageByWorker},
    {.key = Opener::N19, .name = "N19", .place = Place::TimesheetsAverage,
     .text = "По номенклатуре", .roles = ServiceOnly, .open = openAverageByGroup},
    {.key = Opener::N17, .name = "N17", .place = Place::Timesheets, .text = "Общий табель",
     .roles = ServiceOnly, .open = openGeneral},
    {.key = Opener::N23, .name = "N23", .place = Place::Timesheets, .text = "Общий табель ЗП",
     .roles = ServiceOnly, .open = openPayroll},
    {.key = Opener::N24, .name = "N24", .place = Place::Timesheets, .text = "Закрыть месяц…",
     .roles = OfficeAndService, .needs = Needs::Closing, .lineBefore = true,
     .open = openMonthClosing},
    {.key = Opener::N25, .name = "N25", .place = Place::Timesheets, .text = "Открыть месяц…",
     .roles = ServiceOnly, .needs = Needs::Closing, .open = openMonthOpening},
    {.key = Opener::NAbsences, .name = "NAbsences", .place = Place::Timesheets, .text = "Неявки",
     .roles = OfficeAndService, .needs = Needs::Absences, .lineBefore = true,
     .open = openAbsences},
    {.key = Opener::NT13, .name = "NT13", .place = Place::Timesheets, .text = "Табель Т-13",
     .roles = OfficeAndService, .needs = Needs::Absences, .open = openT13},
    // The month handed to the accounting payroll: the office's and the service's, as the
    // closing of the month.
    {.key = Opener::NAccruals, .name = "NAccruals", .place = Place::Timesheets,
     .text = "Передача в бухгалтерию…", .roles = OfficeAndService, .needs = Needs::Accruals,
     .lineBefore = true, .open = openAccruals},
    // The month in charts, each bar leading to its records; pay for the office and the service.
    {.key = Opener::NOverview, .name = "NOverview", .place = Place::Timesheets,
     .text = "Обзор месяца", .roles = OverviewRoles, .lineBefore = true, .open = openOverview},
    // The reports dialog applies the role to its own buttons.
    {.key = Opener::N10, .name = "N10", .place = Place::Reports, .text = "Сводные отчеты",
     .open = openReports},
    // The history (every worker's rates, hours and amounts) is the office's and the service's.
    {.key = Opener::N26, .name = "N26", .place = Place::Reports, .text = "Журнал изменений",
     .roles = OfficeAndService, .needs = Needs::History, .open = openChangeLog},
    {.key = Opener::N27, .name = "N27", .place = Place::RowMenu, .text = "История",
     .roles = OfficeAndService, .needs = Needs::History, .onlyWhenAllowed = true,
     .open = openRowHistory},
    {.key = Opener::N30, .name = "N30", .place = Place::Journal, .open = openRowCrew},
    {.key = Opener::Button5, .name = "Button5", .place = Place::Journal,
     .open = openMaintenanceDay},
    {.key = Opener::Button6, .name = "Button6", .place = Place::Journal, .open = openPainting},
    {.key = Opener::Button7, .name = "Button7", .place = Place::Journal, .open = openAuxiliary},
    {.key = Opener::Button9, .name = "Button9", .place = Place::Journal, .open = openNewCrew},
    // The workstation's own settings, for every role: where the database is and how the link
    // is made, applied at the next connection.
    {.key = Opener::ConnectionSettings, .name = "ConnectionSettings", .place = Place::Service,
     .text = "Подключение…", .open = openConnectionSettings},
};
// clang-format on

// The entry of a key.
constexpr const Entry &entry(Opener key) {
    return Screens[std::size_t(key)];
}

// Every key has its entry, in the order of the keys, and a name. (That every entry has its
// opener is checked at start and by the main window's test: a function's address is not a
// constant in a build with the address sanitizer.)
constexpr bool wellFormed() {
    if (std::size(Screens) != std::size_t(Opener::End))
        return false;
    for (std::size_t i = 0; i < std::size(Screens); ++i)
        if (Screens[i].key != Opener(i) || !Screens[i].name)
            return false;
    return true;
}
static_assert(wellFormed(), "one entry per opener key, in the keys' order");

// What the database keeps, as the main window needs it to show its items.
struct Available {
    bool serverRights = false, closing = false, history = false, absences = false, accruals = false;
};
// Whether the database keeps what the entry needs.
bool available(const Entry &e, const Available &a);

}  // namespace screens
