/*
 * Works out an hourly entry's average piece rate: the piece money, raised for night and day-off
 * work, divided by the hours and rounded to kopecks. It also writes the same calculation out as
 * text with the locale's decimal point.
 */
#include "rules/maintenance/average_rate.h"

#include <QLocale>

namespace rate {

namespace {

// Kopecks rounded as the server rounds a numeric: halves away from zero.
Decimal kopecks(const Decimal &v) {
    // step is one kopeck in units. Adding half a step to the magnitude before truncating rounds
    // halves away from zero, so 2.345 gives 2.35 and -2.345 gives -2.35.
    constexpr std::int64_t step = Decimal::One / 100;
    const std::int64_t u = v.units();
    const std::int64_t a = (u < 0 ? -u : u) + step / 2;
    return Decimal::fromUnits((u < 0 ? -1 : 1) * (a / step) * step);
}

QString local(const QString &number) {
    QString t = number;
    t.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return t;
}

}  // namespace

Decimal averageRate(const PieceWork &p, bool night, bool dayOff) {
    Decimal money = p.money;
    if (night)
        money = money * Decimal::fromUnits(1'200'000);
    if (dayOff)
        money = money * Decimal(2);
    // A division that yields no value gives 0.
    return kopecks(Decimal::divide(money, p.hours).value_or(Decimal()));
}

QString averageRateText(const PieceWork &p, bool night, bool dayOff) {
    QString t = QStringLiteral("сделка за месяц %1 р.").arg(local(p.money.toString(2)));
    if (night)
        t += QStringLiteral(" × 1,2 (ночь)");
    if (dayOff)
        t += QStringLiteral(" × 2 (выходной)");
    return t +
           QStringLiteral(" / %1 ч = %2 р./ч")
               .arg(local(p.hours.toString()), local(averageRate(p, night, dayOff).toString(2)));
}

}  // namespace rate
