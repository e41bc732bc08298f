// Pay slips of a month against the real database: the lines and totals of a worker worked out
// by hand, the totals equal to the piece-work timesheet's and the payroll summary's figures for
// every worker, every slip of the demo shop adding up line by line, two workers of one name
// with their own slips, the printed slips (one worker a page), the saved PDF named for its
// month and the workbook read back.
#include <QComboBox>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <optional>

#include "data/data_module.h"
#include "data/dataset.h"
#include "output/banded_report.h"
#include "output/spreadsheet_export.h"
#include "reports/pay_slip_print.h"
#include "rules/reports/pay_slip.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pay_month.h"
#include "support/pdf_text.h"
#include "support/same_rows.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/grouped_grid.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"

namespace {
QString text(const std::optional<Decimal> &v, int decimals) {
    return v ? v->toString(decimals) : QStringLiteral("-");
}

// A line as "section|item (why)|qty|rejects|hours|paid × price = amount".
QString lineText(const payslip::Line &l) {
    if (l.rounding)
        return QString("%1|%2|%3").arg(l.section).arg(l.item, l.amount.toString(2));
    return QString("%1|%2%3|%4|%5|%6|%7 × %8 = %9")
        .arg(l.section)
        .arg(l.item, l.why.isEmpty() ? QString() : " (" + l.why + ")", text(l.qty, 0),
             text(l.rejects, 0), text(l.hours, 0), l.paid.toString(), payslip::priceText(l.price),
             l.amount.toString(2));
}

// A number printed with a point as a whole count of its last decimal: "138.075" is 138075
// thousandths; nullopt for anything that is no such number.
struct Printed {
    __int128 units = 0;
    int decimals = 0;
};
std::optional<Printed> printed(const QString &text) {
    static const QRegularExpression shape(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
    const auto m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    Printed p;
    for (const QChar c : m.captured(2) + m.captured(3)) p.units = p.units * 10 + c.digitValue();
    p.decimals = int(m.captured(3).size());
    if (!m.captured(1).isEmpty())
        p.units = -p.units;
    return p;
}

// What a calculator gives for a printed line: paid × price exactly, to the kopeck with halves
// up, as printed ("2071.13" for 15 × 138.075).
QString calculated(const QString &paid, const QString &price) {
    const auto a = printed(paid), b = printed(price);
    if (!a || !b)
        return QStringLiteral("?");
    __int128 v = a->units * b->units;
    int decimals = a->decimals + b->decimals;
    const bool negative = v < 0;
    if (negative)
        v = -v;
    for (; decimals < 2; ++decimals) v *= 10;
    __int128 step = 1;
    for (; decimals > 2; --decimals) step *= 10;
    v = v / step + (v % step * 2 >= step ? 1 : 0);
    const qint64 kopecks = qint64(v);
    return QStringLiteral("%1%2.%3")
        .arg(negative && kopecks ? QStringLiteral("-") : QString())
        .arg(kopecks / 100)
        .arg(kopecks % 100, 2, 10, QLatin1Char('0'));
}

// Everything wrong with a slip's arithmetic, one text a fault: each line as printed holds on a
// calculator (paid × the printed price, to the kopeck with halves up, is the printed amount;
// the price at most four decimals, paid the quantity less rejects), the lines of each part add
// up to its sum (a rounding line taking the difference), the parts to the total.
QStringList faults(const payslip::Slip &s) {
    QStringList f;
    Decimal piece, hourly;
    for (const auto &l : s.lines) {
        (payslip::isPieceWork(l.section) ? piece : hourly) =
            (payslip::isPieceWork(l.section) ? piece : hourly) + l.amount;
        if (l.rounding)
            continue;
        if (l.price.round(4) != l.price)
            f << "price beyond four decimals: " + lineText(l);
        if (calculated(l.paid.toString(), payslip::priceText(l.price)) != l.amount.toString(2))
            f << "paid × price: " + lineText(l);
        if (l.section != 4 && l.qty && l.paid != *l.qty - l.rejects.value_or(Decimal()))
            f << "paid: " + lineText(l);
    }
    if (piece != s.pieceMoney.value_or(Decimal()))
        f << QString("piece lines %1, sum %2").arg(piece.toString(2), text(s.pieceMoney, 2));
    if (hourly != s.hourlyMoney.value_or(Decimal()))
        f << QString("hourly lines %1, sum %2").arg(hourly.toString(2), text(s.hourlyMoney, 2));
    if (s.pieceMoney.value_or(Decimal()) + s.hourlyMoney.value_or(Decimal()) != s.total)
        f << QString("parts, total %1").arg(s.total.toString(2));
    return f;
}
// The totals statement as first written: the groups a worker's pay goes to read for each worker
// by a subquery of his own.
QString firstTotals(bool oneWorker) {
    QStringList days, hours;
    for (int d = 1; d <= 31; ++d) {
        days << QStringLiteral("case when sum(coalesce(h.d%1,0))>0 then 1 else 0 end").arg(d);
        hours << QStringLiteral("sum(coalesce(h.d%1,0))").arg(d);
    }
    return QStringLiteral(
               "with s as (select s.w_id, sum(s.time) as hours, sum((s.kol_vo-s.brak)*s.cena) "
               "as money\n  from accounts_dep.smena s where s.data<:d_date1 and "
               "s.data>=:d_date2 group by s.w_id)"
               ",\nf as (select f.id_p, sum(f.cnt) as hours, sum(f.cnt*f.price) as money,\n"
               "  sum(case when f.id_o=7777 then f.cnt*f.price end) as m7777,\n"
               "  sum(case when f.id_o=7778 then f.cnt*f.price end) as m7778\n"
               "  from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 "
               "group by f.id_p),\n"
               "t as (select h.w_id, ") +
           days.join(QLatin1Char('+')) + QStringLiteral(" as days, ") +
           hours.join(QLatin1Char('+')) +
           QStringLiteral(
               " as hours\n  from accounts_dep.h_tabel h where h.year=:i_year and "
               "h.month=:i_month group by h.w_id)\n"
               "select p.id, p.s_caption as fio, ap.s_staffpos_hl as staff, "
               "to_jsonb(ap)->>'tab_no' as tab_no, "
               "s.hours as piece_hours, s.money::numeric(10,2) as piece_money,\n"
               "round(s.money::numeric, 6) as piece_exact, "
               "f.hours as hourly_hours, f.money::numeric(10,2) as hourly_money, "
               "f.m7777::numeric(10,2) as m7777, f.m7778::numeric(10,2) as m7778,\n"
               "coalesce(s.money::numeric(10,2),0)+coalesce(f.money::numeric(10,2),0) as total, "
               "t.days, t.hours as t_hours,\n"
               "(select string_agg(i.s_caption, ', ' order by i.s_caption) from "
               "cmn_classifier.item i where i.id in (\n"
               "  select ns.id_nom from accounts_dep.v_nom_s ns where ns.id_p=p.id and "
               "ns.d_date<:d_date1 and ns.d_date>=:d_date2\n"
               "  union select nf.id_nom from accounts_dep.v_nom_f nf where nf.id_p=p.id and "
               "nf.d_date<:d_date1 and nf.d_date>=:d_date2)) as groups\n"
               "from cmn_contractor.person p\n"
               "left join accounts_dep.person ap on ap.id=p.id\n"
               "left join s on s.w_id=p.id left join f on f.id_p=p.id left join t on "
               "t.w_id=p.id\n"
               "where (s.w_id is not null or f.id_p is not null or t.w_id is not null)") +
           (oneWorker ? QStringLiteral(" and p.id=:worker") : QString()) +
           QStringLiteral("\norder by p.s_caption, p.id");
}
}  // namespace

class TstPaySlip : public DbTest {
    Q_OBJECT
    paymonth::Shop shop;

private slots:
    void initTestCase() {
        openDatabase();
        shop = paymonth::build(*dm);
    }

