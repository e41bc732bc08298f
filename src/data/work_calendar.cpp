#include "data/work_calendar.h"

#include <QHash>
#include <QLocale>
#include <QSqlQuery>

#include "data/data_module.h"
#include "data/dataset.h"

namespace workcal {

namespace {

const char *const kDays =
    "select d, kind, entered from accounts_dep.calendar(:d1::date, :d2::date)";

// Whether the connection's database holds the calendar, asked once per connection.
bool asked(const QSqlDatabase &db) {
    static QHash<QString, bool> known;
    const auto it = known.constFind(db.connectionName());
    if (it != known.constEnd())
        return *it;
    QSqlQuery q(db);
    const bool has =
        q.exec(QStringLiteral(
            "select to_regprocedure('accounts_dep.calendar(date,date)') is not null")) &&
        q.next() && q.value(0).toBool();
    known.insert(db.connectionName(), has);
    return has;
}

Kind weekdayKind(const QDate &d) {
    return isWeekend(d) ? Kind::DayOff : Kind::Working;
}

}  // namespace

bool available(const QSqlDatabase &db) {
    return asked(db);
}

Kind Days::at(const QDate &d) const {
    const qint64 i = first.isValid() ? first.daysTo(d) : -1;
    if (i < 0 || i >= kinds.size())
        return weekdayKind(d);
    return kinds[int(i)];
}

namespace {

// The days from `from` to `to` by the weekday, then as the calendar's statement on q says.
Days readOn(DataSet *q, const QDate &from, const QDate &to) {
    Days days;
    days.first = from;
    const int n = int(qMax<qint64>(0, from.daysTo(to)));
    for (int i = 0; i < n; ++i) {
        days.kinds.append(weekdayKind(from.addDays(i)));
        days.entered.append(false);
    }
    if (n == 0 || !q)
        return days;
    q->setParam(QStringLiteral("d1"), from);
    q->setParam(QStringLiteral("d2"), to);
    q->Close();
    q->Open();
    for (int r = 0; r < q->RecordCount(); ++r) {
        const qint64 i = from.daysTo(q->valueAt(r, 0).toDate());
        if (i < 0 || i >= n)
            continue;
        days.kinds[int(i)] = kindOf(q->valueAt(r, 1).toString());
        days.entered[int(i)] = q->valueAt(r, 2).toBool();
    }
    q->Close();
    return days;
}

std::array<bool, 31> offOf(const Days &days) {
    std::array<bool, 31> off{};
    for (int i = 0; i < days.kinds.size() && i < 31; ++i) off[i] = isDayOff(days.kinds[i]);
    return off;
}

}  // namespace

Days read(const QSqlDatabase &db, const QDate &from, const QDate &to) {
    if (from >= to || !available(db))
        return readOn(nullptr, from, to);
    DataSet q(QStringLiteral("calendar"));
    q.setDatabase(db);
    q.setSql(QString::fromLatin1(kDays));
    return readOn(&q, from, to);
}

Days read(TDataModule6 &dm, const QDate &from, const QDate &to) {
    if (from >= to || !available(dm.ADO_DB))
        return readOn(nullptr, from, to);
    return readOn(&dm.kept(QString::fromLatin1(kDays)), from, to);
}

Days month(const QSqlDatabase &db, int year, int month) {
    const QDate first(year, month, 1);
    return read(db, first, first.addMonths(1));
}

Days month(TDataModule6 &dm, int year, int month) {
    const QDate first(year, month, 1);
    return read(dm, first, first.addMonths(1));
}

bool isDayOff(const QSqlDatabase &db, const QDate &d) {
    return read(db, d, d.addDays(1)).dayOff(d);
}

bool isDayOff(TDataModule6 &dm, const QDate &d) {
    return read(dm, d, d.addDays(1)).dayOff(d);
}

std::array<bool, 31> daysOff(const QSqlDatabase &db, int year, int month) {
    return offOf(workcal::month(db, year, month));
}

std::array<bool, 31> daysOff(TDataModule6 &dm, int year, int month) {
    return offOf(workcal::month(dm, year, month));
}

qint64 hundredths(Kind k, qint64 weekHundredths) {
    switch (k) {
        case Kind::Working:
            return weekHundredths / 5;
        case Kind::Shortened:
            return weekHundredths / 5 - 100;
        case Kind::DayOff:
        case Kind::Holiday:
            break;
    }
    return 0;
}

Norm norm(const Days &days, const QDate &from, const QDate &to) {
    Norm n;
    for (QDate d = from; d < to; d = d.addDays(1)) {
        const Kind k = days.at(d);
        if (isDayOff(k)) {
            ++n.daysOff;
            continue;
        }
        ++n.workingDays;
        for (int w = 0; w < 3; ++w) n.hours[w] += hundredths(k, StandardWeeks[w] * 100);
    }
    return n;
}

QString hoursText(qint64 hundredths) {
    // Whole hours bare; otherwise as many decimals as the value has (one or two).
    const bool negative = hundredths < 0;
    const qint64 a = negative ? -hundredths : hundredths;
    QString t = QString::number(a / 100);
    const qint64 frac = a % 100;
    if (frac != 0) {
        t += QLatin1Char(',');
        t += frac % 10 == 0 ? QString::number(frac / 10)
                            : QStringLiteral("%1").arg(frac, 2, 10, QLatin1Char('0'));
    }
    return negative ? QLatin1Char('-') + t : t;
}

}  // namespace workcal
