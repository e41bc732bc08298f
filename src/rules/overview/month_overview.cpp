/*
 * Gathers one month's overview charts: output per day and shift, hours per day and kind of work,
 * pay by group, by operation type and over four months, and the workers furthest over and under
 * their norm. Each Chart holds categories and series whose values line up index by index with
 * drill::Source entries, so every bar can open the rows behind it. read fills a Month in a fixed
 * order, because the day-off flags feed the output categories and the hours chart reuses those.
 * charts lists the filled charts in display order, leaving the money charts out without pay.
 */
#include "rules/overview/month_overview.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <algorithm>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/work_calendar.h"
#include "rules/month_year.h"
#include "rules/overview/month_overview_sql.h"
#include "rules/timesheets/payroll_sql.h"

namespace overview {

namespace {

// Used in drill titles; the locale is fixed to Russian, not taken from the system.
QString dayTitle(const QDate &d) {
    return QLocale(QLocale::Russian).toString(d, QStringLiteral("d MMMM yyyy"));
}
QString monthTitle(int month, int year) {
    return monthyear::monthName(month) + QLatin1Char(' ') + QString::number(year);
}
// Shift 4 gets its own name; any other number is shown as a numbered shift.
QString shiftName(int shift) {
    return shift == 4 ? QStringLiteral("Переработка") : QStringLiteral("Смена %1").arg(shift);
}

// A statement of the month with its bounds bound.
struct MonthQuery {
    DataSet q;
    // The query opens at construction and closes in the destructor, so its scope holds it open;
    // d_from is the month's first day and d_to the next month's first, a half-open range.
    MonthQuery(TDataModule6 &dm, const char *name, const char *sql, const monthyear::MonthBounds &b)
        : q(QString::fromLatin1(name)) {
        q.setDatabase(dm.ADO_DB);
        q.setSql(QString::fromUtf8(sql));
        q.setParam(QStringLiteral("d_from"), b.start);
        q.setParam(QStringLiteral("d_to"), b.end);
        q.Open();
    }
    ~MonthQuery() { q.Close(); }
    int count() const { return q.RecordCount(); }
    QVariant at(int r, const char *field) const { return q.value(r, QString::fromLatin1(field)); }
    Decimal number(int r, const char *field) const { return Decimal::fromVariant(at(r, field)); }
};

// The categories of an axis must differ: a repeated name gets its key beside it.
QString distinct(QStringList &taken, const QString &name, const QVariant &key) {
    // Blank names become a dash; a repeat gets its key appended, and that form is remembered too.
    // For two groups with the same name and keys 5 and 9, the second category reads "name (9)".
    QString n = name.trimmed().isEmpty() ? QStringLiteral("—") : name.trimmed();
    if (taken.contains(n))
        n += QStringLiteral(" (%1)").arg(key.toString());
    taken << n;
    return n;
}

Series emptySeries(const QString &name, int n) {
    // All n values start at zero and all n sources are default, so days without rows keep a bar at
    // their index.
    Series s{name, QVector<Decimal>(n), QVector<drill::Source>(n)};
    return s;
}

// Output by day, stacked by shift: pieces and their money.
void readOutput(TDataModule6 &dm, Month &m, const monthyear::MonthBounds &b) {
    const int days = b.start.daysInMonth();
    QStringList categories;
    // The star marks days off, read from m.dayOff, which must already hold a flag for each day.
    for (int d = 1; d <= days; ++d)
        categories << QString::number(d) + (m.dayOff[d - 1] ? QStringLiteral("*") : QString());
    m.outputPieces =
        Chart{QStringLiteral("Выпуск по дням, шт. (* и бледные столбцы — выходные и праздники)"),
              QStringLiteral("шт."),
              categories,
              {},
              false};
    m.outputMoney =
        Chart{QStringLiteral("Выпуск по дням, р. (* и бледные столбцы — выходные и праздники)"),
              QStringLiteral("р."),
              categories,
              {},
              true};
    MonthQuery q(dm, "overview_output", OutputSql, b);
    QMap<int, int> seriesOf;  // shift -> its series
    // Two passes: this one collects the shifts present and the QMap orders them; the loop below
    // numbers them. Rows for shifts 2, 1 and 4 give series 0, 1 and 2 for shift 1, shift 2 and
    // overtime.
    for (int r = 0; r < q.count(); ++r) seriesOf.insert(q.at(r, "smena").toInt(), 0);
    int i = 0;
    for (auto it = seriesOf.begin(); it != seriesOf.end(); ++it, ++i) {
        it.value() = i;
        m.outputPieces.series << emptySeries(shiftName(it.key()), days);
        // Without pay the money chart gets no series; charts leaves it out then.
        if (m.withPay)
            m.outputMoney.series << emptySeries(shiftName(it.key()), days);
    }
    for (int r = 0; r < q.count(); ++r) {
        const QDate day = q.at(r, "data").toDate();
        // d is the 0-based day index taken from the row's date, so rows must fall within the
        // month.
        const int shift = q.at(r, "smena").toInt(), d = day.day() - 1;
        // The source narrows the drill to that one day, the journal and this shift.
        drill::Source s;
        s.from = day;
        s.to = day.addDays(1);
        s.journal = true;
        s.shift = shift;
        s.madeOnly = true;
        s.figure = drill::Figure::Pieces;
        s.title = QStringLiteral("%1, %2: выпуск, шт.").arg(dayTitle(day), shiftName(shift));
        Series &pieces = m.outputPieces.series[seriesOf[shift]];
        pieces.values[d] = q.number(r, "pieces");
        pieces.sources[d] = s;
        if (!m.withPay)
            continue;
        // The money bar reuses the same source, with only its figure and title changed.
        s.figure = drill::Figure::Money;
        s.title = QStringLiteral("%1, %2: выпуск, сумма").arg(dayTitle(day), shiftName(shift));
        Series &money = m.outputMoney.series[seriesOf[shift]];
        money.values[d] = q.number(r, "money");
        money.sources[d] = s;
    }
}

// Hours by day: the journal's piece work, maintenance works, average piece rate.
void readHours(TDataModule6 &dm, Month &m, const monthyear::MonthBounds &b) {
    const int days = b.start.daysInMonth();
    // Reusing outputPieces.categories means readOutput must run first.
    m.hours = Chart{QStringLiteral("Часы по дням (* и бледные столбцы — выходные и праздники)"),
                    QStringLiteral("ч"),
                    m.outputPieces.categories,
                    {},
                    false};
    m.hours.series << emptySeries(QStringLiteral("Сделка"), days)
                   << emptySeries(QStringLiteral("Хоз. работы"), days)
                   << emptySeries(QStringLiteral("Ср. сдельная"), days);
    // Every day of each of the three series gets a source, even without hours. Series 0 drills
    // into the journal; series 1 and 2 drill into hourly entries of kinds 7777 and 7778, the
    // values hourly_entries.h names KindMaintenance and KindAverageRate.
    for (int d = 0; d < days; ++d) {
        const QDate day = b.start.addDays(d);
        for (int k = 0; k < 3; ++k) {
            drill::Source s;
            s.from = day;
            s.to = day.addDays(1);
            s.figure = drill::Figure::Hours;
            if (k == 0) {
                s.journal = true;
            } else {
                s.hourly = true;
                s.kind = k == 1 ? 7777 : 7778;
            }
            s.title = QStringLiteral("%1: %2, часы").arg(dayTitle(day), m.hours.series[k].name);
            m.hours.series[k].sources[d] = s;
        }
    }
    MonthQuery q(dm, "overview_hours", HoursSql, b);
    for (int r = 0; r < q.count(); ++r) {
        const int d = q.at(r, "data").toDate().day() - 1;
        const int kind = q.at(r, "kind").toInt();
        // Kind 0 is the journal's hours; rows of any other kind are skipped.
        const int k = kind == 0 ? 0 : kind == 7777 ? 1 : kind == 7778 ? 2 : -1;
        if (k >= 0)
            m.hours.series[k].values[d] = q.number(r, "hours");
    }
}

// The payroll summary's money of a month per nomenclature group: its rows added up.
struct GroupPay {
    qint64 group;
    QString name;
    Decimal money;
};
// Binds the month twice (data1/data2 and data3/data4) and adds up sum_all per id_nom. Groups keep
// the order they first appear in, with the name from their first row.
QVector<GroupPay> payrollByGroup(TDataModule6 &dm, const monthyear::MonthBounds &b) {
    DataSet q(QStringLiteral("overview_payroll"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(payroll::MonthSql));
    q.setParam(QStringLiteral("data1"), b.start);
    q.setParam(QStringLiteral("data2"), b.end);
    q.setParam(QStringLiteral("data3"), b.start);
    q.setParam(QStringLiteral("data4"), b.end);
    q.Open();
    QVector<GroupPay> groups;
    QHash<qint64, int> at;
    for (int r = 0; r < q.RecordCount(); ++r) {
        const qint64 g = q.value(r, QStringLiteral("id_nom")).toLongLong();
        if (!at.contains(g)) {
            at.insert(g, int(groups.size()));
            groups << GroupPay{g, q.value(r, QStringLiteral("s_nom")).toString(), Decimal()};
        }
        GroupPay &p = groups[at[g]];
        p.money = p.money + Decimal::fromVariant(q.value(r, QStringLiteral("sum_all")));
    }
    q.Close();
    return groups;
}

drill::Source payrollSource(const monthyear::MonthBounds &b) {
    drill::Source s;
    s.from = b.start;
    s.to = b.end;
    // The source spans the whole month, both journal and hourly work, on the payroll basis.
    s.journal = s.hourly = true;
    s.basis = drill::Basis::Payroll;
    s.figure = drill::Figure::Money;
    return s;
}

void readPay(TDataModule6 &dm, Month &m, const monthyear::MonthBounds &b) {
    const QString month = monthTitle(m.month, m.year);
    // By group, as the payroll summary's groups.
    m.payByGroup = Chart{
        QStringLiteral("Оплата по номенклатурным группам, р."), QStringLiteral("р."), {}, {}, true};
    Series byGroup{QStringLiteral("Сумма"), {}, {}};
    QVector<GroupPay> groups = payrollByGroup(dm, b);
    // Largest money comes first; stable_sort keeps groups with equal money in the statement's
    // order.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const GroupPay &x, const GroupPay &y) { return x.money > y.money; });
    QStringList taken;
    for (const GroupPay &g : groups) {
        m.payByGroup.categories << distinct(taken, g.name, g.group);
        drill::Source s = payrollSource(b);
        s.group = g.group;
        // The title uses the plain trimmed name, while the category may carry a key to stay
        // distinct.
        s.title = QStringLiteral("%1, %2: сумма").arg(g.name.trimmed(), month);
        byGroup.values << g.money;
        byGroup.sources << s;
    }
    m.payByGroup.series << byGroup;

    // By operation type: the journal's types, then the kinds of hourly work.
    m.payByType =
        Chart{QStringLiteral("Оплата по видам операций, р."), QStringLiteral("р."), {}, {}, true};
    Series byType{QStringLiteral("Сумма"), {}, {}};
    taken.clear();
    {
        MonthQuery q(dm, "overview_pay_by_type", PayByTypeSql, b);
        for (int r = 0; r < q.count(); ++r) {
            const int id = q.at(r, "id").toInt();
            const bool hourly = q.at(r, "hourly").toBool();
            const QString name = q.at(r, "name").toString().trimmed();
            drill::Source s;
            s.from = b.start;
            s.to = b.end;
            s.figure = drill::Figure::Money;
            // For an hourly row the id is a kind of hourly work; otherwise it is a journal
            // operation type.
            if (hourly) {
                s.hourly = true;
                s.kind = id;
            } else {
                s.journal = true;
                s.operationType = id;
            }
            s.title = QStringLiteral("%1, %2: сумма").arg(name, month);
            m.payByType.categories << distinct(taken, name, id);
            byType.values << q.number(r, "money");
            byType.sources << s;
        }
    }
    m.payByType.series << byType;

    // The month against the previous three, each as the payroll summary's total.
    m.payByMonth = Chart{
        QStringLiteral("Оплата за месяц и три предыдущих, р."), QStringLiteral("р."), {}, {}, true};
    Series byMonth{QStringLiteral("Сумма"), {}, {}};
    // back runs from 3 down to 0, so the oldest month comes first and the shown month last; for a
    // January, the first three bars are months of the previous year. The shown month reuses the
    // groups already read instead of querying again.
    for (int back = 3; back >= 0; --back) {
        const QDate first = b.start.addMonths(-back);
        const auto mb = monthyear::bounds(first.month(), first.year());
        Decimal total;
        for (const GroupPay &g : back ? payrollByGroup(dm, mb) : groups) total = total + g.money;
        drill::Source s = payrollSource(mb);
        s.title = QStringLiteral("%1: сумма").arg(monthTitle(first.month(), first.year()));
        // "09.2026": four full names do not fit under their bars.
        m.payByMonth.categories << first.toString(QStringLiteral("MM.yyyy"));
        byMonth.values << total;
        byMonth.sources << s;
    }
    m.payByMonth.series << byMonth;
}

// The workers furthest over and under their norm: the production calendar's where the month's
// year is entered and the role may read it, else the median of the shop's hours.
void readWorkers(TDataModule6 &dm, Month &m, const monthyear::MonthBounds &b, bool mayUseNorm) {
    // hasNorm marks workers that have a row from the calendar norm statement.
    struct Worker {
        int id;
        QString name;
        Decimal hours, norm;
        bool hasNorm = false;
    };
    QHash<int, Worker> workers;
    {
        DataSet q(QStringLiteral("overview_worker_hours"));
        q.setDatabase(dm.ADO_DB);
        q.setSql(QString::fromUtf8(WorkerHoursSql));
        q.setParam(QStringLiteral("y"), m.year);
        q.setParam(QStringLiteral("m"), m.month);
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r) {
            const int id = q.value(r, QStringLiteral("w_id")).toInt();
            workers.insert(id, Worker{id, q.value(r, QStringLiteral("fio")).toString().trimmed(),
                                      Decimal::fromVariant(q.value(r, QStringLiteral("hours"))),
                                      Decimal(), false});
        }
        q.Close();
    }
    m.calendarNorm = false;
    if (mayUseNorm && workcal::available(dm.ADO_DB)) {
        const workcal::Days days = workcal::month(dm, m.year, m.month);
        // Only the first flag of days.entered decides whether the calendar norm is used. An empty
        // list, a role without mayUseNorm or an unavailable calendar all fall back to the median.
        m.calendarNorm = !days.entered.isEmpty() && days.entered.first();
    }
    if (m.calendarNorm) {
        DataSet q(QStringLiteral("overview_norm"));
        q.setDatabase(dm.ADO_DB);
        q.setSql(QString::fromUtf8(NormSql));
        q.setParam(QStringLiteral("y"), m.year);
        q.setParam(QStringLiteral("m"), m.month);
        q.Open();
        for (int r = 0; r < q.RecordCount(); ++r) {
            const int id = q.value(r, QStringLiteral("w_id")).toInt();
            auto it = workers.find(id);
            // A worker with a norm but no hours row is added with zero hours.
            if (it == workers.end())
                it = workers.insert(
                    id, Worker{id, q.value(r, QStringLiteral("fio")).toString().trimmed(),
                               Decimal(), Decimal(), false});
            it->norm = Decimal::fromVariant(q.value(r, QStringLiteral("norm")));
            it->hasNorm = true;
        }
        q.Close();
    } else {
        QVector<Decimal> hours;
        for (const Worker &w : workers) hours << w.hours;
        std::sort(hours.begin(), hours.end());
        Decimal median;
        if (!hours.isEmpty()) {
            const auto n = hours.size();
            // With an odd count the middle value is the median. With an even count the two middle
            // values are averaged to two places: 160, 168, 170 and 176 hours give 169.
            median = n % 2 ? hours[n / 2]
                           : *Decimal::divide(hours[n / 2 - 1] + hours[n / 2], Decimal(2), 2);
        }
        // Every worker is then compared against the same median.
        for (Worker &w : workers) w.norm = median;
    }
    QVector<Worker> list;
    for (const Worker &w : workers)
        if (!m.calendarNorm || w.hasNorm || !w.hours.isZero())
            list << w;
    // Furthest over first; equal ones by name, so that the lists do not change between reads.
    std::sort(list.begin(), list.end(), [](const Worker &x, const Worker &y) {
        const Decimal dx = x.hours - x.norm, dy = y.hours - y.norm;
        // Ties in hours minus norm fall back to name and then id, so the order is total.
        return dx != dy ? dx > dy : x.name != y.name ? x.name < y.name : x.id < y.id;
    });
    const QString normName =
        m.calendarNorm ? QStringLiteral("Норма") : QStringLiteral("Медиана цеха");
    const auto chart = [&](const QString &title, const QVector<Worker> &shown) {
        Chart c{title, QStringLiteral("ч"), {}, {}, false};
        Series hours{QStringLiteral("Часы"), {}, {}}, norm{normName, {}, {}};
        QStringList taken;
        for (const Worker &w : shown) {
            c.categories << distinct(taken, w.name, w.id);
            drill::Source s;
            s.from = b.start;
            s.to = b.end;
            s.worker = w.id;
            s.journal = s.hourly = true;
            s.figure = drill::Figure::Hours;
            s.title = QStringLiteral("%1, %2: часы").arg(w.name, monthTitle(m.month, m.year));
            hours.values << w.hours;
            hours.sources << s;
            norm.values << w.norm;
            // Norm bars each get a default source, which keeps sources aligned with values.
            norm.sources << drill::Source{};
        }
        c.series << hours << norm;
        return c;
    };
    const QString against =
        m.calendarNorm ? QStringLiteral("норме календаря") : QStringLiteral("медиане цеха");
    const int most = std::min<int>(WorkersShown, int(list.size()));
    // least is taken only from workers not already in most, so nobody appears in both charts. With
    // 7 workers and a limit of 5, most shows 5 and least shows the last 2.
    const int least = std::min<int>(WorkersShown, int(list.size()) - most);
    m.mostHours = chart(QStringLiteral("Больше всего часов к %1").arg(against), list.mid(0, most));
    QVector<Worker> tail = list.mid(list.size() - least);
    // Reversing puts the worker furthest under the norm first.
    std::reverse(tail.begin(), tail.end());
    m.leastHours = chart(QStringLiteral("Меньше всего часов к %1").arg(against), tail);
}

}  // namespace

Month read(TDataModule6 &dm, int year, int month, const Options &o) {
    Month m;
    m.year = year;
    m.month = month;
    m.withPay = o.withPay;
    const auto b = monthyear::bounds(month, year);
    const auto off = workcal::daysOff(dm, year, month);
    // m.dayOff gets one flag for each day of the month, which readOutput reads by day index.
    for (int d = 0; d < b.start.daysInMonth(); ++d) m.dayOff << off[std::size_t(d)];
    // readOutput must precede readHours, which reuses its categories; pay is read only when asked
    // for.
    readOutput(dm, m, b);
    readHours(dm, m, b);
    if (o.withPay)
        readPay(dm, m, b);
    readWorkers(dm, m, b, o.mayUseNorm);
    return m;
}

// Lists the charts in display order: 4 without pay, and 8 with pay, which adds the money charts.
QVector<const Chart *> charts(const Month &m) {
    QVector<const Chart *> all{&m.outputPieces};
    if (m.withPay)
        all << &m.outputMoney;
    all << &m.hours;
    if (m.withPay)
        all << &m.payByGroup << &m.payByType << &m.payByMonth;
    all << &m.mostHours << &m.leastHours;
    return all;
}

}  // namespace overview
