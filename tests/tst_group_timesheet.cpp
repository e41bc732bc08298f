// Hourly timesheets by nomenclature group against the real database: grouping and footers,
// the month bounds, the kinds, the day colours, a worker without hours, the export.
#include <QBrush>
#include <QComboBox>
#include <QPalette>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/same_rows.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/grouped_grid.h"

namespace {

using Kind = GroupedGridModel::RowKind;

QString col(int c) {
    QString s;
    for (; c > 0; c = (c - 1) / 26) s.prepend(QChar('A' + (c - 1) % 26));
    return s;
}
QString ref(int c, int r) {
    return col(c) + QString::number(r);
}

int group(TDataModule6 &dm, const QString &name) {
    return sqlValue(dm, QString("insert into cmn_classifier.item(s_caption) values ('%1') "
                                "returning id")
                            .arg(name))
        .toInt();
}

void entry(TDataModule6 &dm, int kind, int nom, int worker, const QDate &d, int cnt,
           const QString &price, int night = 0) {
    sqlExec(dm,
            QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                    "i_year, cnt, price, i_night) values (%1, %2, %3, '%4', %5, %6, %7, %8, %9)")
                .arg(nom)
                .arg(kind)
                .arg(worker)
                .arg(d.toString("dd.MM.yyyy"))
                .arg(d.month())
                .arg(d.year())
                .arg(cnt)
                .arg(price)
                .arg(night));
}

// A timesheet row of a kind with the given day cells.
void sheet(TDataModule6 &dm, int kind, int nom, int worker, int year, int month, int night,
           const QHash<int, int> &days) {
    QStringList cols{"w_id", "month", "year", "smena", "i_type", "i_night", "id_nom"};
    QStringList vals{QString::number(worker), QString::number(month), QString::number(year), "0",
                     QString::number(kind),   QString::number(night), QString::number(nom)};
    for (auto it = days.begin(); it != days.end(); ++it) {
        cols << QString("d%1").arg(it.key());
        vals << QString::number(it.value());
    }
    sqlExec(dm, QString("insert into accounts_dep.h_tabel(%1) values (%2)")
                    .arg(cols.join(','), vals.join(',')));
}

// The month statement of a kind as it was first written: a subquery per row and figure.
QString firstMonthStatement(int kind) {
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QString("sum(h.d%1) as d%1").arg(d);
    QString sql = QString(R"(
select distinct Trim(i.s_caption) as s_nom, Trim(p.s_caption) as fio, h.id_nom, 
case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night,
(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.id_p=p.id and f.id_o=KIND and f.i_night=h.i_night and f.id_nom=h.id_nom) i_time,
(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<:d_date3 and f.d_date>=:d_date4 and f.id_p=p.id and f.id_o=KIND and f.i_night=h.i_night and f.id_nom=h.id_nom) f_price,
(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end 
from accounts_dep.fatigue f where f.d_date<:d_date5 and f.d_date>=:d_date6 and f.id_p=p.id and f.id_o=KIND and f.i_night=h.i_night) average_price,
(select sum(coalesce(f3.cnt*f3.price,0))::numeric(10,2) from accounts_dep.fatigue f3 where f3.d_date<:d_date7 and f3.d_date>=:d_date8 and f3.id_nom=h.id_nom and f3.id_o=KIND) f_price_nom,
DAYS, 
p.id, h.i_type
from  cmn_contractor.person p, accounts_dep.h_tabel h, cmn_classifier.item i
where h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=KIND and h.id_nom=i.id
group by p.id, p.s_caption, h.i_type, h.i_night, h.id_nom, i.s_caption
order by s_nom, fio)");
    sql.replace("KIND", QString::number(kind));
    sql.replace("DAYS", days.join(",\n"));
    return sql;
}

}  // namespace

class TstGroupTimesheet : public DbTest {
    Q_OBJECT
    std::unique_ptr<GroupTimesheet> f;
    int alpha = 0, beta = 0;

