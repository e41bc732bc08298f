add_tabel_test(tst_worker_list)
add_tabel_test(tst_group_list)
add_tabel_test(tst_product_list)
add_tabel_test(tst_operation_type_list)
add_tabel_test(tst_typed_text)
add_tabel_test(tst_production_calendar)
# Reference lists brought in from xlsx, ods and CSV files, and the command that does it.
add_tabel_test(tst_import)
add_dependencies(tst_import tabel)
target_compile_definitions(tst_import PRIVATE TABEL_BINARY="$<TARGET_FILE:tabel>"
  TABEL_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
