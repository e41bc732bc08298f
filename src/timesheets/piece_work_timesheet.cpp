#include "timesheets/piece_work_timesheet.h"

#include <QComboBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "output/spreadsheet_export.h"
#include "rules/production/day_cells.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/month_state.h"
#include "timesheets/timesheet_grid.h"
#include "timesheets/timesheet_sql.h"
#include "timesheets/ui_piece_work_timesheet.h"
#include "ui/busy_controls.h"
#include "ui/column_fit.h"
#include "ui/excel_progress.h"
#include "ui/frozen_columns.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/screen_fit.h"
#include "ui/wait_cursor.h"

namespace {

constexpr int NightColumn = 1;
constexpr int FirstTotalColumn = 33;
constexpr int RateColumn = 35;
constexpr int NameWidth = 208;
constexpr int DayWidth = 20;

int dayColumn(int day) {
    return day + 1;
}
QString dayField(int day) {
    return QStringLiteral("d") + QString::number(day);
}

}  // namespace

PieceWorkTimesheet::PieceWorkTimesheet(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm27>()), m_dm(dm) {
    ui->setupUi(this);
    setWindowFlags(screenfit::LargeWindow);
    DBGrid = ui->DBGrid;
    ComboBox1 = ui->ComboBox1;
    cb_year = ui->cb_year;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    DBText1 = ui->DBText1;
    DBText2 = ui->DBText2;
    DBText3 = ui->DBText3;
    DBText4 = ui->DBText4;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button5 = ui->Button5;
    PB = ui->PB;
    PB->setVisible(false);
    today = [] { return QDate::currentDate(); };

    const auto make = [dm, this](const char *name, const QString &text) {
        auto *d = new DataSet(QString::fromLatin1(name), this);
        d->setDatabase(dm->ADO_DB);
        d->setSql(text);
        return d;
    };
    H_Tabel0 = make("H_Tabel0", sql::pieceWorkMonth());
    H_Tabel7777 = make("H_Tabel7777", sql::hourlyMonth(7777));
    H_Tabel7778 = make("H_Tabel7778", sql::hourlyMonth(7778));
    H_Tabel_all = make("H_Tabel_all", sql::generalMonth());
    price = make("price", QString::fromUtf8(sql::PieceWorkTotal));
    price7 = make("price7", sql::hourlyTotal(7777));
    price8 = make("price8", sql::hourlyTotal(7778));
    all_price = make("all_price", QString::fromUtf8(sql::MonthTotal));
    q_year = make("q_year", QString::fromUtf8(sql::TimesheetYears));
    dt = make("dt", QString::fromUtf8(sql::HourlyDayHours));
    CurrentQuery27 = H_Tabel0;

    const auto centre = Qt::AlignCenter;
    const auto totals = [](const DataSet &, int, int role) -> QVariant {
        if (role == Qt::BackgroundRole)
            return QBrush(timesheet::totalsBackground());
        return {};
    };
    QVector<ColumnSpec> cols;
    cols.append({QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), NameWidth});
    cols.append({QStringLiteral("s_night"), QStringLiteral(" "), 30});
    for (int day = 1; day <= 31; ++day) {
        ColumnSpec c{dayField(day), QString::number(day), DayWidth, centre};
        c.style = [this, day](const DataSet &, int, int role) -> QVariant {
            if (role == Qt::ForegroundRole && m_weekend[day - 1])
                return QBrush(Qt::red);
            return {};
        };
        cols.append(c);
    }
    ColumnSpec money{QStringLiteral("f_price"), QStringLiteral("Итого (р.)"), 66};
    money.decimals = 2;
    money.style = totals;
    ColumnSpec hours{QStringLiteral("i_time"), QStringLiteral("Итого (ч.)"), 66, centre};
    hours.style = totals;
    ColumnSpec rate{QStringLiteral("average_price"), QStringLiteral("Час (р.)"), 66, centre};
    rate.decimals = 2;
    rate.style = totals;
    cols << money << hours << rate;
    m_model = new TimesheetGridModel(this);
    m_model->setColumns(cols);
    m_model->setDataSet(CurrentQuery27);
    attachGrid(DBGrid, m_model);
    QFont title = DBGrid->horizontalHeader()->font();
    title.setFamily(QStringLiteral("Tahoma"));
    title.setBold(true);
    DBGrid->horizontalHeader()->setFont(title);
    // Names at the left and the month's figures at the right stay in view; the days scroll.
    m_frozen = new FrozenColumns(DBGrid, {0, NightColumn}, {FirstTotalColumn, 34, RateColumn});
    // Opened, the window grows so that every day shows next to the names, where the screen has
    // the room.
    screenfit::growForContent(this, [this] { return lackingWidth(DBGrid, gridWidths()); });

    monthyear::fillMonths(ComboBox1);
    fillYears(today().year());

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_loading)
            guarded([this] { load(); });
    });
    connect(cb_year, &QComboBox::activated, this, [this] { guarded([this] { load(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onRebuild(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onRefresh(); }); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

PieceWorkTimesheet::~PieceWorkTimesheet() = default;

int PieceWorkTimesheet::month() const {
    return monthyear::chosenMonth(ComboBox1);
}
int PieceWorkTimesheet::year() const {
    return monthyear::chosenYear(cb_year);
}

// The years with timesheet rows, and always the current year and the next, so a new year
// can be chosen before it has any rows.
void PieceWorkTimesheet::fillYears(int selected) {
    QList<int> years;
    if (q_year->Active())
        for (int r = 0; r < q_year->RecordCount(); ++r)
            years << q_year->value(r, QStringLiteral("year")).toInt();
    monthyear::fillYears(cb_year, monthyear::yearList(years, today().year(), selected), selected);
}

void PieceWorkTimesheet::applyModeColumns() {
    int nameWidth = NameWidth;
    bool nightShown = true, rateShown = true;
    if (Tag == PieceWork) {
        nameWidth = 238;
        nightShown = false;
    } else if (Tag == General) {
        nameWidth = 304;
        nightShown = rateShown = false;
    }
    m_nameWidth = nameWidth;
    DBGrid->setColumnWidth(0, nameWidth);
    DBGrid->setColumnHidden(NightColumn, !nightShown);
    DBGrid->setColumnHidden(RateColumn, !rateShown);
    m_frozen->refresh();
}

void PieceWorkTimesheet::prepare(Mode mode) {
    Tag = mode;
    switch (mode) {
        case PieceWork:
            setWindowTitle(QStringLiteral("Табель сделка (27)"));
            CurrentQuery27 = H_Tabel0;
            break;
        case Maintenance:
            setWindowTitle(QStringLiteral("Табель хоз. работы (27)"));
            CurrentQuery27 = H_Tabel7777;
            break;
        case AverageRate:
            setWindowTitle(QStringLiteral("Табель ср. сдельная (27)"));
            CurrentQuery27 = H_Tabel7778;
            break;
        case General:
            setWindowTitle(QStringLiteral("Общий табель (27)"));
            CurrentQuery27 = H_Tabel_all;
            break;
    }
    m_model->setDataSet(CurrentQuery27);
    attachGrid(DBGrid, m_model);
    applyModeColumns();

    const QDate now = today();
    m_loading = true;
    ComboBox1->setCurrentIndex(now.month() - 1);
    q_year->Close();
    q_year->Open();
    fillYears(now.year());
    m_loading = false;
    load();
}

void PieceWorkTimesheet::finish() {
    if (CurrentQuery27)
        CurrentQuery27->Close();
    q_year->Close();
    if (Tag == PieceWork || Tag == General) {
        m_nameWidth = NameWidth;
        DBGrid->setColumnWidth(0, NameWidth);
        DBGrid->setColumnHidden(NightColumn, false);
        DBGrid->setColumnHidden(RateColumn, false);
    }
}

void PieceWorkTimesheet::open(Mode mode) {
    prepare(mode);
    runModal(this);
    finish();
}

void PieceWorkTimesheet::loadTotals(const QDate &start, const QDate &end) {
    const std::pair<DataSet *, QLabel *> totals[] = {
        {price8, DBText1}, {price7, DBText2}, {price, DBText3}, {all_price, DBText4}};
    for (const auto &[q, text] : totals) {
        q->Close();
        q->setParam(QStringLiteral("d_date2"), start);
        q->setParam(QStringLiteral("d_date4"), start);
        q->setParam(QStringLiteral("d_date1"), end);
        q->setParam(QStringLiteral("d_date3"), end);
        q->Open();
        const QVariant v = q->IsEmpty() ? QVariant() : q->FieldByName(QStringLiteral("price"));
        text->setText(v.isNull() ? QString()
                                 : DataSetModel::localNumber(Decimal::fromVariant(v).toString(2)));
    }
}

void PieceWorkTimesheet::load() {
    CurrentQuery27->Close();
    const int m = month(), y = year();
    if (y <= 0)
        return;
    const auto b = monthyear::bounds(m, y);
    DataSet *q = CurrentQuery27;
    q->setParam(QStringLiteral("i_month"), m);
    q->setParam(QStringLiteral("i_year"), y);
    for (const char *start : {"d_date2", "d_date4", "d_date6", "d_date8"})
        q->setParam(QString::fromLatin1(start), b.start);
    for (const char *end : {"d_date1", "d_date3", "d_date5", "d_date7"})
        q->setParam(QString::fromLatin1(end), b.end);
    // The month's closing and its days off and holidays, read at once, beside the month's rows
    // and totals.
    monthstate::ReadBeside beside(*m_dm, y, m, false);
    q->Open();
    loadTotals(b.start, b.end);
    const monthstate::State state = beside.take();
    setWindowTitle(monthclosing::captionWithState(windowTitle(), state.closed, b.start));

    // Days off and holidays of the production calendar in red (read once for the month); the
    // days past the month's end are hidden and give their width to the
    // name column, which is worked out from the mode's width on every load (it used to grow
    // with every short month loaded).
    const int days = b.start.daysInMonth();
    m_nameGiven = m_nameWidth + DayWidth * (31 - days);
    DBGrid->setColumnWidth(0, m_nameGiven);
    const std::array<bool, 31> &off = state.off;
    for (int day = 1; day <= 31; ++day) {
        const int col = dayColumn(day);
        if (day <= days) {
            m_weekend[day - 1] = off[day - 1];
            m_model->setTitleColor(col, m_weekend[day - 1] ? QColor(Qt::red) : QColor());
            DBGrid->setColumnHidden(col, false);
        } else {
            m_weekend[day - 1] = false;
            m_model->setTitleColor(col, timesheet::silver());
            DBGrid->setColumnHidden(col, true);
        }
    }
    fitGrid();
}

// Every column at its width, or wider where a value or a title would be cut; the name column
// at the width of the mode and month, also when the statement is opened again (a refresh).
QVector<int> PieceWorkTimesheet::gridWidths() const {
    QVector<int> widths = columnWidths(m_model->columns());
    widths[0] = m_nameGiven;
    return widths;
}

void PieceWorkTimesheet::fitGrid() {
    const QVector<int> widths = gridWidths();
    // The names give up width they do not need so that every day shows, and take the room of
    // a larger window.
    keepColumnsFitted(DBGrid, widths, {0});
    m_frozen->refresh();
}

// The month's rows opened again, and the month's totals under the grid with them, so that the
// totals always add up the rows shown.
void PieceWorkTimesheet::onRefresh() {
    if (CurrentQuery27->Active())
        CurrentQuery27->Reopen();
    else
        CurrentQuery27->Open();
    if (year() > 0) {
        const auto b = monthyear::bounds(month(), year());
        loadTotals(b.start, b.end);
    }
    fitGrid();
}

// The month's hourly rows built again from the entries: the rows go, then each day's hours of
// every worker, kind, night flag and group are written into their cells, all in one
// transaction. Shift rows stay as they are.
void PieceWorkTimesheet::onRebuild() {
    const int m = month(), y = year();
    if (y <= 0)
        return;
    WaitCursor wait;
    const BusyControls busy{Button3, Button2, Button5, ComboBox1, cb_year};
    CurrentQuery27->Close();
    PB->setMaximum(QDate(y, m, 1).daysInMonth());
    PB->setValue(1);
    PB->setVisible(true);
    try {
        daycells::rebuildHourlyMonth(*m_dm, m, y, [this](int day) {
            PB->setValue(day);
            PB->repaint();
        });
    } catch (...) {
        PB->setVisible(false);
        CurrentQuery27->Open();
        throw;
    }
    CurrentQuery27->Open();
    PB->setVisible(false);
    fitGrid();
}

// The shown table, one sheet row per row, in a new workbook of its own.
void PieceWorkTimesheet::onExcel() {
    WaitCursor wait;
    // One click, one workbook: nothing that would start another export or reload the rows
    // being written can be used until this export is done.
    const BusyControls busy{Button2, Button3, Button5, ComboBox1, cb_year};
    DataSet *q = CurrentQuery27;
    if (!q->Active())
        return;
    ExcelApp xl;
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    ShowExcel(xl, false);
    const int n = q->RecordCount();
    const bool hourly = Tag == Maintenance || Tag == AverageRate;
    const bool withRate = Tag != General;
    ExcelProgress progress(Button2, n);
    WriteCell(xl, 1, 1, 1,
              monthyear::monthName(month()) + QLatin1Char(' ') + QString::number(year()), true,
              true, true);
    WriteCell(xl, 1, 1, 2, QStringLiteral("Фамилия И.О."), true, true, true);
    for (int day = 1; day <= 31; ++day)
        WriteCell(xl, 1, day + 2, 2, QString::number(day), false, true, true);
    WriteCell(xl, 1, 34, 2, QStringLiteral("Итого (ч.)"), true, true, true);
    WriteCell(xl, 1, 35, 2, QStringLiteral("Итого (р.)"), true, true, true);
    if (withRate)
        WriteCell(xl, 1, 36, 2, QStringLiteral("Час (р.)"), true, true, true);
    for (int r = 0; r < n; ++r) {
        const int row = r + 3;
        const auto text = [q, r](const char *field) {
            return timesheet::fieldText(q->value(r, QString::fromLatin1(field)));
        };
        WriteCell(xl, 1, 1, row, text("fio"), true, true, false);
        if (hourly)
            WriteCell(xl, 1, 2, row, text("s_night"), true, true, false);
        for (int day = 1; day <= 31; ++day)
            WriteCell(xl, 1, day + 2, row, timesheet::fieldText(q->value(r, dayField(day))), false,
                      true, false);
        WriteCell(xl, 1, 34, row, text("i_time"), false, true, false);
        WriteCell(xl, 1, 35, row, text("f_price"), false, true, false);
        if (withRate)
            WriteCell(xl, 1, 36, row, text("average_price"), false, true, false);
        progress.rowDone();
    }
    ShowExcel(xl, true);
}

void PieceWorkTimesheet::hideEvent(QHideEvent *e) {
    Button2->setText(QStringLiteral("Excel"));
    QDialog::hideEvent(e);
}
