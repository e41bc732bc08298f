#include "app/month_findings_view.h"

#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "app/ui_month_findings_view.h"
#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/figure_source.h"
#include "ui/column_fit.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"

namespace {

// The rows of one finding with the worker's name and what a timesheet row is for.
const char *const RowsSql =
    "select d.w_id, p.fio, d.shift, d.kind, d.night, d.grp, d.day, d.in_timesheet, "
    "d.in_records,\n"
    "case when d.shift > 0 then case d.shift when 4 then 'переработка' else 'смена ' || d.shift "
    "end\n"
    "  else coalesce(vo.vid, '') || case when d.night <> 0 then ', ночь' else '' end ||\n"
    "  coalesce(', ' || i.s_caption, '') end as what\n"
    "from accounts_dep.month_findings_rows(:y::integer, :m::integer) d\n"
    "left join accounts_dep.person p on p.id = d.w_id\n"
    "left join accounts_dep.vid_oper vo on vo.id = d.kind\n"
    "left join cmn_classifier.item i on i.id = d.grp\n"
    "where d.code = :code\n"
    "order by p.fio, d.w_id, what, d.day";

}  // namespace

MonthFindingsView::MonthFindingsView(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TFindingRows>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("FindingRows"));
    Label1 = ui->Label1;
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button1->setShortcut(QKeySequence(Qt::Key_Escape));
    rows = new DataSet(QStringLiteral("finding_rows"), this);
    rows->setDatabase(dm->ADO_DB);
    rows->setSql(QString::fromUtf8(RowsSql));
    m_model = new DataSetModel(this);
    m_model->setDataSet(rows);
    attachGrid(DBGrid1, m_model);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setToolTip(QStringLiteral("Enter или двойной щелчок: записи работника"));
    connect(DBGrid1, &QTableView::activated, this,
            [this] { guarded([this] { onOpenRecords(); }); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

MonthFindingsView::~MonthFindingsView() = default;

void MonthFindingsView::prepare(const QString &code, int month, int year) {
    m_code = code;
    m_month = month;
    m_year = year;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    const ColumnSpec name{QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 200};
    if (code == QLatin1String("timesheet"))
        m_model->setColumns(
            {name,
             {QStringLiteral("what"), QStringLiteral("Строка табеля"), 220},
             {QStringLiteral("day"), QStringLiteral("День"), 45, centre},
             {QStringLiteral("in_timesheet"), QStringLiteral("В табеле"), 70, right},
             {QStringLiteral("in_records"), QStringLiteral("По записям"), 80, right}});
    else if (code == QLatin1String("unmarked_days"))
        m_model->setColumns({name, {QStringLiteral("day"), QStringLiteral("День"), 45, centre}});
    else if (code == QLatin1String("open_lists"))
        m_model->setColumns(
            {name,
             {QStringLiteral("in_records"), QStringLiteral("Строк в рабочем списке"), 150, right}});
    else
        m_model->setColumns(
            {name,
             {QStringLiteral("in_timesheet"), QStringLiteral("Часы"), 70, right},
             {QStringLiteral("in_records"), QStringLiteral("Сумма"), 90, right, true, 2}});
    setWindowTitle(monthclosing::findingCaption(code));
    // An operator's working list has no date: it is open now, whatever the month.
    if (code == QLatin1String("open_lists"))
        Label1->setText(monthclosing::findingCaption(code) +
                        QStringLiteral(": все, что открыты сейчас (у списков нет даты)"));
    else
        Label1->setText(QStringLiteral("%1 за %2 %3")
                            .arg(monthclosing::findingCaption(code), monthyear::monthName(month))
                            .arg(year));
    rows->Close();
    rows->setParam(QStringLiteral("y"), year);
    rows->setParam(QStringLiteral("m"), month);
    rows->setParam(QStringLiteral("code"), code);
    rows->Open();
    fitColumns(DBGrid1, {});
}

void MonthFindingsView::open(const QString &code, int month, int year) {
    prepare(code, month, year);
    runModal(this);
    rows->Close();
}

void MonthFindingsView::onOpenRecords() {
    // A day without hours and without an absence has no records to show.
    if (!rows->Active() || rows->IsEmpty() || !openRecords ||
        m_code == QLatin1String("open_lists") || m_code == QLatin1String("unmarked_days"))
        return;
    const int at = rows->RecNo();
    drill::Source s;
    s.worker = rows->FieldByName(QStringLiteral("w_id")).toInt();
    const QString fio = rows->FieldByName(QStringLiteral("fio")).toString().trimmed();
    const auto b = monthyear::bounds(m_month, m_year);
    s.from = b.start;
    s.to = b.end;
    s.journal = s.hourly = true;
    s.figure = drill::Figure::Money;
    s.title = QStringLiteral("%1, %2 %3: записи месяца")
                  .arg(fio, monthyear::monthName(m_month))
                  .arg(m_year);
    if (m_code == QLatin1String("timesheet")) {
        // The records of the cell's day and row.
        const int day = rows->FieldByName(QStringLiteral("day")).toInt();
        const int shift = rows->FieldByName(QStringLiteral("shift")).toInt();
        if (day >= 1 && day <= b.start.daysInMonth()) {
            s.from = QDate(m_year, m_month, day);
            s.to = s.from.addDays(1);
        }
        s.figure = drill::Figure::Hours;
        s.journal = shift > 0;
        s.hourly = shift == 0;
        s.shift = shift;
        s.kind = s.hourly ? rows->FieldByName(QStringLiteral("kind")).toInt() : 0;
        s.night = s.hourly ? rows->FieldByName(QStringLiteral("night")).toInt() : -1;
        s.group = s.hourly ? rows->FieldByName(QStringLiteral("grp")).toLongLong() : 0;
        s.title = QStringLiteral("%1, %2, %3: часы")
                      .arg(fio, rows->FieldByName(QStringLiteral("what")).toString(),
                           s.from.toString(QStringLiteral("dd.MM.yyyy")));
    }
    openRecords(s);
    prepare(m_code, m_month, m_year);
    if (!rows->IsEmpty())
        rows->setRecNo(std::min(at, rows->RecordCount()));
}
