#include "reports/hours_timesheet_print.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/report_preview.h"
#include "rules/reports/hours_timesheet.h"

void printHoursTimesheet(TDataModule6 &dm, int month, int year, QWidget *parent) {
    DataSet H_Tabel(QStringLiteral("H_Tabel"));
    H_Tabel.setDatabase(dm.ADO_DB);
    H_Tabel.setSql(QString::fromUtf8(hours_timesheet::Sql));
    H_Tabel.setParam(QStringLiteral("mnth"), month);
    H_Tabel.setParam(QStringLiteral("yea"), year);
    H_Tabel.Open();
    const report::Report r =
        hours_timesheet::prepare(report::Rows::fromDataSet(H_Tabel), month, year);
    previewReport(r, parent);
    H_Tabel.Close();
}
