// The four printed period reports against the real database: their statements over a shop's
// month, the grouping and totals they print, the product kind filter, empty periods.
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/reports/period_reports.h"
#include "rules/reports/period_reports_sql.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/same_rows.h"

using period_reports::Kind;

namespace {

// The worker reports' statements as first written, a subquery per row and figure; the price
// of the journal named with its table, as a site database also has the operations' old price.
const char *const FirstWorkers =
    R"(select person.s_caption fio, sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo,vid_oper.vid, 
sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa,izdel.nom, oper.naimen, color,
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7777),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_nom=izdel.id_nom and f.id_o=7778),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum78 from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data10 and f.d_date>=:data9 and f.id_o=7777),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_o=7778)
from cmn_contractor.person person,accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper,
accounts_dep.oper where w_id=s_code::integer and izdel.id=smena.i_id and vid_oper.id=oper.vid
and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1
group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color
order by fio, izdel.nom)";
// Adds hours, rejects and a bonus of prize percent of the piece pay, and splits hourly money and
// hours by id_o 7777/7778 and by i_night 0/1. As in FirstWorkers, every odd-numbered parameter is
// a lower bound (>=) and every even one an upper bound (<). The later params loop fills them to
// match.
const char *const FirstWorkerDetail =
    R"(select s_caption fio, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,
sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*
smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*smena.cena/100)::numeric(10,2) as s_prize,
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7 from accounts_dep.fatigue f where f.d_date<:data2 and f.d_date>=:data1 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_n from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8 from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_n from accounts_dep.fatigue f where f.d_date<:data8 and f.d_date>=:data7 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),
(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h from accounts_dep.fatigue f where f.d_date<:data12 and f.d_date>=:data11 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=0),
(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum7h_n from accounts_dep.fatigue f where f.d_date<:data14 and f.d_date>=:data13 and f.id_p=smena.w_id and f.id_o=7777 and f.i_night=1),
(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h from accounts_dep.fatigue f where f.d_date<:data16 and f.d_date>=:data15 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=0),
(select coalesce(sum(f.cnt),0)::numeric(10,2) f_sum8h_n from accounts_dep.fatigue f where f.d_date<:data18 and f.d_date>=:data17 and f.id_p=smena.w_id and f.id_o=7778 and f.i_night=1),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum7_all from accounts_dep.fatigue f where f.d_date<:data20 and f.d_date>=:data19 and f.id_o=7777),
(select coalesce(sum(f.cnt*f.price),0)::numeric(10,2) f_sum8_all from accounts_dep.fatigue f where f.d_date<:data22 and f.d_date>=:data21 and f.id_o=7778)
from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper 
where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id 
and smena.o_id=oper.id and w_id=s_code::integer and oper.vid=vid_oper.id 
and smena.data<:data10 and smena.data>=:data9 
group by fio, marka,vid_oper.vid, oper.naimen, color, w_id 
order by fio, marka, vid_oper.vid, oper.naimen)";

}  // namespace

// start and end form a half-open window. Rows dated 1 Mar count, and rows dated 1 Apr do not.
class TstPeriodReports : public DbTest {
    Q_OBJECT
    const QDate start{2024, 3, 1};
    const QDate end{2024, 4, 1};

    // Appends the returning clause itself, so each helper passes one bare insert and gets back the
    // new id.
    int insert(const QString &sql) { return sqlValue(*dm, sql + " returning id").toInt(); }

