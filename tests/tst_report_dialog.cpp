// The report dialog against the real database: the preset period, the controls each role may
// use, the four reports shown in the preview over the chosen period and kind, the product
// summary written to a spreadsheet with its progress.
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

#include "core/access_role.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/preview_dialog.h"
#include "reports/report_dialog.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pdf_text.h"
#include "support/scripted.h"
#include "support/workbook.h"

class TstReportDialog : public DbTest {
    Q_OBJECT
    std::unique_ptr<ReportDialog> f18;

    int insert(const QString &sql) { return sqlValue(*dm, sql + " returning id").toInt(); }
    int product(const QString &group, const QString &mark, const QString &massa) {
        const int g =
            insert(QString("insert into cmn_classifier.item(s_caption) values ('%1')").arg(group));
        return insert(QString("insert into cmn_gds_and_srv.gds_and_srv(s_caption, massa, "
                              "id_class_item) values ('%1', %2, %3)")
                          .arg(mark, massa)
                          .arg(g));
    }
    int oper(const QString &vid, int naimen, int prod) {
        const int t =
            insert(QString("insert into accounts_dep.vid_oper(vid) values ('%1')").arg(vid));
        return insert(
            QString("insert into accounts_dep.oper(vid, naimen, i_id) values (%1, %2, %3)")
                .arg(t)
                .arg(naimen)
                .arg(prod));
    }

    void setPeriod(const QDate &a, const QDate &b) {
        f18->DTPicker1->setDate(a);
        f18->DTPicker2->setDate(b);
    }

private slots:
    void initTestCase() {
        openDatabase();
        f18 = std::make_unique<ReportDialog>(dm);
        const int w = fixture::worker(*dm, "Иванов И.И.");
        const int p1 = product("Кронштейны", "КР-1", "0.5");
        const int p2 = product("Рамы", "РМ-2", "1.25");
        const int o1 = oper("Гибка", 0, p1), o2 = oper("Покраска", 1, p2);
        auto row = [&](int p, int o, QDate d, int qty, int rej, int color) {
            fixture::Row r;
            r.worker = w;
            r.product = p;
            r.operation = o;
            r.date = d;
            r.qty = qty;
            r.rejects = rej;
            r.price = 2;
            r.hours = 8;
            r.color = color;
            fixture::journalRow(*dm, r);
        };
        row(p1, o1, {2024, 3, 1}, 10, 2, 0);  // on the start date: in
        row(p2, o2, {2024, 3, 10}, 4, 0, 1);
        row(p2, o2, {2024, 3, 11}, 3, 0, 5);
        row(p1, o1, {2024, 4, 1}, 99, 0, 0);  // on the end date: out
    }

    void layoutAndCaptions() {
        QCOMPARE(f18->windowTitle(), QString("Отчеты (8)"));
        QCOMPARE(f18->RadioGroup1->title(), QString("Вид продукции"));
        QCOMPARE(f18->GroupBox1->title(), QString("Период отбора"));
        QCOMPARE(f18->Button6->text(), QString("Excel (0 из 0)"));
        QCOMPARE(f18->Button5->text(), QString("Выход"));
        QCOMPARE(f18->itemIndex(), 0);
    }