    GroupedGridModel *m() const { return f->model(); }
    QString cell(int row, int column) const { return m()->index(row, column).data().toString(); }
    // Grid rows as "H:name", "fio/mark", "F:sum".
    QStringList layout() const {
        QStringList out;
        for (int r = 0; r < m()->rowCount(); ++r) {
            switch (m()->rowKind(r)) {
                case Kind::Header:
                    out << "H:" + cell(r, 1);
                    break;
                case Kind::Data:
                    out << cell(r, 1) + "/" + cell(r, 2);
                    break;
                case Kind::Footer:
                    out << "F:" + cell(r, 1) + cell(r, 34);
                    break;
            }
        }
        return out;
    }
    // The data row of a worker and day mark within a group.
    int rowOf(const QString &grp, const QString &fio, const QString &night) const {
        QString current;
        for (int r = 0; r < m()->rowCount(); ++r) {
            if (m()->rowKind(r) == Kind::Header)
                current = cell(r, 1);
            if (m()->rowKind(r) == Kind::Data && current == grp && cell(r, 1) == fio &&
                cell(r, 2) == night)
                return r;
        }
        return -1;
    }
    QColor colour(const QVariant &v) const { return qvariant_cast<QBrush>(v).color(); }

private slots:
    void initTestCase() {
        openDatabase();
        alpha = group(*dm, "Альфа");
        beta = group(*dm, "Бета");
        const int iv = fixture::worker(*dm, "Иванов И.И.");
        const int pe = fixture::worker(*dm, "Петров П.П.");
        const int si = fixture::worker(*dm, "Сидоров С.С.");
        entry(*dm, 7777, alpha, iv, {2023, 12, 4}, 8, "100");
        entry(*dm, 7777, alpha, iv, {2023, 12, 5}, 4, "150");
        entry(*dm, 7777, alpha, iv, {2023, 12, 6}, 6, "120", 1);
        entry(*dm, 7777, beta, iv, {2023, 12, 7}, 2, "200");
        entry(*dm, 7777, alpha, pe, {2023, 12, 31}, 5, "100");
        entry(*dm, 7777, alpha, pe, {2024, 1, 1}, 7, "100");    // next month
        entry(*dm, 7777, alpha, pe, {2023, 11, 30}, 3, "100");  // month before
        entry(*dm, 7778, beta, pe, {2023, 12, 4}, 8, "90");
        sheet(*dm, 7777, alpha, iv, 2023, 12, 0, {{4, 8}, {5, 4}});
        sheet(*dm, 7777, alpha, iv, 2023, 12, 1, {{6, 6}});
        sheet(*dm, 7777, beta, iv, 2023, 12, 0, {{7, 2}});
        sheet(*dm, 7777, alpha, pe, 2023, 12, 0, {{31, 5}});
        sheet(*dm, 7777, alpha, pe, 2023, 11, 0, {{30, 3}});
        sheet(*dm, 7778, beta, pe, 2023, 12, 0, {{4, 8}});
        // A timesheet row whose entries are gone: no hours, no money, no money per hour.
        sheet(*dm, 7777, alpha, si, 2023, 12, 0, {});
        f = std::make_unique<GroupTimesheet>(dm);
    }

    // December: each group with its workers' day and night rows and a footer summing the
    // money; hours, money and money per hour over the month only (1 Dec to 1 Jan); the money
    // per hour over all groups; a worker without hours shows no hours and money, 0 an hour.
    void maintenanceByGroup() {
        f->prepare(7777, {2023, 12, 15});
        QCOMPARE(f->windowTitle(), QString("Табель по ном. гр. хоз. работы (31)"));
        QCOMPARE(f->ComboBox1->currentText(), QString("Декабрь"));
        QCOMPARE(f->cb_year->currentText(), QString("2023"));
        const QStringList l = layout();
        QCOMPARE(l.size(), 9);
        QCOMPARE(l.at(0), QString("H:Альфа"));
        QCOMPARE(l.mid(1, 2).join(',').count("Иванов И.И."), 2);
        QCOMPARE(l.mid(3, 2), (QStringList{"Петров П.П./дн.", "Сидоров С.С./дн."}));
        QCOMPARE(l.mid(5),
                 (QStringList{"F:ИТОГО:2620.00", "H:Бета", "Иванов И.И./дн.", "F:ИТОГО:400.00"}));

        const int ivDay = rowOf("Альфа", "Иванов И.И.", "дн.");
        QCOMPARE(cell(ivDay, 3 + 3), QString("8"));  // day 4
        QCOMPARE(cell(ivDay, 3 + 4), QString("4"));
        QCOMPARE(cell(ivDay, 3 + 5), QString());
        QCOMPARE((QStringList{cell(ivDay, 34), cell(ivDay, 35), cell(ivDay, 36)}),
                 (QStringList{"1400.00", "12", "128.57"}));  // 1800 / 14 hours in both groups
        const int ivNight = rowOf("Альфа", "Иванов И.И.", "ноч.");
        QCOMPARE((QStringList{cell(ivNight, 34), cell(ivNight, 35), cell(ivNight, 36)}),
                 (QStringList{"720.00", "6", "120.00"}));
        const int pe = rowOf("Альфа", "Петров П.П.", "дн.");
        QCOMPARE((QStringList{cell(pe, 33), cell(pe, 34), cell(pe, 35), cell(pe, 36)}),
                 (QStringList{"5", "500.00", "5", "100.00"}));
        // Without hours: no hours, no money, and 0 money per hour.
        const int si = rowOf("Альфа", "Сидоров С.С.", "дн.");
        QCOMPARE((QStringList{cell(si, 34), cell(si, 35), cell(si, 36)}),
                 (QStringList{"", "", "0.00"}));
        QVERIFY(f->DBGridEh1->isColumnHidden(0));
        QVERIFY(f->DBGridEh1->columnWidth(2) >= 50);

        // The year list reaches this year and the next one.
        const int now = QDate::currentDate().year();
        QVERIFY(f->cb_year->findText(QString::number(now)) >= 0);
        QVERIFY(f->cb_year->findText(QString::number(now + 1)) >= 0);
        f->closeAll();
        QVERIFY(!f->CurrentQuery31->Active());
        QCOMPARE(m()->rowCount(), 0);
    }

