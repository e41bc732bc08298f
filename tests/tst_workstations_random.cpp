// Several workstations at random over one month: adds, changes, copies, deletions,
// confirmations, maintenance entries and both month rebuilds on connections of their own, all
// at once. Afterwards every timesheet cell is what a rebuild from the records gives, and no
// record refers to a row that is gone.
#include <QRandomGenerator>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/day_cells.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"

namespace {

// The month all workstations work in; each action picks only among its first three days.
const int Month = 11, Year = 2026;
// Four workstations of 150 actions each run at the same time.
constexpr int kWorkstations = 4;
constexpr int kActions = 150;

// Messages of all workstations, counted (duplicates are expected now and then).
class CountingPrompter : public Prompter {
public:
    // One prompter serves every thread, so the count is atomic; askYesNo answers yes to every
    // question, so no action ever waits for a user.
    void message(const QString &, const QString &, Icon) override { ++messages; }
    bool askYesNo(const QString &, const QString &) override { return true; }
    std::atomic<int> messages{0};
};

// The hourly rebuild when hourly is true, otherwise the shift rebuild, both over the whole month.
void rebuild(TDataModule6 &dm, bool hourly) {
    if (hourly)
        daycells::rebuildHourlyMonth(dm, Month, Year);
    else
        daycells::rebuildShiftMonth(dm, Month, Year);
}

// The month's timesheet as text, one line per row key with its cells, in a fixed order.
QStringList timesheet(TDataModule6 &dm) {
    QStringList days;
    // One expression per day column d1 to d31, with '-' for an empty cell so that empty cells
    // still show in the text and compare.
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("coalesce(d%1::text,'-')").arg(d);
    DataSet q(QStringLiteral("ts"));
    q.setDatabase(dm.ADO_DB);
    // Each line joins the row key with its 31 cells, and order by 1 sorts by that text, so two
    // snapshots compare line by line whatever order the rows were stored in.
    q.setSql(QStringLiteral("select concat_ws(' ', w_id, smena, i_type, i_night, id_nom, %1) as "
                            "line from accounts_dep.h_tabel where month=%2 and year=%3 order by 1")
                 .arg(days.join(QLatin1Char(',')))
                 .arg(Month)
                 .arg(Year));
    q.Open();
    QStringList out;
    for (int r = 0; r < q.RecordCount(); ++r) out << q.value(r, QStringLiteral("line")).toString();
    return out;
}

}  // namespace

class TstWorkstationsRandom : public DbTest {
    Q_OBJECT
    QList<int> workers;
    int product = 0, op = 0, group = 0;

