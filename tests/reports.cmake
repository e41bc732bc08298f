# Tests of the reports subsystem: the printed reports read back from PDF, the report dialog.
add_tabel_test(tst_banded_report)
add_tabel_test(tst_period_reports)
add_tabel_test(tst_hours_timesheet)
add_tabel_test(tst_report_dialog)
add_tabel_test(tst_pay_slip)
