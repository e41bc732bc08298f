// Where every figure comes from: for cells of the timesheet by shifts, the piece-work timesheet
// in its four modes, the group timesheets and the payroll summary, the records listed behind
// the figure add up to it; a stale cell is told; a listed row opens in its entry dialog for a
// role that may change it, and the timesheet shows the change.
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>
#include <QTest>

#include "core/access_role.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "maintenance/maintenance_entry.h"
#include "production/position_dialog.h"
#include "rules/reports/pay_slip.h"
#include "support/db_test.h"
#include "support/pay_month.h"
#include "support/scripted.h"
#include "timesheets/drill_down.h"
#include "timesheets/drill_down_hooks.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/grouped_grid.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/timesheet_grid.h"

using drill::Asked;

class TstDrillDown : public DbTest {
    Q_OBJECT
    std::unique_ptr<DrillDownWindow> dd;
    paymonth::Shop shop;
    int checked = 0;

    // The records of the figure add up to what the grid shows, and the listed rows to the
    // sums under their lists.
    void check(const std::optional<Asked> &a, const QString &expected = QString()) {
        QVERIFY(a);
        dd->prepare(a->source, a->shown);
        // An empty day cell stands for no hours.
        if (!a->shown.isEmpty() || a->source.figure != drill::Figure::Hours)
            QCOMPARE(dd->figure(), a->shown);
        QVERIFY2(dd->Label5->text().isEmpty(), qPrintable(a->source.title));
        if (!expected.isNull())
            QCOMPARE(a->shown, expected);
        const auto listed = [](const DataSet *ds, const char *money, const char *hours) {
            Decimal m, h;
            for (int r = 0; r < ds->RecordCount(); ++r) {
                m = m + Decimal::fromVariant(ds->value(r, money));
                h = h + Decimal::fromVariant(ds->value(r, hours));
            }
            return std::pair{m, h};
        };
        const drill::Sums &s = dd->currentSums();
        if (a->source.journal && !dd->journal->IsEmpty()) {
            const auto [m, h] = listed(dd->journal, "summa", "time");
            QCOMPARE(m.toString(2), s.journalMoney->toString(2));
            QCOMPARE(h.toString(0), s.journalHours->toString(0));
        }
        if (a->source.hourly && !dd->hourly->IsEmpty()) {
            const auto [m, h] = listed(dd->hourly, "money", "cnt");
            QCOMPARE(m.toString(2), s.hourlyMoney->toString(2));
            QCOMPARE(h.toString(0), s.hourlyHours->toString(0));
        }
        ++checked;
    }

    // Every cell of every row of a grid with a figure in it.
    template <typename Form, typename... Shift>
    void everyCell(const Form &f, QAbstractItemModel *m, Shift... shift) {
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                if (const auto a = drill::figureAt(f, shift..., m->index(r, c)))
                    check(a);
    }

    QModelIndex cell(QAbstractItemModel *m, int column, const QString &text) {
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c)
                if (m->index(r, c).data().toString().trimmed() == text)
                    return m->index(r, column);
        return {};
    }

