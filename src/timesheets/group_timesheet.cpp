#include "timesheets/group_timesheet.h"

#include "ui_group_timesheet.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "output/spreadsheet_export.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/month_state.h"
#include "timesheets/grouped_export.h"
#include "timesheets/grouped_grid.h"
#include "ui/busy_controls.h"
#include "ui/column_fit.h"
#include "ui/excel_progress.h"
#include "ui/frozen_columns.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/screen_fit.h"
#include "ui/wait_cursor.h"

namespace {

// Day cells, hours and money of a kind's timesheet rows (shift 0) per group, worker and night
// flag; KIND stands for the kind. The month's entries of the kind are summed once per worker,
// night flag and group, and every figure is read from those sums: hours and money of the row's
// own key, money per hour over all the worker's groups (0 without hours), and the group's money
// over every worker. Sums of money are wide enough for any month of any shop.
const char *const MonthSql = R"(
with f as (
  select f.id_p, f.i_night, f.id_nom, sum(f.cnt) as cnt, sum(f.cnt*f.price) as money,
         sum(coalesce(f.cnt*f.price,0)) as money_all
  from accounts_dep.fatigue f
  where f.d_date<:d_date1 and f.d_date>=:d_date2 and f.id_o=KIND
  group by f.id_p, f.i_night, f.id_nom),
a as (
  select id_p, i_night, case when coalesce(sum(cnt),0)::numeric(15,2)=0 then 0
         else coalesce(sum(money)/sum(cnt),0)::numeric(15,2) end as average_price
  from f group by id_p, i_night),
g as (select id_nom, sum(money_all)::numeric(15,2) as f_price_nom from f group by id_nom)
select distinct t.s_nom, t.fio, t.id_nom, t.s_night, t.i_night, k.cnt as i_time,
  k.money::numeric(15,2) as f_price, coalesce(a.average_price, 0) as average_price,
  g.f_price_nom, DAYS t.id, t.i_type
from (
  select Trim(i.s_caption) as s_nom, Trim(p.s_caption) as fio, h.id_nom,
  case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night,
  SUMS p.id, h.i_type
  from cmn_contractor.person p, accounts_dep.h_tabel h, cmn_classifier.item i
  where h.year=:i_year and h.month=:i_month and h.w_id=p.id and i_type=KIND and h.id_nom=i.id
  group by p.id, p.s_caption, h.i_type, h.i_night, h.id_nom, i.s_caption) t
left join f k on k.id_p=t.id and k.i_night=t.i_night and k.id_nom=t.id_nom
left join a on a.id_p=t.id and a.i_night=t.i_night
left join g on g.id_nom=t.id_nom
order by s_nom, fio)";

const char *const YearSql = "select distinct ht.year from accounts_dep.h_tabel ht order by year";

constexpr int FirstDayColumn = 3;  // grid column of day 1

// The years of the open year list with this year, the next and the year to show.
QList<int> yearsOf(const DataSet &q, int selected) {
    QList<int> years;
    for (int r = 0; r < q.RecordCount(); ++r) {
        const QVariant v = q.value(r, QStringLiteral("year"));
        if (!v.isNull())
            years << v.toInt();
    }
    return monthyear::yearList(years, QDate::currentDate().year(), selected);
}

QString text(const QVariant &v) {
    if (v.isNull())
        return {};
    return v.toString().trimmed();
}

}  // namespace

QString GroupTimesheet::statement(int kind) {
    QStringList days, sums;
    for (int d = 1; d <= 31; ++d) {
        days << QStringLiteral("t.d%1,").arg(d);
        sums << QStringLiteral("sum(h.d%1) as d%1,").arg(d);
    }
    QString sql = QString::fromUtf8(MonthSql);
    sql.replace(QStringLiteral("KIND"), QString::number(kind));
    sql.replace(QStringLiteral("DAYS"), days.join(QLatin1Char(' ')));
    sql.replace(QStringLiteral("SUMS"), sums.join(QStringLiteral("\n  ")));
    return sql;
}

