#pragma once

struct Forms;

// The list of the records behind a figure, opened from the timesheet windows and the payroll
// summary, with the entry dialogs of its rows; the pay slips of those windows.
void wireFigures(Forms &f);