    void linesAndTotals() {
        const auto slips = payslip::load(*dm, 11, 2026, shop.astakhov);
        QCOMPARE(slips.size(), 1);
        const payslip::Slip &s = slips.first();
        QStringList lines;
        for (const auto &l : s.lines) lines << lineText(l);
        // The same work at three prices names the first day of each; helpers' and operators'
        // rows their day and shift; hourly work its night and day off.
        const QStringList expected{
            "1|Полка; Покраска порошковая (цена с 02.11)|10|2|8|8 × 2.50 = 20.00",
            "1|Полка; Покраска порошковая (цена с 03.11)|4|0|2|4 × 1.25 = 5.00",
            "1|Полка; Покраска порошковая (цена с 03.11)|3|3|4|0 × 5.00 = 0.00",
            "2|Полка (04.11, смена 1)|1|0|3|1 × 21.00 = 21.00",
            "3|Оператор покраски (05.11, смена 1)|1|0|6|1 × 30.60 = 30.60",
            "3|Подсобный рабочий бригады (05.11, смена 2)|1|0|2|1 × 10.00 = 10.00",
            "4|ср. сдельная (выходной)|-|-|4|4 × 640.00 = 2560.00",
            "4|хоз. работы|-|-|5|5 × 300.00 = 1500.00",
            "4|хоз. работы (ночь)|-|-|3|3 × 360.00 = 1080.00"};
        QCOMPARE(lines, expected);
        QCOMPARE(faults(s), QStringList());
        // The average piece rate as it is worked out, and the entry's own price differing.
        QCOMPARE(s.lines.at(6).note,
                 QString("сделка за месяц 86.60 р. × 2 (выходной) / 25 ч = 6.93 р./ч; в записях "
                         "640.00: ср. сдельная не пересчитана"));
        QCOMPARE(text(s.pieceMoney, 2), shop.pieceMoney);
        QCOMPARE(text(s.pieceHours, 0), QString("25"));
        QCOMPARE(text(s.maintenance, 2), QString("2580.00"));
        QCOMPARE(text(s.averageRate, 2), shop.averageRate);
        QCOMPARE(s.total.toString(2), shop.total);
        // Days with hours in the timesheet: 2 to 7 November; 37 hours.
        QCOMPARE(s.days, 6);
        QCOMPARE(s.timesheetHours, qint64(shop.totalHours));
        QCOMPARE(s.staff, QString("Цех"));
        QCOMPARE(s.groups, (QStringList{"Группа", "Общецеховые работы"}));
    }

