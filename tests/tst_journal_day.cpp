// The journal of a day in one read: the four shifts' rows as each shift's own statement returns
// them, and the four lists the main window shows filled from that read; a day's and a month's
// state (closed, days off) each in one read, as the calendar and the closing say them apart.
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "rules/production/journal_day.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/month_state.h"
#include "support/db_test.h"
#include "support/fixtures.h"

namespace {

const QDate Day(2026, 11, 18);

// A row as text, its fields by name, so that two statements listing the same fields in another
// order compare equal.
QString rowText(const DataSet &q, int row) {
    QStringList fields = q.fieldNames();
    fields.sort();
    QStringList parts;
    for (const QString &f : fields) parts << f + QLatin1Char('=') + q.value(row, f).toString();
    return parts.join(QLatin1Char('|'));
}

// The keys a shift's own statement orders by: shift 1 by name, product, kind, operation and
// colour, the others by name.
QString orderKey(const DataSet &q, int row, int shift) {
    QStringList keys{q.value(row, QStringLiteral("fio")).toString()};
    if (shift == 1)
        for (const char *f : {"marka", "vid", "naimen", "color"})
            keys << q.value(row, QLatin1String(f)).toString();
    return keys.join(QLatin1Char('|'));
}

struct Shown {
    QStringList rows;  // sorted: the rows whatever their order among equal keys
    QStringList keys;  // in the order given
};

Shown shown(const DataSet &q, int shift, const QVector<int> &rows) {
    Shown s;
    for (int r : rows) {
        s.rows << rowText(q, r);
        s.keys << orderKey(q, r, shift);
    }
    s.rows.sort();
    return s;
}

QVector<int> allRows(const DataSet &q) {
    QVector<int> rows;
    for (int r = 0; r < q.RecordCount(); ++r) rows << r;
    return rows;
}

}  // namespace