    // The menu presets the calendar month before today, January rolling back a year.
    void presetPeriod_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::newRow("january") << QDate(2025, 1, 17) << QDate(2024, 12, 1) << QDate(2025, 1, 1);
        QTest::newRow("march") << QDate(2024, 3, 31) << QDate(2024, 2, 1) << QDate(2024, 3, 1);
        QTest::newRow("december") << QDate(2024, 12, 1) << QDate(2024, 11, 1) << QDate(2024, 12, 1);
    }
    void presetPeriod() {
        QFETCH(QDate, today);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        ScriptedRunner runner;
        f18->openFromMenu(today);
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(runner.ran[0], f18.get());
        QCOMPARE(f18->DTPicker1->date(), start);
        QCOMPARE(f18->DTPicker2->date(), end);
    }

    // What each role may use; the storekeeper's kind is fixed to finished products.
    void roles_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("kindFree");
        QTest::newRow("office") << int(AccessRole::Office) << true << true;
        QTest::newRow("service") << int(AccessRole::Service) << true << true;
        QTest::newRow("foreman") << int(AccessRole::Foreman) << false << true;
        QTest::newRow("storekeeper") << int(AccessRole::Storekeeper) << false << false;
    }
    void roles() {
        QFETCH(int, role);
        QFETCH(bool, full);
        QFETCH(bool, kindFree);
        ScriptedRunner runner;
        f18->applyRole(AccessRole::Service);
        f18->setItemIndex(0);
        setCurrentRole(AccessRole(role));
        f18->openFromMenu(QDate(2024, 4, 10));
        setCurrentRole(AccessRole::None);
        for (QPushButton *b : {f18->Button1, f18->Button2, f18->Button4, f18->Button6})
            QCOMPARE(b->isEnabled(), full);
        QVERIFY(f18->Button3->isEnabled());
        QVERIFY(f18->Button5->isEnabled());
        QCOMPARE(f18->RadioGroup1->isEnabled(), kindFree);
        QCOMPARE(f18->itemIndex(), kindFree ? 0 : 1);
        f18->applyRole(AccessRole::Service);
        f18->setItemIndex(0);
    }

    // Each button shows its report in the preview with the period in the title; the query is
    // open while the preview shows and closed after; the end date is outside the period.
    void reportButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("row");
        QTest::newRow("workers") << "Button4"
                                 << "Отчет по рабочим"
                                 << "Готовая продукция Гибка 8 16.00";
        QTest::newRow("products") << "Button2"
                                  << "Отчет по продукции"
                                  << "Готовая продукция Гибка 4 8";
        QTest::newRow("worker detail") << "Button1"
                                       << "Детальный отчет по рабочим"
                                       << "КР-1 Гибка Готовая продукция 8 2 10 16.00";
        QTest::newRow("product detail") << "Button3"
                                        << "Детальный отчет по продукции"
                                        << "КР-1 Гибка 0 Готовая продукция 2 5 10 16.00";
    }
    void reportButtons() {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, row);
        ScriptedPrompter p;
        ScriptedRunner runner;
        setPeriod({2024, 3, 1}, {2024, 4, 1});
        QList<DataSet *> open;
        runner.steps << [&](QDialog *d) {
            if (!qobject_cast<ReportPreview *>(d))
                return int(QDialog::Rejected);
            for (DataSet *q : {f18->t_Report16, f18->t_Report17, f18->w_Report, f18->i_Report})
                if (q->Active())
                    open << q;
            return int(QDialog::Rejected);
        };
        f18->findChild<QPushButton *>(button)->click();
        QVERIFY2(p.shown.isEmpty(), qPrintable(p.texts().join('\n')));
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(open.size(), 1);
        QVERIFY(!open[0]->Active());
        const QStringList l = pdftext::lines(pdftext::render(f18->preparedReport()));
        QVERIFY2(l.contains(title + " за период с 01.03.2024 по 01.04.2024"),
                 qPrintable(l.join('\n')));
        QVERIFY2(l.contains(row), qPrintable(l.join('\n')));
        QVERIFY(!l.join('\n').contains("99"));
    }

    // "Заготовки" keeps the blanks only, in the reports as in the summary.
    void kindFilterOnReports() {
        ScriptedRunner runner;
        setPeriod({2024, 3, 1}, {2024, 4, 1});
        f18->setItemIndex(2);
        f18->onProductsReport();
        f18->setItemIndex(0);
        const QString text = pdftext::lines(pdftext::render(f18->preparedReport())).join('\n');
        QVERIFY2(!text.contains("Готовая продукция"), qPrintable(text));
        QVERIFY(text.contains("Заготовки Покраска (грунт) 5 4"));
        QVERIFY(text.contains("Итого: 9 7"));
    }

    void productSummary() {
        ScriptedPrompter p;
        FakeSpreadsheetProgram calc;
        setPeriod({2024, 3, 1}, {2024, 4, 1});
        f18->setItemIndex(2);
        f18->onExcel();
        f18->setItemIndex(0);
        QVERIFY2(p.shown.isEmpty(), qPrintable(p.texts().join('\n')));
        const SheetContent s = readSheet(calc.waitForFile());
        QVERIFY(s.ok);
        QCOMPARE((QStringList{s.value("A1"), s.value("B1"), s.value("C1"), s.value("D1"),
                              s.value("E1")}),
                 (QStringList{"Наименование", "Операция", "Вид продукции", "Коробки", "Кол-во"}));
        QHash<QString, QStringList> rows;
        for (int r = 2; s.has(QString("A%1").arg(r)); ++r) {
            QStringList v;
            for (const char *c : {"A", "C", "D", "E"}) v << s.value(QString("%1%2").arg(c).arg(r));
            rows.insert(s.value(QString("B%1").arg(r)), v);
        }
        QCOMPARE(rows.size(), 2);  // the finished product is left out
        QCOMPARE(rows.value("Покраска (грунт)"), (QStringList{"Рамы", "Заготовки", "5", "4"}));
        QCOMPARE(rows.value("Покраска (цвет: 5)"), (QStringList{"Рамы", "Заготовки", "3.75", "3"}));
        QVERIFY(!s.cells.value("D3").isString);  // the spreadsheet reads the numbers as numbers
        QCOMPARE(f18->Button6->text(), QString("Excel (2 из 2)"));
        QVERIFY(!f18->XLS_Rep->Active());

        // All kinds, the finished product with its rejects taken off.
        {
            FakeSpreadsheetProgram calc2;
            f18->onExcel();
            const SheetContent all = readSheet(calc2.waitForFile());
            QCOMPARE(all.value("A2"), QString("Кронштейны"));
            QCOMPARE(
                (QStringList{all.value("B2"), all.value("C2"), all.value("D2"), all.value("E2")}),
                (QStringList{"Гибка", "Готовая продукция", "4", "8"}));
            QCOMPARE(f18->Button6->text(), QString("Excel (3 из 3)"));
        }

        // No spreadsheet program: the messages, the query closed, the caption as it was.
        FakeSpreadsheetProgram none{QString()};
        p.clear();
        f18->onExcel();
        QCOMPARE(p.texts(), (QStringList{"Невозможно открыть Microsoft Excel.",
                                         "Ошибка открытия файла Microsoft Excel."}));
        QVERIFY(!f18->XLS_Rep->Active());
        QCOMPARE(f18->Button6->text(), QString("Excel (3 из 3)"));
    }
};

QTEST_MAIN(TstReportDialog)
#include "tst_report_dialog.moc"
