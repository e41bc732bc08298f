// Month and year boxes: the widgets that show the month names and year lists.
#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>

#include "ui/month_year.h"

namespace monthyear {

void fillMonths(QComboBox *box) {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(monthNames());
}

int chosenMonth(const QComboBox *box) {
    return std::max(0, box->currentIndex()) + 1;
}

void fillYears(QComboBox *box, const QList<int> &years, int selected) {
    const QSignalBlocker quiet(box);
    box->clear();
    for (int y : years) box->addItem(QString::number(y), y);
    box->setCurrentIndex(box->findData(selected));
}

int chosenYear(const QComboBox *box) {
    return box->currentIndex() < 0 ? 0 : box->currentData().toInt();
}

}  // namespace monthyear
