#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

// Exact decimal number for money, prices and rates: a fixed-point value with six decimals
// (up to about 9.2 million million).
// Products and quotients are rounded to six decimals half to even; round() rounds to fewer
// decimals half to even, as the pay rules require.
class Decimal {
public:
    static constexpr int Scale = 6;
    static constexpr std::int64_t One = 1'000'000;

    constexpr Decimal() = default;
    constexpr Decimal(int v) : m_units(std::int64_t(v) * One) {}  // NOLINT: implicit on purpose

    // Parses "12.5", "12,5", "-3", " 7 "; nullopt for anything else.
    static std::optional<Decimal> parse(const QString &text);
    // Reads a database value: NUMERIC arrives as text, others as numbers; null reads as 0. A
    // value that is no number, or one outside the range, is a Refusal saying so, never a 0.
    static Decimal fromVariant(const QVariant &v);
    // A whole number; Refusal when it leaves the range.
    static Decimal fromInteger(std::int64_t v);
    static Decimal fromUnits(std::int64_t units) {
        Decimal d;
        d.m_units = units;
        return d;
    }

    std::int64_t units() const { return m_units; }
    Decimal round(int decimals) const;
    // Rounded to fewer decimals with halves away from zero: money as a calculator and the
    // server's round() give it (2071.125 is 2071.13).
    Decimal roundHalfUp(int decimals) const;
    // Plain text with a point, trailing zeros dropped ("12.5", "30", "-0.25").
    QString toString() const;
    // Text with exactly the given decimals ("30.00").
    QString toString(int decimals) const;
    double toDouble() const { return double(m_units) / One; }
    bool isZero() const { return m_units == 0; }

    // Sums, differences and products that leave the range never wrap: they throw Refusal
    // ("Слишком большое число...") and the action writes nothing.
    friend Decimal operator+(Decimal a, Decimal b);
    friend Decimal operator-(Decimal a, Decimal b);
    friend Decimal operator*(Decimal a, Decimal b);
    static QString overflowText();
    // Division by zero has no value: nullopt.
    static std::optional<Decimal> divide(Decimal a, Decimal b);
    // The quotient rounded once, half to even, to the given decimals (0..Scale).
    static std::optional<Decimal> divide(Decimal a, Decimal b, int decimals);
    friend auto operator<=>(Decimal a, Decimal b) = default;

private:
    std::int64_t m_units = 0;
};
