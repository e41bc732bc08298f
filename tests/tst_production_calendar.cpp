// The production calendar: the day kinds of the official calendars of 2025 and 2026 for every
// date, the norm hours of their months, a year without a calendar, and the calendar's screen
// (a day changed by a click and a key, the totals, the history, the server's refusal).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <set>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "reference/production_calendar.h"
#include "support/db_test.h"
#include "support/scripted.h"

using workcal::Kind;

namespace {

// The official calendar of a year as its decree and the law publish it, written here apart
// from the database's data: public holidays, further days off (moved from a holiday by the law
// or by the decree), working Saturdays and Sundays, and shortened days.
struct Official {
    int year;
    std::vector<QDate> holidays, daysOff, workingWeekends, shortened;
};

std::vector<QDate> days(int year, std::initializer_list<std::pair<int, int>> md) {
    std::vector<QDate> out;
    for (auto [m, d] : md) out.emplace_back(year, m, d);
    return out;
}

std::vector<QDate> lawHolidays(int year) {
    return days(year, {{1, 1},
                       {1, 2},
                       {1, 3},
                       {1, 4},
                       {1, 5},
                       {1, 6},
                       {1, 7},
                       {1, 8},
                       {2, 23},
                       {3, 8},
                       {5, 1},
                       {5, 9},
                       {6, 12},
                       {11, 4}});
}

// 2025: decree No. 1335 of 04.10.2024; 2026: decree No. 1466 of 24.09.2025.
Official official(int year) {
    if (year == 2025)
        return {2025, lawHolidays(2025), days(2025, {{5, 2}, {5, 8}, {6, 13}, {11, 3}, {12, 31}}),
                days(2025, {{11, 1}}), days(2025, {{3, 7}, {4, 30}, {6, 11}, {11, 1}})};
    return {2026,
            lawHolidays(2026),
            days(2026, {{1, 9}, {3, 9}, {5, 11}, {12, 31}}),
            {},
            days(2026, {{4, 30}, {5, 8}, {6, 11}, {11, 3}})};
}

char expectedKind(const Official &o, const QDate &d) {
    const auto in = [&d](const std::vector<QDate> &v) {
        return std::find(v.begin(), v.end(), d) != v.end();
    };
    if (in(o.holidays))
        return 'H';
    if (in(o.shortened))
        return 'S';
    if (in(o.daysOff))
        return 'O';
    if (in(o.workingWeekends))
        return 'W';
    return d.dayOfWeek() >= 6 ? 'O' : 'W';
}

}  // namespace

class TstProductionCalendar : public DbTest {
    Q_OBJECT
    std::unique_ptr<ProductionCalendar> screen;

    QString totalsRow(const QString &period) {
        for (int r = 0; r < screen->Totals->rowCount(); ++r)
            if (screen->Totals->item(r, 0)->text() == period) {
                QStringList cells;
                for (int c = 1; c < screen->Totals->columnCount(); ++c)
                    cells << screen->Totals->item(r, c)->text();
                return cells.join(' ');
            }
        return {};
    }
    // The grid cell of a date on the screen.
    QTableWidgetItem *cell(const QDate &d) {
        QTableWidget *t = screen->monthGrid(d.month());
        const int at = d.day() - 1 + QDate(d.year(), d.month(), 1).dayOfWeek() - 1;
        return t->item(2 + at / 7, at % 7);
    }
    void click(const QDate &d) {
        QTableWidgetItem *it = cell(d);
        QTableWidget *t = screen->monthGrid(d.month());
        t->setCurrentItem(it);
        emit t->cellClicked(it->row(), it->column());
    }
    QString storedKind(const QDate &d) {
        return sqlValue(*dm, QString("select kind from accounts_dep.calendar('%1', '%2')")
                                 .arg(d.toString(Qt::ISODate), d.addDays(1).toString(Qt::ISODate)))
            .toString();
    }

private slots:
    void initTestCase() {
        openDatabase();
        screen = std::make_unique<ProductionCalendar>(dm);
    }

    // Every date of 2025 and 2026 has the kind of the official calendar, read for the whole year
    // in one statement; both years are entered.
    void everyDateAsTheDecree_data() {
        QTest::addColumn<int>("year");
        QTest::newRow("2025") << 2025;
        QTest::newRow("2026") << 2026;
    }
    void everyDateAsTheDecree() {
        QFETCH(int, year);
        const Official o = official(year);
        const QDate first(year, 1, 1);
        const workcal::Days read = workcal::read(dm->ADO_DB, first, first.addYears(1));
        QCOMPARE(read.kinds.size(), first.daysInYear());
        QStringList wrong;
        for (QDate d = first; d.year() == year; d = d.addDays(1)) {
            const char got = char(read.at(d)), want = expectedKind(o, d);
            if (got != want)
                wrong << QString("%1: %2, not %3").arg(d.toString("dd.MM")).arg(got).arg(want);
        }
        QCOMPARE(wrong, QStringList());
        QVERIFY(std::all_of(read.entered.begin(), read.entered.end(), [](bool e) { return e; }));
    }

