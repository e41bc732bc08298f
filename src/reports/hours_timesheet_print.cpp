#include "reports/hours_timesheet_print.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/report_preview.h"
#include "rules/reports/hours_timesheet.h"
#include "rules/reports/report_registry.h"

void printHoursTimesheet(TDataModule6 &dm, int month, int year, QWidget *parent) {
    const report::Report r = reports::make(reports::ReportKind::HoursTimesheet, dm.ADO_DB,
                                           reports::Period::month(QDate(year, month, 1)));
    previewReport(r, parent);
}
