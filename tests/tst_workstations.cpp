// Several workstations on one database: a month rebuild against a save in both orders, changes
// over rows changed or deleted meanwhile, nobody kept waiting behind a message, working lists of
// one operator on two workstations, and the limits of a row's values. Every interleaving is made
// certain: one connection holds its transaction open and the test waits until the other one is
// seen waiting for it.
#include <QTest>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/day_cells.h"
#include "rules/production/operator_pay.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/race.h"
#include "support/scripted.h"

namespace {

const QDate Day(2026, 10, 14);

int backendPid(TDataModule6 &dm) {
    return sessionValue(dm, "select pg_backend_pid()").toInt();
}

Decimal dec(const char *t) {
    return *Decimal::parse(QString::fromLatin1(t));
}

}  // namespace

class TstWorkstations : public DbTest {
    Q_OBJECT
    std::unique_ptr<TDataModule6> observer;
    int product = 0, op = 0, group = 0;

    PositionRecord record(int worker, int hours, int shift = 1, QDate date = Day) {
        PositionRecord r;
        r.worker = worker;
        r.product = product;
        r.operation = op;
        r.price = dec("12.5");
        r.quantity = 4;
        r.hours = hours;
        r.date = date;
        r.shift = shift;
        return r;
    }
    void rebuildShifts(TDataModule6 &d, QDate date = Day) {
        daycells::rebuildShiftMonth(d, date.month(), date.year());
    }
    void rebuildHours(TDataModule6 &d, QDate date = Day) {
        daycells::rebuildHourlyMonth(d, date.month(), date.year());
    }
    int rowsOf(int worker) {
        return sqlValue(
                   *dm,
                   QString("select count(*) from accounts_dep.h_tabel where w_id=%1").arg(worker))
            .toInt();
    }
    // The journal of a day and shift, positioned on the row.
    DataSet *journalOn(int id, int shift = 1, QDate date = Day) {
        DataSet *j = dm->smenaQuery(shift);
        j->Close();
        j->setParam("data", date);
        j->setParam("ok", "ta");
        j->Open();
        j->Locate("id", id);
        return j;
    }
    HourlyEntry entry(int worker, int hours) {
        HourlyEntry e;
        e.group = group;
        e.worker = worker;
        e.date = Day;
        e.hours = hours;
        e.price = dec("100");
        return e;
    }

private slots:
    void initTestCase() {
        openDatabase();
        observer = std::make_unique<TDataModule6>();
        observer->connectTo(db->connectionString());
        const int assembly = sqlValue(*dm,
                                      "insert into accounts_dep.vid_oper(vid) values "
                                      "('Сборка') returning id")
                                 .toInt();
        op = fixture::operation(*dm, "Шкаф", assembly, &product);
        group =
            sqlValue(
                *dm,
                QString("select id_class_item from accounts_dep.izdel where id=%1").arg(product))
                .toInt();
    }

    // A save under way when the rebuild starts: the rebuild waits for it and then counts it.
    void rebuildWaitsForSave() {
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Сохраняющий");
        QVERIFY(writePosition(*dm, record(w, 3)));
        {
            Transaction tx(dm->ADO_DB);
            QVERIFY(writePosition(*dm, record(w, 5, 1, Day.addDays(1))));
            race::Workstation other(db->connectionString(),
                                    [this](TDataModule6 &d) { rebuildShifts(d); });
            QVERIFY(race::waitsOnLock(*observer, other.pid()));
            tx.commit();
            QCOMPARE(other.finish(), QString());
        }
        QCOMPARE(fixture::shiftCell(*dm, w, 1, Day).toInt(), 3);
        QCOMPARE(fixture::shiftCell(*dm, w, 1, Day.addDays(1)).toInt(), 5);
        QCOMPARE(rowsOf(w), 1);
    }

