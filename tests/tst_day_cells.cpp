// Timesheet day cells follow the records: first row of a month, sums, zero hours, the last day
// of the month, clearing one cell, moved rows, hourly keys, and two workstations racing. The
// month rebuilds give exactly the timesheet that the day-by-day statements of old give.
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/production/day_cells.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/race.h"
#include "timesheets/timesheet_sql.h"

using fixture::shiftCell;

// The tests share one product and one operation, set once in initTestCase. Each test asks the
// fixture for a worker under its own name and counts only that worker's timesheet rows. The
// exception is rebuildsMatchDayByDay, which empties h_tabel and compares the whole table.
class TstDayCells : public DbTest {
    Q_OBJECT
    int product = 0, op = 0;

    // Adds one journal record with the given hours for the worker, shift and date, against the
    // shared product and operation. It returns the id from fixture::journalRow.
    // recomputeAfterDeletion and movedRow use that id to delete or move the record in
    // accounts_dep.smena.
    int row(int worker, int shift, QDate date, int hours) {
        return fixture::journalRow(*dm, {worker, product, op, date, shift, hours});
    }
    // Counts the worker's timesheet rows over every month and shift. A second upsert on the same
    // key must leave this at 1, not raise it to 2.
    int rowsOf(int worker) {
        return sqlValue(
                   *dm,
                   QString("select count(*) from accounts_dep.h_tabel where w_id=%1").arg(worker))
            .toInt();
    }

    // The month rebuilds as they were first written: day by day the day query lists the keys
    // with records, and each key's row is counted, then updated or inserted, statement by
    // statement. The reference the set-based rebuilds are held to.
    void dayByDayRebuild(int m, int y, bool hourly) {
        const QString M = QString::number(m), Y = QString::number(y);
        // Deletes the month's rows of the chosen kind first, so every key starts with no row:
        // hourly rows are the ones with smena 0, shift rows the ones with smena above 0. M and Y
        // are spliced into every statement as text.
        sqlExec(*dm, QString("delete from accounts_dep.h_tabel where smena%1 and month=%2 and "
                             "year=%3")
                         .arg(hourly ? "=0" : ">0", M, Y));
        // The day query is reopened once per day with its data parameter. Its column tim gives the
        // hours, and the key columns (id_p, id_o, i_night, id_nom for hourly rows; w_id, smena for
        // shift rows) feed the statements below.
        DataSet dt("dt");
        dt.setDatabase(dm->ADO_DB);
        dt.setSql(QString::fromUtf8(hourly ? sql::HourlyDayHours : sql::ShiftDayHours));
        // daysInMonth bounds the column d<i>: 31 for January 2027, 29 for February 2028, so no day
        // past the month is written.
        for (int i = 1; i <= QDate(y, m, 1).daysInMonth(); ++i) {
            dt.setParam("data", QDate(y, m, i));
            dt.Open();
            for (int r = 0; r < dt.RecordCount(); ++r) {
                const auto v = [&](const char *f) { return dt.value(r, f).toString(); };
                const QString I = QString::number(i), t = v("tim");
                QString key, insert;
                if (hourly) {
                    // Hourly key: the worker is id_p, the kind is id_o, then the night flag and
                    // the group id_nom. The shift is not part of this key.
                    key = " where w_id=" + v("id_p") + " and i_type=" + v("id_o") +
                          " and i_night=" + v("i_night") + " and month=" + M + " and year=" + Y +
                          " and id_nom=" + v("id_nom");
                    insert =
                        "insert into accounts_dep.h_tabel(i_type, w_id, i_night, month, "
                        "year, d" +
                        I + ", id_nom) values(" + v("id_o") + ", " + v("id_p") + ", " +
                        v("i_night") + ", " + M + ", " + Y + ", " + t + "," + v("id_nom") + ")";
                } else {
                    key = " where w_id=" + v("w_id") + " and smena=" + v("smena") +
                          " and month=" + M + " and year=" + Y;
                    insert = "insert into accounts_dep.h_tabel(smena, w_id, month, year, d" + I +
                             ") values(" + v("smena") + ", " + v("w_id") + ", " + M + ", " + Y +
                             ", " + t + ")";
                }
                // The first record of a key in the month inserts a row holding only that day's
                // column; later days find the row and update their own column. With count then
                // write, one row per key and month is all this reference ever makes.
                const int cnt = sqlValue(*dm,
                                         "select count(w_id) as cnt from "
                                         "accounts_dep.h_tabel h_tabel" +
                                             key)
                                    .toInt();
                // The update writes tim as a quoted literal, while the insert writes it unquoted.
                sqlExec(*dm, cnt != 0
                                 ? "update accounts_dep.h_tabel set d" + I + "='" + t + "'" + key
                                 : insert);
            }
            // Closed before the next day's parameter is set, so the next Open runs the query again
            // for that day.
            dt.Close();
        }
    }
    // The whole timesheet as text, one line per row without its key column, in a fixed order.
    QString timesheet() {
        // d1..d31 are cast to text and a null shows as '-', so an empty cell and a cell holding 0
        // compare differently.
        QStringList days;
        for (int d = 1; d <= 31; ++d) days << QString("coalesce(d%1::text, '-')").arg(d);
        // The line leaves out the row's id, and the lines are sorted, so two tables with the same
        // rows compare equal whatever their insertion order or ids.
        return sqlValue(*dm,
                        "select string_agg(line, E'\\n' order by line) from (select "
                        "concat_ws(' ', smena, w_id, i_type, i_night, id_nom, month, year, " +
                            days.join(", ") + ") as line from accounts_dep.h_tabel) t")
            .toString();
    }

private slots:
    void initTestCase() {
        openDatabase();
        // op is the operation's id, and product is filled in through the pointer. Both go into
        // every journal record made by row().
        op = fixture::operation(*dm, "Стол", 5, &product);
    }

