#include "timesheets/shift_timesheet.h"

#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/shared_sql.h"
#include "output/spreadsheet_export.h"
#include "rules/production/day_cells.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/month_state.h"
#include "timesheets/shift_tabs_sql.h"
#include "timesheets/timesheet_grid.h"
#include "timesheets/timesheet_sql.h"
#include "timesheets/ui_shift_timesheet.h"
#include "ui/busy_controls.h"
#include "ui/column_fit.h"
#include "ui/excel_progress.h"
#include "ui/frozen_columns.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/screen_fit.h"
#include "ui/wait_cursor.h"

namespace {

// The year box has always offered these years; it also reaches the current year and the next.
constexpr int FirstListedYear = 2007;
constexpr int LastListedYear = 2025;

constexpr int TotalColumn = 32;

QString dayField(int day) {
    return QStringLiteral("d") + QString::number(day);
}

}  // namespace

ShiftTimesheet::ShiftTimesheet(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TForm19>()),
      m_dm(dm),
      m_excel(std::make_unique<ExcelApp>()) {
    ui->setupUi(this);
    setWindowFlags(screenfit::LargeWindow);
    PageControl1 = ui->PageControl1;
    TabSheet1 = ui->TabSheet1;
    TabSheet2 = ui->TabSheet2;
    TabSheet3 = ui->TabSheet3;
    DBGrid1 = ui->DBGrid1;
    DBGrid2 = ui->DBGrid2;
    DBGrid3 = ui->DBGrid3;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button6 = ui->Button6;
    PB = ui->PB;
    ComboBox1 = ui->ComboBox1;
    ComboBox2 = ui->ComboBox2;
    PB->setVisible(false);
    Button4->setShortcut(QKeySequence(Qt::Key_Escape));
    today = [] { return QDate::currentDate(); };

    dt = new DataSet(QStringLiteral("dt"), this);
    dt->setDatabase(dm->ADO_DB);
    dt->setSql(QString::fromUtf8(sql::ShiftDayHours));
    H_Tabel = new DataSet(QStringLiteral("H_Tabel"), this);
    H_Tabel->setDatabase(dm->ADO_DB);
    H_Tabel->setSql(QString::fromUtf8(sql::HoursTimesheet));
    m_tabs = new DataSet(QStringLiteral("shift_tabs"), this);
    m_tabs->setDatabase(dm->ADO_DB);
    m_tabs->setSql(sql::shiftTabs());
    m_tabs->setDirectRead(true);

    m_marks.fill(DayMark::Workday);
    for (int shift = 1; shift <= 3; ++shift) setupGrid(shift);
    // Opened, the window grows so that every day shows next to the names, where the screen has
    // the room.
    screenfit::growForContent(this, [this] {
        int lacking = 0;
        for (int shift = 1; shift <= 3; ++shift) {
            if (!grid(shift)->isVisible())
                continue;
            const QVector<int> widths = columnWidths(m_models[shift - 1]->columns());
            lacking = std::max(lacking, lackingWidth(grid(shift), widths));
        }
        return lacking;
    });

    monthyear::fillMonths(ComboBox1);
    QList<int> years;
    for (int y = FirstListedYear; y <= LastListedYear; ++y) years << y;
    monthyear::fillYears(ComboBox2, monthyear::yearList(years, today().year(), 0), 0);

    const auto reload = [this] {
        if (!m_loading)
            guarded([this] { load(); });
    };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, reload);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, reload);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onRebuild(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onRefresh(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { guarded([this] { onPrint(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

ShiftTimesheet::~ShiftTimesheet() = default;

void ShiftTimesheet::setupGrid(int shift) {
    DataSet *const queries[] = {m_dm->H_Tabel_1, m_dm->H_Tabel_2, m_dm->H_Tabel_3};
    DataSet *query = queries[shift - 1];
    auto *model = new TimesheetGridModel(this);
    model->setDataSet(query);
    const auto centre = Qt::AlignCenter;
    QVector<ColumnSpec> cols;
    cols.append({QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 208});
    for (int day = 1; day <= 31; ++day) {
        ColumnSpec c{dayField(day), QString::number(day), 20, centre};
        c.style = [this, day](const DataSet &ds, int row, int role) {
            return dayCellStyle(ds, row, day, role);
        };
        cols.append(c);
    }
    ColumnSpec total{QStringLiteral("summ"), QStringLiteral("Итого"), -1, centre};
    total.style = [](const DataSet &, int, int role) -> QVariant {
        if (role == Qt::BackgroundRole)
            return QBrush(timesheet::totalsBackground());
        return {};
    };
    cols.append(total);
    // The worker's month against his norm, over all his rows: the same on every tab.
    const auto figure = [this](int which) {
        return [this, which](const DataSet &ds, int row) -> QVariant {
            const auto it = m_hours.constFind(ds.value(row, QStringLiteral("w_id")).toInt());
            if (it == m_hours.constEnd())
                return {};
            if (which == 1)
                return QString::number(it->worked);
            if (!it->employed)
                return {};
            return absences::hoursText(which == 0 ? it->norm : it->deviation());
        };
    };
    const char *const titles[] = {"Норма", "Отраб.", "Откл."};
    for (int which = 0; which < 3; ++which) {
        ColumnSpec c{QStringLiteral("w_id"), QString::fromUtf8(titles[which]), 48, centre};
        c.value = figure(which);
        c.style = [](const DataSet &, int, int role) -> QVariant {
            if (role == Qt::BackgroundRole)
                return QBrush(timesheet::totalsBackground());
            return {};
        };
        cols.append(c);
    }
    model->setColumns(cols);
    m_models[shift - 1] = model;
    attachGrid(grid(shift), model);
    // Names at the left and the month's totals at the right stay in view; the days scroll.
    m_frozen[shift - 1] = new FrozenColumns(
        grid(shift), {0}, {TotalColumn, NormColumn, NormColumn + 1, NormColumn + 2});
    auto *key = new QShortcut(QKeySequence(Qt::Key_F4), grid(shift), nullptr, nullptr,
                              Qt::WidgetWithChildrenShortcut);
    connect(key, &QShortcut::activated, this,
            [this, shift] { guarded([this, shift] { absenceOnCell(shift); }); });
    grid(shift)->setToolTip(QStringLiteral("F4 на ячейке дня: неявка работника в этот день"));
}

// Every column at its width, or wider where a value or a title would be cut.
void ShiftTimesheet::fitGrids() {
    for (int shift = 1; shift <= 3; ++shift) {
        QVector<int> widths;
        for (const ColumnSpec &c : m_models[shift - 1]->columns()) widths << c.width;
        // The names give up width they do not need so that every day shows, and take the room
        // of a larger window.
        keepColumnsFitted(grid(shift), widths, {0});
        m_frozen[shift - 1]->refresh();
    }
}

QTableView *ShiftTimesheet::grid(int shift) const {
    return shift == 1 ? DBGrid1 : shift == 2 ? DBGrid2 : DBGrid3;
}

TimesheetGridModel *ShiftTimesheet::gridModel(int shift) const {
    return m_models[shift - 1];
}

int ShiftTimesheet::month() const {
    return monthyear::chosenMonth(ComboBox1);
}
int ShiftTimesheet::year() const {
    return monthyear::chosenYear(ComboBox2);
}

// Day cells: nothing shows silver (red on a weekend), a full day of 8 hours bold, longer days
// bold on light green; a day past the month's end shows nothing. A selected cell keeps the
// grid's selection colours.
QVariant ShiftTimesheet::dayCellStyle(const DataSet &ds, int row, int day, int role) const {
    if (role != Qt::ForegroundRole && role != Qt::FontRole && role != Qt::BackgroundRole)
        return {};
    const DayMark mark = m_marks[day - 1];
    // The day fields' places, found by name once per open rather than once per cell.
    DayFields &at = m_dayFields[&ds];
    if (at.generation != ds.fieldsGeneration()) {
        for (int d = 1; d <= 31; ++d) at.field[d - 1] = ds.fieldIndex(dayField(d));
        at.generation = ds.fieldsGeneration();
    }
    const int v = ds.valueAt(row, at.field[day - 1]).toInt();
    switch (role) {
        case Qt::ForegroundRole: {
            const QColor window = QGuiApplication::palette().color(QPalette::Base);
            const QColor windowText = QGuiApplication::palette().color(QPalette::Text);
            QColor c = mark == DayMark::Weekend   ? QColor(Qt::red)
                       : mark == DayMark::PastEnd ? window
                                                  : QColor();
            if (v == 0 && mark == DayMark::Workday)
                c = timesheet::silver();
            if (v == 8 && mark != DayMark::Weekend)
                c = windowText;
            return c.isValid() ? QVariant(QBrush(c)) : QVariant();
        }
        case Qt::FontRole: {
            if (v < 8)
                return {};
            // The grid's font in bold, made once per font rather than once per cell.
            if (!m_boldFont.second.bold() || m_boldFont.first != grid(1)->font()) {
                QFont f = grid(1)->font();
                f.setBold(true);
                m_boldFont = {grid(1)->font(), f};
            }
            return m_boldFont.second;
        }
        case Qt::BackgroundRole:
            return v > 8 ? QVariant(QBrush(timesheet::lightGreen())) : QVariant();
        default:
            return {};
    }
}

void ShiftTimesheet::prepare(const QDate &workingDate) {
    m_loading = true;
    ComboBox1->setCurrentIndex(workingDate.month() - 1);
    QList<int> years;
    for (int y = FirstListedYear; y <= LastListedYear; ++y) years << y;
    monthyear::fillYears(ComboBox2, monthyear::yearList(years, today().year(), workingDate.year()),
                         workingDate.year());
    m_loading = false;
    load();
}

void ShiftTimesheet::open(const QDate &workingDate) {
    prepare(workingDate);
    runModal(this);
    closeShifts();
}

void ShiftTimesheet::closeShifts() {
    m_dm->H_Tabel_1->Close();
    m_dm->H_Tabel_2->Close();
    m_dm->H_Tabel_3->Close();
}

void ShiftTimesheet::load() {
    const int m = month(), y = year();
    if (y <= 0)
        return;
    const auto b = monthyear::bounds(m, y);
    const std::array<DataSet *, 3> shifts{m_dm->H_Tabel_1, m_dm->H_Tabel_2, m_dm->H_Tabel_3};
    for (DataSet *q : std::initializer_list<DataSet *>{shifts[0], shifts[1], shifts[2], m_tabs}) {
        q->Close();
        q->setParam(QStringLiteral("mnth"), m);
        q->setParam(QStringLiteral("yea"), y);
        q->setParam(QStringLiteral("date1"), b.start);
        q->setParam(QStringLiteral("date2"), b.end);
    }
    // The month's closing, its days off and holidays (in red) and every worker's norm and hours
    // are read at once, beside the tabs: the server works on both together. They are in hand
    // before the tabs show, so that the tabs are fitted to this month's hours.
    monthstate::ReadBeside beside(*m_dm, y, m);
    // The three tabs read at once and shared out by shift; each tab opened again on its own
    // (Обновить) runs its own statement.
    m_tabs->Open();
    const monthstate::State state = beside.take(m_hours);
    DataSet::OpenEachOn(*m_tabs, QStringLiteral("smena"), {shifts.begin(), shifts.end()});
    m_tabs->Close();
    setWindowTitle(monthclosing::captionWithState(windowTitle(), state.closed, b.start));
    const int days = b.start.daysInMonth();
    const std::array<bool, 31> &off = state.off;
    for (int day = 1; day <= 31; ++day) {
        DayMark mark = DayMark::PastEnd;
        if (day <= days)
            mark = off[day - 1] ? DayMark::Weekend : DayMark::Workday;
        m_marks[day - 1] = mark;
        const QColor title = mark == DayMark::Weekend   ? QColor(Qt::red)
                             : mark == DayMark::PastEnd ? timesheet::silver()
                                                        : QColor();
        for (TimesheetGridModel *model : m_models) model->setTitleColor(day, title);
    }
    fitGrids();
}

void ShiftTimesheet::reopenShifts() {
    for (DataSet *q : {m_dm->H_Tabel_1, m_dm->H_Tabel_2, m_dm->H_Tabel_3}) {
        if (q->Active())
            q->Reopen();
        else
            q->Open();
    }
}

void ShiftTimesheet::onRefresh() {
    reopenShifts();
    if (absences::available(*m_dm))
        m_hours = absences::monthHours(*m_dm, month(), year());
    fitGrids();
}

// The month's shift rows built again from the journal: the rows go, then each day's hours of
// every worker and shift are written into their cells, all in one transaction. Hourly rows
// (shift 0) stay as they are.
void ShiftTimesheet::onRebuild() {
    const int m = month(), y = year();
    if (y <= 0)
        return;
    WaitCursor wait;
    const BusyControls busy{Button1, Button2, Button5, Button6, ComboBox1, ComboBox2};
    closeShifts();
    PB->setMaximum(QDate(y, m, 1).daysInMonth());
    PB->setValue(1);
    PB->setVisible(true);
    try {
        daycells::rebuildShiftMonth(*m_dm, m, y, [this](int day) {
            PB->setValue(day);
            PB->repaint();
        });
    } catch (...) {
        PB->setVisible(false);
        load();
        throw;
    }
    load();
    PB->setVisible(false);
}

void ShiftTimesheet::absenceOnCell(int shift) {
    const QModelIndex at = grid(shift)->currentIndex();
    DataSet *q = gridModel(shift)->dataSet();
    const int day = at.isValid() ? at.column() : 0;
    if (!at.isValid() || !q || !q->Active() || at.row() >= q->RecordCount() || day < 1 ||
        day > 31 || m_marks[day - 1] == DayMark::PastEnd) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Выберите ячейку дня работника."));
        return;
    }
    if (!openAbsence)
        return;
    openAbsence(q->value(at.row(), QStringLiteral("w_id")).toInt(), QDate(year(), month(), day));
    onRefresh();
}

void ShiftTimesheet::onPrint() {
    const BusyControls busy{Button6, Button1, Button2};
    if (printTimesheet)
        printTimesheet(month(), year());
}

// Every worker's hours of the month over all his rows, one sheet row each, with the total.
void ShiftTimesheet::onExcel() {
    const int m = month(), y = year();
    WaitCursor wait;
    // One click, one workbook: the export's controls stay disabled until it is done.
    const BusyControls busy{Button2, Button1, Button5, Button6, ComboBox1, ComboBox2};
    H_Tabel->Close();
    H_Tabel->setParam(QStringLiteral("mnth"), m);
    H_Tabel->setParam(QStringLiteral("yea"), y);
    H_Tabel->Open();
    ExcelApp &xl = *m_excel;
    if (OpenWorkbook(xl, QString()) == -1) {
        H_Tabel->Close();
        return;
    }
    ShowExcel(xl, false);
    const int n = H_Tabel->RecordCount();
    ExcelProgress progress(Button2, n);
    WriteCell(xl, 1, 1, 1, monthyear::monthName(m) + QLatin1Char(' ') + QString::number(y), true,
              true, true);
    WriteCell(xl, 1, 1, 2, QStringLiteral("Фамилия И.О."), true, true, true);
    for (int day = 1; day <= 31; ++day)
        WriteCell(xl, 1, day + 1, 2, QString::number(day), false, true, true);
    WriteCell(xl, 1, 33, 2, QStringLiteral("Итого"), true, true, true);
    for (int r = 0; r < n; ++r) {
        const int row = r + 3;
        WriteCell(xl, 1, 1, row, H_Tabel->value(r, QStringLiteral("fio")).toString(), true, true,
                  false);
        qint64 total = 0;
        for (int day = 1; day <= 31; ++day) {
            const QVariant v = H_Tabel->value(r, QStringLiteral("sd") + QString::number(day));
            total += v.toLongLong();
            WriteCell(xl, 1, day + 1, row, timesheet::fieldText(v), false, true, false);
        }
        WriteCell(xl, 1, 33, row, QString::number(total), false, true, false);
        progress.rowDone();
    }
    ShowExcel(xl, true);
    H_Tabel->Close();
}

void ShiftTimesheet::showEvent(QShowEvent *e) {
    Button2->setText(QStringLiteral("Excel"));
    QDialog::showEvent(e);
}
