// Exact decimal arithmetic for money: parsing, rounding half to even and half away from zero,
// products and quotients.
#include <QDate>
#include <QTest>
#include <algorithm>
#include <cstdint>

#include "data/db_error.h"
#include "data/decimal.h"

class TstDecimal : public QObject {
    Q_OBJECT
private slots:
    void parseAndRound_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("comma") << "12,5" << 2 << "12.50";
        QTest::newRow("point") << "12.5" << 1 << "12.5";
        QTest::newRow("half to even down") << "2.125" << 2 << "2.12";
        QTest::newRow("half to even up") << "2.135" << 2 << "2.14";
        QTest::newRow("above half") << "2.125001" << 2 << "2.13";
        QTest::newRow("negative") << "-2.125" << 2 << "-2.12";
        QTest::newRow("more than scale") << "0.12345675" << 4 << "0.1235";
        QTest::newRow("integer") << " 7 " << 0 << "7";
        QTest::newRow("leading point") << ".5" << 0 << "0";
        QTest::newRow("1.5 to even") << "1.5" << 0 << "2";
        QTest::newRow("negative to zero") << "-0.004" << 2 << "0.00";
        QTest::newRow("beyond the scale") << "1.5" << 8 << "1.500000";
        QTest::newRow("large negative") << "-12345678901.25" << 1 << "-12345678901.2";
        QTest::newRow("zero fraction") << "-3" << 3 << "-3.000";
    }
    void parseAndRound() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        const auto d = Decimal::parse(text);
        QVERIFY(d.has_value());
        QCOMPARE(d->toString(decimals), expected);
    }

    // Money to the kopeck as a calculator gives it: halves away from zero, only exact halves.
    void roundHalfUp_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half up where even goes down") << "2071.125" << 2 << "2071.13";
        QTest::newRow("half up") << "2.135" << 2 << "2.14";
        QTest::newRow("below half") << "2.124999" << 2 << "2.12";
        QTest::newRow("negative half away") << "-2.125" << 2 << "-2.13";
        QTest::newRow("negative below half") << "-0.004" << 2 << "0.00";
        QTest::newRow("to whole") << "0.5" << 0 << "1";
        QTest::newRow("beyond the scale") << "1.000001" << 8 << "1.000001";
    }
    void roundHalfUp() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        const Decimal r = Decimal::parse(text)->roundHalfUp(decimals);
        QCOMPARE(r.toString(std::max(decimals, 0)), expected);
        QVERIFY_THROWS_EXCEPTION(Refusal, Decimal::fromUnits(INT64_MAX).roundHalfUp(0));
    }

    void rejectsNonNumbers() {
        for (const char *t : {"", "abc", "1.2.3", "1,2,3", "--1", "1e5", "12;"})
            QVERIFY2(!Decimal::parse(QString::fromLatin1(t)).has_value(), t);
    }

    void arithmetic() {
        // The helper rate of a position: price 10 x 0.7 x (12 - 2) / 5 hours = 14.
        const Decimal rate =
            *Decimal::divide(Decimal(10) * *Decimal::parse("0.7") * Decimal(10), Decimal(5));
        QCOMPARE(rate.toString(2), QStringLiteral("14.00"));
        // A day off in shift 4: 10.00 x 2 x 1.5 is exactly 30.
        QCOMPARE((Decimal(10) * Decimal(2) * *Decimal::parse("1.5")).toString(),
                 QStringLiteral("30"));
        QCOMPARE((*Decimal::parse("0.1") + *Decimal::parse("0.2")).toString(),
                 QStringLiteral("0.3"));
        QVERIFY(!Decimal::divide(Decimal(1), Decimal(0)).has_value());
        QCOMPARE(Decimal::divide(Decimal(2), Decimal(3))->toString(4), QStringLiteral("0.6667"));
    }

    void fromDatabaseValues() {
        QCOMPARE(Decimal::fromVariant(QVariant(QStringLiteral("12.3400"))).toString(),
                 QStringLiteral("12.34"));
        QCOMPARE(Decimal::fromVariant(QVariant(0.1)).toString(), QStringLiteral("0.1"));
        QCOMPARE(Decimal::fromVariant(QVariant(42)).toString(), QStringLiteral("42"));
        QVERIFY(Decimal::fromVariant(QVariant()).isZero());
        QCOMPARE(Decimal::fromVariant(QVariant(1e-7)).toString(), QStringLiteral("0"));
        QCOMPARE(Decimal::fromVariant(QVariant(2.5e-6)).toString(), QStringLiteral("0.000002"));
    }

    // A value that is no number, or one the range cannot hold, is said so: never a silent 0.
    void unreadableDatabaseValues_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        const QString tooLarge = Decimal::overflowText();
        QTest::newRow("text") << QVariant(QStringLiteral("12,3 р."))
                              << "Значение «12,3 р.» не является числом.";
        QTest::newRow("long numeric") << QVariant(QStringLiteral("12345678901234.5")) << tooLarge;
        QTest::newRow("large double") << QVariant(1e20) << tooLarge;
        QTest::newRow("infinity") << QVariant(qInf()) << "Значение «inf» не является числом.";
        QTest::newRow("large integer") << QVariant(qlonglong(1) << 62) << tooLarge;
        QTest::newRow("unsigned past range") << QVariant(~qulonglong(0)) << tooLarge;
        QTest::newRow("date") << QVariant(QDate(2026, 11, 1))
                              << "Значение «2026-11-01» не является числом.";
    }
    void unreadableDatabaseValues() {
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        try {
            Decimal::fromVariant(value);
            QFAIL("read as a number");
        } catch (const Refusal &e) {
            QCOMPARE(e.text(), message);
        }
    }
};

QTEST_APPLESS_MAIN(TstDecimal)
#include "tst_decimal.moc"
