# Tests of maintenance works and the average piece rate.
add_tabel_test(tst_maintenance_works)
