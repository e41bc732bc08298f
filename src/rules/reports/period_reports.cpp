/*
 * Turns a report kind and a period into a query and a printed banded report over that query's
 * rows. makeQuery picks the statement and setPeriod fills its period parameters. prepare lays out
 * the rows through build and then names the file by the period. build dispatches to one layout
 * function per kind. Each layout returns a Report whose lambdas capture the rows by value and draw
 * header, group, detail and summary bands in millimetres across a 190 mm wide page. The anonymous
 * namespace holds the shared pieces: fonts, greys, the caption header, the Totals frame and
 * lastOf.
 */
#include "rules/reports/period_reports.h"

#include "data/data_module.h"
#include "data/dataset.h"
#include "output/report_values.h"
#include "rules/reports/period_reports_sql.h"

namespace period_reports {

using namespace report;

// Chooses the statement and the dataset name by kind; Workers and Products share the name
// t_Report. The DataSet is created with the given parent and has no period yet, so setPeriod has
// to fill its parameters before use.
DataSet *makeQuery(Kind kind, const QSqlDatabase &db, QObject *parent) {
    const char *sql = nullptr;
    QString name = QStringLiteral("t_Report");
    switch (kind) {
        case Kind::Workers:
            sql = period_sql::Workers;
            break;
        case Kind::Products:
            sql = period_sql::Products;
            break;
        case Kind::WorkerDetail:
            sql = period_sql::WorkerDetail;
            name = QStringLiteral("w_Report");
            break;
        case Kind::ProductDetail:
            sql = period_sql::ProductDetail;
            name = QStringLiteral("i_Report");
            break;
    }
    auto *ds = new DataSet(name, parent);
    ds->setDatabase(db);
    ds->setSql(QString::fromUtf8(sql));
    return ds;
}

// Names the parameters data1 up to data(2 × pairs), giving odd numbers the start and even numbers
// the end. Workers uses 6 pairs (data1 to data12), WorkerDetail 11 (data1 to data22) and the other
// kinds 1 (data1, data2). For example, i = 3 gets start and i = 4 gets end. Both dates go in
// unchanged, so for statements that select date < end, end is the first day outside the period.
void setPeriod(DataSet &query, Kind kind, const QDate &start, const QDate &end) {
    const int pairs = kind == Kind::Workers ? 6 : kind == Kind::WorkerDetail ? 11 : 1;
    for (int i = 1; i <= pairs * 2; ++i)
        query.setParam(QStringLiteral("data%1").arg(i), i % 2 ? start : end);
}

// Gives the bare report name used in titles and file names; a value outside the four kinds yields
// an empty string.
QString name(Kind kind) {
    switch (kind) {
        case Kind::Workers:
            return QStringLiteral("Отчет по рабочим");
        case Kind::Products:
            return QStringLiteral("Отчет по продукции");
        case Kind::WorkerDetail:
            return QStringLiteral("Детальный отчет по рабочим");
        case Kind::ProductDetail:
            return QStringLiteral("Детальный отчет по продукции");
    }
    return {};
}

// Builds the printed heading: three leading spaces, the name, then both dates as dd.MM.yyyy. build
// trims those spaces off again when it names the report.
QString title(Kind kind, const QDate &start, const QDate &end) {
    const QString f = QStringLiteral("dd.MM.yyyy");
    return QStringLiteral("   ") + name(kind) + QStringLiteral(" за период с ") +
           start.toString(f) + QStringLiteral(" по ") + end.toString(f);
}

// A period that starts on day 1 of a month and ends on day 1 of the next month counts as a
// calendar month and is named by the start's MM.yyyy. Any other period, such as one starting on
// the 15th, gets both dates in full. Because end is compared with start.addMonths(1), a two-month
// period on month boundaries also takes the long form.
QString fileName(Kind kind, const QDate &start, const QDate &end) {
    if (start.day() == 1 && end == start.addMonths(1))
        return name(kind) + QStringLiteral(" за ") + start.toString(QStringLiteral("MM.yyyy"));
    const QString f = QStringLiteral("dd.MM.yyyy");
    return name(kind) + QStringLiteral(" с ") + start.toString(f) + QStringLiteral(" по ") +
           end.toString(f);
}

// build has already set fileName to the trimmed title; this assignment has to come after it so the
// period-based name replaces that one.
report::Report prepare(Kind kind, const report::Rows &rows, const QDate &start, const QDate &end) {
    report::Report r = build(kind, rows, title(kind, start, end));
    r.fileName = fileName(kind, start, end);
    return r;
}

namespace {

constexpr double Width = 190;   // A4 upright inside 10 mm margins
constexpr double Spacer = 0.5;  // the thin band under the report header
// Fill colours: HeaderGrey behind the report header and page captions, GroupGrey behind group
// headers, TotalsGrey behind the summary frame and TotalsValueGrey behind each summary value.
const QColor HeaderGrey(244, 244, 244);
const QColor GroupGrey(224, 224, 224);
const QColor TotalsGrey(220, 220, 220);
const QColor TotalsValueGrey(239, 239, 239);
// Both alignments include vertical centring, so a text sits in the middle of its box height.
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

// Builds a font from family, point size and boldness; arial and sans only fix the family.
QFont font(const QString &family, int points, bool bold = false) {
    QFont f(family, points);
    f.setBold(bold);
    return f;
}
QFont arial(int points, bool bold = false) {
    return font(QStringLiteral("Arial"), points, bold);
}
QFont sans(int points, bool bold = false) {
    return font(QStringLiteral("MS Sans Serif"), points, bold);
}

// A column of a report: left edge and width in millimetres.
struct Col {
    double x;
    double w;
};

// Reads naimen as an integer: 0 prints as finished products and any other value as blanks. A null
// or non-numeric value converts to 0 and so also prints as finished products.
QString kindText(const QVariant &naimen) {
    return naimen.toInt() == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

// The report header: the title on light grey, the column captions under it, then the spacer.
std::function<Band(Range)> header(const QString &title, const QFont &titleFont,
                                  const QVector<QPair<Col, QString>> &captions) {
    // The band ignores its range. Its height is 6 mm for the title, plus 5 mm when there are
    // captions, plus the 0.5 mm spacer. That gives 11.5 mm with captions and 6.5 mm without.
    return [=](Range) {
        Band b;
        const double titleH = 6;
        const double captionH = captions.isEmpty() ? 0 : 5;
        b.height = titleH + captionH + Spacer;
        // An empty text that only carries the grey background across the title and caption rows
        // together; the spacer below it stays uncoloured.
        b.text(0, 0, Width, titleH + captionH, QString(), arial(10), Left, HeaderGrey);
        b.text(0, 0, Width, titleH, title, titleFont, Left);
        // Captions sit directly under the title at y = 6, each in its own column, so they line up
        // with the detail texts below.
        for (const auto &c : captions)
            b.text(c.first.x, titleH, c.first.w, captionH, c.second, arial(10, true));
        return b;
    };
}

// The column captions again at the top of every later page.
std::function<Band()> pageCaptions(const QVector<QPair<Col, QString>> &captions) {
    // A 5 mm caption row plus the spacer gives 5.5 mm; using the same caption list as header keeps
    // both rows aligned with the columns.
    return [=] {
        Band b;
        b.height = 5 + Spacer;
        b.text(0, 0, Width, 5, QString(), arial(10), Left, HeaderGrey);
        for (const auto &c : captions)
            b.text(c.first.x, 0, c.first.w, 5, c.second, arial(10, true));
        return b;
    };
}

// The mark of a group's name on a page the group goes on to.
QString continued(const QString &name) {
    return name + QStringLiteral(" (продолжение)");
}

// A group header: the group's value at the left.
Band groupHeader(const QString &value, const QColor &background) {
    // The band is 6 mm high, with the background set on the whole band rather than on a text.
    Band b;
    b.height = 6;
    b.background = background;
    b.text(0, 0, Width, 6, value, arial(10, true), Left);
    return b;
}

// The totals band: a frame around it, values bold on a lighter grey.
struct Totals {
    Band band;
    double lineH = 6.5;
    // Each line is 6.5 mm, plus 1 mm overall for 0.5 mm of padding above and below: 4 lines give
    // 27 mm and 1 line gives 7.5 mm.
    explicit Totals(int lines, const QColor &background) {
        band.height = lines * lineH + 1;
        band.background = background;
        band.frame = true;
    }
    void caption(int line, Col c, const QString &text) {
        // Line n starts 0.5 mm below the top plus n line heights. Captions are right-aligned so
        // they end at the column edge next to their value.
        band.text(c.x, 0.5 + line * lineH, c.w, lineH, text, sans(11, true), Right);
    }
    void value(int line, Col c, const QString &text) {
        // The value box is inset 0.5 mm from the top of its line and is 1 mm shorter, leaving a
        // strip of the band's grey around the lighter value grey.
        band.text(c.x, 0.5 + line * lineH + 0.5, c.w, lineH - 1, text, sans(11, true),
                  Qt::AlignCenter, TotalsValueGrey);
    }
    // Lines 1 to 3: maintenance works, average piece rate and the whole, in full and without
    // the regional coefficient.
    void hourlyLines(Col cap, Col full, Col without, Decimal pieceWork, Decimal maintenance,
                     Decimal averageRate) {
        const Decimal total = pieceWork + maintenance + averageRate;
        const QList<QPair<QString, Decimal>> lines{{QStringLiteral("Хоз.р.:"), maintenance},
                                                   {QStringLiteral("Ср.сд.:"), averageRate},
                                                   {QStringLiteral("Итого:"), total}};
        for (int i = 0; i < lines.size(); ++i) {
            caption(i + 1, cap, lines[i].first);
            // Each amount is printed twice, once as is and once through withoutCoefficient, both
            // with 2 decimals.
            value(i + 1, full, masked(lines[i].second, 2));
            value(i + 1, without, masked(withoutCoefficient(lines[i].second), 2));
        }
    }
};

Band pageFooter(int page) {
    Band b;
    b.height = 6;
    // The page number is right-aligned in the last 30 mm of the width, from 160 to 190 mm.
    b.text(Width - 30, 0, 30, 6, QString::number(page), arial(9), Right);
    return b;
}

// Bands every report shares.
Report base(const Rows &rows) {
    // Each layout function starts from this Report and then sets header, groups, detail and
    // summary; the title band is an empty Band.
    Report r;
    r.layout = a4(QPageLayout::Portrait, 10);
    r.rows = rows;
    r.title = [] { return Band{}; };
    r.pageFooter = pageFooter;
    return r;
}

// The value of a field on the last row of a range (the row the band is printed after); 0
// when the range is empty.
Decimal lastOf(const Rows &rows, Range range, const QString &field) {
    // The hourly sums are columns the query repeats on each row it joins them to, so reading one
    // row instead of summing counts them only once. The last row is used because the band follows
    // it. An empty range returns a default Decimal instead of asking it for a last row.
    return range.isEmpty() ? Decimal() : number(rows.value(range.last(), field));
}

Report workers(const Rows &rows, const QString &titleText) {
    // The columns fill the 190 mm width without gaps: 0–45, 45–100, 100–125, 125–157 and 157–190.
    const Col kind{0, 45}, vid{45, 55}, kolvo{100, 25}, summa{125, 32}, summa12{157, 33};
    Report r = base(rows);
    // With no captions, the header is just title and spacer, 6.5 mm high.
    r.header = header(titleText, arial(10, true), {});
    // summa12Of converts each row's amount, so footers sum the converted row values rather than
    // converting the sum.
    const auto summaOf = [rows](int row) { return number(rows.value(row, "summa")); };
    const auto summa12Of = [rows](int row) {
        return withoutCoefficient(number(rows.value(row, "summa")));
    };

    // The outer group is by worker and the inner one by product group name. The query orders its
    // rows by fio and then nom, which keeps each key's rows together.
    Group byWorker;
    byWorker.key = [rows](int row) { return rows.value(row, "fio"); };
    // goesOn switches to the continued mark for a worker whose rows carry on past a page break;
    // the caption over the last column is drawn in both cases.
    const auto workerHeader = [=](Range g, bool goesOn) {
        const QString fio = rows.value(g.begin, "fio").toString();
        Band b = groupHeader(goesOn ? continued(fio) : fio, GroupGrey);
        b.text(summa12.x, 0, summa12.w, 6, QStringLiteral("Сумма без Р/К"), arial(9, true));
        return b;
    };
    byWorker.header = [=](Range g) { return workerHeader(g, false); };
    byWorker.continued = [=](Range g) { return workerHeader(g, true); };
    byWorker.footer = [=](Range g) {
        Band b;
        const double h = 5;
        // Two 5 mm lines plus 0.5 mm, so the rule at the band's bottom edge does not touch the
        // second line.
        b.height = 2 * h + 0.5;
        const Decimal s = sum(rows, g, summaOf);
        const Decimal all = s + lastOf(rows, g, "f_sum78");
        b.text(summa.x, 0, summa.w, h, masked(s, 2), sans(9, true));
        b.text(summa12.x, 0, summa12.w, h, masked(sum(rows, g, summa12Of), 2), sans(9, true));
        b.text(summa.x, h, summa.w, h, masked(all, 2), sans(9, true));
        b.text(summa12.x, h, summa12.w, h, masked(withoutCoefficient(all), 2), sans(9, true));
        b.line(0, b.height, Width, b.height);
        return b;
    };

    Group byProduct;
    byProduct.key = [rows](int row) { return rows.value(row, "nom"); };
    // The white header sets the inner group off from the grey worker header.
    byProduct.header = [rows](Range g) {
        return groupHeader(rows.value(g.begin, "nom").toString(), Qt::white);
    };
    byProduct.continued = [rows](Range g) {
        return groupHeader(continued(rows.value(g.begin, "nom").toString()), Qt::white);
    };
    byProduct.footer = [=](Range g) {
        Band b;
        const double h = 5;
        b.height = 2 * h;
        const QFont v = sans(9, true);
        const Decimal f7 = lastOf(rows, g, "f_sum7");
        const Decimal f8 = lastOf(rows, g, "f_sum8");
        const Decimal s = sum(rows, g, summaOf);
        b.text(0, 0, 15, h, QStringLiteral("Хоз.р.:"), v, Left);
        b.text(15, 0, 20, h, masked(f7, 2), v);
        b.text(35, 0, 15, h, QStringLiteral("Ср. сд.:"), v, Left);
        b.text(50, 0, 20, h, masked(f8, 2), v);
        b.text(kolvo.x, 0, kolvo.w, h, plain(sum(rows, g, QStringLiteral("kolvo"))), v);
        b.text(summa.x, 0, summa.w, h, masked(s, 2), v);
        b.text(summa12.x, 0, summa12.w, h, masked(sum(rows, g, summa12Of), 2), v);
        b.text(kolvo.x, h, kolvo.w, h, QStringLiteral("Итого:"), v, Right);
        b.text(summa.x, h, summa.w, h, masked(s + f7 + f8, 2), v);
        b.text(summa12.x, h, summa12.w, h, masked(withoutCoefficient(s + f7 + f8), 2), v);
        return b;
    };
    r.groups = {byWorker, byProduct};

    // One 5 mm line per query row; only piece work is shown per row, and the hourly sums appear in
    // the footers.
    r.detail = [=](int row) {
        Band b;
        b.height = 5;
        const QFont v = sans(9);
        b.text(kind.x, 0, kind.w, 5, kindText(rows.value(row, "naimen")), v, Left);
        b.text(vid.x, 0, vid.w, 5, rows.value(row, "vid").toString(), v);
        b.text(kolvo.x, 0, kolvo.w, 5, plain(number(rows.value(row, "kolvo"))), v);
        b.text(summa.x, 0, summa.w, 5, masked(summaOf(row), 2), v);
        return b;
    };

    r.summary = [=](Range all) {
        Totals t(4, TotalsGrey);
        const Col caption{kind.x + 55, 70};
        const Decimal s = sum(rows, all, summaOf);
        const Decimal f7 = lastOf(rows, all, "f_sum7_all");
        const Decimal f8 = lastOf(rows, all, "f_sum8_all");
        t.value(0, summa, masked(s, 2));
        t.value(0, summa12, masked(sum(rows, all, summa12Of), 2));
        t.hourlyLines(caption, summa, summa12, s, f7, f8);
        return t.band;
    };
    return r;
}

// A colour of 0 or below prints a single space and 1 prints the primer mark. Any other number
// prints as RAL with that number, so 5 gives (RAL: 5).
QString colourText(int color) {
    if (color <= 0)
        return QStringLiteral(" ");
    if (color == 1)
        return QStringLiteral(" (грунт)");
    return QStringLiteral(" (RAL: ") + QString::number(color) + QLatin1Char(')');
}

Report products(const Rows &rows, const QString &titleText) {
    // Columns 0–40, 40–90, 90–130, 130–160 and 160–190; only the two numeric columns get captions.
    const Col kind{0, 40}, vid{40, 50}, colour{90, 40}, mass{130, 30}, kolvo{160, 30};
    Report r = base(rows);
    const QVector<QPair<Col, QString>> captions{{mass, QStringLiteral("Коробки")},
                                                {kolvo, QStringLiteral("Количество")}};
    r.header = header(titleText, arial(10, true), captions);
    // Repeats the same captions on later pages so the numbers stay labelled.
    r.pageHeader = pageCaptions(captions);
    Group byProduct;
    byProduct.key = [rows](int row) { return rows.value(row, "nom"); };
    byProduct.header = [rows](Range g) {
        return groupHeader(rows.value(g.begin, "nom").toString(), GroupGrey);
    };
    byProduct.continued = [rows](Range g) {
        return groupHeader(continued(rows.value(g.begin, "nom").toString()), GroupGrey);
    };
    // The group footer sums mass and kolvo of the product group, without any caption text.
    byProduct.footer = [=](Range g) {
        Band b;
        b.height = 5;
        b.text(mass.x, 0, mass.w, 5, plain(sum(rows, g, QStringLiteral("mass"))), sans(9, true));
        b.text(kolvo.x, 0, kolvo.w, 5, plain(sum(rows, g, QStringLiteral("kolvo"))), sans(9, true));
        return b;
    };
    r.groups = {byProduct};
    r.detail = [=](int row) {
        Band b;
        b.height = 5;
        const QFont v = sans(9);
        b.text(kind.x, 0, kind.w, 5, kindText(rows.value(row, "naimen")), v, Left);
        b.text(vid.x, 0, vid.w, 5, rows.value(row, "vid").toString(), v);
        b.text(colour.x, 0, colour.w, 5, colourText(rows.value(row, "color").toInt()), v, Left);
        b.text(mass.x, 0, mass.w, 5, plain(number(rows.value(row, "mass"))), v);
        b.text(kolvo.x, 0, kolvo.w, 5, plain(number(rows.value(row, "kolvo"))), v);
        return b;
    };
    // A single totals line: the caption in the colour column sits right-aligned against mass; mass
    // has 0 decimals and kolvo is plain.
    r.summary = [=](Range all) {
        Totals t(1, TotalsGrey);
        t.caption(0, colour, QStringLiteral("Итого:"));
        t.value(0, mass, masked(sum(rows, all, QStringLiteral("mass")), 0));
        t.value(0, kolvo, plain(sum(rows, all, QStringLiteral("kolvo"))));
        return t.band;
    };
    return r;
}

Report workerDetail(const Rows &rows, const QString &titleText) {
    // Detail columns: 0–45, 45–77, 77–110, 110–124, 124–138, 138–162 and 162–190.
    const Col marka{0, 45}, vid{45, 32}, kind{77, 33}, time{110, 14}, brk{124, 14}, kolvo{138, 24},
        summa{162, 28};
    // A second grid used only by the worker footer and summary: caption 0–60, hours 60–90, and pay
    // columns at 95–140 and 145–190.
    const Col caption{0, 60}, hours{60, 30}, pay{95, 45}, pay12{145, 45};
    Report r = base(rows);
    r.header = header(titleText, arial(10, true), {});
    const auto summaOf = [rows](int row) { return number(rows.value(row, "summa")); };

    Group byWorker;
    byWorker.key = [rows](int row) { return rows.value(row, "fio"); };
    // Besides the name, the worker header carries captions over the hours, brak, quantity and sum
    // columns.
    const auto workerHeader = [=](Range g, bool goesOn) {
        const QString fio = rows.value(g.begin, "fio").toString();
        Band b = groupHeader(goesOn ? continued(fio) : fio, GroupGrey);
        const QFont c = arial(9, true);
        b.text(time.x, 0, time.w, 6, QStringLiteral("Часы"), c);
        b.text(brk.x, 0, brk.w, 6, QStringLiteral("Брак"), c);
        b.text(kolvo.x, 0, kolvo.w, 6, QStringLiteral("Количество"), c);
        b.text(summa.x, 0, summa.w, 6, QStringLiteral("Сумма"), c);
        return b;
    };
    byWorker.header = [=](Range g) { return workerHeader(g, false); };
    byWorker.continued = [=](Range g) { return workerHeader(g, true); };
    byWorker.footer = [=](Range g) {
        Band b;
        const double h = 4.5;
        b.height = 9 * h + 1;
        const QFont c = arial(9, true);
        const QFont v = sans(9, true);
        const auto line = [&](int n, const QString &text, const QString &a, const QString &p,
                              const QString &p12) {
            const double y = (n - 1) * h;
            b.text(caption.x, y, caption.w, h, text, c, Left);
            b.text(hours.x, y, hours.w, h, a, v);
            b.text(pay.x, y, pay.w, h, p, v);
            b.text(pay12.x, y, pay12.w, h, p12, v);
        };
        const Decimal s = sum(rows, g, summaOf);
        const Decimal t = sum(rows, g, QStringLiteral("sum_time"));
        b.text(brk.x, 0, brk.w, h, plain(sum(rows, g, QStringLiteral("brk"))), v);
        b.text(kolvo.x, 0, kolvo.w, h, plain(sum(rows, g, QStringLiteral("kolvo"))), v);
        b.text(summa.x, 0, summa.w, h, masked(s, 2), v);
        b.text(hours.x, h, hours.w, h, QStringLiteral("Часы"), c);
        b.text(pay.x, h, pay.w, h, QStringLiteral("Сумма с р/к (р.)"), c);
        b.text(pay12.x, h, pay12.w, h, QStringLiteral("Сумма без р/к (р.)"), c);
        const auto hourly = [&](int n, const QString &text, const char *hField,
                                const char *pField) {
            const Decimal pv = lastOf(rows, g, QString::fromLatin1(pField));
            line(n, text, plain(lastOf(rows, g, QString::fromLatin1(hField))), masked(pv, 2),
                 masked(withoutCoefficient(pv), 2));
        };
        hourly(3, QStringLiteral("Хоз. раб. (дн.)"), "f_sum7h", "f_sum7");
        hourly(4, QStringLiteral("Хоз. раб. (нч.)"), "f_sum7h_n", "f_sum7_n");
        hourly(5, QStringLiteral("Ср. сд. (дн.)"), "f_sum8h", "f_sum8");
        hourly(6, QStringLiteral("Ср. сд. (нч.)"), "f_sum8h_n", "f_sum8_n");
        line(7, QStringLiteral("Сдел."), plain(t), masked(s, 2), masked(withoutCoefficient(s), 2));
        const Decimal allHours = t + lastOf(rows, g, "f_sum7h") + lastOf(rows, g, "f_sum7h_n") +
                                 lastOf(rows, g, "f_sum8h") + lastOf(rows, g, "f_sum8h_n");
        const Decimal allPay = s + lastOf(rows, g, "f_sum7") + lastOf(rows, g, "f_sum7_n") +
                               lastOf(rows, g, "f_sum8") + lastOf(rows, g, "f_sum8_n");
        line(8, QStringLiteral("Итого:"), plain(allHours), masked(allPay, 2),
             masked(withoutCoefficient(allPay), 2));
        // Pay per hour of piece work; no hours give no figure.
        const std::optional<Decimal> perHour = Decimal::divide(s, t);
        std::optional<Decimal> perHour12;
        if (perHour)
            perHour12 = withoutCoefficient(*perHour);
        line(9, QStringLiteral("Цена ср. сд. за 1 ч.:"), QString(), masked(perHour, 2),
             masked(perHour12, 2));
        // The rule is 0.5 mm above the bottom edge, at 41 mm.
        b.line(0, b.height - 0.5, Width, b.height - 0.5);
        return b;
    };
    r.groups = {byWorker};

    // 4.5 mm lines in 8-point type, denser than in the other reports.
    r.detail = [=](int row) {
        Band b;
        b.height = 4.5;
        const QFont v = sans(8);
        b.text(marka.x, 0, marka.w, 4.5, rows.value(row, "marka").toString(), v, Left);
        b.text(vid.x, 0, vid.w, 4.5, rows.value(row, "vid").toString(), v);
        b.text(kind.x, 0, kind.w, 4.5, kindText(rows.value(row, "naimen")), v, Left);
        b.text(time.x, 0, time.w, 4.5, plain(number(rows.value(row, "sum_time"))), v);
        b.text(brk.x, 0, brk.w, 4.5, plain(number(rows.value(row, "brk"))), v);
        b.text(kolvo.x, 0, kolvo.w, 4.5, plain(number(rows.value(row, "kolvo"))), v);
        b.text(summa.x, 0, summa.w, 4.5, masked(summaOf(row), 2), v);
        return b;
    };

    r.summary = [=](Range all) {
        Totals t(4, Qt::white);
        // Summary grid: caption 40–100 mm, with values at 100–140 and 150–190, each 5 mm in from
        // the footer's pay columns.
        const Col cap{40, 60}, value{pay.x + 5, 40}, value12{pay12.x + 5, 40};
        const Decimal s = sum(rows, all, summaOf);
        const Decimal f7 = lastOf(rows, all, "f_sum7_all");
        const Decimal f8 = lastOf(rows, all, "f_sum8_all");
        t.value(0, kolvo, masked(sum(rows, all, QStringLiteral("kolvo")), 2));
        t.value(0, summa, masked(s, 2));
        t.hourlyLines(cap, value, value12, s, f7, f8);
        return t.band;
    };
    return r;
}

Report productDetail(const Rows &rows, const QString &titleText) {
    // Eight columns: 0–38, 38–66, 66–76, 76–110, 110–124, 124–144, 144–164 and 164–190. The colour
    // column is only 10 mm wide and holds a bare number.
    const Col marka{0, 38}, vid{38, 28}, colour{66, 10}, kind{76, 34}, brk{110, 14}, mass{124, 20},
        kolvo{144, 20}, summa{164, 26};
    Report r = base(rows);
    const QVector<QPair<Col, QString>> captions{{brk, QStringLiteral("Брак")},
                                                {mass, QStringLiteral("Коробки")},
                                                {kolvo, QStringLiteral("Кол-во")},
                                                {summa, QStringLiteral("Сумма")}};
    // The title here uses 9-point Arial rather than 10.
    r.header = header(titleText, arial(9, true), captions);
    r.pageHeader = pageCaptions(captions);
    Group byProduct;
    byProduct.key = [rows](int row) { return rows.value(row, "nom"); };
    byProduct.header = [rows](Range g) {
        return groupHeader(rows.value(g.begin, "nom").toString(), GroupGrey);
    };
    byProduct.continued = [rows](Range g) {
        return groupHeader(continued(rows.value(g.begin, "nom").toString()), GroupGrey);
    };
    byProduct.footer = [=](Range g) {
        Band b;
        b.height = 5;
        const QFont v = sans(9, true);
        b.text(brk.x, 0, brk.w, 5, plain(sum(rows, g, QStringLiteral("brk"))), v);
        b.text(mass.x, 0, mass.w, 5, masked(sum(rows, g, QStringLiteral("mass")), 2), v);
        b.text(kolvo.x, 0, kolvo.w, 5, plain(sum(rows, g, QStringLiteral("kolvo"))), v);
        // The group sum reads the summa field straight from the rows; this report has no column
        // without the coefficient.
        b.text(summa.x, 0, summa.w, 5, masked(sum(rows, g, QStringLiteral("summa")), 2), v);
        return b;
    };
    r.groups = {byProduct};
    r.detail = [=](int row) {
        Band b;
        b.height = 5;
        const QFont v = sans(9);
        b.text(marka.x, 0, marka.w, 5, rows.value(row, "marka").toString(), v, Left);
        b.text(vid.x, 0, vid.w, 5, rows.value(row, "vid").toString(), v, Left);
        // Prints the colour as its integer, without the primer or RAL wording used by the products
        // report.
        b.text(colour.x, 0, colour.w, 5, QString::number(rows.value(row, "color").toInt()), v);
        b.text(kind.x, 0, kind.w, 5, kindText(rows.value(row, "naimen")), v, Left);
        b.text(brk.x, 0, brk.w, 5, plain(number(rows.value(row, "brk"))), v);
        b.text(mass.x, 0, mass.w, 5, plain(number(rows.value(row, "mass"))), v);
        b.text(kolvo.x, 0, kolvo.w, 5, plain(number(rows.value(row, "kolvo"))), v);
        b.text(summa.x, 0, summa.w, 5, masked(number(rows.value(row, "summa")), 2), v);
        return b;
    };
    r.summary = [=](Range all) {
        Totals t(1, TotalsGrey);
        // The caption spans from vid to the end of kind, 38 to 110 mm, and being right-aligned it
        // ends next to brk.
        t.caption(0, Col{vid.x, kind.x + kind.w - vid.x}, QStringLiteral("Итого:"));
        t.value(0, brk, plain(sum(rows, all, QStringLiteral("brk"))));
        t.value(0, mass, plain(sum(rows, all, QStringLiteral("mass"))));
        t.value(0, kolvo, plain(sum(rows, all, QStringLiteral("kolvo"))));
        t.value(0, summa, masked(sum(rows, all, QStringLiteral("summa")), 2));
        return t.band;
    };
    return r;
}

}  // namespace

// Dispatches to the layout for the kind. A value outside the four kinds leaves a default Report,
// which still gets a name.
Report build(Kind kind, const Rows &rows, const QString &titleText) {
    Report r;
    switch (kind) {
        case Kind::Workers:
            r = workers(rows, titleText);
            break;
        case Kind::Products:
            r = products(rows, titleText);
            break;
        case Kind::WorkerDetail:
            r = workerDetail(rows, titleText);
            break;
        case Kind::ProductDetail:
            r = productDetail(rows, titleText);
            break;
    }
    // Trimming removes the leading spaces that title() adds, so the job and file names start with
    // the report name; prepare may then replace fileName.
    r.name = titleText.trimmed();
    r.fileName = r.name;
    return r;
}

}  // namespace period_reports
