// Payroll summary against the real database: each worker's money per group from hourly and
// piece work within the month, the part without the regional factor, footers and the export.
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "support/workbook.h"
#include "timesheets/grouped_grid.h"
#include "timesheets/payroll_summary.h"

namespace {

using Kind = GroupedGridModel::RowKind;

// Inserts a classifier item with the given caption and returns the id the database assigns. The
// tests use these ids as the groups that products and hourly entries belong to.
int group(TDataModule6 &dm, const QString &name) {
    return sqlValue(dm, QString("insert into cmn_classifier.item(s_caption) values ('%1') "
                                "returning id")
                            .arg(name))
        .toInt();
}

// Inserts a product tied to classifier item nom and returns its id. Piece work on this product
// counts toward that group.
int product(TDataModule6 &dm, const QString &mark, int nom) {
    return sqlValue(dm, QString("insert into cmn_gds_and_srv.gds_and_srv(s_caption, "
                                "id_class_item) values ('%1', %2) returning id")
                            .arg(mark)
                            .arg(nom))
        .toInt();
}

void hourly(TDataModule6 &dm, int nom, int worker, const QDate &d, int cnt, const QString &price) {
    sqlExec(dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                        "i_year, cnt, price) values (%1, 7777, %2, '%3', %4, %5, %6, %7)")
                    .arg(nom)
                    .arg(worker)
                    .arg(d.toString("dd.MM.yyyy"))
                    .arg(d.month())
                    .arg(d.year())
                    .arg(cnt)
                    .arg(price));
}

}  // namespace

// f is created once in initTestCase and shared by every slot. Each slot therefore calls prepare to
// load its month and closeAll at its end.
class TstPayrollSummary : public DbTest {
    Q_OBJECT
    std::unique_ptr<PayrollSummary> f;

    GroupedGridModel *m() const { return f->model(); }
    // Display text of one model cell. An empty QString comes back where the cell holds nothing, as
    // the personnel number check relies on.
    QString cell(int row, int column) const { return m()->index(row, column).data().toString(); }
    // Grid rows as "H:name", "fio sum sum12", "F:ИТОГО: sum sum12".
    QStringList layout() const {
        QStringList out;
        for (int r = 0; r < m()->rowCount(); ++r) {
            // A header row carries only the group name in column 0, so its other columns are not
            // read.
            if (m()->rowKind(r) == Kind::Header) {
                out << "H:" + cell(r, 0);
                continue;
            }
            // Column 2 is left out; monthByGroup checks that the grid hides it. Columns 1 and 3
            // hold the sum and the sum without the factor.
            const QString line = cell(r, 0) + " " + cell(r, 1) + " " + cell(r, 3);
            out << (m()->rowKind(r) == Kind::Footer ? "F:" + line : line);
        }
        return out;
    }

private slots:
    // Piece rows all use product pa, which lies in group Alpha, while hourly rows name their group
    // directly. Иванов earns 12 x 10 = 120 by piece in Alpha and 1 x 100 hourly in Beta. Петров
    // earns 5 x 10 + 1 x 50 = 100 in Alpha on 31 Dec. The 30 Nov and 1 Jan rows sit just outside
    // December.
    void initTestCase() {
        openDatabase();
        const int alpha = group(*dm, "Альфа");
        const int beta = group(*dm, "Бета");
        const int pa = product(*dm, "Изделие А", alpha);
        const int iv = fixture::worker(*dm, "Иванов И.И.");
        const int pe = fixture::worker(*dm, "Петров П.П.");
        const auto piece = [&](int w, const QDate &d, int qty, double price) {
            fixture::Row r;
            r.worker = w;
            r.product = pa;
            r.operation = 1;
            r.date = d;
            r.qty = qty;
            r.price = price;
            fixture::journalRow(*dm, r);
        };
        piece(iv, {2023, 12, 4}, 12, 10);  // 120.00
        hourly(*dm, beta, iv, {2023, 12, 5}, 1, "100");
        // The same amount on the same day in the same group, once as piece work and once by
        // the hour: both are paid.
        piece(pe, {2023, 12, 31}, 5, 10);
        hourly(*dm, alpha, pe, {2023, 12, 31}, 1, "50");
        piece(pe, {2024, 1, 1}, 1, 1000);    // next month
        piece(pe, {2023, 11, 30}, 1, 1000);  // month before
        hourly(*dm, beta, pe, {2024, 1, 1}, 1, "1000");
        // The form is built only after the fixture rows exist.
        f = std::make_unique<PayrollSummary>(dm);
    }

