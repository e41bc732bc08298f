# Tests of the timesheets and payroll subsystem (and of the price list that exports through it).
add_tabel_test(tst_spreadsheet_export)
add_tabel_test(tst_price_list)
add_tabel_test(tst_group_timesheet)
add_tabel_test(tst_payroll_summary)
add_tabel_test(tst_group_menus)
add_tabel_test(tst_shift_timesheet)
add_tabel_test(tst_piece_work_timesheet)
add_tabel_test(tst_timesheet_menus)
add_tabel_test(tst_drill_down)
# Runs the program's "export" mode.
add_tabel_test(tst_export_command)
add_dependencies(tst_export_command tabel)
target_compile_definitions(tst_export_command PRIVATE TABEL_BINARY="$<TARGET_FILE:tabel>")
# Absences, the norm of hours and the unified timesheet form T-13.
add_tabel_test(tst_absences)
add_tabel_test(tst_t13_demo)
target_compile_definitions(tst_t13_demo PRIVATE TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The month's accruals handed to the accounting payroll.
add_tabel_test(tst_accruals)
# The demo shop's months handed to the accounting payroll, also through tabel export.
add_tabel_test(tst_accruals_demo)
add_dependencies(tst_accruals_demo tabel)
target_compile_definitions(tst_accruals_demo PRIVATE TABEL_BINARY="$<TARGET_FILE:tabel>"
  TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The month in charts over the demo shop, each bar against its records and its timesheet.
add_tabel_test(tst_month_overview)
target_compile_definitions(tst_month_overview PRIVATE TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
