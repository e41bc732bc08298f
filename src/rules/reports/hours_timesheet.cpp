/*
 * Builds the banded landscape report of the monthly hours timesheet from the timesheet rows. The
 * header band is repeated on every page and shows the caption, the day numbers 1 to 31 and the
 * total column. Each row gets one detail band with the worker's name, each day's value and their
 * sum, and a footer band prints the page number. Every x position comes from the millimetre
 * constants below, so the three bands line up column by column. prepare wraps build with the
 * month's caption, print name and file name.
 */
#include "rules/reports/hours_timesheet.h"

#include "output/report_values.h"
#include "rules/month_year.h"

namespace hours_timesheet {

QString initialCaption() {
    return QStringLiteral("Данные за:");
}

QString caption(int month, int year) {
    return monthyear::monthName(month) + QLatin1Char(' ') + QString::number(year) +
           QStringLiteral(" г.");
}

namespace {

// Column layout in millimetres across the 277 mm of a landscape A4 page inside its margins.
constexpr double NameWidth = 60;
constexpr double DayWidth = 6.5;
constexpr double TotalWidth = 15;
constexpr double HeaderHeight = 7;
constexpr double LineHeight = 5.5;

// Left edge of a day's box: day 1 starts right after the name column at 60, and day 31 starts at
// 60 + 30 × 6.5 = 255.
double dayX(int day) {
    return NameWidth + (day - 1) * DayWidth;
}
// TotalX is 60 + 31 × 6.5 = 261.5, the same as dayX(32), and RightEdge is 276.5, just inside the
// 277 mm width.
constexpr double TotalX = NameWidth + 31 * DayWidth;
constexpr double RightEdge = TotalX + TotalWidth;

QFont font(const QString &family, int points, bool bold = false) {
    QFont f(family, points);
    f.setBold(bold);
    return f;
}

// Dotted lines at both sides of every day box.
void dayLines(report::Band &band, double height) {
    // Running to 32 draws the left edge of each of the 31 boxes plus the right edge of day 31,
    // which is dayX(32) = TotalX.
    for (int d = 1; d <= 32; ++d) band.line(dayX(d), 0, dayX(d), height, Qt::DotLine);
}

}  // namespace

report::Report build(const report::Rows &rows, const QString &caption) {
    using namespace report;
    Report r;
    r.layout = a4(QPageLayout::Landscape, 10);
    r.rows = rows;
    r.repeatHeader = true;

    // The caption is copied into the lambda so the band can still be drawn after build returns;
    // the Range argument is not used.
    r.header = [caption](Range) {
        Band b;
        b.height = HeaderHeight;
        const QFont bold = font(QStringLiteral("Arial"), 10, true);
        b.text(0, 0, NameWidth, HeaderHeight, caption, font(QStringLiteral("Arial"), 10, true),
               Qt::AlignLeft | Qt::AlignVCenter);
        for (int d = 1; d <= 31; ++d)
            b.text(dayX(d), 0, DayWidth, HeaderHeight, QString::number(d), bold);
        b.text(TotalX, 0, TotalWidth, HeaderHeight, QStringLiteral("Итого"), bold);
        b.line(0, 0, RightEdge, 0);
        b.line(0, HeaderHeight, RightEdge, HeaderHeight);
        dayLines(b, HeaderHeight);
        return b;
    };

    // rows is captured by value for the same reason. A day whose column sd1…sd31 is null stays
    // blank and adds nothing, so 8, null, 4 print "8", "", "4" with a total of 12.
    r.detail = [rows](int row) {
        Band b;
        b.height = LineHeight;
        const QFont value = font(QStringLiteral("Microsoft Sans Serif"), 9);
        b.text(0, 0, NameWidth, LineHeight, rows.value(row, QStringLiteral("fio")).toString(),
               value, Qt::AlignLeft | Qt::AlignVCenter);
        qlonglong total = 0;  // empty days count as 0
        for (int d = 1; d <= 31; ++d) {
            const QVariant v = rows.value(row, QStringLiteral("sd%1").arg(d));
            if (v.isNull())
                continue;
            total += v.toLongLong();
            b.text(dayX(d), 0, DayWidth, LineHeight, v.toString(), value);
        }
        b.text(TotalX, 0, TotalWidth, LineHeight, QString::number(total),
               font(QStringLiteral("Microsoft Sans Serif"), 9, true));
        b.line(0, 0, RightEdge, 0, Qt::DotLine);
        b.line(0, LineHeight, RightEdge, LineHeight, Qt::DotLine);
        dayLines(b, LineHeight);
        return b;
    };

    r.pageFooter = [](int page) {
        Band b;
        b.height = 6;
        b.text(RightEdge - 30, 0, 30, 6, QString::number(page),
               font(QStringLiteral("MS Sans Serif"), 10), Qt::AlignRight | Qt::AlignVCenter);
        return b;
    };
    r.name = QStringLiteral("Табель по времени ") + caption;
    return r;
}

report::Report prepare(const report::Rows &rows, int month, int year) {
    report::Report r = build(rows, caption(month, year));
    // build names the report from the bare caption, and this replaces that name with the "за"
    // form. The file name pads the month to two digits, so month 3 of 2024 ends in "03.2024".
    r.name = QStringLiteral("Табель по времени за ") + caption(month, year);
    r.fileName =
        QStringLiteral("Табель по времени за %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    return r;
}

}  // namespace hours_timesheet