    // Working days and norm hours of every month at 40 hours a week, as published, and the
    // 36- and 24-hour figures of some months, quarters and the year.
    void monthNorms_data() {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("figures");  // working days, hours at 40, 36, 24
        const QList<QPair<int, int>> y2025{{17, 136}, {20, 160}, {21, 167}, {22, 175},
                                           {18, 144}, {19, 151}, {23, 184}, {21, 168},
                                           {22, 176}, {23, 184}, {19, 151}, {22, 176}};
        const QList<QPair<int, int>> y2026{{15, 120}, {19, 152}, {21, 168}, {22, 175},
                                           {19, 151}, {21, 167}, {23, 184}, {21, 168},
                                           {22, 176}, {22, 176}, {20, 159}, {22, 176}};
        for (int m = 1; m <= 12; ++m) {
            QTest::addRow("2025-%02d", m)
                << 2025 << m << m
                << QString("%1 %2").arg(y2025[m - 1].first).arg(y2025[m - 1].second);
            QTest::addRow("2026-%02d", m)
                << 2026 << m << m
                << QString("%1 %2").arg(y2026[m - 1].first).arg(y2026[m - 1].second);
        }
        QTest::newRow("2025-11 all weeks") << 2025 << 11 << 11 << "19 151 135,8 90,2";
        QTest::newRow("2025-03 all weeks") << 2025 << 3 << 3 << "21 167 150,2 99,8";
        QTest::newRow("2026 I quarter") << 2026 << 1 << 3 << "55 440 396 264";
        QTest::newRow("2026 II quarter") << 2026 << 4 << 6 << "62 493 443,4 294,6";
        QTest::newRow("2026 III quarter") << 2026 << 7 << 9 << "66 528 475,2 316,8";
        QTest::newRow("2026 IV quarter") << 2026 << 10 << 12 << "64 511 459,8 306,2";
        QTest::newRow("2026 year") << 2026 << 1 << 12 << "247 1972 1774,4 1181,6";
        QTest::newRow("2025 year") << 2025 << 1 << 12 << "247 1972 1774,4 1181,6";
    }
    void monthNorms() {
        QFETCH(int, year);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, figures);
        const QDate from(year, first, 1), to = QDate(year, last, 1).addMonths(1);
        const workcal::Norm n = workcal::norm(workcal::read(dm->ADO_DB, from, to), from, to);
        QStringList got{QString::number(n.workingDays), workcal::hoursText(n.hours[0])};
        if (figures.count(' ') > 1)
            got << workcal::hoursText(n.hours[1]) << workcal::hoursText(n.hours[2]);
        QCOMPARE(got.join(' '), figures);
    }

    // A year without a calendar keeps Saturday and Sunday, holidays or not; a month read across
    // the turn of a year takes each year's own calendar.
    void yearWithoutCalendar() {
        const workcal::Days d = workcal::read(dm->ADO_DB, QDate(2027, 12, 30), QDate(2028, 1, 4));
        QCOMPARE(d.at(QDate(2027, 12, 31)), Kind::DayOff);  // by the 2027 decree
        QCOMPARE(d.at(QDate(2028, 1, 1)), Kind::DayOff);    // a Saturday
        QCOMPARE(d.at(QDate(2028, 1, 3)), Kind::Working);   // a holiday by law, not entered
        QVERIFY(d.entered[1] && !d.entered[2]);
        QVERIFY(!workcal::isDayOff(dm->ADO_DB, QDate(2028, 1, 3)));
        QVERIFY(workcal::isDayOff(dm->ADO_DB, QDate(2025, 11, 4)));
        QVERIFY(!workcal::isDayOff(dm->ADO_DB, QDate(2025, 11, 1)));
    }

    // A click turns a working day into a day off: the day is written, the month's totals
    // change and the history keeps the change; Space walks on to a holiday, then a shortened
    // day, then a working day again.
    void clickChangesDay() {
        ScriptedPrompter p;
        screen->canEdit = true;
        screen->load(2026);
        QCOMPARE(screen->Label1->text(), QStringLiteral("Календарь на 2026 год введен."));
        QCOMPARE(totalsRow("Июнь"), QStringLiteral("21 9 167 150,2 99,8"));
        QCOMPARE(totalsRow("Год"), QStringLiteral("247 118 1972 1774,4 1181,6"));
        const QDate d(2026, 6, 15);
        QCOMPARE(cell(d)->text(), QStringLiteral("15"));
        click(d);
        QCOMPARE(storedKind(d), QStringLiteral("O"));
        QCOMPARE(screen->shownKind(d), Kind::DayOff);
        QCOMPARE(totalsRow("Июнь"), QStringLiteral("20 10 159 143 95"));
        QCOMPARE(totalsRow("II квартал"), QStringLiteral("61 30 485 436,2 289,8"));
        QCOMPARE(cell(d)->toolTip(), QStringLiteral("15.06.2026: Выходной день"));
        const QString history =
            sqlValue(*dm,
                     "select action || ' ' || row_key || ' ' || (after->>'kind') "
                     "from accounts_dep.change_log where table_name = "
                     "'accounts_dep.cal_day' order by id desc limit 1")
                .toString();
        QCOMPARE(history, QStringLiteral("I 2026-06-15 O"));

        QTableWidget *june = screen->monthGrid(6);
        for (const char *want : {"H", "S", "W"}) {
            QTest::keyClick(june, Qt::Key_Space);
            QCOMPARE(storedKind(d), QString(want));
        }
        QCOMPARE(totalsRow("Июнь"), QStringLiteral("21 9 167 150,2 99,8"));
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.change_log where table_name = "
                          "'accounts_dep.cal_day' and row_key = '2026-06-15'")
                     .toInt(),
                 4);
        QVERIFY(p.shown.isEmpty());
        sqlExec(*dm, "delete from accounts_dep.cal_day where d = '2026-06-15'");
    }

    // A year never entered says so and keeps Saturday and Sunday; the first day changed enters
    // it with the source typed, and the law's holidays then hold for it.
    void enteringAYear() {
        ScriptedPrompter p;
        screen->canEdit = true;
        screen->load(2028);
        QCOMPARE(
            screen->Label1->text(),
            QStringLiteral("Календарь на 2028 год не введен: выходные — суббота и воскресенье."));
        QCOMPARE(screen->shownKind(QDate(2028, 3, 8)), Kind::Working);
        screen->SourceEdit->setText(QStringLiteral("Постановление № 1'; drop table x; --"));
        click(QDate(2028, 3, 7));
        QVERIFY(screen->entered());
        QCOMPARE(
            sqlValue(*dm, "select source from accounts_dep.cal_year where year = 2028").toString(),
            QStringLiteral("Постановление № 1'; drop table x; --"));
        QCOMPARE(storedKind(QDate(2028, 3, 7)), QStringLiteral("O"));
        QCOMPARE(screen->shownKind(QDate(2028, 3, 8)), Kind::Holiday);
        QCOMPARE(screen->Label1->text(), QStringLiteral("Календарь на 2028 год введен."));
        // The source is changed in its own right and kept in the history.
        screen->SourceEdit->setText(QStringLiteral("Постановление № 2"));
        screen->Button2Click();
        QCOMPARE(
            sqlValue(*dm, "select source from accounts_dep.cal_year where year = 2028").toString(),
            QStringLiteral("Постановление № 2"));
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.change_log where table_name = "
                          "'accounts_dep.cal_year' and row_key = '2028'")
                     .toInt(),
                 2);
        screen->SourceEdit->setText(QStringLiteral("  "));
        screen->Button2Click();
        QCOMPARE(p.texts(), QStringList{"Основание нужно заполнить!"});
        sqlExec(*dm,
                "delete from accounts_dep.cal_day where d >= '2028-01-01'; "
                "delete from accounts_dep.cal_year where year = 2028");
    }

    // A day another workstation changed after it was shown is left as that one wrote it.
    void changedElsewhere() {
        ScriptedPrompter p;
        screen->canEdit = true;
        screen->load(2026);
        const QDate d(2026, 7, 14);
        sqlExec(*dm, "insert into accounts_dep.cal_day (d, kind) values ('2026-07-14', 'H')");
        click(d);
        QCOMPARE(storedKind(d), QStringLiteral("H"));
        QCOMPARE(screen->shownKind(d), Kind::Holiday);
        QCOMPARE(p.texts(),
                 QStringList{"День 14.07.2026 изменен на другом рабочем месте; календарь показан "
                             "заново."});
        sqlExec(*dm, "delete from accounts_dep.cal_day where d = '2026-07-14'");
    }

    // Only the service changes the calendar: the server refuses a foreman's login whatever his
    // workstation lets him try, and nothing is written; a screen opened without the right
    // changes nothing on a click.
    void onlyTheServiceChanges() {
        auto foreman = db->connect(QStringLiteral("t_foreman"));
        ProductionCalendar his(foreman.get());
        his.canEdit = true;
        his.load(2026);
        ScriptedPrompter p;
        guarded([&his] { his.changeDay(QDate(2026, 8, 3)); });
        QCOMPARE(p.shown.size(), 1);
        QCOMPARE(p.shown[0].icon, Prompter::Icon::Error);
        QCOMPARE(storedKind(QDate(2026, 8, 3)), QStringLiteral("W"));
        QSqlQuery q(foreman->ADO_DB);
        QVERIFY(!q.exec("insert into accounts_dep.cal_day (d, kind) values ('2026-08-03', 'O')"));
        QVERIFY(!q.exec("update accounts_dep.cal_year set source = 'x' where year = 2026"));
        QVERIFY(q.exec("select count(*) from accounts_dep.calendar('2026-01-01', '2027-01-01')"));

        screen->canEdit = false;
        screen->load(2026);
        click(QDate(2026, 8, 3));
        QCOMPARE(storedKind(QDate(2026, 8, 3)), QStringLiteral("W"));
    }
};

QTEST_MAIN(TstProductionCalendar)
#include "tst_production_calendar.moc"
