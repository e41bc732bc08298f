// Absences with their codes, the norm of hours and the unified timesheet form over a small
// month of March 2031, a year the fixture enters itself: the law's holiday on Saturday the 8th,
// the decree's own public holiday on the 10th (where the law would move the day off) and the
// shortened day on the 7th.
//   Андреев: day, night, overtime and day-off work in the journal, day and night hourly work,
//            a vacation (ОТ) 24-28 and an absence not explained (НН) on the 31st;
//   Борисов: a 36-hour week, hired on the 17th, sick (Б) on the 17th and 18th;
//   Васильев: dismissed on the 14th.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "core/access_role.h"
#include "data/change_history.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/session.h"
#include "data/side_reader.h"
#include "data/transaction.h"
#include "output/spreadsheet_export.h"
#include "production/absence_window.h"
#include "reports/t13_window.h"
#include "rules/production/absences.h"
#include "rules/production/day_cells.h"
#include "rules/reports/t13.h"
#include "rules/timesheets/month_state.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/race.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/grouped_grid.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"
#include "ui/date_edit.h"

namespace {

const QDate March(2031, 3, 1);

QDate mar(int day) {
    return QDate(2031, 3, day);
}

}  // namespace

class TstAbsences : public DbTest {
    Q_OBJECT
    int andreev = 0, borisov = 0, vasiliev = 0, product = 0, op = 0;

    void journal(int worker, int day, int shift, int hours) {
        fixture::journalRow(*dm, {worker, product, op, mar(day), shift, hours, 1, 0, "ok", 10});
    }
    void hourly(int worker, int day, int night, int hours) {
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                             "i_year, cnt, price, i_night) values (1, 7777, %1, '2031-03-%2', 3, "
                             "2031, %3, 300, %4)")
                         .arg(worker)
                         .arg(day, 2, 10, QLatin1Char('0'))
                         .arg(hours)
                         .arg(night));
    }
    int count(const QString &where) {
        return sqlValue(*dm, "select count(*) from accounts_dep.absence where " + where).toInt();
    }

