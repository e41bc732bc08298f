#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "data/decimal.h"
#include "rules/timesheets/figure_source.h"

class TDataModule6;

// The figures of a month at a glance: output and hours by day, pay by nomenclature group, by
// operation type and against the previous months, the workers furthest over and under their
// norm. Every value carries the records it is made of, so that a chart leads to them.
namespace overview {

// One series of a chart: a value for each category, each with its records.
struct Series {
    QString name;
    QVector<Decimal> values;
    // The records of each value; a source of neither journal rows nor entries has none (a norm).
    QVector<drill::Source> sources;
    bool hasRecords(int i) const { return sources[i].journal || sources[i].hourly; }
};

struct Chart {
    QString title;
    QString unit;  // "шт.", "ч", "р."
    QStringList categories;
    QVector<Series> series;
    bool money = false;  // the figures are money: two decimals
};

// The charts of one month.
struct Month {
    int year = 0, month = 0;
    QVector<bool> dayOff;  // for each day of the month: a day off or a holiday
    Chart outputPieces, hours, mostHours, leastHours;
    // Pay: read only for a role that may read pay (empty otherwise).
    bool withPay = false;
    Chart outputMoney, payByGroup, payByType, payByMonth;
    // What the workers' hours are measured against: the production calendar's norm or the
    // shop's median.
    bool calendarNorm = false;
};

struct Options {
    bool withPay = false;     // the office and the service; the server refuses pay to the rest
    bool mayUseNorm = false;  // the role may read the norm of hours (office and service)
};

// Reads the charts of a month. Throws DbError as the data layer does.
Month read(TDataModule6 &dm, int year, int month, const Options &options);

// The charts of the month in the order the window shows them.
QVector<const Chart *> charts(const Month &m);

// How many workers each of the two lists of workers shows.
inline constexpr int WorkersShown = 10;

}  // namespace overview