class TstJournalDay : public DbTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        openDatabase();
        int cupboard = 0, shelf = 0;
        const int opA = fixture::operation(*dm, "Шкаф", 2, &cupboard);
        const int opB = fixture::operation(*dm, "Антресоль", 1, &shelf);
        const int opC = fixture::operation(*dm, "Антресоль", 2, nullptr);
        // Two workers of one name, so that the shifts' orders meet equal names.
        const QList<int> workers{
            fixture::worker(*dm, "Петров П.П."), fixture::worker(*dm, "Иванов И.И."),
            fixture::worker(*dm, "Иванов И.И."), fixture::worker(*dm, "Юрьев")};
        const QList<QPair<int, int>> ops{{opA, cupboard}, {opB, shelf}, {opC, shelf}};
        int n = 0;
        for (int shift = 1; shift <= 4; ++shift)
            for (int w : workers)
                for (const auto &[o, product] : ops) {
                    ++n;
                    // Marks of every kind; a row a day later that no list of the day shows.
                    const QString ok = n % 5 == 0 ? "ta" : (n % 7 == 0 ? "ok" : "no");
                    fixture::journalRow(
                        *dm, {w, product, o, n % 11 == 0 ? Day.addDays(1) : Day, shift, 8,
                              n % 4 + 1, n % 3 == 0 ? 1 : 0, ok, 1.5 + n % 3, n % 3});
                }
    }

    // The one read returns, shift by shift, the rows each shift's statement returns, in the
    // order that statement gives, for either mark (the logged-in one and the one before).
    void fourShiftsReturnWhatEachShiftReturns() {
        DataSet all(QStringLiteral("all"));
        all.setDatabase(dm->ADO_DB);
        all.setSql(journalday::fourShifts());
        all.setParam(QStringLiteral("data"), Day);
        for (const QString mark : {"ta", "ok"}) {
            all.setParam(QStringLiteral("ok"), mark);
            all.Close();
            all.Open();
            int readRows = 0;
            for (int shift = 1; shift <= 4; ++shift) {
                DataSet *own = dm->smenaQuery(shift);
                own->setParam(QStringLiteral("data"), Day);
                own->setParam(QStringLiteral("ok"), mark);
                own->Close();
                own->Open();
                QVERIFY(own->RecordCount() > 2);
                QVector<int> mine;
                for (int r = 0; r < all.RecordCount(); ++r)
                    if (all.value(r, QStringLiteral("smena")).toInt() == shift)
                        mine << r;
                // The read gives each shift's rows together, shift after shift.
                QCOMPARE(mine.isEmpty() ? -1 : mine.last() - mine.first() + 1, mine.size());
                QVERIFY(mine.first() == readRows);
                readRows += mine.size();
                const Shown expected = shown(*own, shift, allRows(*own));
                const Shown got = shown(all, shift, mine);
                QCOMPARE(got.rows, expected.rows);
                QCOMPARE(got.keys, expected.keys);
            }
            QCOMPARE(readRows, all.RecordCount());
        }
    }

    // Opened from the one read, each list shows what its own statement shows, and keeps its
    // filter; opened again, it reads by its own statement.
    void openFillsTheFourLists() {
        for (int shift = 1; shift <= 4; ++shift) {
            DataSet *q = dm->smenaQuery(shift);
            q->setParam(QStringLiteral("data"), Day);
            q->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
            q->clearFilter();
        }
        QList<Shown> own;
        for (int shift = 1; shift <= 4; ++shift) {
            DataSet *q = dm->smenaQuery(shift);
            q->Close();
            q->Open();
            own << shown(*q, shift, allRows(*q));
        }
        journalday::open(*dm);
        for (int shift = 1; shift <= 4; ++shift) {
            const DataSet *q = dm->smenaQuery(shift);
            QVERIFY(q->Active());
            const Shown got = shown(*q, shift, allRows(*q));
            QCOMPARE(got.rows, own[shift - 1].rows);
            QCOMPARE(got.keys, own[shift - 1].keys);
        }
        // A list's filter holds through the read.
        dm->Smena2->setFilterStartsWith(QStringLiteral("fio"), QStringLiteral("Иванов"));
        const int ivanov = dm->Smena2->RecordCount();
        QVERIFY(ivanov > 0 && ivanov < own[1].rows.size());
        journalday::open(*dm);
        QCOMPARE(dm->Smena2->RecordCount(), ivanov);
        // Opened again alone, a list runs its own statement and shows the same.
        dm->Smena2->clearFilter();
        dm->Smena1->Reopen();
        QCOMPARE(shown(*dm->Smena1, 1, allRows(*dm->Smena1)).keys, own[0].keys);
        // Lists asking for different days are each read by their own statement.
        dm->Smena3->setParam(QStringLiteral("data"), Day.addDays(1));
        journalday::open(*dm);
        QVERIFY(dm->Smena3->RecordCount() > 0);
        QVERIFY(dm->Smena3->RecordCount() < own[2].rows.size());
        QCOMPARE(shown(*dm->Smena4, 4, allRows(*dm->Smena4)).rows, own[3].rows);
    }

    // The day's state: the month closed or not, and the day off by the calendar where it holds
    // the year, otherwise Saturday and Sunday.
    void dayState() {
        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2026, 11)");
        const struct {
            QDate day;
            bool closed, off;
        } cases[] = {{Day, true, false},
                     {QDate(2026, 11, 21), true, true},   // a Saturday
                     {QDate(2026, 12, 2), false, false},  // the next month, open
                     {QDate(2026, 11, 4), true, true},    // a holiday on a Wednesday
                     {QDate(2031, 5, 10), false, true}};  // a Saturday of a year not entered
        const int beside = dm->sideReader().readsDone();
        for (const auto &c : cases) {
            // Read on the data module's connection, and beside it (as the main window reads it).
            for (const journalday::State &s :
                 {journalday::state(*dm, c.day), journalday::StateBeside(*dm, c.day).take()}) {
                QVERIFY2(s.monthClosed == c.closed, qPrintable(c.day.toString()));
                QVERIFY2(s.dayOff == c.off, qPrintable(c.day.toString()));
            }
        }
        QCOMPARE(dm->sideReader().readsDone(), beside + 5);
        sqlExec(*dm, "delete from accounts_dep.closed_month");
    }

    // A month's state read at once says what the closing and the calendar say each: a closed
    // month with a holiday, an open one across the new year's holidays, a February, and a year
    // the calendar does not hold.
    void monthState() {
        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2026, 11)");
        const QList<QPair<int, int>> months{{2026, 11}, {2026, 1}, {2028, 2}, {2031, 5}};
        for (const auto &[year, month] : months) {
            const QDate first(year, month, 1);
            const monthstate::State s = monthstate::read(*dm, year, month);
            QCOMPARE(s.closed, monthclosing::isClosed(*dm, first));
            QCOMPARE(s.off, workcal::daysOff(dm->ADO_DB, year, month));
        }
        QVERIFY(monthstate::read(*dm, 2026, 11).closed);
        QVERIFY(monthstate::read(*dm, 2026, 11).off[3]);   // 4 November, a Wednesday
        QVERIFY(!monthstate::read(*dm, 2026, 11).off[4]);  // 5 November
        sqlExec(*dm, "delete from accounts_dep.closed_month");
    }
};

QTEST_MAIN(TstJournalDay)
#include "tst_journal_day.moc"