private slots:
    void initTestCase() {
        openDatabase();
        setCurrentRole(AccessRole::Service);
        andreev = fixture::worker(*dm, "Андреев А.А.");
        borisov = fixture::worker(*dm, "Борисов Б.Б.");
        vasiliev = fixture::worker(*dm, "Васильев В.В.");
        op = fixture::operation(*dm, "Стол СТ-1", 2, &product);
        sqlExec(*dm, QString("update accounts_dep.person set week_hours=36, d_hire='2031-03-17' "
                             "where id=%1")
                         .arg(borisov));
        sqlExec(*dm, QString("update accounts_dep.person set d_fire='2031-03-14' where id=%1")
                         .arg(vasiliev));
        sqlExec(*dm, "insert into accounts_dep.cal_year(year, source) values (2031, 'тест')");
        sqlExec(*dm,
                "insert into accounts_dep.cal_day(d, kind, source) values "
                "('2031-03-07', 'S', 'тест'), ('2031-03-10', 'H', 'тест')");
        journal(andreev, 3, 1, 8);
        journal(andreev, 4, 3, 8);  // night
        journal(andreev, 4, 4, 2);  // overtime
        journal(andreev, 8, 1, 6);  // Saturday
        hourly(andreev, 17, 0, 4);
        hourly(andreev, 17, 1, 4);
        daycells::rebuildShiftMonth(*dm, 3, 2031);
        daycells::rebuildHourlyMonth(*dm, 3, 2031);
        absences::enter(*dm, andreev, mar(24), mar(28), "ОТ");
        absences::enter(*dm, andreev, mar(31), mar(31), "НН");
        absences::enter(*dm, borisov, mar(17), mar(18), "Б");
    }

    // Every refusal twice: on the workstation before anything is sent (the screen's message),
    // and by the server for a plain statement of an office login; nothing is written.
    void refusals_data() {
        QTest::addColumn<int>("who");  // 0 Андреев, 1 Борисов, 2 Васильев
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("journal hours") << 0 << mar(3) << mar(3) << "ДО"
                                       << "Андреев А.А., 03.03.2031: есть часы (в журнале 8 ч.). "
                                          "Неявку на этот день ввести нельзя.";
        QTest::newRow("hourly hours, in a range")
            << 0 << mar(15) << mar(18) << "ДО"
            << "Андреев А.А., 17.03.2031: есть часы (в хоз. работах и ср. сдельной 8 ч.). "
               "Неявку на этот день ввести нельзя.";
        QTest::newRow("before hiring") << 1 << mar(14) << mar(16) << "ОТ"
                                       << "Борисов Б.Б., 14.03.2031: день раньше приема на "
                                          "работу (17.03.2031).";
        QTest::newRow("after dismissal") << 2 << mar(14) << mar(15) << "Б"
                                         << "Васильев В.В., 15.03.2031: день после увольнения "
                                            "(14.03.2031).";
        QTest::newRow("already there") << 0 << mar(23) << mar(24) << "Б"
                                       << "Андреев А.А., 24.03.2031: неявка «ОТ» уже введена.";
        QTest::newRow("closed month") << 0 << QDate(2031, 2, 27) << QDate(2031, 3, 2) << "ДО"
                                      << "Месяц 02.2031 закрыт. Изменения запрещены.";
    }
    void refusals() {
        QFETCH(int, who);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QString, code);
        QFETCH(QString, message);
        const int worker = who == 0 ? andreev : who == 1 ? borisov : vasiliev;
        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2031, 2)");
        const int before = count("true");

        AbsenceWindow w(dm);
        w.prepare(from, worker);
        w.DateEdit1->setDate(from);
        w.DateEdit2->setDate(to);
        w.chooseCode(code);
        ScriptedPrompter p;
        w.onAdd();
        QCOMPARE(p.texts(), QStringList{message});
        QCOMPARE(count("true"), before);

        // The server says the same to a statement that bypasses the screen, all days or none.
        auto office = db->connect("t_office");
        try {
            sessionExec(*office,
                        QString("insert into accounts_dep.absence(w_id, d_date, code) select %1, "
                                "g::date, '%2' from generate_series('%3'::date, '%4'::date, "
                                "interval '1 day') g")
                            .arg(worker)
                            .arg(code, from.toString(Qt::ISODate), to.toString(Qt::ISODate)));
            QFAIL("the server wrote the absence");
        } catch (const DbError &e) {
            QVERIFY2(e.message().contains(message.section(' ', 0, 3)), qPrintable(e.message()));
        }
        QCOMPARE(count("true"), before);
        sqlExec(*dm, "delete from accounts_dep.closed_month");
    }

    // A code of work or of days off is no absence; only office and service logins write
    // absences, the foreman and the storekeeper are refused by the server.
    void codesAndRoles() {
        QString why;
        try {
            absences::enter(*dm, vasiliev, mar(5), mar(5), "Я");
        } catch (const DbError &e) {
            why = e.message();
        }
        QVERIFY2(why.contains("Код «Я» не вводится как неявка"), qPrintable(why));
        for (const absences::Kind &k : absences::kinds(*dm, true))
            QVERIFY2(!QStringList({"Я", "Н", "РВ", "С", "ВМ", "В"}).contains(k.code),
                     qPrintable(k.code));
        QCOMPARE(absences::kinds(*dm, false).size(), 36);

        const auto insert = [&](const char *login, int day) {
            auto c = db->connect(login);
            try {
                sessionExec(*c, QString("insert into accounts_dep.absence(w_id, d_date, code) "
                                        "values (%1, '2031-03-%2', 'ОВ')")
                                    .arg(vasiliev)
                                    .arg(day));
                return true;
            } catch (const DbError &) {
                return false;
            }
        };
        QVERIFY(!insert("t_foreman", 11));
        QVERIFY(!insert("t_storekeeper", 11));
        QVERIFY(insert("t_office", 11));
        QVERIFY(insert("t_service", 12));
        QCOMPARE(count(QString("w_id=%1").arg(vasiliev)), 2);
        sqlExec(*dm, QString("delete from accounts_dep.absence where w_id=%1").arg(vasiliev));
    }

    // The screen: a range is added in one go, its code changed, its days removed; each change
    // is in the history; a closed month refuses a removal; a range over a day with hours
    // written past the screen's check leaves nothing.
    void screenWritesAndHistory() {
        const int logged =
            sqlValue(*dm, "select coalesce(max(id), 0) from accounts_dep.change_log").toInt();
        AbsenceWindow w(dm);
        w.prepare(mar(11), vasiliev);
        QCOMPARE(w.chosenWorker(), vasiliev);
        w.DateEdit1->setDate(mar(11));
        w.DateEdit2->setDate(mar(13));
        w.chooseCode("ДО");
        ScriptedPrompter p;
        w.onAdd();
        QCOMPARE(p.texts(), QStringList());
        QCOMPARE(count(QString("w_id=%1 and code='ДО'").arg(vasiliev)), 3);
        // With TABEL_SHOTS set to a folder: a picture of the screen there.
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty()) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.grab().save(shots + "/absences.png");
            w.hide();
        }
        QVERIFY(w.list->Locate("w_id", vasiliev));
        w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(w.list->RecNo() - 1, 0));
        w.chooseCode("ОВ");
        w.onChangeCode();
        QCOMPARE(count(QString("w_id=%1 and code='ОВ'").arg(vasiliev)), 1);
        p.answers << true;
        w.onDelete();
        QCOMPARE(count(QString("w_id=%1").arg(vasiliev)), 2);
        QCOMPARE(sqlValue(*dm, QString("select string_agg(action, '' order by id) from "
                                       "accounts_dep.change_log where table_name = "
                                       "'accounts_dep.absence' and %1 = any(workers) and id > %2")
                                   .arg(vasiliev)
                                   .arg(logged))
                     .toString(),
                 QString("IIIUD"));

        // The change log tells it in words.
        history::LogFilter filter{QDate::currentDate(), QDate::currentDate(), vasiliev, 0,
                                  history::table::Absences};
        const QList<history::Change> log = history::changeLog(*dm, filter);
        QVERIFY(log.size() >= 5);
        const history::Names names = history::loadNames(*dm);
        QCOMPARE(history::subject(log[1], names), QString("Васильев В.В., 11.03.2031"));
        QCOMPARE(history::describe(log[1], names), QString("Код неявки: ДО → ОВ"));
        QCOMPARE(history::kindCaption(history::table::Absences), QString("Неявки"));

        // A range is all or nothing, on the server too.
        QVERIFY_THROWS_EXCEPTION(DbError, absences::enter(*dm, andreev, mar(1), mar(5), "ДО"));
        QCOMPARE(count(QString("w_id=%1 and d_date < '2031-03-06'").arg(andreev)), 0);

        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2031, 3)");
        w.load();
        QVERIFY(w.list->Locate("w_id", vasiliev));
        w.DBGrid1->setCurrentIndex(w.DBGrid1->model()->index(w.list->RecNo() - 1, 0));
        p.clear();
        p.answers << true;
        guarded([&] { w.onDelete(); });
        QVERIFY2(p.texts().join("|").contains("Месяц 03.2031 закрыт"),
                 qPrintable(p.texts().join("|")));
        QCOMPARE(count(QString("w_id=%1").arg(vasiliev)), 2);
        sqlExec(*dm, "delete from accounts_dep.closed_month");
        sqlExec(*dm, QString("delete from accounts_dep.absence where w_id=%1").arg(vasiliev));
    }

    // Two workstations enter an absence of one worker at once: the second waits for the first
    // and is then refused for the day the first wrote, writing none of its range.
    void twoWorkstations() {
        QString refused;
        {
            Transaction tx(dm->ADO_DB);
            absences::enter(*dm, vasiliev, mar(5), mar(5), "ОВ");
            race::Workstation other(db->connectionString(), [this](TDataModule6 &m) {
                absences::enter(m, vasiliev, mar(5), mar(6), "НВ");
            });
            QVERIFY(race::waitsOnLock(*dm, other.pid()));
            tx.commit();
            refused = other.finish();
        }
        QVERIFY2(refused.contains("Васильев В.В., 05.03.2031: неявка «ОВ» уже введена."),
                 qPrintable(refused));
        QCOMPARE(count(QString("w_id=%1").arg(vasiliev)), 1);
        sqlExec(*dm, QString("delete from accounts_dep.absence where w_id=%1").arg(vasiliev));
    }

    // The norm: a fifth of the week a working day, an hour less on the shortened day, between
    // hiring and dismissal, less the days of absences that reduce it (ОТ, Б, not НН).
    void norm() {
        const auto hours = absences::monthHours(*dm, 3, 2031);
        // 19 working days of 8 hours and the shortened day of 7, less the vacation's 5 days.
        QCOMPARE(hours.value(andreev).norm.toString(), QString("119"));
        QCOMPARE(hours.value(andreev).worked, qint64(32));
        QCOMPARE(hours.value(andreev).deviation().toString(), QString("-87"));
        // From the 17th: 11 working days of 7.2 hours, less 2 days of sick leave.
        QCOMPARE(hours.value(borisov).norm.toString(), QString("64.8"));
        // To the 14th: 8 working days and the shortened one.
        QCOMPARE(hours.value(vasiliev).norm.toString(), QString("71"));
        QCOMPARE(absences::hoursText(hours.value(borisov).norm), QString("64,8"));
    }

    // The shift timesheet's one round trip: the month's state and every worker's hours read
    // together are what each gives read alone, for an open and a closed month; what the hours
    // held before is gone.
    void stateReadWithHours() {
        for (const bool closed : {false, true}) {
            if (closed)
                sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2031, 3)");
            QHash<int, absences::MonthHours> hours{{-1, {}}};
            const monthstate::State together = monthstate::read(*dm, 2031, 3, hours);
            const monthstate::State alone = monthstate::read(*dm, 2031, 3);
            QCOMPARE(together.closed, closed);
            QCOMPARE(alone.closed, closed);
            QCOMPARE(together.off, alone.off);
            QVERIFY(together.off[8] && !together.off[2]);  // Sunday the 9th, Monday the 3rd
            const auto want = absences::monthHours(*dm, 3, 2031);
            QVERIFY(want.contains(andreev) && want.contains(vasiliev));
            QCOMPARE(QSet<int>(hours.keyBegin(), hours.keyEnd()),
                     QSet<int>(want.keyBegin(), want.keyEnd()));
            for (auto it = want.begin(); it != want.end(); ++it) {
                const absences::MonthHours &got = hours.value(it.key());
                QCOMPARE(got.norm.toString(), it->norm.toString());
                QCOMPARE(got.worked, it->worked);
                QCOMPARE(got.employed, it->employed);
            }
        }
        sqlExec(*dm, "delete from accounts_dep.closed_month");
    }

    // The timesheet by shifts reads the month's state and hours beside its tabs, on a second
    // connection of the same login, and shows what it shows read on its own connection. A read
    // beside that fails is read on the own connection; inside a transaction, whose writes only
    // its own connection sees, nothing is read beside.
    void readBeside() {
        const auto shown = [this] {
            ShiftTimesheet f(dm);
            f.prepare(mar(1));
            TimesheetGridModel *m = f.gridModel(1);
            QStringList cells{f.windowTitle()};
            for (int c = ShiftTimesheet::NormColumn; c < ShiftTimesheet::NormColumn + 3; ++c)
                cells << m->index(0, c).data().toString();
            for (int day : {7, 9, 10, 11})
                cells << m->headerData(day, Qt::Horizontal, Qt::ForegroundRole).toString();
            return cells.join('|');
        };
        SideReader &side = dm->sideReader();
        sqlExec(*dm, "insert into accounts_dep.closed_month(year, month) values (2031, 3)");
        dm->readsBeside = false;
        const QString own = shown();
        QVERIFY2(own.contains("|119|32|-87|"), qPrintable(own));
        dm->readsBeside = true;
        const int done = side.readsDone(), failed = side.readsFailed();
        QCOMPARE(shown(), own);
        QCOMPARE(side.readsDone(), done + 1);
        // The database takes no more connections (its limit; the roles are the whole server's,
        // shared with the other tests), so the side connection cannot be made: the month is
        // read on the window's own, and for a while nothing is tried beside.
        const QString database = sessionValue(*dm, "select current_database()").toString();
        sqlExec(*dm, QString("alter database \"%1\" connection limit 0").arg(database));
        side.setConnection({}, {});  // its connection closes
        QCOMPARE(shown(), own);
        QCOMPARE(side.readsFailed(), failed + 1);
        QCOMPARE(shown(), own);
        QCOMPARE(side.readsFailed(), failed + 1);
        QCOMPARE(side.readsDone(), done + 1);
        sqlExec(*dm, QString("alter database \"%1\" connection limit -1").arg(database));
        side.setConnection({}, {});
        QCOMPARE(shown(), own);
        QCOMPARE(side.readsDone(), done + 2);
        // The side session starts as the window's own, with what the login added to it (its
        // role and workstation, in the session's name).
        {
            TDataModule6 other;
            other.connectTo(db->connectionString());
            changetracking::identify(other.ADO_DB, "Служба", "side-test");
            QHash<int, absences::MonthHours> hours;
            monthstate::ReadBeside(other, 2031, 3).take(hours);
            QCOMPARE(other.sideReader().readsDone(), 1);
            QCOMPARE(sessionValue(other,
                                  "select count(*) from pg_stat_activity where "
                                  "application_name like '%@side-test'")
                         .toInt(),
                     2);
        }
        sqlExec(*dm, "delete from accounts_dep.closed_month");
        {
            Transaction tx(dm->ADO_DB);
            sessionExec(*dm, QString("update accounts_dep.h_tabel set d2=coalesce(d2,0)+1 where "
                                     "w_id=%1 and month=3 and year=2031 and smena=1")
                                 .arg(andreev));
            QHash<int, absences::MonthHours> hours;
            QVERIFY(!monthstate::ReadBeside(*dm, 2031, 3).take(hours).closed);
            QCOMPARE(hours.value(andreev).worked, qint64(33));
        }
        QCOMPARE(side.readsDone(), done + 2);
        QCOMPARE(side.readsFailed(), failed + 1);
        QCOMPARE(absences::monthHours(*dm, 3, 2031).value(andreev).worked, qint64(32));
    }

    // The form's day cells: the code of each day's work with its hours, В on the days off of a
    // worker's employment, the absences; the halves' and the month's days and hours.
    void t13Days_data() {
        QTest::addColumn<int>("who");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("hours");
        QTest::newRow("day") << 0 << 3 << "Я"
                             << "8";
        QTest::newRow("night and overtime") << 0 << 4 << "Н/С"
                                            << "8/2";
        QTest::newRow("Saturday's work") << 0 << 8 << "РВ"
                                         << "6";
        QTest::newRow("Sunday") << 0 << 9 << "В"
                                << "";
        QTest::newRow("public holiday") << 0 << 10 << "В"
                                        << "";
        QTest::newRow("day and night hourly") << 0 << 17 << "Я/Н"
                                              << "4/4";
        QTest::newRow("vacation on a Monday") << 0 << 24 << "ОТ"
                                              << "";
        QTest::newRow("not explained") << 0 << 31 << "НН"
                                       << "";
        QTest::newRow("a working day without anything") << 0 << 5 << ""
                                                        << "";
        QTest::newRow("before hiring, Sunday") << 1 << 16 << ""
                                               << "";
        QTest::newRow("sick") << 1 << 18 << "Б"
                              << "";
        QTest::newRow("after dismissal, Saturday") << 2 << 15 << ""
                                                   << "";
        QTest::newRow("employed, Saturday") << 2 << 8 << "В"
                                            << "";
    }
    void t13Days() {
        QFETCH(int, who);
        QFETCH(int, day);
        QFETCH(QString, codes);
        QFETCH(QString, hours);
        const t13::Sheet s = t13::load(dm->ADO_DB, 3, 2031, QString());
        const int id = who == 0 ? andreev : who == 1 ? borisov : vasiliev;
        const auto w = std::find_if(s.workers.begin(), s.workers.end(),
                                    [id](const t13::Worker &x) { return x.id == id; });
        QVERIFY(w != s.workers.end());
        QCOMPARE(w->days[size_t(day - 1)].codeText(), codes);
        QCOMPARE(w->days[size_t(day - 1)].hoursText(), hours);
    }

    void t13Totals() {
        const t13::Sheet s = t13::load(dm->ADO_DB, 3, 2031, QString());
        QCOMPARE(s.workers.size(), 3);  // by name: Андреев, Борисов, Васильев
        const t13::Worker &a = s.workers[0];
        QCOMPARE(a.id, andreev);
        QCOMPARE(a.halfDays, (std::array<int, 2>{3, 1}));
        QCOMPARE(a.halfHours, (std::array<qint64, 2>{24, 8}));
        QCOMPARE(a.absencesText(), QString("ОТ 5, НН 1"));
        QCOMPARE(s.workers[1].absencesText(), QString("Б 2"));
        // One department, or another that has nobody.
        QCOMPARE(t13::load(dm->ADO_DB, 3, 2031, "Цех").workers.size(), 3);
        QCOMPARE(t13::load(dm->ADO_DB, 3, 2031, "Склад").workers.size(), 0);
    }

    // The timesheet by shifts shows the worker's norm, hours and difference after "Итого", and
    // F4 on a day cell opens the absence of the row's worker on that day.
    void shiftTimesheetNormAndKey() {
        ShiftTimesheet f(dm);
        int worker = 0;
        QDate day;
        f.openAbsence = [&](int w, const QDate &d) {
            worker = w;
            day = d;
        };
        f.prepare(mar(1));
        TimesheetGridModel *m = f.gridModel(1);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(
            m->headerData(ShiftTimesheet::NormColumn, Qt::Horizontal, Qt::DisplayRole).toString(),
            QString("Норма"));
        QCOMPARE(m->index(0, ShiftTimesheet::NormColumn).data().toString(), QString("119"));
        QCOMPARE(m->index(0, ShiftTimesheet::NormColumn + 1).data().toString(), QString("32"));
        QCOMPARE(m->index(0, ShiftTimesheet::NormColumn + 2).data().toString(), QString("-87"));
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty()) {
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            f.grab().save(shots + "/shift_timesheet_norm.png");
            f.hide();
        }
        f.DBGrid1->setCurrentIndex(m->index(0, 5));
        f.absenceOnCell(1);
        QCOMPARE(worker, andreev);
        QCOMPARE(day, mar(5));
        ScriptedPrompter p;
        f.DBGrid1->setCurrentIndex(m->index(0, 0));
        f.absenceOnCell(1);
        QCOMPARE(p.texts(), QStringList{"Выберите ячейку дня работника."});
    }

    // "Табель Т-13": the month and department chosen, "Печать" shows the form in the preview,
    // "Excel" writes its workbook.
    void t13Window() {
        T13Window w(dm);
        w.prepare(mar(20));
        QCOMPARE(w.month(), 3);
        QCOMPARE(w.year(), 2031);
        QCOMPARE(w.ComboDept->itemText(0), QString("Все подразделения"));
        w.ComboDept->setCurrentIndex(w.ComboDept->findData("Цех"));
        QCOMPARE(w.department(), QString("Цех"));
        ScriptedRunner runner;
        QString printed;
        runner.steps << [&](QDialog *d) {
            printed = pdftext::previewText(d);
            return int(QDialog::Rejected);
        };
        w.onPreview();
        QVERIFY2(printed.contains("за Март 2031 г.") && printed.contains("Подразделение: Цех") &&
                     printed.contains("ОТ 5, НН 1"),
                 qPrintable(printed));
        QTemporaryDir dir;
        const QString file = dir.filePath("t13.xlsx");
        spreadsheet::setSaveTarget(file);
        w.onExcel();
        spreadsheet::setSaveTarget(QString());
        const SheetContent sheet = readSheet(file);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.value("B7"), QString("Андреев А.А."));
        QCOMPARE(sheet.value("X7"), QString("32"));
        QCOMPARE(sheet.value("H7"), QString("Н/С"));  // the 4th
        QCOMPARE(sheet.value("H8"), QString("8/2"));
    }

    // The payroll summary's line under the grid names the norm, the hours and the difference
    // of the worker under the cursor.
    void payrollSummaryLine() {
        PayrollSummary f(dm);
        f.prepare(mar(1));
        GroupedGridModel *m = f.model();
        int row = -1;
        for (int r = 0; r < m->rowCount() && row < 0; ++r)
            if (m->rowKind(r) == GroupedGridModel::RowKind::Data)
                row = r;
        QVERIFY(row >= 0);
        f.DBGridEh1->setCurrentIndex(m->index(row, 0));
        QCOMPARE(f.currentWorker(), andreev);
        QCOMPARE(f.LabelNorm->text(),
                 QString("Андреев А.А.: норма 119 ч., отработано 32 ч., отклонение -87 ч."));
    }

    // "Неявки" and "Табель Т-13" in "Табель" for the office and the service roles; the office
    // keeps the timesheets themselves off; the foreman and the storekeeper reach neither.
    void menusByRole_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("enabled");  // NAbsences, NT13, Табель сделка
        QTest::newRow("office") << TABEL_ROLE_OFFICE << "110";
        QTest::newRow("foreman") << TABEL_ROLE_FOREMAN << "000";
        QTest::newRow("storekeeper") << TABEL_ROLE_STOREKEEPER << "000";
        QTest::newRow("service") << TABEL_SERVICE_CODE1 << "111";
    }
    void menusByRole() {
        QFETCH(QString, word);
        QFETCH(QString, enabled);
        ScriptedPrompter p;
        ScriptedRunner runner;
        {
            Forms forms;
            QVERIFY(startProgram({db->name(), db->host()}, forms));
            MainWindow *f = forms.Form1.get();
            QString seen;
            runner.steps << [&](QDialog *) {
                const bool menu = MainWindow::menuEnabled(f->N11);
                for (QAction *a : {f->NAbsences, f->NT13, f->N9})
                    seen += menu && a->isVisible() && a->isEnabled() ? '1' : '0';
                return int(QDialog::Accepted);
            };
            forms.Form23->Edit1->setText(word);
            forms.Form23->onLogIn();
            QCOMPARE(seen, enabled);
        }
        DataModule6 = dm;
        setCurrentRole(AccessRole::Service);
    }

    // The norm counted from the numbers of days is the day-by-day sum it replaced: for workers
    // employed all or part of a month, with absences that reduce it or not, on working and
    // shortened days, and a week too short for the shortened day's hour less. Last: the
    // workers of April join no other test's month.
    void normAsSummedDayByDay() {
        const int shortWeek = fixture::worker(*dm, "Гусев Г.Г.");
        const int partial = fixture::worker(*dm, "Дёмин Д.Д.");
        const int notReducing = fixture::worker(*dm, "Ершов Е.Е.");
        const int oneDay = fixture::worker(*dm, "Жуков Ж.Ж.");
        const auto set = [&](int id, const QString &values) {
            sqlExec(*dm,
                    QString("update accounts_dep.person set %1 where id=%2").arg(values).arg(id));
        };
        set(shortWeek, "week_hours=4, d_hire='2031-04-01'");
        set(partial, "week_hours=36.5, d_hire='2031-04-09', d_fire='2031-04-30'");
        set(notReducing, "d_hire='2031-04-01'");
        set(oneDay, "d_hire='2031-04-15', d_fire='2031-04-15'");
        absences::enter(*dm, partial, QDate(2031, 4, 30), QDate(2031, 4, 30), "Б");  // shortened
        absences::enter(*dm, partial, QDate(2031, 4, 18), QDate(2031, 4, 22), "ОТ");
        absences::enter(*dm, notReducing, QDate(2031, 4, 15), QDate(2031, 4, 15), "НН");
        // The norm as it was summed, day by day.
        const QString daily = R"(
WITH b AS (SELECT make_date(2031, %1, 1) AS d1, (make_date(2031, %1, 1) + interval '1 month')::date AS d2),
cal AS (SELECT c.d, c.kind FROM b, accounts_dep.calendar(b.d1, b.d2) c WHERE c.kind IN ('W', 'S'))
SELECT p.id AS w_id,
       coalesce(sum(greatest(p.week_hours / 5 - CASE WHEN cal.kind = 'S' THEN 1 ELSE 0 END, 0))
                    FILTER (WHERE cal.d IS NOT NULL), 0)::numeric(8, 2) AS norm
FROM accounts_dep.person p CROSS JOIN b
LEFT JOIN cal
  ON (p.d_hire IS NULL OR cal.d >= p.d_hire) AND (p.d_fire IS NULL OR cal.d <= p.d_fire)
     AND NOT EXISTS (SELECT 1 FROM accounts_dep.absence a
                     JOIN accounts_dep.absence_kind k ON k.code = a.code
                     WHERE a.w_id = p.id AND a.d_date = cal.d AND k.reduces_norm)
WHERE (p.d_hire IS NULL OR p.d_hire < b.d2) AND (p.d_fire IS NULL OR p.d_fire >= b.d1)
GROUP BY p.id)";
        const QString listed =
            QStringLiteral("select string_agg(w_id || '=' || norm, ' ' order by w_id) from %1");
        for (int month : {3, 4, 5}) {
            const QString got =
                sqlValue(*dm, listed.arg(QString("accounts_dep.norm_hours(2031, %1)").arg(month)))
                    .toString();
            const QString want =
                sqlValue(*dm, listed.arg("(" + daily.arg(month) + ") x")).toString();
            QCOMPARE(got, want);
        }
        const auto hours = absences::monthHours(*dm, 4, 2031);
        // 21 working days of 0.8 hours and the shortened 30th of none.
        QCOMPARE(hours.value(shortWeek).norm.toString(), QString("16.8"));
        // The 9th to the 29th: 15 working days of 7.3 hours, less the vacation's 3 working days.
        QCOMPARE(hours.value(partial).norm.toString(), QString("87.6"));
        // An absence that does not reduce the norm: the whole month, 21 days of 8 hours and 7.
        QCOMPARE(hours.value(notReducing).norm.toString(), QString("175"));
        QCOMPARE(hours.value(oneDay).norm.toString(), QString("8"));
    }
};

QTEST_MAIN(TstAbsences)
#include "tst_absences.moc"