    void firstRowThenSum() {
        const int w = fixture::worker(*dm, "Первый");
        const QDate d(2026, 11, 4);
        // The first record, 3 hours on 4 November in shift 2: upsert creates the worker's row with
        // d4 = 3.
        row(w, 2, d, 3);
        daycells::upsert(*dm, ShiftCell{w, 2, d});
        QCOMPARE(rowsOf(w), 1);
        QCOMPARE(shiftCell(*dm, w, 2, d).toInt(), 3);
        // Only that day is set; the other 30 stay null.
        QCOMPARE(
            sqlValue(*dm, QString("select num_nonnulls(%1) from accounts_dep.h_tabel where w_id=%2")
                              .arg([] {
                                  // num_nonnulls over d1..d31 counts the day columns that hold a
                                  // value; 1 means only d4 does.
                                  QStringList c;
                                  for (int i = 1; i <= 31; ++i) c << QString("d%1").arg(i);
                                  return c.join(',');
                              }())
                              .arg(w))
                .toInt(),
            1);
        // A shift row carries i_type 0 and i_night 0, so the two concatenated as text read "00".
        QCOMPARE(
            sqlValue(
                *dm,
                QString(
                    "select i_type::text || i_night::text from accounts_dep.h_tabel where w_id=%1")
                    .arg(w))
                .toString(),
            QStringLiteral("00"));
        // A second record of 5 hours on the same key: the same row's d4 now holds the day's total,
        // 3 + 5 = 8.
        row(w, 2, d, 5);
        daycells::upsert(*dm, ShiftCell{w, 2, d});
        QCOMPARE(rowsOf(w), 1);
        QCOMPARE(shiftCell(*dm, w, 2, d).toInt(), 8);
        // Another shift of the same day is a row of its own.
        row(w, 4, d, 2);
        daycells::upsert(*dm, ShiftCell{w, 4, d});
        QCOMPARE(rowsOf(w), 2);
        QCOMPARE(shiftCell(*dm, w, 2, d).toInt(), 8);
    }