GroupTimesheet::GroupTimesheet(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm31>()), m_dm(dm) {
    ui->setupUi(this);
    setWindowFlags(screenfit::LargeWindow);
    resize(1138, 768);
    DBGridEh1 = ui->DBGridEh1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button5 = ui->Button5;
    ComboBox1 = ui->ComboBox1;
    cb_year = ui->cb_year;
    monthyear::fillMonths(ComboBox1);

    const auto make = [this, dm](const QString &name, const QString &sql) {
        auto *ds = new DataSet(name, this);
        ds->setDatabase(dm->ADO_DB);
        ds->setSql(sql);
        return ds;
    };
    H_Tabel_7777 = make(QStringLiteral("H_Tabel_7777"), statement(Maintenance));
    H_Tabel_7778 = make(QStringLiteral("H_Tabel_7778"), statement(AverageRate));
    // A month's rows, read again at every month chosen: texts and numbers straight into them.
    for (DataSet *q : {H_Tabel_7777, H_Tabel_7778}) q->setDirectRead(true);
    q_year = make(QStringLiteral("q_year"), QString::fromLatin1(YearSql));
    CurrentQuery31 = H_Tabel_7777;

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    QVector<ColumnSpec> cols{
        {QStringLiteral("s_nom"), QStringLiteral("Номенкл. гр."), 200,
         Qt::AlignLeft | Qt::AlignVCenter, false},
        {QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 200},
        // 61 in the form, 50 once opened; wider where "ноч." needs it.
        {QStringLiteral("s_night"), QStringLiteral("!"), 50},
    };
    for (int d = 1; d <= 31; ++d)
        cols.append({QStringLiteral("d%1").arg(d), QString::number(d), 20, right});
    cols.append({QStringLiteral("f_price"), QStringLiteral("Итого (р.)"), 66, right, true, 2});
    cols.append({QStringLiteral("i_time"), QStringLiteral("Итого (ч.)"), 66, right});
    // A worker without hours earns 0 an hour.
    ColumnSpec rate{QStringLiteral("average_price"), QStringLiteral("Час (р.)"), 66, right};
    rate.decimals = 2;
    rate.nullShownAs = 0;
    cols.append(rate);
    // The names give up width they do not need so that every day shows, and take the room of
    // a larger window.
    setStretching(cols, {1});
    m_model = new GroupedGridModel(this);
    m_model->setColumns(cols);
    m_model->setGrouping({QStringLiteral("id_nom"),
                          QStringLiteral("s_nom"),
                          QStringLiteral("fio"),
                          {QStringLiteral("f_price")}});
    attachGroupedGrid(DBGridEh1, m_model);
    // Names at the left and the month's figures at the right stay in view; the days scroll.
    m_frozen = new FrozenColumns(DBGridEh1, {0, 1, 2}, {34, 35, 36});
    // Opened, the window grows so that every day shows next to the names, where the screen has
    // the room.
    screenfit::growForContent(
        this, [this] { return lackingWidth(DBGridEh1, columnWidths(m_model->columns())); });

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onRefresh(); }); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { LoadMonth(); }); });
    connect(cb_year, &QComboBox::activated, this, [this] { guarded([this] { LoadMonth(); }); });
}

GroupTimesheet::~GroupTimesheet() = default;

void GroupTimesheet::prepare(int kind, const QDate &today) {
    Tag = kind == AverageRate ? AverageRate : Maintenance;
    setWindowTitle(Tag == Maintenance ? QStringLiteral("Табель по ном. гр. хоз. работы (31)")
                                      : QStringLiteral("Табель по ном. гр. ср. сдельная (31)"));
    CurrentQuery31 = Tag == Maintenance ? H_Tabel_7777 : H_Tabel_7778;
    {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(today.month() - 1);
    }
    q_year->Close();
    q_year->Open();
    monthyear::fillYears(cb_year, yearsOf(*q_year, today.year()), today.year());
    LoadMonth();
}

void GroupTimesheet::openKind(int kind) {
    {
        WaitCursor wait;
        prepare(kind, QDate::currentDate());
    }
    runModal(this);
    closeAll();
}

void GroupTimesheet::closeAll() {
    m_model->clear();
    H_Tabel_7777->Close();
    H_Tabel_7778->Close();
    q_year->Close();
}

void GroupTimesheet::LoadMonth() {
    WaitCursor wait;
    m_model->clear();
    CurrentQuery31->Close();
    const int month = monthyear::chosenMonth(ComboBox1);
    const int year = monthyear::chosenYear(cb_year);
    const auto b = monthyear::bounds(month, year);
    CurrentQuery31->setParam(QStringLiteral("i_month"), month);
    CurrentQuery31->setParam(QStringLiteral("i_year"), year);
    for (int i = 1; i <= 8; ++i)
        CurrentQuery31->setParam(QStringLiteral("d_date%1").arg(i), i % 2 ? b.end : b.start);
    // The month's closing and its days off and holidays, read at once, beside the month's rows.
    monthstate::ReadBeside beside(*m_dm, year, month, false);
    CurrentQuery31->Open();
    m_model->load(*CurrentQuery31);
    const monthstate::State state = beside.take();
    setWindowTitle(monthclosing::captionWithState(windowTitle(), state.closed, b.start));
    colourDays(year, month, state.off);
    fitGrid();
}

