# Tests of the reports subsystem: the printed reports read back from PDF, the report dialog.
add_tabel_test(tst_banded_report)
add_tabel_test(tst_period_reports)
add_tabel_test(tst_hours_timesheet)
# Printing from the preview on A4 and on Letter, no printer, PDFs of the reports.
add_tabel_test(tst_report_print)
add_tabel_test(tst_report_dialog)
# The history of changes: rows of every kind, the history of a row and the change log.
add_tabel_test(tst_change_history)
add_tabel_test(tst_pay_slip)
target_compile_definitions(tst_pay_slip PRIVATE TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
