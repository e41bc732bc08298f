#pragma once

#include <QString>

#include "data/shared_sql.h"
#include "output/banded_report.h"

// The printed monthly hours timesheet: one line per worker with his hours on each day of the
// month and their total, on landscape pages.
namespace hours_timesheet {

// The query H_Tabel (the shared statement sql::HoursTimesheet).
inline const char *const Sql = sql::HoursTimesheet;

// The header caption the timesheet starts with until its opener sets the month.
QString initialCaption();  // "Данные за:"

// The caption of a month: the month's name, a blank, the year and " г." ("Март 2024 г.").
QString caption(int month, int year);

// The report over the rows of H_Tabel with the given header caption ("Март 2024 г.").
report::Report build(const report::Rows &rows, const QString &caption);
// The report of a month, named for its print job and its PDF: "Табель по времени за Март
// 2024 г.", suggested as the file "Табель по времени за 03.2024".
report::Report prepare(const report::Rows &rows, int month, int year);

}  // namespace hours_timesheet