    // A save that comes while the rebuild runs waits for it, then finds the rebuilt row and
    // adds its hours: nothing is lost whichever comes first.
    void saveWaitsForRebuild_data() {
        QTest::addColumn<bool>("hourly");
        QTest::newRow("shift rows") << false;
        QTest::newRow("hourly rows") << true;
    }
    void saveWaitsForRebuild() {
        QFETCH(bool, hourly);
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Пришедший");
        if (hourly)
            writeHourlyEntry(*dm, entry(w, 2));
        else
            QVERIFY(writePosition(*dm, record(w, 2)));
        {
            Transaction tx(dm->ADO_DB);
            hourly ? rebuildHours(*dm) : rebuildShifts(*dm);
            race::Workstation other(db->connectionString(), [&](TDataModule6 &d) {
                if (hourly) {
                    HourlyEntry e = entry(w, 6);
                    writeHourlyEntry(d, e);
                } else {
                    PositionRecord r = record(w, 6);
                    r.operation = op;
                    r.color = 1;  // another position of the same day
                    writePosition(d, r);
                }
            });
            QVERIFY(race::waitsOnLock(*observer, other.pid()));
            tx.commit();
            QCOMPARE(other.finish(), QString());
        }
        const QVariant cell =
            hourly ? sqlValue(*dm, QString("select d%1 from accounts_dep.h_tabel where w_id=%2 "
                                           "and smena=0")
                                       .arg(Day.day())
                                       .arg(w))
                   : fixture::shiftCell(*dm, w, 1, Day);
        QCOMPARE(cell.toInt(), 8);
        QCOMPARE(rowsOf(w), 1);
    }