private slots:
    void initTestCase() {
        openDatabase();
        shop = paymonth::build(*dm);
        dd = std::make_unique<DrillDownWindow>(dm);
    }

    void shiftTimesheet() {
        ShiftTimesheet f(dm);
        f.prepare(QDate(2026, 11, 20));
        const int before = checked;
        for (int shift = 1; shift <= 3; ++shift) everyCell(f, f.gridModel(shift), shift);
        QVERIFY(checked - before >= 2 * 31);
        // Астахов's 3 November in shift 1: the 2 hours of one row; his shift 2: 4 + 2 hours.
        TimesheetGridModel *m = f.gridModel(1);
        const QModelIndex name = cell(m, 0, "Астахов А. А.");
        check(drill::figureAt(f, 1, m->index(name.row(), m->columnOf("d3"))), "2");
        QCOMPARE(dd->journal->RecordCount(), 1);
        m = f.gridModel(2);
        check(drill::figureAt(f, 2, cell(m, m->columnOf("summ"), "Астахов А. А.")), "6");
        QCOMPARE(dd->journal->RecordCount(), 2);
        // A day past the month's end has no figure.
        QVERIFY(!drill::figureAt(f, 1, m->index(0, m->columnOf("d31"))));
    }

    void pieceWorkTimesheet_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("fio");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("figure");
        QTest::addColumn<int>("rows");
        QTest::newRow("сделка, сумма") << 9 << "Астахов А. А."
                                       << "f_price" << shop.pieceMoney << 6;
        QTest::newRow("сделка, часы") << 9 << "Астахов А. А."
                                      << "i_time"
                                      << "25" << 6;
        QTest::newRow("сделка, за час") << 9 << "Астахов А. А."
                                        << "average_price" << shop.pieceRate << 6;
        QTest::newRow("сделка, 3-е: весь брак") << 9 << "Астахов А. А."
                                                << "d3"
                                                << "6" << 2;
        QTest::newRow("сделка, 5-е: операторы") << 9 << "Астахов А. А."
                                                << "d5"
                                                << "8" << 2;
        QTest::newRow("хоз. работы, день") << 14 << "Астахов А. А."
                                           << "f_price" << shop.maintenanceDay << 1;
        QTest::newRow("ср. сдельная, выходной") << 15 << "Астахов А. А."
                                                << "f_price" << shop.averageRate << 1;
        QTest::newRow("общий, сумма") << 17 << "Астахов А. А."
                                      << "f_price" << shop.total << 9;
        QTest::newRow("общий, часы") << 17 << "Астахов А. А."
                                     << "i_time"
                                     << "37" << 9;
        QTest::newRow("общий, 6-е") << 17 << "Астахов А. А."
                                    << "d6"
                                    << "8" << 2;
    }
    void pieceWorkTimesheet() {
        QFETCH(int, mode);
        QFETCH(QString, fio);
        QFETCH(QString, field);
        QFETCH(QString, figure);
        QFETCH(int, rows);
        PieceWorkTimesheet f(dm);
        f.today = [] { return QDate(2026, 11, 20); };
        f.prepare(PieceWorkTimesheet::Mode(mode));
        TimesheetGridModel *m = f.model();
        check(drill::figureAt(f, cell(m, m->columnOf(field), fio)), figure);
        QCOMPARE(dd->journal->RecordCount() * dd->journal->Active() +
                     dd->hourly->RecordCount() * dd->hourly->Active(),
                 rows);
        // Every other figure of the mode adds up as well.
        everyCell(f, m);
    }

    void groupTimesheets() {
        GroupTimesheet f(dm);
        for (int kind : {7777, 7778}) {
            f.prepare(kind, QDate(2026, 11, 20));
            everyCell(f, f.model());
        }
        f.prepare(7777, QDate(2026, 11, 20));
        GroupedGridModel *m = f.model();
        int footer = -1;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->rowKind(r) == GroupedGridModel::RowKind::Footer)
                footer = r;
        // The group's footer: day and night money of every worker.
        check(drill::figureAt(f, m->index(footer, m->columnOf("f_price"))), "2580.00");
        QCOMPARE(dd->hourly->RecordCount(), 2);
        // A group's row has no figure.
        QVERIFY(!drill::figureAt(f, m->index(0, m->columnOf("f_price"))));
    }

    void payrollSummary() {
        PayrollSummary f(dm);
        f.prepare(QDate(2026, 11, 20));
        everyCell(f, f.model());
        GroupedGridModel *m = f.model();
        // Астахов in the product's group and in the common group; the sum without the regional
        // coefficient is the sum / 1.2.
        QStringList his;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == "Астахов А. А.")
                his << m->index(r, 1).data().toString();
        his.sort();
        QCOMPARE(his, (QStringList{shop.inCommon, shop.inGroup}));
        const QModelIndex row = cell(m, m->columnOf("sum_all_12"), shop.inGroup);
        check(drill::figureAt(f, row), "2188.33");
        QCOMPARE(dd->journal->RecordCount(), 4);  // three of piece work and the helper's
        QCOMPARE(dd->hourly->RecordCount(), 2);
    }

    // A journal row changed behind the timesheet's back: the list tells the figures apart.
    void staleFigureTold() {
        PieceWorkTimesheet f(dm);
        f.today = [] { return QDate(2026, 11, 20); };
        f.prepare(PieceWorkTimesheet::PieceWork);
        TimesheetGridModel *m = f.model();
        const auto a = drill::figureAt(f, cell(m, m->columnOf("d2"), "Белов Б. Б."));
        QCOMPARE(a->shown, QString("8"));
        sqlExec(*dm, QString("update accounts_dep.smena set time=9 where w_id=%1").arg(shop.belov));
        dd->prepare(a->source, a->shown);
        QCOMPARE(dd->figure(), QString("9"));
        QVERIFY(dd->Label5->text().contains("На экране: 8"));
        sqlExec(*dm, QString("update accounts_dep.smena set time=8 where w_id=%1").arg(shop.belov));
    }

    // A listed journal row opens in the position dialog in service access; the timesheet shows
    // the changed money afterwards. Other roles only look.
    void changeFromList() {
        ScriptedPrompter prompter;
        ScriptedRunner runner;
        PositionDialog pos(dm);
        MaintenanceEntryDialog entry(dm);
        dd->changeJournalRow = [&pos](DataSet *rows, bool readOnly) {
            const JournalContext ctx{rows, rows->FieldByName("data").toDate(),
                                     rows->FieldByName("smena").toInt(), false};
            readOnly ? pos.openView(ctx) : pos.openChange(ctx, false);
        };
        PieceWorkTimesheet f(dm);
        f.today = [] { return QDate(2026, 11, 20); };
        f.prepare(PieceWorkTimesheet::PieceWork);
        drill::attach(&f, [this](const drill::Source &s, const QString &shown) {
            return dd->open(s, shown);
        });
        TimesheetGridModel *m = f.model();
        const QModelIndex money = cell(m, m->columnOf("f_price"), "Белов Б. Б.");
        QCOMPARE(money.data().toString(), QString("21.00"));

        setCurrentRole(AccessRole::Office);
        runner.steps << [&](QDialog *d) -> int {
            auto *list = qobject_cast<DrillDownWindow *>(d);
            list->onJournalRow();
            return int(QDialog::Rejected);
        };
        emit f.DBGrid->activated(money);
        QCOMPARE(runner.ran.size(), 1);  // the list only

        setCurrentRole(AccessRole::Service);
        runner.ran.clear();
        QString figureAfter;
        runner.steps << [&](QDialog *d) -> int {
            auto *list = qobject_cast<DrillDownWindow *>(d);
            list->DBGrid1->setCurrentIndex(list->DBGrid1->model()->index(0, 0));
            emit list->DBGrid1->activated(list->DBGrid1->currentIndex());
            figureAfter = list->figure();
            return int(QDialog::Rejected);
        };
        runner.steps << [&](QDialog *d) -> int {
            auto *p = qobject_cast<PositionDialog *>(d);
            p->Edit3->setText("10");
            return p->onSave() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        emit f.DBGrid->activated(money);
        QCOMPARE(runner.ran.size(), 2);
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(figureAfter, QString("30.00"));  // the list sums the changed row
        const QModelIndex after = cell(m, m->columnOf("f_price"), "Белов Б. Б.");
        QCOMPARE(after.data().toString(), QString("30.00"));
        setCurrentRole(AccessRole::None);
        dd->changeJournalRow = nullptr;
    }

    // With TABEL_SHOTS set to a folder: pictures of a list and of a slip's preview there.
    void pictures() {
        const QString shots = qEnvironmentVariable("TABEL_SHOTS");
        if (shots.isEmpty())
            return;
        PieceWorkTimesheet f(dm);
        f.today = [] { return QDate(2026, 11, 20); };
        f.prepare(PieceWorkTimesheet::General);
        TimesheetGridModel *m = f.model();
        const auto a = drill::figureAt(f, cell(m, m->columnOf("f_price"), "Астахов А. А."));
        dd->prepare(a->source, a->shown);
        dd->resize(1100, 640);
        dd->show();
        QTest::qWait(200);
        QVERIFY(dd->grab().save(shots + "/drill_down.png"));
        dd->hide();
        const auto slips = payslip::load(*dm, 11, 2026, shop.astakhov);
        const report::Report r = payslip::build(slips, 11, 2026);
        QPrinter printer(QPrinter::HighResolution);
        printer.setPageLayout(r.layout);
        QPrintPreviewDialog preview(&printer);
        preview.setWindowTitle("Предварительный просмотр");
        connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                [&r](QPrinter *p) { report::render(r, *p); });
        preview.resize(900, 1000);
        preview.show();
        QTest::qWait(500);
        QVERIFY(preview.grab().save(shots + "/pay_slip_preview.png"));
    }
};

QTEST_MAIN(TstDrillDown)
#include "tst_drill_down.moc"