    // The month's totals return exactly the rows of the statement first written, for every
    // worker and for one: with a worker whose hourly work goes to a group he made nothing of,
    // one with hourly work only (December), and a month without records.
    void totalsMatchFirstText() {
        const int hourlyOnly = fixture::worker(*dm, "Почасов П. П.");
        const int group = shop.group;
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                             "i_mnth, i_year, cnt, price) values (%1, 7777, %2, '2026-12-20', "
                             "12, 2026, 2, 100)")
                         .arg(group)
                         .arg(hourlyOnly));
        struct Remove {
            TDataModule6 &dm;
            int worker;
            ~Remove() {
                sqlExec(dm, QString("delete from accounts_dep.fatigue where id_p=%1").arg(worker));
            }
        } remove{*dm, hourlyOnly};
        for (const auto &[month, year] :
             {std::pair{11, 2026}, std::pair{12, 2026}, std::pair{3, 2019}}) {
            QHash<QString, QVariant> params{{"d_date2", QDate(year, month, 1)},
                                            {"d_date1", QDate(year, month, 1).addMonths(1)},
                                            {"i_month", month},
                                            {"i_year", year}};
            const QStringList expected = statementRows(*dm, firstTotals(false), params);
            QVERIFY(month != 11 || expected.size() >= 2);
            QVERIFY(month != 12 || expected.size() >= 1);
            compareRows(statementRows(*dm, payslip::totalsStatement(false), params), expected,
                        {"fio", "id"});
            for (const int w : {shop.astakhov, hourlyOnly}) {
                params.insert("worker", w);
                compareRows(statementRows(*dm, payslip::totalsStatement(true), params),
                            statementRows(*dm, firstTotals(true), params), {"fio", "id"});
            }
        }
    }

    // A price of three or four decimals is printed as it is and the line still multiplies out;
    // the month's sum is rounded once, so the difference of the rounded lines is a line.
    void pricesAsComputedAndRounding() {
        const int w = fixture::worker(*dm, "Чернов Ч. Ч.");
        const int op = sqlValue(*dm, QString("select o_id from accounts_dep.smena where w_id=%1 "
                                             "and o_id>=10000 limit 1")
                                         .arg(shop.belov))
                           .toInt();
        // 75.03 in shift 3: 90.036, 33 × 90.036 = 2971.188; three rows of a fraction of a
        // kopeck that round to nothing each and to a kopeck together.
        fixture::journalRow(*dm, {w, shop.product, op, QDate(2026, 11, 10), 3, 8, 33, 0,
                                  QStringLiteral("no"), 90.036});
        const double fractions[] = {0.004, 0.0041, 0.0042};
        for (int i = 0; i < 3; ++i)
            fixture::journalRow(*dm, {w, shop.product, op, QDate(2026, 11, 11 + i), 1, 1, 1, 0,
                                      QStringLiteral("no"), fractions[i]});
        const auto slips = payslip::load(*dm, 11, 2026, w);
        QCOMPARE(slips.size(), 1);
        QStringList lines;
        for (const auto &l : slips.first().lines) lines << lineText(l);
        QCOMPARE(lines,
                 (QStringList{"1|Полка; Покраска порошковая (цена с 11.11)|1|0|1|1 × 0.004 = 0.00",
                              "1|Полка; Покраска порошковая (цена с 12.11)|1|0|1|1 × 0.0041 = 0.00",
                              "1|Полка; Покраска порошковая (цена с 13.11)|1|0|1|1 × 0.0042 = 0.00",
                              "1|Полка; Покраска порошковая (смена 3)|33|0|8|33 × 90.036 = 2971.19",
                              "3|Округление суммы месяца (сумма округляется один раз)|0.01"}));
        QCOMPARE(text(slips.first().pieceMoney, 2), QString("2971.20"));
        QCOMPARE(faults(slips.first()), QStringList());
        const QStringList printed =
            pdftext::lines(pdftext::render(payslip::build(slips, 11, 2026)));
        QVERIFY2(printed.contains("Полка; Покраска порошковая (смена 3) 33 0 8 33 × 90.036 = "
                                  "2971.19"),
                 qPrintable(printed.join("\n")));
        QVERIFY(printed.contains("Округление суммы месяца (сумма округляется один раз) 0.01"));
        sqlExec(*dm, QString("delete from accounts_dep.smena where w_id=%1").arg(w));
        sqlExec(*dm, QString("delete from accounts_dep.person where id=%1").arg(w));
    }

    // A line whose amount ends on half a kopeck holds on a calculator: 15 × 138,075 is 2071,13,
    // not the 2071,12 of rounding halves to even or of the price's binary 138,07499… (in a
    // month of its own: the shop's month stays as the other cases know it).
    void halfKopeckRoundsUp() {
        const int w = fixture::worker(*dm, "Щукин Щ. Щ.");
        const int op = sqlValue(*dm, QString("select o_id from accounts_dep.smena where w_id=%1 "
                                             "and o_id>=10000 limit 1")
                                         .arg(shop.belov))
                           .toInt();
        fixture::journalRow(*dm, {w, shop.product, op, QDate(2026, 2, 16), 1, 8, 15, 0,
                                  QStringLiteral("no"), 138.075});
        fixture::journalRow(*dm, {w, shop.product, op, QDate(2026, 2, 17), 3, 8, 7, 2,
                                  QStringLiteral("no"), 0.125});
        const auto slips = payslip::load(*dm, 2, 2026, w);
        QCOMPARE(slips.size(), 1);
        QStringList lines;
        for (const auto &l : slips.first().lines)
            if (!l.rounding)
                lines << lineText(l);
        QCOMPARE(lines,
                 (QStringList{"1|Полка; Покраска порошковая|15|0|8|15 × 138.075 = 2071.13",
                              "1|Полка; Покраска порошковая (смена 3)|7|2|8|5 × 0.125 = 0.63"}));
        QCOMPARE(faults(slips.first()), QStringList());
        const QStringList printed = pdftext::lines(pdftext::render(payslip::build(slips, 2, 2026)));
        QVERIFY2(printed.contains("Полка; Покраска порошковая 15 0 8 15 × 138.075 = 2071.13"),
                 qPrintable(printed.join("\n")));
        sqlExec(*dm, QString("delete from accounts_dep.smena where w_id=%1").arg(w));
        sqlExec(*dm, QString("delete from accounts_dep.person where id=%1").arg(w));
    }

    // Every slip of the demo shop's months adds up: lines to their part's sum, parts to the
    // total, each line's paid × price to its amount; and the total is the general timesheet's.
    void demoSlipsAddUp() {
        TestDb demo;
        auto ddm = demo.connect();
        QVERIFY(demo.loadDemoShop());
        DataSet months("months");
        months.setDatabase(ddm->ADO_DB);
        months.setSql("select distinct year, month from accounts_dep.h_tabel order by 1, 2");
        months.Open();
        QVERIFY(months.RecordCount() >= 2);
        int slipsSeen = 0, lines = 0, roundings = 0;
        for (int r = 0; r < months.RecordCount(); ++r) {
            const int y = months.valueAt(r, 0).toInt(), m = months.valueAt(r, 1).toInt();
            const auto slips = payslip::load(*ddm, m, y);
            QVERIFY(slips.size() >= 35);
            for (const auto &s : slips) {
                ++slipsSeen;
                lines += int(s.lines.size());
                for (const auto &l : s.lines) roundings += l.rounding;
                const QStringList f = faults(s);
                QVERIFY2(
                    f.isEmpty(),
                    qPrintable(QString("%1.%2 %3: %4").arg(m).arg(y).arg(s.fio, f.join("; "))));
                QVERIFY(s.worker > 0);
            }
        }
        qInfo("%d slips, %d lines, %d rounding lines", slipsSeen, lines, roundings);
        // With TABEL_SHOTS set to a folder: the slips of the demo's first month as a PDF there.
        if (const QString shots = qEnvironmentVariable("TABEL_SHOTS"); !shots.isEmpty()) {
            const int y = months.valueAt(1, 0).toInt(), m = months.valueAt(1, 1).toInt();
            const QLocale keep;
            QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
            QVERIFY(report::renderPdf(payslip::build(payslip::load(*ddm, m, y), m, y),
                                      shots + "/pay_slips.pdf"));
            QLocale::setDefault(keep);
        }
    }

    // Every worker's slip total is the general timesheet's money and his payroll summary rows;
    // the piece work is the piece-work timesheet's.
    void totalsAgreeWithTheTimesheets() {
        const auto slips = payslip::load(*dm, 11, 2026);
        QCOMPARE(slips.size(), 2);
        PieceWorkTimesheet f(dm);
        f.today = [] { return QDate(2026, 11, 20); };
        const auto figure = [&f](PieceWorkTimesheet::Mode mode, int worker) {
            f.prepare(mode);
            DataSet *q = f.CurrentQuery27;
            for (int r = 0; r < q->RecordCount(); ++r)
                if (q->value(r, "id").toInt() == worker)
                    return Decimal::fromVariant(q->value(r, "f_price")).toString(2);
            return QString("none");
        };
        PayrollSummary summary(dm);
        summary.prepare(QDate(2026, 11, 20));
        for (const auto &s : slips) {
            QCOMPARE(s.total.toString(2), figure(PieceWorkTimesheet::General, s.worker));
            QCOMPARE(text(s.pieceMoney, 2), figure(PieceWorkTimesheet::PieceWork, s.worker));
            Decimal paid;
            for (int r = 0; r < summary.H_Tabel->RecordCount(); ++r)
                if (summary.H_Tabel->value(r, "id_p").toInt() == s.worker)
                    paid = paid + Decimal::fromVariant(summary.H_Tabel->value(r, "sum_all"));
            QCOMPARE(s.total.toString(2), paid.toString(2));
        }
    }

    // Two workers of one name: two rows of the payroll summary, each choosing its own worker by
    // his key, each slip his own money.
    void sameNameOwnSlips() {
        const int first = fixture::worker(*dm, "Тезкин Т. Т.");
        const int second = fixture::worker(*dm, "Тезкин Т. Т.");
        const int op = sqlValue(*dm, QString("select o_id from accounts_dep.smena where w_id=%1 "
                                             "and o_id>=10000 limit 1")
                                         .arg(shop.belov))
                           .toInt();
        fixture::journalRow(*dm, {first, shop.product, op, QDate(2026, 11, 16), 1, 8, 10, 0,
                                  QStringLiteral("no"), 4});
        fixture::journalRow(*dm, {second, shop.product, op, QDate(2026, 11, 17), 1, 8, 3, 0,
                                  QStringLiteral("no"), 4});
        PayrollSummary summary(dm);
        summary.prepare(QDate(2026, 11, 20));
        QMap<int, QString> slipOf;
        const GroupedGridModel *m = summary.model();
        for (int r = 0; r < m->rowCount(); ++r) {
            if (m->rowKind(r) != GroupedGridModel::RowKind::Data)
                continue;
            summary.DBGridEh1->setCurrentIndex(m->index(r, 0));
            const int worker = summary.currentWorker();
            if (summary.H_Tabel->value(m->dataRow(r), "fio").toString() != "Тезкин Т. Т.")
                continue;
            const auto slips = payslip::load(*dm, 11, 2026, worker);
            QCOMPARE(slips.size(), 1);
            QCOMPARE(
                slips.first().total.toString(2),
                Decimal::fromVariant(summary.H_Tabel->value(m->dataRow(r), "sum_all")).toString(2));
            slipOf.insert(worker, slips.first().total.toString(2));
        }
        QCOMPARE(slipOf, (QMap<int, QString>{{first, "40.00"}, {second, "12.00"}}));
        // The printed slips tell them apart by personnel number.
        const QString t =
            pdftext::render(payslip::build(payslip::load(*dm, 11, 2026, second), 11, 2026));
        QVERIFY(t.contains(QString("Таб. № %1").arg(second)));
        // Where a worker has a personnel number, the slip shows that number.
        sqlExec(*dm,
                QString("update accounts_dep.person set tab_no='Т-0042' where id=%1").arg(second));
        const QString numbered =
            pdftext::render(payslip::build(payslip::load(*dm, 11, 2026, second), 11, 2026));
        QVERIFY2(numbered.contains("Таб. № Т-0042, "), qPrintable(numbered));
        sqlExec(*dm, QString("delete from accounts_dep.smena where w_id in (%1, %2)")
                         .arg(first)
                         .arg(second));
        sqlExec(
            *dm,
            QString("delete from accounts_dep.person where id in (%1, %2)").arg(first).arg(second));
    }

    void printedOneWorkerAPage() {
        const auto slips = payslip::load(*dm, 11, 2026);
        const QString t = pdftext::render(payslip::build(slips, 11, 2026));
        const QStringList pages = pdftext::pages(t);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages[0].contains("Расчетный листок за ноябрь 2026 г."));
        QVERIFY(pages[0].contains("Астахов А. А."));
        QVERIFY(!pages[0].contains("Белов Б. Б."));
        QVERIFY(pages[1].contains("Белов Б. Б."));
        const QStringList first = pdftext::lines(pages[0]);
        QVERIFY2(
            first.contains(QString("Таб. № %1, Цех; номенкл. группы: Группа, Общецеховые работы")
                               .arg(shop.astakhov)),
            qPrintable(first.join("\n")));
        QVERIFY(first.contains("Итого начислено 5226.60"));
        QVERIFY(first.contains("Сдельно (табель сделка) 25 86.60"));
        QVERIFY(first.contains("Повременно всего 12 5140.00"));
        QVERIFY(first.contains("Отработано по табелю: дней 6, часов 37"));
        QVERIFY(first.contains("Полка; Покраска порошковая (цена с 03.11) 3 3 4 0 × 5.00 = 0.00"));
        QVERIFY(
            first.contains("сделка за месяц 86.60 р. × 2 (выходной) / 25 ч = 6.93 р./ч; в "
                           "записях 640.00: ср. сдельная не пересчитана"));
    }

    // A slip of a worker whose name is beyond the font prints as Qt's device prints it, in
    // the program's own PDF, titled by the slips' month.
    void namesBeyondTheFontAsPainted_data() {
        QTest::addColumn<QString>("name");
        for (const auto &[what, name] : pdftext::namesBeyondTheFont()) QTest::newRow(what) << name;
    }
    void namesBeyondTheFontAsPainted() {
        QFETCH(QString, name);
        const int w = fixture::worker(*dm, name);
        const int op = sqlValue(*dm, QString("select o_id from accounts_dep.smena where w_id=%1 "
                                             "and o_id>=10000 limit 1")
                                         .arg(shop.belov))
                           .toInt();
        fixture::journalRow(*dm, {w, shop.product, op, QDate(2026, 11, 10), 1, 8, 5, 0,
                                  QStringLiteral("no"), 12.5});
        const report::Report r = payslip::build(payslip::load(*dm, 11, 2026, w), 11, 2026);
        sqlExec(*dm, QString("delete from accounts_dep.smena where w_id=%1").arg(w));
        sqlExec(*dm, QString("delete from accounts_dep.person where id=%1").arg(w));
        QTemporaryDir dir;
        const QString own = dir.filePath("own.pdf"), painted = dir.filePath("painted.pdf");
        QVERIFY(report::renderPdf(r, own));
        QVERIFY(pdftext::paintedPdf(r, painted));
        const QString info = pdftext::tool("pdfinfo", own);
        QVERIFY2(info.contains(QRegularExpression("Producer: +Tabel")), qPrintable(info));
        QVERIFY2(pdftext::lines(info).contains("Title: Расчетные листки за 11.2026"),
                 qPrintable(info));
        const QString differences = pdftext::differences(own, painted);
        QVERIFY2(differences.isEmpty(), qPrintable(differences));
    }

    // The PDF of all slips is offered under the month's name; after saving, the file or its
    // folder opens on request, through the desktop's own program.
    void savedPdfNamedForItsMonth() {
        QCOMPARE(payslip::pdfFileName(11, 2026), QString("Расчетные листки 11.2026.pdf"));
        QCOMPARE(payslip::pdfFileName(1, 2027), QString("Расчетные листки 01.2027.pdf"));
        QTemporaryDir dir;
        const QString file = dir.filePath(payslip::pdfFileName(11, 2026));
        QList<QUrl> opened;
        const auto keep = payslip::openLocation;
        payslip::openLocation = [&opened](const QUrl &u) {
            opened << u;
            return true;
        };
        ScriptedPrompter prompter;
        prompter.choices << 0 << 1 << 2;
        for (int i = 0; i < 3; ++i) QVERIFY(payslip::savePdf(*dm, {11, 2026, 0}, file));
        QVERIFY(QFile::exists(file));
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.path())}));
        QCOMPARE(prompter.shown.size(), 3);
        QVERIFY(prompter.shown.first().text.startsWith(
            "Расчетные листки сохранены в файл Расчетные листки 11.2026.pdf"));
        QVERIFY(prompter.shown.first().text.endsWith("Открыть файл|Открыть папку|Закрыть"));
        // A desktop that cannot open it: the user is told.
        payslip::openLocation = [](const QUrl &) { return false; };
        prompter.clear();
        prompter.choices << 0;
        QVERIFY(payslip::savePdf(*dm, {11, 2026, 0}, file));
        QCOMPARE(prompter.shown.size(), 2);
        QVERIFY(prompter.shown.last().text.startsWith("Не удалось открыть"));
        payslip::openLocation = keep;
    }

    void workbook() {
        ScriptedPrompter prompter;
        QTemporaryDir dir;
        const QString file = dir.filePath("листки.xlsx");
        spreadsheet::setSaveTarget(file);
        ExcelApp xl;
        QCOMPARE(OpenWorkbook(xl, QString()), 1);
        QVERIFY(payslip::write(xl, payslip::load(*dm, 11, 2026), 11, 2026));
        ShowExcel(xl, true);
        spreadsheet::setSaveTarget(QString());
        QVERIFY(prompter.shown.isEmpty());
        const SheetContent sheet = readSheet(file);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.value("A1"), QString("Расчетный листок за 11.2026"));
        QCOMPARE(sheet.value("B1"), QString("Астахов А. А."));
        QCOMPARE(sheet.value("D1"), QString("Таб. № %1, Цех; номенкл. группы: Группа, "
                                            "Общецеховые работы")
                                        .arg(shop.astakhov));
        QString total;
        for (int r = 1; r < 40 && total.isEmpty(); ++r)
            if (sheet.value(QString("A%1").arg(r)) == "Итого начислено")
                total = sheet.value(QString("G%1").arg(r));
        QCOMPARE(total.toDouble(), 5226.60);
        // A line: item, quantity, rejects, hours, paid, price, amount; numbers are numeric cells.
        QCOMPARE(sheet.value("A4"), QString("Полка; Покраска порошковая (цена с 02.11)"));
        QCOMPARE(sheet.value("E4") + " " + sheet.value("F4") + " " + sheet.value("G4"),
                 QString("8 2.5 20"));
        QVERIFY(!sheet.cells.value("G4").isString);
    }
};

QTEST_MAIN(TstPaySlip)
#include "tst_pay_slip.moc"
