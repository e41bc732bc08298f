/*
 * Fills a fresh database with one worked month for payroll tests. It makes two workers and one
 * product with a piece-work operation, then journal rows and hourly entries, some just outside
 * November 2026. It then rebuilds November's shift and hourly timesheet cells. Shop returns the
 * ids together with the figures the tests expect.
 */
#include "support/pay_month.h"

#include "data/data_module.h"
#include "rules/production/day_cells.h"
#include "support/fixtures.h"
#include "support/test_db.h"

namespace paymonth {

namespace {
// Inserts one hourly record for the worker. hours goes into cnt, and the price string is written
// into the SQL unquoted, so it must be a plain number.
void entry(TDataModule6 &dm, int worker, int kind, const QDate &date, int hours,
           const QString &price, int night, int holiday, int group) {
    sqlExec(dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                        "i_year, cnt, price, i_night, i_holiday) values (%1, %2, %3, '%4', %5, "
                        "%6, %7, %8, %9, %10)")
                    .arg(group)
                    .arg(kind)
                    .arg(worker)
                    .arg(date.toString("dd.MM.yyyy"))
                    .arg(date.month())
                    .arg(date.year())
                    .arg(hours)
                    .arg(price)
                    .arg(night)
                    .arg(holiday));
}
}  // namespace

Shop build(TDataModule6 &dm) {
    Shop s;
    s.astakhov = fixture::worker(dm, "Астахов А. А.");
    s.belov = fixture::worker(dm, "Белов Б. Б.");
    const int op = fixture::operation(dm, "Полка", 2, &s.product);
    // The group is read back from the product that fixture::operation created, so the hourly
    // entries can be booked to it.
    s.group = sqlValue(dm, QString("select id_class_item from cmn_gds_and_srv.gds_and_srv where "
                                   "id=%1")
                               .arg(s.product))
                  .toInt();
    // The lambda fills Row's fields in declaration order, up to price. color keeps its default of
    // 0.
    const auto row = [&](int w, int product, int oper, QDate d, int shift, int hours, int qty,
                         int rejects, double price) {
        fixture::journalRow(
            dm, {w, product, oper, d, shift, hours, qty, rejects, QStringLiteral("no"), price});
    };
    // The hours of Астахов's November journal rows add up to pieceHours: 8 + 4 + 2 + 3 + 6 + 2 =
    // 25. The entries' 5 + 3 + 4 hours then bring totalHours to 37.
    const int a = s.astakhov;
    // The piece figures are pieces less rejects, times price: (10 − 2) × 2.5 = 20.00, (3 − 3) × 5
    // = 0, and 4 × 1.25 = 5.00.
    row(a, s.product, op, QDate(2026, 11, 2), 1, 8, 10, 2, 2.5);      // 20.00
    row(a, s.product, op, QDate(2026, 11, 3), 2, 4, 3, 3, 5);         // every piece rejected: 0
    row(a, s.product, op, QDate(2026, 11, 3), 1, 2, 4, 0, 1.25);      // 5.00
    row(a, s.product, 7779, QDate(2026, 11, 4), 1, 3, 1, 0, 21);      // helper: 21.00
    row(a, 7780, 7780, QDate(2026, 11, 5), 1, 6, 1, 0, 30.6);         // painting operator: 30.60
    row(a, 7781, 7781, QDate(2026, 11, 5), 2, 2, 1, 0, 10);           // brigade's helper: 10.00
    row(a, s.product, op, QDate(2026, 10, 31), 1, 8, 100, 0, 1);      // October
    row(a, s.product, op, QDate(2026, 12, 1), 1, 8, 100, 0, 1);       // December
    row(s.belov, s.product, op, QDate(2026, 11, 2), 1, 8, 7, 0, 3);   // 21.00
    // The hourly figures are hours times price: 5 × 300 = 1500, 3 × 360 = 1080 and 4 × 640 = 2560.
    entry(dm, a, 7777, QDate(2026, 11, 6), 5, "300", 0, 0, s.group);  // 1500.00
    entry(dm, a, 7777, QDate(2026, 11, 6), 3, "360", 1, 0, s.group);  // night: 1080.00
    entry(dm, a, 7778, QDate(2026, 11, 7), 4, "640", 0, 1, 1);        // Saturday: 2560.00
    entry(dm, a, 7777, QDate(2026, 12, 1), 2, "300", 0, 0, s.group);  // December
    // The rebuilds come after every record is in and cover only November 2026, so the October and
    // December records stay out of the timesheet.
    daycells::rebuildShiftMonth(dm, 11, 2026);
    daycells::rebuildHourlyMonth(dm, 11, 2026);
    return s;
}

}  // namespace paymonth
