#include "data/decimal.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "data/db_error.h"

namespace {

using i128 = __int128;

// n / d rounded half to even (d > 0).
i128 divRoundHalfEven(i128 n, i128 d) {
    i128 q = n / d;
    i128 r = n % d;
    if (r == 0)
        return q;
    const bool neg = r < 0;
    if (neg)
        r = -r;
    const i128 twice = 2 * r;
    bool up = twice > d || (twice == d && (q % 2 != 0));
    if (up)
        q += neg ? -1 : 1;
    return q;
}

// A value in units, or Refusal when it leaves the range.
Decimal checked(i128 units) {
    if (units > i128(INT64_MAX) || units < -i128(INT64_MAX))
        throw Refusal(Decimal::overflowText());
    return Decimal::fromUnits(std::int64_t(units));
}

std::int64_t pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

namespace {

bool isBlank(QChar c) {
    const char16_t u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

}  // namespace

// Blanks, a sign, digits, a point or comma and more digits, blanks: read in one pass (every
// number a grid shows or sums comes through here).
std::optional<Decimal> Decimal::parse(const QString &text) {
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    while (p < end && isBlank(*p)) ++p;
    while (end > p && isBlank(end[-1])) --end;
    bool negative = false;
    if (p < end && (*p == QLatin1Char('+') || *p == QLatin1Char('-')))
        negative = *p++ == QLatin1Char('-');
    const QChar *intStart = p;
    while (p < end && isDigit(*p)) ++p;
    const qsizetype intDigits = p - intStart;
    const QChar *fracStart = p, *fracEnd = p;
    if (p < end && (*p == QLatin1Char('.') || *p == QLatin1Char(','))) {
        fracStart = ++p;
        while (p < end && isDigit(*p)) ++p;
        fracEnd = p;
    }
    if (p != end)
        return std::nullopt;
    const qsizetype fracDigits = fracEnd - fracStart;
    if ((intDigits == 0 && fracDigits == 0) || intDigits > 12)
        return std::nullopt;
    i128 whole = 0;
    for (const QChar *d = intStart; d < intStart + intDigits; ++d)
        whole = whole * 10 + (d->unicode() - '0');
    i128 units = whole * One;
    if (fracDigits > 0) {
        // Keep one digit beyond the scale for rounding, drop the rest after rounding.
        const int keep = int(std::min<qsizetype>(fracDigits, Scale + 1));
        i128 f = 0;
        for (int k = 0; k < keep; ++k) f = f * 10 + (fracStart[k].unicode() - '0');
        if (keep == Scale + 1) {
            // Digits beyond the kept one break a tie upwards when any of them is not zero.
            bool sticky = false;
            for (const QChar *d = fracStart + keep; d < fracEnd && !sticky; ++d)
                sticky = *d != QLatin1Char('0');
            f = divRoundHalfEven(f * 2 + (sticky ? 1 : 0), 20);
        } else {
            f *= pow10(Scale - keep);
        }
        units += f;
    }
    if (negative)
        units = -units;
    return fromUnits(std::int64_t(units));
}

Decimal Decimal::fromInteger(std::int64_t v) {
    return checked(i128(v) * One);
}

Decimal Decimal::fromVariant(const QVariant &v) {
    if (v.isNull() || !v.isValid())
        return {};
    const auto unreadable = [&v] {
        return Refusal(QStringLiteral("Значение «%1» не является числом.").arg(v.toString()));
    };
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        const QString text = v.toString();
        if (const auto d = parse(text))
            return *d;
        // A number too large for the range is told as such, anything else as no number.
        static const QRegularExpression digits(QStringLiteral("^\\s*[+-]?\\d+(?:[.,]\\d*)?\\s*$"));
        if (digits.match(text).hasMatch())
            throw Refusal(overflowText());
        throw unreadable();
    }
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw unreadable();
        if (std::fabs(d) >= double(INT64_MAX) / One)
            throw Refusal(overflowText());
        // Shortest text that reads back as the same double, then exact decimal; a very small
        // value written with an exponent is read in plain digits.
        QString text = QString::number(d, 'g', 15);
        if (text.contains(QLatin1Char('e')))
            text = QString::number(d, 'f', Scale + 1);
        if (const auto r = parse(text))
            return *r;
        throw unreadable();
    }
    if (v.typeId() == QMetaType::ULongLong && v.toULongLong() > qulonglong(INT64_MAX))
        throw Refusal(overflowText());
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (!ok)
        throw unreadable();
    return checked(i128(n) * One);
}

Decimal Decimal::round(int decimals) const {
    if (decimals >= Scale)
        return *this;
    const std::int64_t step = pow10(Scale - decimals);
    return fromUnits(std::int64_t(divRoundHalfEven(m_units, step) * step));
}

Decimal Decimal::roundHalfUp(int decimals) const {
    if (decimals >= Scale)
        return *this;
    const std::int64_t step = pow10(Scale - decimals);
    const std::int64_t half = step / 2;
    const i128 q = (i128(m_units < 0 ? -m_units : m_units) + half) / step;
    return checked((m_units < 0 ? -q : q) * step);
}

QString Decimal::toString(int decimals) const {
    const Decimal r = round(decimals);
    const bool negative = r.m_units < 0;
    std::uint64_t u = negative ? 0 - std::uint64_t(r.m_units) : std::uint64_t(r.m_units);
    // Written from the last digit backwards into a buffer: reports write hundreds of thousands.
    char16_t buf[48];
    char16_t *const end = buf + std::size(buf);
    char16_t *p = end;
    if (decimals > 0) {
        const int shown = std::min(decimals, Scale);
        std::uint64_t fraction = u % One;
        for (int i = Scale; i > shown; --i) fraction /= 10;
        for (int i = 0; i < shown; ++i) {
            *--p = char16_t(u'0' + fraction % 10);
            fraction /= 10;
        }
        *--p = u'.';
    }
    u /= One;
    do {
        *--p = char16_t(u'0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        *--p = u'-';
    return QString(reinterpret_cast<const QChar *>(p), end - p);
}

QString Decimal::toString() const {
    QString s = toString(Scale);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

QString Decimal::overflowText() {
    return QStringLiteral(
        "Слишком большое число: результат расчета выходит за допустимые пределы.");
}

Decimal operator+(Decimal a, Decimal b) {
    return checked(i128(a.m_units) + b.m_units);
}
Decimal operator-(Decimal a, Decimal b) {
    return checked(i128(a.m_units) - b.m_units);
}

Decimal operator*(Decimal a, Decimal b) {
    return checked(divRoundHalfEven(i128(a.m_units) * b.m_units, Decimal::One));
}

std::optional<Decimal> Decimal::divide(Decimal a, Decimal b) {
    if (b.m_units == 0)
        return std::nullopt;
    i128 n = i128(a.m_units) * Decimal::One;
    i128 d = b.m_units;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return checked(divRoundHalfEven(n, d));
}

std::optional<Decimal> Decimal::divide(Decimal a, Decimal b, int decimals) {
    if (b.m_units == 0)
        return std::nullopt;
    decimals = std::clamp(decimals, 0, Scale);
    const std::int64_t step = pow10(Scale - decimals);
    i128 n = i128(a.m_units) * pow10(decimals);
    i128 d = b.m_units;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return checked(divRoundHalfEven(n, d) * step);
}