    void averageRateByGroup() {
        f->prepare(7778, {2023, 12, 1});
        QCOMPARE(f->windowTitle(), QString("Табель по ном. гр. ср. сдельная (31)"));
        QCOMPARE(layout(), (QStringList{"H:Бета", "Петров П.П./дн.", "F:ИТОГО:720.00"}));
        QCOMPARE(cell(1, 36), QString("90.00"));
        f->closeAll();
    }

    // Choosing November loads it; weekends red; day 31 stays in place, white on a silver
    // title; December shows day 31 in the ordinary colour again.
    void monthChoiceAndDayColours() {
        f->prepare(7777, {2023, 12, 15});
        f->ComboBox1->setCurrentIndex(10);
        QCOMPARE(layout(), (QStringList{"H:Альфа", "Петров П.П./дн.", "F:ИТОГО:300.00"}));
        QCOMPARE(cell(1, 32), QString("3"));
        QCOMPARE(cell(1, 35), QString("3"));
        const int day31 = 33, sat4 = 6, mon6 = 8;
        QVERIFY(!f->DBGridEh1->isColumnHidden(day31));
        QCOMPARE(colour(m()->index(1, day31).data(Qt::ForegroundRole)),
                 f->palette().color(QPalette::Base));
        QCOMPARE(colour(m()->headerData(day31, Qt::Horizontal, Qt::ForegroundRole)),
                 QColor(192, 192, 192));
        QCOMPARE(colour(m()->index(1, sat4).data(Qt::ForegroundRole)), QColor(Qt::red));
        QCOMPARE(colour(m()->headerData(sat4, Qt::Horizontal, Qt::ForegroundRole)),
                 QColor(Qt::red));
        QVERIFY(!m()->index(1, mon6).data(Qt::ForegroundRole).isValid());
        f->ComboBox1->setCurrentIndex(11);  // 31 December 2023 is a Sunday
        QCOMPARE(colour(m()->headerData(day31, Qt::Horizontal, Qt::ForegroundRole)),
                 QColor(Qt::red));
        // A year chosen from the list loads that year.
        const QString next = QString::number(QDate::currentDate().year() + 1);
        f->cb_year->setCurrentIndex(f->cb_year->findText(next));
        emit f->cb_year->activated(f->cb_year->currentIndex());
        QCOMPARE(m()->rowCount(), 0);
        f->closeAll();
    }

    // "Обновить" shows rows written since the month was loaded.
    void refresh() {
        f->prepare(7778, {2023, 12, 1});
        const int ko = fixture::worker(*dm, "Козлов К.К.");
        entry(*dm, 7778, beta, ko, {2023, 12, 8}, 1, "50");
        sheet(*dm, 7778, beta, ko, 2023, 12, 0, {{8, 1}});
        QCOMPARE(m()->rowCount(), 3);
        f->onRefresh();
        QCOMPARE(layout(),
                 (QStringList{"H:Бета", "Козлов К.К./дн.", "Петров П.П./дн.", "F:ИТОГО:770.00"}));
        sqlExec(*dm, QString("delete from accounts_dep.fatigue where id_p=%1").arg(ko));
        sqlExec(*dm, QString("delete from accounts_dep.h_tabel where w_id=%1").arg(ko));
        f->closeAll();
    }