void GroupTimesheet::fitGrid() {
    fitGroupedGrid(DBGridEh1, m_model);
    m_frozen->refresh();
}

void GroupTimesheet::colourDays(int year, int month, const std::array<bool, 31> &off) {
    const QDate first(year, month, 1);
    const QColor silver(192, 192, 192);
    const QColor window = palette().color(QPalette::Base);
    // Days off and holidays of the production calendar in red.
    for (int d = 1; d <= 31; ++d) {
        const int col = FirstDayColumn + d - 1;
        if (d <= first.daysInMonth()) {
            const QColor c = off[d - 1] ? QColor(Qt::red) : QColor();
            m_model->setColumnColor(col, c);
            m_model->setTitleColor(col, c);
        } else {
            m_model->setColumnColor(col, window);
            m_model->setTitleColor(col, silver);
        }
    }
}

void GroupTimesheet::onRefresh() {
    // The query runs again and the grid shows its new rows, on the same row as before.
    WaitCursor wait;
    const int row = DBGridEh1->currentIndex().row();
    CurrentQuery31->Close();
    CurrentQuery31->Open();
    m_model->load(*CurrentQuery31);
    fitGrid();
    if (row >= 0 && m_model->rowCount() > 0)
        DBGridEh1->selectRow(std::min(row, m_model->rowCount() - 1));
}

void GroupTimesheet::onExcel() {
    WaitCursor wait;
    // One click, one workbook: the export's controls stay disabled until it is done.
    const BusyControls busy{Button2, Button5, ComboBox1, cb_year};
    DataSet *q = CurrentQuery31;
    ExcelApp xl;
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    ShowExcel(xl, false);
    ExcelProgress progress(Button2, QStringLiteral("..."));

    const auto title = [&xl](int col, int row, const QString &v) {
        WriteCell(xl, 1, col, row, v, true, true, true);
    };
    title(1, 1,
          monthyear::monthName(monthyear::chosenMonth(ComboBox1)) + QLatin1Char(' ') +
              cb_year->currentText());
    title(1, 2,
          Tag == Maintenance ? QStringLiteral("ХОЗ. РАБОТЫ") : QStringLiteral("СР. СДЕЛЬНАЯ"));
    title(2, 2, QStringLiteral("Фамилия И.О."));
    for (int d = 1; d <= 31; ++d) WriteCell(xl, 1, d + 3, 2, QString::number(d), false, true, true);
    title(35, 2, QStringLiteral("Итого (ч.)"));
    title(36, 2, QStringLiteral("Итого (р.)"));
    title(37, 2, QStringLiteral("Час (р.)"));

    const auto field = [q](int r, const char *name) {
        return q->value(r, QString::fromLatin1(name));
    };
    Decimal grand;
    QVariant groupMoney;  // f_price_nom of the last row written
    const int r = writeGroupedRows(
        xl, *q, progress,
        [&](int i, int row) {
            const auto plain = [&](int col, const QVariant &v) {
                WriteCell(xl, 1, col, row, text(v), false, true, false);
            };
            WriteCell(xl, 1, 2, row, text(field(i, "fio")), true, true, false);
            WriteCell(xl, 1, 3, row, text(field(i, "s_night")), true, true, false);
            for (int d = 1; d <= 31; ++d) plain(d + 3, q->value(i, QStringLiteral("d%1").arg(d)));
            plain(35, field(i, "i_time"));
            plain(36, field(i, "f_price"));
            const QVariant rate = field(i, "average_price");
            plain(37, rate.isNull() ? QVariant(0) : rate);
            groupMoney = field(i, "f_price_nom");
        },
        [&](int row) {
            const Decimal money = Decimal::fromVariant(groupMoney);
            title(2, row, QStringLiteral("ИТОГО:"));
            WriteCell(xl, 1, 36, row, money.toString(), false, true, true);
            grand = grand + money;
        });
    title(1, r + 1, QStringLiteral("ИТОГО:"));
    WriteCell(xl, 1, 36, r + 1, grand.toString(), false, true, true);
    ShowExcel(xl, true);
}