    // December 2023: 1 Dec to 1 Jan; a worker with money in two groups is listed in each;
    // 120.00 is 100.00 without the factor, 100.00 is 83.33; footers sum the group.
    void monthByGroup() {
        // A date of 20 Dec selects December 2023 in both the month box and the year box.
        f->prepare({2023, 12, 20});
        QCOMPARE(f->windowTitle(), QString("Общий табель ЗП (30)"));
        QCOMPARE(f->ComboBox1->currentText(), QString("Декабрь"));
        QCOMPARE(f->cb_year->currentText(), QString("2023"));
        // The year box lists one year past the current one.
        QVERIFY(f->cb_year->findText(QString::number(QDate::currentDate().year() + 1)) >= 0);
        // The figures without the factor are the sums divided by 1.2: 120 gives 100.00 and 100
        // gives 83.33. Alpha's footer adds 120 + 100 = 220.00 and 100 + 83.33 = 183.33.
        QCOMPARE(layout(),
                 (QStringList{"H:Альфа", "Иванов И.И. 120.00 100.00", "Петров П.П. 100.00 83.33",
                              "F:ИТОГО: 220.00 183.33", "H:Бета", "Иванов И.И. 100.00 83.33",
                              "F:ИТОГО: 100.00 83.33"}));
        QVERIFY(f->DBGridEh1->isColumnHidden(2));
        QCOMPARE(f->DBGridEh1->columnWidth(0), 438);
        // The personnel number beside the specified columns.
        QCOMPARE(m()->headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Таб. №"));
        // The number is set after the first load, so it only shows once LoadMonth reloads. Row 1
        // is Иванов and row 2 is Петров, who has no number and yields an empty cell.
        sqlExec(*dm, "update accounts_dep.person set tab_no='0042' where fio='Иванов И.И.'");
        f->LoadMonth();
        QCOMPARE(cell(1, 4), QStringLiteral("0042"));
        QCOMPARE(cell(2, 4), QString());

        // Another month through the month box: only its own money.
        f->ComboBox1->setCurrentIndex(10);
        QCOMPARE(layout(),
                 (QStringList{"H:Альфа", "Петров П.П. 1000.00 833.33", "F:ИТОГО: 1000.00 833.33"}));
        f->closeAll();
        // closeAll deactivates both the grid's dataset and the year query.
        QVERIFY(!f->H_Tabel->Active() && !f->q_year->Active());
    }

    void exportSheet() {
        // p records any prompt the export shows, and calc receives the written file; both must
        // exist before onExcel runs.
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        f->prepare({2023, 12, 20});
        f->onExcel();
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QVERIFY(p.shown.isEmpty());
        const auto row = [&s](int r) {
            QStringList v;
            for (const char *c : {"A", "B", "C", "D"}) v << s.value(QString("%1%2").arg(c).arg(r));
            return v;
        };
        QCOMPARE(row(1), (QStringList{"Декабрь 2023", "", "", ""}));
        QCOMPARE(row(2),
                 (QStringList{"Общая ЗП", "Фамилия И.О.", "Сумма (р.)", "Сумма без РК (р.)"}));
        QCOMPARE(row(3), (QStringList{"Альфа", "", "", ""}));
        QCOMPARE(row(4), (QStringList{"", "Иванов И.И.", "120", "100"}));
        QCOMPARE(row(5), (QStringList{"", "Петров П.П.", "100", "83.33"}));
        QCOMPARE(row(6), (QStringList{"", "ИТОГО:", "220", "183.33"}));
        QCOMPARE(row(7), (QStringList{"Бета", "", "", ""}));
        QCOMPARE(row(8), (QStringList{"", "Иванов И.И.", "100", "83.33"}));
        QCOMPARE(row(9), (QStringList{"", "ИТОГО:", "100", "83.33"}));
        // The grand total adds the group footers: 220 + 100 = 320, and 183.33 + 83.33 = 266.66.
        // This is not 320 / 1.2 = 266.67.
        QCOMPARE(row(10), (QStringList{"ИТОГО:", "", "320", "266.66"}));
        QVERIFY(!s.has("A11") && !s.has("B10"));
        // Name cells are written as text and sums as numbers. Group names, footers and the grand
        // total are bold.
        QVERIFY(s.cells.value("B4").textFormat && !s.cells.value("B4").bold);
        QVERIFY(!s.cells.value("C4").isString && !s.cells.value("C4").bold);
        QVERIFY(s.cells.value("C6").bold && !s.cells.value("C6").isString);
        QVERIFY(s.cells.value("A7").bold && s.cells.value("A10").bold);
        QCOMPARE(f->Button2->text(), QString("Excel (6 из ...)"));
        f->closeAll();
    }

    // A month without rows: the header, an empty row 3, zero totals in rows 4 and 5.
    void exportEmptyMonth() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        f->prepare({2025, 2, 1});
        QCOMPARE(m()->rowCount(), 0);
        f->onExcel();
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QCOMPARE(s.value("A1"), QString("Февраль 2025"));
        // With no groups, row 3 stays empty. Row 4 carries ИТОГО: in column B like a group footer,
        // and row 5 carries it in column A like the grand total.
        QVERIFY(!s.has("A3") && !s.has("B3"));
        QCOMPARE((QStringList{s.value("B4"), s.value("C4"), s.value("D4"), s.value("A5"),
                              s.value("C5"), s.value("D5")}),
                 (QStringList{"ИТОГО:", "0", "0", "ИТОГО:", "0", "0"}));
        f->closeAll();
    }
};

// QTEST_MAIN builds a main() that runs the private slots in declaration order, starting with
// initTestCase.
QTEST_MAIN(TstPayrollSummary)
#include "tst_payroll_summary.moc"