    void zeroHoursAndLastDay_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("hours");
        // Zero hours must be written as 0, not left null, so a day with a zero record stays apart
        // from a day with none. 1 and 31 December hit the edge columns d1 and d31, and 29 February
        // 2028 is a leap day.
        QTest::newRow("zero hours writes 0") << QDate(2026, 10, 7) << 0;
        QTest::newRow("day 31") << QDate(2026, 12, 31) << 6;
        QTest::newRow("day 1") << QDate(2026, 12, 1) << 1;
        QTest::newRow("29 February") << QDate(2028, 2, 29) << 7;
    }
    void zeroHoursAndLastDay() {
        QFETCH(QDate, date);
        QFETCH(int, hours);
        const int w = fixture::worker(*dm, "Ноль");
        row(w, 1, date, hours);
        daycells::upsert(*dm, ShiftCell{w, 1, date});
        const QVariant v = shiftCell(*dm, w, 1, date);
        // The isNull check is what tells a written 0 from an unset cell, because toInt of a null
        // QVariant is 0 as well.
        QVERIFY(!v.isNull());
        QCOMPARE(v.toInt(), hours);
    }

    // Deleting one of two rows leaves the other's hours; deleting the last clears only that cell.
    void recomputeAfterDeletion() {
        const int w = fixture::worker(*dm, "Удалённый");
        const QDate d1(2026, 9, 10), d2(2026, 9, 11);
        const int a = row(w, 1, d1, 3);
        const int b = row(w, 1, d1, 5);
        row(w, 1, d2, 4);
        daycells::upsert(*dm, ShiftCell{w, 1, d1});
        daycells::upsert(*dm, ShiftCell{w, 1, d2});
        // With a (3 hours) deleted, recompute leaves b's 5. With b deleted too, d1 has no record
        // left and the cell becomes null rather than 0. The row stays, because it still holds d2's
        // 4.
        sqlExec(*dm, QString("delete from accounts_dep.smena where id=%1").arg(a));
        daycells::recompute(*dm, ShiftCell{w, 1, d1});
        QCOMPARE(shiftCell(*dm, w, 1, d1).toInt(), 5);
        sqlExec(*dm, QString("delete from accounts_dep.smena where id=%1").arg(b));
        daycells::recompute(*dm, ShiftCell{w, 1, d1});
        QVERIFY(shiftCell(*dm, w, 1, d1).isNull());
        QCOMPARE(shiftCell(*dm, w, 1, d2).toInt(), 4);
        QCOMPARE(rowsOf(w), 1);
    }

    // Hourly rows: keyed by kind, night flag and group, shift 0.
    void hourlyCells() {
        const int w = fixture::worker(*dm, "Почасовой");
        const QDate d(2026, 8, 20);
        // Writes one fatigue record for 20 August 2026: group goes to id_nom, kind to id_o, and
        // the worker to id_p.
        const auto entry = [&](int kind, int night, int group, int cnt) {
            sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                                 "i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) "
                                 "values (%1, %2, %3, '20.08.2026', 8, 2026, 1, %4, 100, 0, %5)")
                             .arg(group)
                             .arg(kind)
                             .arg(w)
                             .arg(cnt)
                             .arg(night));
        };
        entry(7777, 0, 11, 3);
        entry(7777, 0, 11, 2);
        entry(7777, 1, 11, 4);
        entry(7778, 0, 12, 6);
        // Key 7777/0/11 has two entries, 3 + 2 = 5. Night flag 1 makes its own row with 4, and
        // kind 7778 in group 12 another row with 6, which gives three rows in all.
        daycells::upsert(*dm, HourlyCell{w, 7777, 0, 11, d});
        daycells::upsert(*dm, HourlyCell{w, 7777, 1, 11, d});
        daycells::upsert(*dm, HourlyCell{w, 7778, 0, 12, d});
        const auto cell = [&](int kind, int night, int group) {
            // Reads d20 of one hourly key's row; the row must have smena 0.
            return sqlValue(*dm, QString("select d20 from accounts_dep.h_tabel where w_id=%1 and "
                                         "i_type=%2 and i_night=%3 and id_nom=%4 and smena=0")
                                     .arg(w)
                                     .arg(kind)
                                     .arg(night)
                                     .arg(group));
        };
        QCOMPARE(cell(7777, 0, 11).toInt(), 5);
        QCOMPARE(cell(7777, 1, 11).toInt(), 4);
        QCOMPARE(cell(7778, 0, 12).toInt(), 6);
        QCOMPARE(rowsOf(w), 3);
        // Removing kind 7778's entries and recomputing that key clears only its cell; key
        // 7777/0/11 keeps its 5.
        sqlExec(*dm,
                QString("delete from accounts_dep.fatigue where id_p=%1 and id_o=7778").arg(w));
        daycells::recompute(*dm, HourlyCell{w, 7778, 0, 12, d});
        QVERIFY(cell(7778, 0, 12).isNull());
        QCOMPARE(cell(7777, 0, 11).toInt(), 5);
    }

    // A row moved to another worker: the old cell is recomputed as well as the new one.
    void movedRow() {
        const int w1 = fixture::worker(*dm, "Старый"), w2 = fixture::worker(*dm, "Новый");
        const QDate d(2026, 7, 15);
        const int id = row(w1, 3, d, 6);
        daycells::upsert(*dm, ShiftCell{w1, 3, d});
        // Moving a record between workers touches two keys. The old key is recomputed and, having
        // no record left, reads null; the new key is upserted and reads 6.
        sqlExec(*dm, QString("update accounts_dep.smena set w_id=%1 where id=%2").arg(w2).arg(id));
        daycells::recompute(*dm, ShiftCell{w1, 3, d});
        daycells::upsert(*dm, ShiftCell{w2, 3, d});
        QVERIFY(shiftCell(*dm, w1, 3, d).isNull());
        QCOMPARE(shiftCell(*dm, w2, 3, d).toInt(), 6);
    }

    // On one month with the edge cases (sums of a day, zero hours, day 1 and 31, overtime,
    // night work, groups, stale and foreign rows, neighbouring months) both rebuilds leave the
    // timesheet row for row as the day-by-day statements leave it.
    void rebuildsMatchDayByDay() {
        // Starts from an empty h_tabel, so timesheet() holds only this test's rows.
        emptyTables({"h_tabel"});
        const int a = fixture::worker(*dm, "Сверка А."), b = fixture::worker(*dm, "Сверка Б.");
        const QDate first(2027, 1, 1), last(2027, 1, 31);
        // Shift 1 on 1 January sums to 5 + 3 = 8; shift 2 on 10 January holds a zero-hour record.
        row(a, 1, first, 5);
        row(a, 1, first, 3);
        row(a, 2, first.addDays(9), 0);
        row(a, 4, last, 2);
        row(b, 1, last, 7);
        row(b, 3, first.addDays(14), 11);
        // The records of December and February must not appear in January's rows.
        row(b, 1, QDate(2026, 12, 31), 4);  // month before
        row(a, 1, QDate(2027, 2, 1), 6);    // month after
        const auto entry = [&](int w, int kind, int night, int group, QDate d, int cnt) {
            sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                                 "i_mnth, i_year, cnt, price, i_night) values (%1, %2, %3, "
                                 "'%4', %5, %6, %7, 100, %8)")
                             .arg(group)
                             .arg(kind)
                             .arg(w)
                             .arg(d.toString("dd.MM.yyyy"))
                             .arg(d.month())
                             .arg(d.year())
                             .arg(cnt)
                             .arg(night));
        };
        entry(a, 7777, 0, 11, first, 3);
        entry(a, 7777, 0, 11, first, 2);
        entry(a, 7777, 1, 11, first, 4);
        // A zero-count entry on 31 January, which should read 0 rather than null.
        entry(a, 7778, 0, 12, last, 0);
        entry(b, 7777, 0, 12, first.addDays(3), 8);
        entry(b, 7777, 0, 12, QDate(2027, 2, 1), 1);
        // Rows with no matching records, a row of December 2026 and an hourly-style row of worker
        // b. They are seeded the same way before each rebuild, so both rebuilds start from an
        // identical table.
        const auto staleRows = [&] {
            sqlExec(*dm, QString("insert into accounts_dep.h_tabel(smena, w_id, month, year, d9) "
                                 "values (3, %1, 1, 2027, 6), (1, %1, 12, 2026, 1)")
                             .arg(a));
            sqlExec(*dm, QString("insert into accounts_dep.h_tabel(i_type, w_id, month, year, "
                                 "id_nom, d2) values (7778, %1, 1, 2027, 12, 9)")
                             .arg(b));
        };
        staleRows();
        // The day-by-day reference runs first, shift rows then hourly rows, and its table becomes
        // the expected text.
        dayByDayRebuild(1, 2027, false);
        dayByDayRebuild(1, 2027, true);
        const QString expected = timesheet();
        // At least 6 newlines means at least 7 lines, which keeps the comparison from passing on
        // an almost empty table.
        QVERIFY(expected.count('\n') >= 6);
        // The table is emptied and the stale rows are reseeded, so the set-based rebuilds start
        // where the reference started.
        emptyTables({"h_tabel"});
        staleRows();
        daycells::rebuildShiftMonth(*dm, 1, 2027);
        daycells::rebuildHourlyMonth(*dm, 1, 2027);
        QCOMPARE(timesheet(), expected);
    }

    // A day total past the cell's integer is refused and the month stays as it was.
    void rebuildRefusesTotalPastInteger() {
        const int w = fixture::worker(*dm, "Переполнение");
        const QDate d(2027, 3, 5);
        // Two records of 2 000 000 000 hours sum to 4 000 000 000, past 2 147 483 647, the largest
        // PostgreSQL integer.
        row(w, 1, d, 2000000000);
        row(w, 1, d, 2000000000);
        // A March row with d1 = 4. It must still read 4 after the refusal, which shows the month's
        // rows were left untouched.
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(smena, w_id, month, year, d1) "
                             "values (1, %1, 3, 2027, 4)")
                         .arg(w));
        try {
            daycells::rebuildShiftMonth(*dm, 3, 2027);
            QFAIL("no refusal");
        } catch (const Refusal &r) {
            // The refusal's text must say that the total is too large.
            QVERIFY(r.text().contains("слишком велика"));
        }
        QCOMPARE(sqlValue(*dm, QString("select d1 from accounts_dep.h_tabel where w_id=%1").arg(w))
                     .toInt(),
                 4);
    }

    // Two workstations saving the first rows of one key at the same moment create one row.
    void racingWorkstationsCreateOneRow() {
        const int w = fixture::worker(*dm, "Гонка");
        const QDate d1(2026, 6, 1), d2(2026, 6, 2);
        row(w, 1, d1, 2);
        row(w, 1, d2, 3);
        // The first connection's transaction stays open. Its upsert of d1 takes the key's lock,
        // and the lock is held until commit.
        Transaction tx(dm->ADO_DB);
        daycells::upsert(*dm, ShiftCell{w, 1, d1});  // holds the key's lock until commit
        // The second workstation runs on its own connection and upserts d2 of the same key, worker
        // w with shift 1 in June 2026.
        race::Workstation other(db->connectionString(), [&](TDataModule6 &second) {
            daycells::upsert(second, ShiftCell{w, 1, d2});
        });
        QVERIFY(race::waitsOnLock(*dm, other.pid()));  // waiting for the key
        // After the commit the second workstation goes on and finds the row now committed. It sets
        // d2 in that row instead of adding a second one, as rowsOf = 1 confirms.
        tx.commit();
        // finish() is expected to give empty text for a run that ended without error.
        QCOMPARE(other.finish(), QString());
        QCOMPARE(rowsOf(w), 1);
        QCOMPARE(shiftCell(*dm, w, 1, d1).toInt(), 2);
        QCOMPARE(shiftCell(*dm, w, 1, d2).toInt(), 3);
    }
};

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TstDayCells)
#include "tst_day_cells.moc"