    int group(const QString &name) {
        return insert(
            QString("insert into cmn_classifier.item(s_caption) values ('%1')").arg(name));
    }
    // massa is spliced unquoted as a numeric literal. arg(mark, massa) fills %1 and %2 in one
    // call, and grp fills %3.
    int product(const QString &mark, int grp, const QString &massa) {
        return insert(QString("insert into cmn_gds_and_srv.gds_and_srv(s_caption, massa, "
                              "id_class_item) values ('%1', %2, %3)")
                          .arg(mark, massa)
                          .arg(grp));
    }
    int type(const QString &vid) {
        return insert(QString("insert into accounts_dep.vid_oper(vid) values ('%1')").arg(vid));
    }
    // naimen is the product kind the filter in print compares against. In these reports 0 prints
    // as Готовая продукция and 1 as Заготовки.
    int oper(int t, int naimen, int prod) {
        return insert(
            QString("insert into accounts_dep.oper(vid, naimen, i_id) values (%1, %2, %3)")
                .arg(t)
                .arg(naimen)
                .arg(prod));
    }
    // kind goes to id_o (7777 or 7778), grp to id_nom and night to i_night. The price is spliced
    // as text, so "null" stores a null price.
    void hourly(int worker, int kind, int grp, const QDate &d, int cnt, const QString &price,
                int night = 0) {
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                             "i_year, cnt, price, i_night) values (%1, %2, %3, '%4', %5, %6, %7, "
                             "%8, %9)")
                         .arg(grp)
                         .arg(kind)
                         .arg(worker)
                         .arg(d.toString("dd.MM.yyyy"))
                         .arg(d.month())
                         .arg(d.year())
                         .arg(cnt)
                         .arg(price)
                         .arg(night));
    }

    // Runs the report's statement over a period, optionally keeping one product kind.
    QStringList print(Kind kind, const QDate &from, const QDate &to, int naimen = -1) {
        // Builds the report's query, binds the period and applies the optional kind filter to the
        // rows before Open. It then builds the report from the rows and returns the text lines of
        // its rendered PDF.
        std::unique_ptr<DataSet> q(period_reports::makeQuery(kind, dm->ADO_DB, nullptr));
        period_reports::setPeriod(*q, kind, from, to);
        if (naimen >= 0)
            q->setFilter([naimen](const DataSet &ds, int row) {
                return ds.rawValue(row, "naimen").toInt() == naimen;
            });
        q->Open();
        const auto r = period_reports::build(kind, report::Rows::fromDataSet(*q),
                                             period_reports::title(kind, from, to));
        return pdftext::lines(pdftext::render(r));
    }

    // The check matches whole lines only, so a figure must sit alone with exactly the words around
    // it.
    static bool has(const QStringList &lines, const QString &line) { return lines.contains(line); }