    // Changes, confirmations and deletions over a row another workstation changed or deleted
    // meanwhile write nothing and say which it was.
    void staleJournalRow_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("deleted");
        for (const char *a : {"change", "confirm", "delete"}) {
            QTest::newRow(QByteArray(a) + " over changed") << QString(a) << false;
            QTest::newRow(QByteArray(a) + " over deleted") << QString(a) << true;
        }
    }
    void staleJournalRow() {
        QFETCH(QString, action);
        QFETCH(bool, deleted);
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Устаревший");
        const int id = *writePosition(*dm, record(w, 4));
        DataSet *j = journalOn(id);
        QCOMPARE(j->FieldByName("id").toInt(), id);
        const RowImage read = journalImage(*j);
        // Another workstation changes or deletes the row.
        {
            race::Workstation other(db->connectionString(), [&](TDataModule6 &d) {
                if (deleted)
                    deletePosition(d, read);
                else
                    writePosition(d, record(w, 7), read);
            });
            QCOMPARE(other.finish(), QString());
        }
        try {
            if (action == "change")
                writePosition(*dm, record(w, 9), read);
            else if (action == "confirm")
                setPositionMark(*dm, read, "ok");
            else
                deletePosition(*dm, read);
            QFAIL("saved over a stale row");
        } catch (const StaleRow &e) {
            QCOMPARE(e.deleted(), deleted);
            QCOMPARE(e.text(), deleted ? QStringLiteral("Запись удалена другим пользователем.")
                                       : QStringLiteral("Запись изменена другим пользователем. "
                                                        "Обновите данные и повторите."));
        }
        // What the other workstation left stays.
        QCOMPARE(sqlValue(*dm, QString("select count(*) from accounts_dep.smena where id=%1 and "
                                       "ok='no'")
                                   .arg(id))
                     .toInt(),
                 deleted ? 0 : 1);
        QCOMPARE(fixture::shiftCell(*dm, w, 1, Day).isNull(), deleted);
        if (!deleted)
            QCOMPARE(fixture::shiftCell(*dm, w, 1, Day).toInt(), 7);
    }

    // A change over the row as read succeeds and moves the hours from the old cell.
    void changeOverFreshRow() {
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Свежий");
        const int id = *writePosition(*dm, record(w, 4));
        const RowImage read = journalImage(*journalOn(id));
        QCOMPARE(*writePosition(*dm, record(w, 6, 2), read), id);
        QVERIFY(fixture::shiftCell(*dm, w, 1, Day).isNull());
        QCOMPARE(fixture::shiftCell(*dm, w, 2, Day).toInt(), 6);
        // The image written back matches the row, so a second change goes through as well.
        const RowImage written = journalImage(id, record(w, 6, 2), "no");
        QCOMPARE(*writePosition(*dm, record(w, 5, 2), written), id);
        QCOMPARE(fixture::shiftCell(*dm, w, 2, Day).toInt(), 5);
        // The left-over shift-1 row had no cell any more and is gone.
        QCOMPARE(rowsOf(w), 1);
    }

    // Hourly entries follow the same rule.
    void staleEntry() {
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Почасовик");
        writeHourlyEntry(*dm, entry(w, 3));
        DataSet list("fatigue");
        list.setDatabase(dm->ADO_DB);
        list.setSql(QString("select f.* from accounts_dep.fatigue f where id_p=%1").arg(w));
        list.Open();
        const RowImage read = entryImage(list);
        sqlExec(*observer, QString("update accounts_dep.fatigue set cnt=5 where id_p=%1").arg(w));
        QVERIFY_THROWS_EXCEPTION(StaleRow, writeHourlyEntry(*dm, entry(w, 8), read));
        QVERIFY_THROWS_EXCEPTION(StaleRow, deleteHourlyEntry(*dm, read));
        QCOMPARE(sqlValue(*dm, QString("select cnt from accounts_dep.fatigue where id_p=%1").arg(w))
                     .toInt(),
                 5);
        list.Close();
        list.Open();
        deleteHourlyEntry(*dm, entryImage(list));
        QCOMPARE(rowsOf(w), 0);
    }

    // The duplicate message comes once the transaction and its locks are gone: the writer
    // answers nothing and tells nothing, and when it is back no lock is held, so the screen's
    // message keeps no second workstation waiting.
    void duplicateShownWithoutLocks() {
        const int w = fixture::worker(*dm, "Дубль");
        QVERIFY(writePosition(*dm, record(w, 2)));
        const int pid = backendPid(*dm);
        ScriptedPrompter p;
        QVERIFY(!writePosition(*dm, record(w, 2)));
        QCOMPARE(p.texts(), QStringList{});
        const int locksHeld = sqlValue(*observer, QString("select count(*) from pg_locks where "
                                                          "locktype='advisory' and pid=%1")
                                                      .arg(pid))
                                  .toInt();
        QCOMPARE(locksHeld, 0);
        QCOMPARE(duplicatePositionText(), QString("Позиция с такими параметрами уже заведена!"));
    }

    // Two workstations paying the same operator keep lists of their own.
    void operatorListsOfTheirOwn() {
        const int operatorId = fixture::worker(*dm, "Оператор");
        const int served = fixture::worker(*dm, "Маляр");
        const auto rows = [&] {
            return sqlValue(*dm, QString("select count(*) from accounts_dep.painting_temp where "
                                         "id_p=%1")
                                     .arg(operatorId))
                .toInt();
        };
        // Rows an earlier use left behind go when a list begins and nobody else works on him.
        sqlExec(*dm, QString("insert into accounts_dep.painting_temp(id_p, id_w, v_id, f_count, "
                             "f_time, color) values (%1, %2, 2, 50, 1, 0)")
                         .arg(operatorId)
                         .arg(served));
        WorkingList mine, theirs;
        mine.begin(*dm, operatorId);
        QCOMPARE(rows(), 0);
        mine.add(*dm, served, 2, dec("75"), dec("8"), 3);
        theirs.begin(*observer, operatorId);  // another workstation: the rows above stay
        theirs.add(*observer, served, 2, dec("60"), dec("4"), 1);
        theirs.add(*observer, served, 3, dec("40"), dec("2"), 1);
        QCOMPARE(rows(), 3);
        const auto listed = [&](const WorkingList &l) {
            DataSet q("own");
            q.setDatabase(dm->ADO_DB);
            q.setSql(
                "select count(*) as cnt from accounts_dep.painting_temp pt where pt.id_p "
                "=:p_id and pt.id = any(:own::integer[])");
            q.setParam("p_id", operatorId);
            q.setParam("own", l.ownRows());
            q.Open();
            return q.FieldByName("cnt").toInt();
        };
        QCOMPARE(listed(mine), 1);
        QCOMPARE(listed(theirs), 2);
        OperatorRecord pay;
        pay.operatorId = operatorId;
        pay.total = dec("720");
        pay.hours = 8;
        pay.date = Day;
        writeOperatorPay(*dm, pay, mine);
        mine.forget(*dm);
        QCOMPARE(rows(), 2);
        mine.begin(*dm, operatorId);  // the other one still works: his rows stay
        QCOMPARE(rows(), 2);
        theirs.drop(*observer);
        mine.drop(*dm);
        QCOMPARE(rows(), 0);
    }

    // Values at the limits are refused with a message naming the field, never wrapped.
    void limits_data() {
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<qint64>("rejects");
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("hours of a day") << qint64(1) << qint64(0) << qint64(24) << "1"
                                        << "";
        QTest::newRow("hours beyond a day") << qint64(1) << qint64(0) << qint64(25) << "1"
                                            << "Время не может превышать 24 ч!";
        QTest::newRow("hours wrapping an int") << qint64(1) << qint64(0) << qint64(999999999) << "1"
                                               << "Время не может превышать 24 ч!";
        QTest::newRow("largest quantity") << qint64(999999) << qint64(0) << qint64(1) << "1"
                                          << "";
        QTest::newRow("quantity too large")
            << qint64(999999999) << qint64(0) << qint64(1) << "20000"
            << "Количество не может превышать 999999!";
        QTest::newRow("rejects beyond their column")
            << qint64(999999) << qint64(40000) << qint64(1) << "1"
            << "Брак не может превышать 32767!";
        QTest::newRow("largest pay") << qint64(999999) << qint64(0) << qint64(1) << "9.99999"
                                     << "";
        QTest::newRow("pay too large") << qint64(999999) << qint64(0) << qint64(1) << "10.01"
                                       << "Сумма позиции не может превышать 9999999,99!";
        QTest::newRow("pay beyond any range")
            << qint64(999999) << qint64(0) << qint64(1) << "99999999999" << Decimal::overflowText();
    }
    void limits() {
        QFETCH(qint64, quantity);
        QFETCH(qint64, rejects);
        QFETCH(qint64, hours);
        QFETCH(QString, price);
        QFETCH(QString, refusal);
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Предельный");
        PositionRecord r = record(w, 0);
        r.quantity = quantity;
        r.rejects = rejects;
        r.hours = hours;
        r.price = *Decimal::parse(price);
        QString refused;
        try {
            writePosition(*dm, r);
        } catch (const Refusal &e) {
            refused = e.text();
        }
        QCOMPARE(refused, refusal);
        QCOMPARE(
            sqlValue(*dm, QString("select count(*) from accounts_dep.smena where w_id=%1").arg(w))
                .toInt(),
            refusal.isEmpty() ? 1 : 0);
    }

    // Three rows of a full day add up in the cell; hours beyond a day are refused for hourly
    // entries and pay records as well.
    void dayTotalsAndOtherHours() {
        ScriptedPrompter p;
        const int w = fixture::worker(*dm, "Трёхсменный");
        for (int shiftColour = 0; shiftColour < 3; ++shiftColour) {
            PositionRecord r = record(w, 24);
            r.color = shiftColour;
            QVERIFY(writePosition(*dm, r));
        }
        QCOMPARE(fixture::shiftCell(*dm, w, 1, Day).toInt(), 72);
        QVERIFY_THROWS_EXCEPTION(Refusal, writeHourlyEntry(*dm, entry(w, 25)));
        OperatorRecord pay;
        pay.operatorId = w;
        pay.hours = 25;
        pay.date = Day;
        WorkingList none;
        QVERIFY_THROWS_EXCEPTION(Refusal, writeOperatorPay(*dm, pay, none));
    }
};

QTEST_MAIN(TstWorkstations)
#include "tst_workstations.moc"
