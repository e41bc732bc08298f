#pragma once

#include <QDate>
#include <QString>

class TDataModule6;

// A small shop's November 2026 (30 days, the 1st a Sunday) with figures worked out by hand:
// piece work with rejects (one row's rejects equal its quantity), a helper's row, the two kinds
// of operator rows, day, night and weekend hourly entries, and records just outside the month.
// The month's timesheet rows are rebuilt from the records.
namespace paymonth {

struct Shop {
    int astakhov = 0, belov = 0;
    int product = 0, group = 0;  // the product of the piece work and its group
    // Астахов's figures.
    QString pieceMoney = QStringLiteral("86.60");  // 20 + 0 + 5 + helper 21 + operators 40.60
    int pieceHours = 25;
    QString pieceRate = QStringLiteral("3.46");  // 86.60 / 25
    QString maintenanceDay = QStringLiteral("1500.00"),
            maintenanceNight = QStringLiteral("1080.00");
    QString averageRate = QStringLiteral("2560.00");
    QString total = QStringLiteral("5226.60");  // piece work and hourly work
    int totalHours = 37;
    QString inGroup = QStringLiteral("2626.00");   // the product's group: 46 + 2580
    QString inCommon = QStringLiteral("2600.60");  // the common group: 40.60 + 2560
};

// Builds the month on the data module's database (which should hold no records yet).
Shop build(TDataModule6 &dm);

inline const QDate Month(2026, 11, 1);

}  // namespace paymonth