private slots:
    void initTestCase() {
        openDatabase();
        const int g1 = group("Кронштейны"), g2 = group("Рамы");
        const int p1 = product("КР-1", g1, "0.6"), p2 = product("РМ-2", g2, "2");
        const int bend = type("Гибка"), paint = type("Покраска");
        const int o1 = oper(bend, 0, p1), o2 = oper(paint, 1, p2);
        const int a = fixture::worker(*dm, "Иванов И.И.");
        const int b = fixture::worker(*dm, "Петров П.П.");
        const int c = fixture::worker(*dm, "Сидоров С.С.");
        auto row = [&](int w, int p, int o, QDate d, int qty, int rej, double price, int hours,
                       int color) {
            fixture::Row r;
            r.worker = w;
            r.product = p;
            r.operation = o;
            r.date = d;
            r.qty = qty;
            r.rejects = rej;
            r.price = price;
            r.hours = hours;
            r.color = color;
            fixture::journalRow(*dm, r);
        };
        // Pays 10 - 1 = 9 pieces at 2.50, which is 22.50.
        row(a, p1, o1, {2024, 3, 1}, 10, 1, 2.5, 8, 0);  // on the start date: in
        row(a, p2, o2, {2024, 3, 15}, 4, 0, 10, 4, 1);
        row(a, p1, o1, {2024, 4, 1}, 100, 0, 1, 8, 0);  // on the end date: out
        row(b, p2, o2, {2024, 3, 20}, 6, 0, 5, 0, 5);   // no hours
        row(b, p1, o1, {2024, 2, 29}, 50, 0, 1, 8, 0);  // before: out
        hourly(a, 7777, g1, {2024, 3, 5}, 3, "10");
        hourly(a, 7778, g2, {2024, 3, 6}, 2, "12.5", 1);
        hourly(c, 7777, g1, {2024, 3, 7}, 5, "10");     // hourly work only
        hourly(a, 7777, g1, {2024, 4, 1}, 100, "100");  // on the end date: out
        // A site database keeps the operations' former price next to the journal's price.
        sqlExec(*dm, "update accounts_dep.oper set cena = 999");
    }

    void titles() {
        QCOMPARE(period_reports::title(Kind::Workers, start, end),
                 QString("   Отчет по рабочим за период с 01.03.2024 по 01.04.2024"));
        QCOMPARE(period_reports::title(Kind::ProductDetail, start, end),
                 QString("   Детальный отчет по продукции за период с 01.03.2024 по 01.04.2024"));
    }

    // By worker and product group: piece pay, the hourly pay of the product's group per
    // product, all his hourly pay per worker, all workers' hourly pay in the totals.
    void workersReport() {
        // Worked from the fixture for Иванов. Bending pays 22.50 plus 30.00 hourly (7777) in
        // Кронштейны, so 52.50, or 43.75 after dividing by 1.2. Painting pays 40.00 plus 25.00
        // night rate (7778) in Рамы, so 65.00 and 54.17. His piece pay is 62.50 and 52.08, and all
        // his pay is 62.50 + 30 + 25 = 117.50 and 97.92.
        const QStringList l = print(Kind::Workers, start, end);
        QVERIFY2(has(l, "Отчет по рабочим за период с 01.03.2024 по 01.04.2024"),
                 qPrintable(l.join('\n')));
        QVERIFY(has(l, "Иванов И.И. Сумма без Р/К"));
        QVERIFY(has(l, "Готовая продукция Гибка 9 22.50"));
        QVERIFY(has(l, "Хоз.р.: 30.00 Ср. сд.: 0.00 9 22.50 18.75"));
        QVERIFY(has(l, "Итого: 52.50 43.75"));
        QVERIFY(has(l, "Заготовки Покраска 4 40.00"));
        QVERIFY(has(l, "Хоз.р.: 0.00 Ср. сд.: 25.00 4 40.00 33.33"));
        QVERIFY(has(l, "Итого: 65.00 54.17"));
        QVERIFY(has(l, "62.50 52.08"));
        QVERIFY(has(l, "117.50 97.92"));
        QVERIFY(has(l, "Петров П.П. Сумма без Р/К"));
        // Петров earns 6 x 5 = 30.00 by piece, and both workers together earn 92.50 by piece.
        QVERIFY(has(l, "30.00 25.00"));
        QVERIFY(has(l, "92.50 77.08"));
        // The hourly totals cover all workers, Сидоров's 50 included: 30 + 50 = 80.00 for 7777 and
        // 25.00 for 7778. The grand total is 92.50 + 80 + 25 = 197.50.
        QVERIFY(has(l, "Хоз.р.: 80.00 66.67"));
        QVERIFY(has(l, "Ср.сд.: 25.00 20.83"));
        QVERIFY(has(l, "Итого: 197.50 164.58"));
        QVERIFY(!l.join('\n').contains("Сидоров"));  // hourly work alone: not listed
        QVERIFY(!l.join('\n').contains("100"));      // nothing of the end date
        // The last extracted line is the page number.
        QCOMPARE(l.last(), QString("1"));
        // Order: the product footers come before the worker's footer.
        QVERIFY(l.indexOf("Итого: 65.00 54.17") < l.indexOf("62.50 52.08"));
    }

    // The kind filter narrows the rows and their sums; the all-worker hourly sums stay.
    void kindFilterKeepsAllWorkerSums() {
        // Kind 0 keeps only the bending row, so Петров, whose one row is kind 1, drops out. The
        // all-worker hourly sums still enter the total: 22.50 + 80 + 25 = 127.50, and 127.50 / 1.2
        // = 106.25.
        const QStringList l = print(Kind::Workers, start, end, 0);
        QVERIFY2(has(l, "22.50 18.75"), qPrintable(l.join('\n')));
        QVERIFY(!l.join('\n').contains("Петров"));
        QVERIFY(!l.join('\n').contains("Заготовки"));
        QVERIFY(has(l, "Хоз.р.: 80.00 66.67"));
        QVERIFY(has(l, "Итого: 127.50 106.25"));
    }

    void productsReport() {
        const QStringList l = print(Kind::Products, start, end);
        QVERIFY2(has(l, "Отчет по продукции за период с 01.03.2024 по 01.04.2024") &&
                     l.at(1) == "Коробки Количество",
                 qPrintable(l.join('\n')));
        // Boxes are pieces times massa: 9 x 0.6 = 5.4 for 9 pieces.
        QVERIFY(has(l, "Готовая продукция Гибка 5.4 9"));
        // Painting splits by color. Color 1 prints as (грунт) with 4 x 2 = 8 boxes, and color 5
        // prints as (RAL: 5) with 6 x 2 = 12 boxes.
        QVERIFY(has(l, "Заготовки Покраска (грунт) 8 4"));
        QVERIFY(has(l, "Заготовки Покраска (RAL: 5) 12 6"));
        QVERIFY(has(l, "Рамы"));
        QVERIFY(has(l, "20 10"));
        // The boxes add up to 5.4 + 8 + 12 = 25.4, which the totals line shows as 25. The pieces
        // add up to 9 + 4 + 6 = 19.
        QVERIFY(has(l, "Итого: 25 19"));
    }

    // Per worker: piece work, hourly work by kind and day or night, pay per hour; a worker
    // without hours gets no pay per hour instead of a division by zero.
    // The journal's price is the one paid, also where the operations keep a former price.
    void workerDetailReport() {
        // Only Иванов's bending row gets a bonus of 10. The statement computes 10 x 9 x 2.50 / 100
        // = 2.25, and the bonus is set back to 0 before printing.
        sqlExec(*dm, "update accounts_dep.smena set prize = 10 where kol_vo = 10 and brak = 1");
        {
            std::unique_ptr<DataSet> q(
                period_reports::makeQuery(Kind::WorkerDetail, dm->ADO_DB, nullptr));
            period_reports::setPeriod(*q, Kind::WorkerDetail, start, end);
            q->Open();
            QVERIFY(q->Locate("marka", "КР-1"));
            QCOMPARE(q->FieldByName("s_prize").toString(),
                     QStringLiteral("2.25"));  // 10% of 9 x 2.50
        }
        sqlExec(*dm, "update accounts_dep.smena set prize = 0");
        const QStringList l = print(Kind::WorkerDetail, start, end);
        QVERIFY2(has(l, "Иванов И.И. Часы Брак Количество Сумма"), qPrintable(l.join('\n')));
        // The columns are hours 8, rejects 1, quantity 10 and sum 22.50. The quantity is kol_vo
        // before rejects, while the sum uses the 9 good pieces.
        QVERIFY(has(l, "КР-1 Гибка Готовая продукция 8 1 10 22.50"));
        QVERIFY(has(l, "РМ-2 Покраска Заготовки 4 0 4 40.00"));
        QVERIFY(has(l, "1 14 62.50"));
        QVERIFY(has(l, "Часы Сумма с р/к (р.) Сумма без р/к (р.)"));
        // Day hourly work is 3 hours x 10 = 30.00, or 25.00 without the factor. Night average-rate
        // work is 2 hours at 12.5 = 25.00 and 20.83.
        QVERIFY(has(l, "Хоз. раб. (дн.) 3 30.00 25.00"));
        QVERIFY(has(l, "Хоз. раб. (нч.) 0 0.00 0.00"));
        QVERIFY(has(l, "Ср. сд. (нч.) 2 25.00 20.83"));
        QVERIFY(has(l, "Сдел. 12 62.50 52.08"));
        // Hours add 8 + 4 piece hours, 3 day hours and 2 night hours, for 17 in all. The pay per
        // hour divides piece pay by piece hours: 62.50 / 12 = 5.21 and 52.08 / 12 = 4.34.
        QVERIFY(has(l, "Итого: 17 117.50 97.92"));
        QVERIFY(has(l, "Цена ср. сд. за 1 ч.: 5.21 4.34"));
        QVERIFY(has(l, "Итого: 0 30.00 25.00"));
        QVERIFY(has(l, "Цена ср. сд. за 1 ч.:"));  // Петров: no hours, no figure
        QVERIFY(!l.join('\n').contains("inf"));
        QVERIFY(has(l, "20.00 92.50"));
        QVERIFY(has(l, "Итого: 197.50 164.58"));
    }

    void productDetailReport() {
        const QStringList l = print(Kind::ProductDetail, start, end);
        QVERIFY2(l.at(1) == "Брак Коробки Кол-во Сумма", qPrintable(l.join('\n')));
        // The columns after the operation are color 0, kind, rejects 1, boxes 10 x 0.6 = 6,
        // quantity 10 and sum 22.50. Here the boxes use kol_vo before rejects.
        QVERIFY(has(l, "КР-1 Гибка 0 Готовая продукция 1 6 10 22.50"));
        QVERIFY(has(l, "РМ-2 Покраска 1 Заготовки 0 8 4 40.00"));
        QVERIFY(has(l, "РМ-2 Покраска 5 Заготовки 0 12 6 30.00"));
        // The group footers follow. Кронштейны totals 1 reject, 6.00 boxes, 10 pieces and 22.50.
        // Рамы totals 0, 8 + 12 = 20.00 boxes, 10 pieces and 40 + 30 = 70.00.
        QVERIFY(has(l, "1 6.00 10 22.50"));
        QVERIFY(has(l, "0 20.00 10 70.00"));
        QVERIFY(has(l, "Итого: 1 26 20 92.50"));
    }

    // Large totals and a long mark are laid out whole: every text of the totals and of the
    // detail lines fits its place on the page as the renderer lays it out, and prints whole.
    // A long mark grows its line instead of shrinking its font; a text that wraps onto two
    // lines keeps its font too, and no font goes below the readable size.
    void productDetailNothingCut() {
        const int g = group("Архивные шкафы");
        const QString mark =
            "ШКАФ-МЕТАЛЛИЧЕСКИЙ-АРХИВНЫЙ СЕКЦИОННЫЙ 2000Х1000Х500 С ПОЛКАМИ И "
            "ЗАМКОМ ДЛЯ ДОКУМЕНТОВ А4";
        // Pins the mark's length so the layout checks below always face the same long text.
        QCOMPARE(mark.size(), 89);
        const int p = product(mark, g, "8.98663");
        const int o = oper(type("Покраска порошковая"), 0, p);
        const int w = fixture::worker(*dm, "Крупнов К.К.");
        // Colors 0 and 1 make two detail rows of the same product. Each row is 1000 x 8.98663 =
        // 8986.63 boxes.
        for (const int color : {0, 1}) {
            fixture::Row r;
            r.worker = w;
            r.product = p;
            r.operation = o;
            r.date = {2024, 5, 10 + color};
            r.qty = 1000;
            r.price = 1234.567;
            r.hours = 8;
            r.color = color;
            fixture::journalRow(*dm, r);
        }
        const QDate from(2024, 5, 1), to(2024, 6, 1);
        std::unique_ptr<DataSet> q(
            period_reports::makeQuery(Kind::ProductDetail, dm->ADO_DB, nullptr));
        period_reports::setPeriod(*q, Kind::ProductDetail, from, to);
        q->Open();
        const report::Report r =
            period_reports::build(Kind::ProductDetail, report::Rows::fromDataSet(*q),
                                  period_reports::title(Kind::ProductDetail, from, to));

        QTemporaryDir dir;
        QPdfWriter device(dir.filePath("layout.pdf"));
        device.setResolution(600);
        device.setPageLayout(r.layout);
        // Converts device dots to millimetres, so widths from the font metrics compare with the
        // layout's rectangles, which are in millimetres.
        const double dpmm = device.logicalDpiX() / 25.4;
        const double pageWidth = device.width() / dpmm;
        QStringList shown;
        const auto check = [&](const report::Band &given) {
            const report::Band band = report::fitBand(given, 200, device);
            const auto placed = report::layoutBand(band, pageWidth, device);
            for (const report::PlacedText &t : placed) {
                const QString original = band.texts[t.source].text;
                QVERIFY(t.font.pointSizeF() >= report::MinPointSize - 1e-9);
                if (t.lines.size() > 1)
                    QCOMPARE(t.font, band.texts[t.source].font);
                // Wrapping may drop or move spaces, so the text is compared with all spaces
                // removed.
                QCOMPARE(t.lines.join("").remove(' '), QString(original).remove(' '));
                QVERIFY(t.rect.left() >= -1e-6 && t.rect.right() <= pageWidth + 1e-6);
                // A line must fit the rectangle less the padding on both sides.
                const double room = t.rect.width() - 2 * report::TextPadding;
                for (const QString &line : t.lines)
                    QVERIFY2(QFontMetricsF(t.font, &device).horizontalAdvance(line) / dpmm <=
                                 room + 1e-6,
                             qPrintable(line));
                // The wrapped lines together must fit the rectangle's height. A single line is
                // allowed when the rectangle is lower than one line.
                QVERIFY(QFontMetricsF(t.font, &device).height() / dpmm * t.lines.size() <=
                        std::max(t.rect.height(), QFontMetricsF(t.font, &device).height() / dpmm) +
                            1e-6);
                shown << original;
                // Texts on one band never run into each other.
                for (const report::PlacedText &o : placed)
                    if (&o != &t && o.rect.top() < t.rect.bottom() - 1e-6 &&
                        t.rect.top() < o.rect.bottom() - 1e-6)
                        QVERIFY(o.rect.right() <= t.rect.left() + 1e-6 ||
                                t.rect.right() <= o.rect.left() + 1e-6 || o.rect.contains(t.rect) ||
                                t.rect.contains(o.rect));
            }
        };
        const report::Range all{0, r.rows.count()};
        // The two color rows give exactly two detail rows and one group.
        QCOMPARE(all.end, 2);
        check(r.summary(all));
        check(r.groups[0].footer(all));
        for (int row = 0; row < all.end; ++row) {
            check(r.detail(row));
            const report::Band grown = report::fitBand(r.detail(row), 200, device);
            // Fitting grows the detail band's height to hold the wrapped mark, and the fonts stay
            // as given.
            QVERIFY(grown.height > r.detail(row).height);
            for (const report::PlacedText &t : report::layoutBand(grown, pageWidth, device))
                QCOMPARE(t.font, grown.texts[t.source].font);
        }
        // Each of the group footer and the summary shows 2 x 8986.63 = 17973.26 boxes once.
        QCOMPARE(shown.count("17973.26"), 2);  // the boxes, 2 x 8986.63, in footer and totals
        QVERIFY(shown.contains(mark));

        const QStringList l = print(Kind::ProductDetail, from, to);
        const QString text = l.join('\n');
        QVERIFY2(text.contains("17973.26"), qPrintable(text));
        // The price is stored as 1234.57, so 2000 pieces pay 2469140.00 rather than 2000 x
        // 1234.567.
        QVERIFY2(text.contains("2469140.00"), qPrintable(text));  // at 1234.57 a piece
        // The mark prints on lines of its own beside the other columns: every word of it.
        for (const QString &word : mark.split(QRegularExpression("[ -]")))
            QVERIFY2(text.contains(word), qPrintable(word + "\n" + text));
    }

    // An empty period prints the header with its title, zero totals and the page number.
    void emptyPeriod_data() {
        // kind is carried as an int and cast back to Kind in emptyPeriod.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("totals");
        QTest::newRow("workers") << int(Kind::Workers) << "0.00 0.00";
        QTest::newRow("products") << int(Kind::Products) << "Итого: 0 0";
        QTest::newRow("worker detail") << int(Kind::WorkerDetail) << "0.00 0.00";
        QTest::newRow("product detail") << int(Kind::ProductDetail) << "Итого: 0 0 0 0.00";
    }
    void emptyPeriod() {
        QFETCH(int, kind);
        QFETCH(QString, totals);
        const QDate from(2020, 1, 1), to(2020, 2, 1);
        const QStringList l = print(Kind(kind), from, to);
        // The title starts with spaces, as titles shows, while extracted lines do not.
        QVERIFY2(l.first().startsWith(period_reports::title(Kind(kind), from, to).trimmed()),
                 qPrintable(l.join('\n')));
        QVERIFY2(has(l, totals), qPrintable(l.join('\n')));
        QCOMPARE(l.last(), QString("1"));
    }

    // The worker reports return exactly the rows of the statements first written, over a month
    // and over the fixture's whole span, with extra edge cases: an entry without price, a
    // bonus, hourly work in a group the worker made nothing of, night average-rate hours.
    void statementsMatchFirstText() {
        // The ids are looked up again because initTestCase kept them only in local variables.
        const int a = sqlValue(*dm,
                               "select id from accounts_dep.person where fio like "
                               "'Иванов%'")
                          .toInt();
        const int g1 = sqlValue(*dm,
                                "select id from cmn_classifier.item where s_caption="
                                "'Кронштейны'")
                           .toInt();
        const int g2 = sqlValue(*dm,
                                "select id from cmn_classifier.item where s_caption="
                                "'Рамы'")
                           .toInt();
        // Adds edge rows: 7777 work in Рамы at a null price, night 7777 work at 15, and night 7778
        // work in Кронштейны at a three-decimal price. The bonus of 12.5 goes on the 4-piece
        // painting row.
        hourly(a, 7777, g2, {2024, 3, 8}, 2, "null");
        hourly(a, 7777, g2, {2024, 3, 9}, 4, "15", 1);
        hourly(a, 7778, g1, {2024, 3, 10}, 6, "11.115", 1);
        sqlExec(*dm, "update accounts_dep.smena set prize=12.5 where kol_vo=4");
        // The windows are the test month, a year spanning every fixture date, and a 2030 month
        // without rows.
        for (const auto &[from, to] :
             {std::pair{start, end}, std::pair{QDate(2024, 1, 1), QDate(2025, 1, 1)},
              std::pair{QDate(2030, 1, 1), QDate(2030, 2, 1)}}) {
            QHash<QString, QVariant> params;
            // Odd-numbered parameters get the start and even ones the end, matching the >= and <
            // pairs of both statements.
            for (int i = 1; i <= 22; ++i)
                params.insert(QString("data%1").arg(i), i % 2 ? from : to);
            const QStringList expected = statementRows(*dm, FirstWorkers, params);
            // Outside 2030 at least three rows must come back, so the comparison is not made over
            // empty results.
            QVERIFY(from.year() == 2030 || expected.size() >= 3);
            // The key columns pair rows up before comparing. A failure inside compareRows only
            // marks the test, so the loop checks and returns itself.
            compareRows(statementRows(*dm, period_sql::Workers, params), expected, {"fio", "nom"});
            if (QTest::currentTestFailed())
                return;
            compareRows(statementRows(*dm, period_sql::WorkerDetail, params),
                        statementRows(*dm, FirstWorkerDetail, params),
                        {"fio", "marka", "vid", "naimen"});
            if (QTest::currentTestFailed())
                return;
        }
    }
};

// Generates main() for this class. Slots run in declaration order, so the rows
// statementsMatchFirstText adds reach no earlier slot.
QTEST_MAIN(TstPeriodReports)
#include "tst_period_reports.moc"
