#pragma once

struct Forms;

// Puts the program's screens on the changes other workstations make: the main window's journal,
// the timesheet windows, the payroll summary and the maintenance works list read again what a
// change touches, keeping the user's row and scroll position. Entry dialogs are never read
// again while open. Listens on the data module's connection; without the database's triggers
// nothing is announced and the screens behave as before.
void followLiveChanges(Forms &forms);
