#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "data/decimal.h"
#include "output/banded_report.h"

// Values as the printed reports show them: sums over a band's rows in exact decimals, masks
// with fixed decimals ("#0.00"), the plain form of a number, and empty for a division by zero.
namespace report {

inline Decimal number(const QVariant &v) {
    return Decimal::fromVariant(v);
}

inline Decimal sum([[maybe_unused]] const Rows &rows, Range range,
                   const std::function<Decimal(int row)> &f) {
    Decimal total;
    for (int r = range.begin; r < range.end; ++r) total = total + f(r);
    return total;
}

inline Decimal sum(const Rows &rows, Range range, const QString &field) {
    return sum(rows, range, [&rows, &field](int r) { return number(rows.value(r, field)); });
}

// The number with the decimal point of the user's locale.
inline QString localized(QString text) {
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// A mask with the given decimals: "#0.00" is masked(v, 2), "#0" masked(v, 0).
inline QString masked(const Decimal &v, int decimals) {
    return localized(v.round(decimals).toString(decimals));
}
inline QString masked(const std::optional<Decimal> &v, int decimals) {
    return v ? masked(*v, decimals) : QString();
}

// A number without a mask: as it is, without trailing zeros.
inline QString plain(const Decimal &v) {
    return localized(v.toString());
}
inline QString plain(const std::optional<Decimal> &v) {
    return v ? plain(*v) : QString();
}

// The pay without the coefficient named "р/к": the amount divided by 1.2.
inline Decimal withoutCoefficient(const Decimal &v) {
    return Decimal::divide(v, Decimal::fromUnits(1'200'000)).value_or(Decimal());
}

}  // namespace report