    // One workstation's random work.
    void work(TDataModule6 &d, quint32 seed, std::atomic<int> &done, QString &error) {
        // Each workstation has a generator of its own, seeded from the logged seed plus its index,
        // so its sequence of choices can be repeated.
        QRandomGenerator rnd(seed);
        const auto pick = [&](int n) { return int(rnd.bounded(n)); };
        // A few days and workers only, so that the workstations keep meeting on the same cells.
        const auto day = [&] { return QDate(Year, Month, 1 + pick(3)); };
        DataSet rows(QStringLiteral("rows"));
        rows.setDatabase(d.ADO_DB);
        // One random row of this operation, the target of a change, copy, deletion or
        // confirmation.
        rows.setSql(QStringLiteral("select * from accounts_dep.smena where o_id=%1 order by "
                                   "random() limit 1")
                        .arg(op));
        DataSet entries(QStringLiteral("entries"));
        entries.setDatabase(d.ADO_DB);
        entries.setSql(
            QStringLiteral("select * from accounts_dep.fatigue order by random() "
                           "limit 1"));
        // Only Refusal is expected of an action; any other exception ends this workstation's work.
        for (int i = 0; i < kActions; ++i) {
            try {
                PositionRecord r;
                r.worker = workers[pick(workers.size())];
                r.product = product;
                r.operation = op;
                r.price = Decimal(3);
                r.quantity = 1 + pick(20);
                r.hours = pick(9);
                r.date = day();
                r.shift = 1 + pick(4);
                r.color = pick(3);
                // 0–1 add a position, 2 change it, 3 copy it, 4 delete it, 5 confirm or unconfirm
                // it, 6–7 work on hourly entries, 8 rebuild shifts, 9 rebuild hours; with no row
                // to take, actions 2–5 fall through to the hourly branch, since they are also at
                // most 7.
                const int action = pick(10);
                // Closed on every pass and opened only for 2–5, so haveRow is false for every
                // other action, and each reopening draws a fresh random row.
                rows.Close();
                if (action >= 2 && action <= 5)
                    rows.Open();
                const bool haveRow = rows.Active() && !rows.IsEmpty();
                if (action <= 1) {
                    writePosition(d, r);  // add
                } else if (action == 2 && haveRow) {
                    writePosition(d, r, journalImage(rows));  // change
                } else if (action == 3 && haveRow) {
                    // The copy keeps the worker and hours of the row read but takes its date,
                    // shift and other fields from the random record, so it usually lands on
                    // another day or shift.
                    PositionRecord copy = r;  // copy of a row on another day
                    copy.worker = rows.FieldByName(QStringLiteral("w_id")).toInt();
                    copy.hours = rows.FieldByName(QStringLiteral("time")).toInt();
                    writePosition(d, copy);
                } else if (action == 4 && haveRow) {
                    deletePosition(d, journalImage(rows));
                } else if (action == 5 && haveRow) {
                    setPositionMark(d, journalImage(rows), pick(2) ? "ok" : "no");
                } else if (action <= 7) {
                    entries.Close();
                    entries.Open();
                    HourlyEntry e;
                    e.group = group;
                    e.kind = pick(2) ? KindMaintenance : KindAverageRate;
                    e.worker = r.worker;
                    e.date = r.date;
                    e.hours = 1 + pick(8);
                    e.price = Decimal(100);
                    e.night = pick(2);
                    // Action 6 always adds an entry; otherwise a random existing entry is changed
                    // or deleted, and an entry is added when there is none.
                    if (entries.IsEmpty() || action == 6)
                        writeHourlyEntry(d, e);
                    else if (pick(2))
                        writeHourlyEntry(d, e, entryImage(entries));
                    else
                        deleteHourlyEntry(d, entryImage(entries));
                } else {
                    // Action 8 rebuilds the shift rows and action 9 the hourly rows, while the
                    // other workstations keep writing.
                    rebuild(d, action == 9);
                }
            } catch (const Refusal &) {
                // A row changed or deleted by another workstation, or a collision retried out:
                // the user is told and nothing was written.
            } catch (const std::exception &e) {
                // Each thread writes only its own error slot, so no lock is needed.
                error = QString::fromUtf8(e.what());
                break;
            }
        }
        // Counted after a break as well, so done shows that every work call returned; the errors
        // are checked apart from it.
        ++done;
    }

private slots:
    void initTestCase() {
        openDatabase();
        const int type = sqlValue(*dm,
                                  "insert into accounts_dep.vid_oper(vid) values ('Сборка') "
                                  "returning id")
                             .toInt();
        op = fixture::operation(*dm, "Комод", type, &product);
        group =
            sqlValue(
                *dm,
                QString("select id_class_item from accounts_dep.izdel where id=%1").arg(product))
                .toInt();
        // Three workers only, so the workstations keep meeting on the same timesheet rows.
        for (int i = 0; i < 3; ++i) workers << fixture::worker(*dm, QString("Работник %1").arg(i));
    }

    void randomWorkKeepsTimesheetExact() {
        CountingPrompter prompter;
        // Installed for every thread before they start and removed only after all are joined.
        Prompter::install(&prompter);
        std::atomic<int> done{0};
        QString errors[kWorkstations];
        std::vector<std::thread> threads;
        // Logged so that a failing run's random choices can be replayed.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        for (int t = 0; t < kWorkstations; ++t) {
            threads.emplace_back([&, t] {
                // Each thread opens its own module and connection, so each workstation has its own
                // session and transactions.
                TDataModule6 d;
                d.connectTo(db->connectionString());
                work(d, seed + t, done, errors[t]);
            });
        }
        for (auto &t : threads) t.join();
        Prompter::install(nullptr);
        for (const QString &e : errors) QCOMPARE(e, QString());
        QCOMPARE(done.load(), kWorkstations);
        QVERIFY(sqlValue(*dm, "select count(*) from accounts_dep.smena").toInt() > 0);

        // The timesheet as the concurrent writes left it must equal what both rebuilds give from
        // the records alone.
        const QStringList kept = timesheet(*dm);
        rebuild(*dm, false);
        rebuild(*dm, true);
        QCOMPARE(kept, timesheet(*dm));
        // No position refers to a person or product that is gone.
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.smena s where not exists "
                          "(select 1 from accounts_dep.person p where p.id=s.w_id) or not "
                          "exists (select 1 from accounts_dep.izdel i where i.id=s.i_id)")
                     .toInt(),
                 0);
        // No hourly entry refers to a person that is gone.
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.fatigue f where not exists "
                          "(select 1 from accounts_dep.person p where p.id=f.id_p)")
                     .toInt(),
                 0);
    }
};

QTEST_MAIN(TstWorkstationsRandom)
#include "tst_workstations_random.moc"