    // The sheet: header, group names, data rows, group totals from the group's money, the
    // final total; the progress stays on the button.
    void exportSheet() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        f->prepare(7777, {2023, 12, 15});
        f->onExcel();
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(s.value("A1"), QString("Декабрь 2023"));
        QVERIFY(s.cells.value("A1").bold && s.cells.value("A1").textFormat);
        QCOMPARE((QStringList{s.value("A2"), s.value("B2"), s.value("D2"), s.value("AH2"),
                              s.value("AI2"), s.value("AJ2"), s.value("AK2")}),
                 (QStringList{"ХОЗ. РАБОТЫ", "Фамилия И.О.", "1", "31", "Итого (ч.)", "Итого (р.)",
                              "Час (р.)"}));
        QCOMPARE(s.value("A3"), QString("Альфа"));
        QVERIFY(s.cells.value("A3").bold);
        QStringList names;
        for (int r = 4; r <= 7; ++r) names << s.value(ref(2, r));
        QCOMPARE(names.mid(2), (QStringList{"Петров П.П.", "Сидоров С.С."}));
        QCOMPARE((QStringList{s.value("C6"), s.value("AH6"), s.value("AI6"), s.value("AJ6"),
                              s.value("AK6")}),
                 (QStringList{"дн.", "5", "5", "500", "100"}));
        QVERIFY(!s.cells.value("AJ6").isString && !s.cells.value("AJ6").bold);
        QVERIFY(s.cells.value("B6").textFormat);
        QVERIFY(!s.has("AI7") && !s.has("AJ7") && !s.has("D7"));
        QCOMPARE(s.value("AK7"), QString("0"));  // no hours: 0 an hour
        QCOMPARE((QStringList{s.value("B8"), s.value("AJ8"), s.value("A9"), s.value("B10"),
                              s.value("B11"), s.value("AJ11"), s.value("A12"), s.value("AJ12")}),
                 (QStringList{"ИТОГО:", "2620", "Бета", "Иванов И.И.", "ИТОГО:", "400",
                              "ИТОГО:", "3020"}));
        QVERIFY(s.cells.value("AJ12").bold && !s.cells.value("AJ12").isString);
        QVERIFY(!s.has("A13") && !s.has("B12"));
        QCOMPARE(f->Button2->text(), QString("Excel (8 из ...)"));
        f->closeAll();
    }

    // A month without rows: the header, an empty row 3, zero totals in rows 4 and 5.
    void exportEmptyMonth() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        f->prepare(7778, {2024, 3, 10});
        f->onExcel();
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QCOMPARE(s.value("A1"), QString("Март 2024"));
        QCOMPARE(s.value("A2"), QString("СР. СДЕЛЬНАЯ"));
        QVERIFY(!s.has("A3") && !s.has("B3"));
        QCOMPARE((QStringList{s.value("B4"), s.value("AJ4"), s.value("A5"), s.value("AJ5")}),
                 (QStringList{"ИТОГО:", "0", "ИТОГО:", "0"}));
        QCOMPARE(f->Button2->text(), QString("Excel (0 из ...)"));

        // Without a spreadsheet program: the two messages and nothing else.
        FakeSpreadsheetProgram none{QString()};
        p.clear();
        f->onExcel();
        QCOMPARE(p.texts(), (QStringList{"Невозможно открыть Microsoft Excel.",
                                         "Ошибка открытия файла Microsoft Excel."}));
        f->closeAll();
    }

    // The month statements return exactly the rows of the statements first written, on the
    // fixture above with more edge cases: an entry without price, zero hours, entries of a
    // group seen by no timesheet row of the worker, a worker in two groups day and night.
    void statementsMatchFirstText() {
        const int iv = sqlValue(*dm,
                                "select id from accounts_dep.person where fio like "
                                "'Иванов%'")
                           .toInt();
        const int ko = fixture::worker(*dm, "Козлов К.К.");
        entry(*dm, 7777, beta, ko, {2023, 12, 9}, 3, "null");
        entry(*dm, 7777, beta, ko, {2023, 12, 10}, 0, "70");
        entry(*dm, 7777, alpha, ko, {2023, 12, 11}, 5, "80", 1);
        entry(*dm, 7778, alpha, iv, {2023, 12, 12}, 1, "33.335");
        sheet(*dm, 7777, beta, ko, 2023, 12, 0, {{9, 3}, {10, 0}});
        sheet(*dm, 7778, alpha, iv, 2023, 12, 0, {{12, 1}});
        for (const int kind : {7777, 7778}) {
            for (const QDate start : {QDate(2023, 12, 1), QDate(2023, 11, 1)}) {
                QHash<QString, QVariant> params{{"i_year", start.year()},
                                                {"i_month", start.month()}};
                for (int i = 1; i <= 8; ++i)
                    params.insert(QString("d_date%1").arg(i), i % 2 ? start.addMonths(1) : start);
                const QStringList expected = statementRows(*dm, firstMonthStatement(kind), params);
                QVERIFY(start.month() == 11 || expected.size() >= 2);
                compareRows(statementRows(*dm, GroupTimesheet::statement(kind), params), expected,
                            {"s_nom", "fio"});
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
};

QTEST_MAIN(TstGroupTimesheet)
#include "tst_group_timesheet.moc"
