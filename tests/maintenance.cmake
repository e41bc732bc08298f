# Tests of maintenance works and the average piece rate, and of the painting and brigade
# operators (production screens listed here so the shared list of test files stays as it is).
add_tabel_test(tst_maintenance_works)
add_tabel_test(tst_operator_dialog)
