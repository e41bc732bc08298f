/*
 * Shows each worker's month pay, grouped by nomenclature group, in a grid and exports it to a
 * spreadsheet with group and grand totals. The constructor binds two queries, the month's rows and
 * the years, to the month and year boxes. prepare() sets today's month, fills the years and calls
 * LoadMonth, which reopens the month query with its date bounds, loads the grouped model and reads
 * each worker's hours. Moving the grid cursor calls showNorm, which looks the worker up in the
 * hours LoadMonth read. open() runs prepare, the modal loop and then closeAll, which empties the
 * model and closes both queries.
 */
#include "timesheets/payroll_summary.h"
#include "timesheets/timesheet_sql.h"

#include "ui_payroll_summary.h"

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

#include <QTableView>
#include "ui/busy_controls.h"

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "output/spreadsheet_export.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/payroll_sql.h"
#include "timesheets/grouped_export.h"
#include "timesheets/grouped_grid.h"
#include "ui/excel_progress.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/wait_cursor.h"

namespace {

// Each year that has timesheet rows, once and in ascending order; yearsOf adds the years that have
// none yet.
const char *const YearSql = "select distinct ht.year from accounts_dep.h_tabel ht order by year";

// The years of the open year list with this year, the next and the year to show.
QList<int> yearsOf(const DataSet &q, int selected) {
    QList<int> years;
    // Rows with a null year are skipped, so they add no year 0 to the list.
    for (int r = 0; r < q.RecordCount(); ++r) {
        const QVariant v = q.value(r, QStringLiteral("year"));
        if (!v.isNull())
            years << v.toInt();
    }
    return monthyear::yearList(years, QDate::currentDate().year(), selected);
}

// Cell text for the export: null gives an empty string, anything else is trimmed of surrounding
// blanks.
QString text(const QVariant &v) {
    if (v.isNull())
        return {};
    return v.toString().trimmed();
}

}  // namespace

PayrollSummary::PayrollSummary(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm30>()), m_dm(dm) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(794, 546);
    DBGridEh1 = ui->DBGridEh1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button5 = ui->Button5;
    ComboBox1 = ui->ComboBox1;
    cb_year = ui->cb_year;
    LabelNorm = ui->LabelNorm;
    monthyear::fillMonths(ComboBox1);

    // The month's rows; its SQL takes the date bounds that LoadMonth sets before each open.
    H_Tabel = new DataSet(QStringLiteral("H_Tabel"), this);
    H_Tabel->setDatabase(dm->ADO_DB);
    H_Tabel->setSql(QString::fromUtf8(payroll::MonthSql));
    q_year = new DataSet(QStringLiteral("q_year"), this);
    q_year->setDatabase(dm->ADO_DB);
    q_year->setSql(QString::fromLatin1(YearSql));

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m_model = new GroupedGridModel(this);
    QVector<ColumnSpec> cols{
        {QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 438},
        {QStringLiteral("sum_all"), QStringLiteral("Сумма"), 150, right, true, 2},
        {QStringLiteral("s_nom"), QStringLiteral("Номенкл. гр."), 50,
         Qt::AlignLeft | Qt::AlignVCenter, false},
        {QStringLiteral("sum_all_12"), QStringLiteral("Сумма без РК"), 150, right, true, 2},
        // The personnel number, beside the specified columns.
        {QStringLiteral("tab_no"), QStringLiteral("Таб. №"), 70, Qt::AlignCenter},
    };
    // The names give up what they do not need when the window is narrowed to its screen.
    setStretching(cols, {0});
    m_model->setColumns(cols);
    m_model->setGrouping({QStringLiteral("id_nom"),
                          QStringLiteral("s_nom"),
                          QStringLiteral("fio"),
                          {QStringLiteral("sum_all"), QStringLiteral("sum_all_12")}});
    attachGroupedGrid(DBGridEh1, m_model);
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { showNorm(); });

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onRefresh(); }); });
    // The month reloads on any index change, including one made in code, which is why prepare
    // blocks this box's signals. The year reloads only on a user's choice, so refilling its list
    // in prepare loads nothing.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { LoadMonth(); }); });
    connect(cb_year, &QComboBox::activated, this, [this] { guarded([this] { LoadMonth(); }); });
}

PayrollSummary::~PayrollSummary() = default;

void PayrollSummary::prepare(const QDate &today) {
    {
        // Without the blocker, setting the month would call LoadMonth before the year list is
        // filled; the single load comes at the end of prepare.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(today.month() - 1);
    }
    q_year->Close();
    q_year->Open();
    monthyear::fillYears(cb_year, yearsOf(*q_year, today.year()), today.year());
    LoadMonth();
    // The group column is set back to 50 after LoadMonth has fitted the grid.
    DBGridEh1->setColumnWidth(2, 50);
}

void PayrollSummary::open() {
    {
        // The wait cursor covers only the loading; it is gone before the modal loop starts.
        WaitCursor wait;
        prepare(QDate::currentDate());
    }
    runModal(this);
    closeAll();
}

void PayrollSummary::closeAll() {
    m_model->clear();
    H_Tabel->Close();
    q_year->Close();
}

