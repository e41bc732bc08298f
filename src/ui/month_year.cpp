/*
 * Combo-box helpers for month and year pickers, plus the month names and a month's date range. The
 * fill functions block the box's signals while refilling, so handlers see no interim index
 * changes.
 */
#include "ui/month_year.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>

namespace monthyear {

const QStringList &monthNames() {
    static const QStringList names{
        QStringLiteral("Январь"),   QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"),   QStringLiteral("Май"),     QStringLiteral("Июнь"),
        QStringLiteral("Июль"),     QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"),  QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};
    return names;
}

QString monthName(int month) {
    return month >= 1 && month <= 12 ? monthNames().at(month - 1) : QString();
}

void fillMonths(QComboBox *box) {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(monthNames());
}

// A currentIndex of -1, as in an empty box, maps to month 1.
int chosenMonth(const QComboBox *box) { return std::max(0, box->currentIndex()) + 1; }

QList<int> yearList(const QList<int> &years, int currentYear, int selected) {
    QList<int> all = years;
    // The current and next years are always offered, as is a positive selected year. The list is
    // then sorted and has its duplicates removed, so a list already holding the current year keeps
    // one copy of it.
    all << currentYear << currentYear + 1;
    if (selected > 0) all << selected;
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

void fillYears(QComboBox *box, const QList<int> &years, int selected) {
    const QSignalBlocker quiet(box);
    box->clear();
    for (int y : years) box->addItem(QString::number(y), y);
    // findData gives -1 for a year not in the list, which leaves the box with nothing selected.
    box->setCurrentIndex(box->findData(selected));
}

int chosenYear(const QComboBox *box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

MonthBounds bounds(int month, int year) {
    const QDate start(year, month, 1);
    // A half-open range, from the month's first day to the first day of the next month. An invalid
    // month or year gives invalid dates.
    return {start, start.addMonths(1)};
}

}  // namespace monthyear
