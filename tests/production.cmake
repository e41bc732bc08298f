add_tabel_test(tst_day_cells)
add_tabel_test(tst_position_dialog)
add_tabel_test(tst_workstations)
add_tabel_test(tst_workstations_random)
# Stops and starts the test server: runs alone.
add_tabel_test(tst_reconnect)
target_compile_definitions(tst_reconnect PRIVATE TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_tests_properties(tst_reconnect PROPERTIES RUN_SERIAL TRUE)
# Closed months against every writer, the database's own refusal, closing by role, the migration.
add_tabel_test(tst_month_closing)
target_compile_definitions(tst_month_closing PRIVATE TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_tabel_test(tst_crew_entry)
# Loads the demo shop (psql) and counts the keys of a crew of eight.
add_tabel_test(tst_crew_keyboard)
target_compile_definitions(tst_crew_keyboard PRIVATE TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# The month's checklist before closing, its findings kept with the closing, closed months read-only.
add_tabel_test(tst_month_checklist)