void PayrollSummary::LoadMonth() {
    WaitCursor wait;
    m_model->clear();
    H_Tabel->Close();
    // Each of the month's two bounds is given to two parameters of the month statement, data1 and
    // data3 the start, data2 and data4 the end.
    const auto b =
        monthyear::bounds(monthyear::chosenMonth(ComboBox1), monthyear::chosenYear(cb_year));
    H_Tabel->setParam(QStringLiteral("data1"), b.start);
    H_Tabel->setParam(QStringLiteral("data2"), b.end);
    H_Tabel->setParam(QStringLiteral("data3"), b.start);
    H_Tabel->setParam(QStringLiteral("data4"), b.end);
    H_Tabel->Open();
    m_model->load(*H_Tabel);
    // Without the absence data the hash is left empty, and showNorm then clears the line for every
    // worker.
    m_hours = absences::available(*m_dm)
                  ? absences::monthHours(*m_dm, monthyear::chosenMonth(ComboBox1),
                                         monthyear::chosenYear(cb_year))
                  : QHash<int, absences::MonthHours>();
    showNorm();
    fitGroupedGrid(DBGridEh1, m_model);
    // The caption also states whether the month starting at b.start is closed.
    setWindowTitle(monthclosing::captionWithState(windowTitle(), *m_dm, b.start));
}

int PayrollSummary::currentWorker() const {
    const QModelIndex at = DBGridEh1->currentIndex();
    // dataRow maps a grid row to a dataset row and is negative on a group row. An invalid cursor,
    // a group row, a closed query or a row past the records all give 0.
    const int row = at.isValid() ? m_model->dataRow(at.row()) : -1;
    if (row < 0 || !H_Tabel->Active() || row >= H_Tabel->RecordCount())
        return 0;
    return H_Tabel->value(row, QStringLiteral("id_p")).toInt();
}

void PayrollSummary::showNorm() {
    const int worker = currentWorker();
    const auto it = m_hours.constFind(worker);
    // With no worker under the cursor, or none of his hours read, the line is emptied rather than
    // left showing the previous worker.
    if (!worker || it == m_hours.constEnd()) {
        LabelNorm->clear();
        return;
    }
    const QString fio =
        H_Tabel->value(m_model->dataRow(DBGridEh1->currentIndex().row()), QStringLiteral("fio"))
            .toString()
            .trimmed();
    // A worker without a norm (not employed) gets only his hours worked, with no norm or
    // deviation.
    if (!it->employed) {
        LabelNorm->setText(QStringLiteral("%1: отработано %2 ч.").arg(fio).arg(it->worked));
        return;
    }
    LabelNorm->setText(QStringLiteral("%1: норма %2 ч., отработано %3 ч., отклонение %4 ч.")
                           .arg(fio, absences::hoursText(it->norm))
                           .arg(it->worked)
                           .arg(absences::hoursText(it->deviation())));
}

void PayrollSummary::onRefresh() {
    // The month is read again; the grid stays on the same row.
    const int row = DBGridEh1->currentIndex().row();
    // LoadMonth rebuilds the model and loses the cursor, so the old row is chosen again, clamped
    // to the new row count. For example, row 12 with 8 rows now gives row 7. A row of -1 (no
    // cursor) selects nothing.
    LoadMonth();
    if (row >= 0 && m_model->rowCount() > 0)
        DBGridEh1->selectRow(std::min(row, m_model->rowCount() - 1));
}

void PayrollSummary::onExcel() {
    WaitCursor wait;
    // One click, one workbook: the export's controls stay disabled until it is done.
    const BusyControls busy{Button2, Button5, ComboBox1, cb_year};
    DataSet *q = H_Tabel;
    ExcelApp xl;
    // If no workbook can be opened, nothing is written; the busy controls are enabled again when
    // `busy` goes out of scope.
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    // The spreadsheet stays hidden while the cells are written and is shown once the grand totals
    // are in.
    ShowExcel(xl, false);
    ExcelProgress progress(Button2, QStringLiteral("..."));

    const auto title = [&xl](int col, int row, const QString &v) {
        WriteCell(xl, 1, col, row, v, true, true, true);
    };
    title(1, 1,
          monthyear::monthName(monthyear::chosenMonth(ComboBox1)) + QLatin1Char(' ') +
              cb_year->currentText());
    title(1, 2, QStringLiteral("Общая ЗП"));
    title(2, 2, QStringLiteral("Фамилия И.О."));
    title(3, 2, QStringLiteral("Сумма (р.)"));
    title(4, 2, QStringLiteral("Сумма без РК (р.)"));

    const auto field = [q](int r, const char *name) {
        return q->value(r, QString::fromLatin1(name));
    };
    // Totals are added in decimal: the shown amounts have two decimals and so do their sums.
    Decimal sum, sum12, grand, grand12;
    // The first callback writes each worker's row and adds his sums to the group's. The second
    // writes the group's ИТОГО line, adds the group sums to the grand totals and zeroes them for
    // the next group. The returned row is the last one written, so the grand total goes just below
    // it.
    const int r = writeGroupedRows(
        xl, *q, progress,
        [&](int i, int row) {
            WriteCell(xl, 1, 2, row, text(field(i, "fio")), true, true, false);
            WriteCell(xl, 1, 3, row, text(field(i, "sum_all")), false, true, false);
            WriteCell(xl, 1, 4, row, text(field(i, "sum_all_12")), false, true, false);
            sum = sum + Decimal::fromVariant(field(i, "sum_all"));
            sum12 = sum12 + Decimal::fromVariant(field(i, "sum_all_12"));
        },
        [&](int row) {
            title(2, row, QStringLiteral("ИТОГО:"));
            WriteCell(xl, 1, 3, row, sum.toString(), false, true, true);
            WriteCell(xl, 1, 4, row, sum12.toString(), false, true, true);
            grand = grand + sum;
            grand12 = grand12 + sum12;
            // Without this reset, each group's total would also include every group before it.
            sum = sum12 = Decimal();
        });
    title(1, r + 1, QStringLiteral("ИТОГО:"));
    WriteCell(xl, 1, 3, r + 1, grand.toString(), false, true, true);
    WriteCell(xl, 1, 4, r + 1, grand12.toString(), false, true, true);
    ShowExcel(xl, true);
}
