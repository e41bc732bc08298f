/*
 * Supplies the Russian month names, the years a year box offers and the half-open date range of a
 * month.
 */
#include "rules/month_year.h"

#include <algorithm>

namespace monthyear {

const QStringList &monthNames() {
    static const QStringList names{
        QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    return names;
}

QString monthName(int month) {
    return month >= 1 && month <= 12 ? monthNames().at(month - 1) : QString();
}

QList<int> yearList(const QList<int> &years, int currentYear, int selected) {
    QList<int> all = years;
    all << currentYear << currentYear + 1;
    // A selected year of 0 or less is not added.
    if (selected > 0)
        all << selected;
    // Sorting comes first because std::unique drops only adjacent repeats.
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

MonthBounds bounds(int month, int year) {
    const QDate start(year, month, 1);
    // end is start.addMonths(1), so December ends on January 1 of the next year; a month outside
    // 1..12 gives an invalid QDate.
    return {start, start.addMonths(1)};
}

}  // namespace monthyear
