#include "maintenance/maintenance_list.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>

#include "core/access_role.h"
#include "core/prompter.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/work_calendar.h"
#include "maintenance/ui_maintenance_list.h"
#include "rules/maintenance/hourly_entries.h"
#include "rules/production/month_closing.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"
#include "ui/screen_fit.h"

namespace {

const char *const FatigueSql =
    "select distinct vo.vid, p.fio, i.s_caption, (f.cnt*f.price) as summ,  f.*, case when "
    "f.i_holiday=0 then '' else '+' end as s_holiday, case when f.i_night=0 then '' else '+' end "
    "as s_night\n"
    "from accounts_dep.fatigue f, cmn_classifier.item i, accounts_dep.person "
    "p,accounts_dep.vid_oper vo, accounts_dep.oper o \n"
    "where f.id_nom =i.id and p.id=f.id_p and vo.id = f.id_o and o.i_id >=7777 and o.vid >=7777 "
    "and f.d_date = :d_date\n"
    "order by p.fio, f.id";

}  // namespace

MaintenanceList::MaintenanceList(TDataModule6 *dm, MaintenanceEntryDialog *entry, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm25>()), m_dm(dm), m_entry(entry) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form25"));
    setWindowFlags(screenfit::LargeWindow);
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button5 = ui->Button5;
    Button6 = ui->Button6;
    Button7 = ui->Button7;
    Button8 = ui->Button8;
    DTPcker1 = ui->DTPcker1;
    CBox1 = ui->CBox1;

    fatigue = new DataSet(QStringLiteral("fatigue"), this);
    fatigue->setDatabase(dm->ADO_DB);
    fatigue->setSql(QString::fromUtf8(FatigueSql));
    m_model = new DataSetModel(this);
    m_model->setDataSet(fatigue);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    QVector<ColumnSpec> cols{
        {QStringLiteral("fio"), QStringLiteral("ФИО"), 300},
        {QStringLiteral("s_caption"), QStringLiteral("Номенклатура"), 267},
        {QStringLiteral("vid"), QStringLiteral("Работа"), 156},
        {QStringLiteral("price"), QStringLiteral("Цена"), 80, right, true, 2},
        {QStringLiteral("cnt"), QStringLiteral("Кол-во"), -1, right},
        {QStringLiteral("summ"), QStringLiteral("Итого"), 80, right, true, 2},
        {QStringLiteral("s_holiday"), QStringLiteral("Вых."), 33, Qt::AlignCenter},
        {QStringLiteral("s_night"), QStringLiteral("Ноч."), 33, Qt::AlignCenter}};
    // Worker, group and work take the room of a larger window.
    setStretching(cols, {0, 1, 2});
    m_model->setColumns(cols);
    attachGrid(DBGrid1, m_model);

    connect(DTPcker1, &QDateEdit::dateChanged, this,
            [this] { guarded([this] { onDayChosen(); }); });
    connect(CBox1, &QCheckBox::toggled, this, [this] { onDayOff(); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button7, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { guarded([this] { onAverageRates(); }); });
    connect(Button8, &QPushButton::clicked, this, &QDialog::reject);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("История"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    N1->setShortcutContext(Qt::WindowShortcut);
    addAction(N1);
    connect(N1, &QAction::triggered, this, [this] {
        guarded([this] {
            if (openHistory && !fatigue->IsEmpty())
                openHistory(fatigue->FieldByName(QStringLiteral("id")));
        });
    });
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (N1->isVisible())
            PopupMenu1->popup(DBGrid1->viewport()->mapToGlobal(p));
    });
}

MaintenanceList::~MaintenanceList() = default;

void MaintenanceList::openOn(const QDate &date) {
    {
        const QSignalBlocker block(DTPcker1);
        DTPcker1->setDate(date);
    }
    // Opening on a day follows the same rule as choosing it: a day off or a holiday of the
    // production calendar is a day off, so its hours are priced as such (the box used to keep
    // its last state).
    guarded([this, &date] { CBox1->setChecked(workcal::isDayOff(*m_dm, date)); });
    runModal(this);
}

void MaintenanceList::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    guarded([this] { onActivate(); });
}

void MaintenanceList::openList() {
    fatigue->Close();
    fatigue->setParam(QStringLiteral("d_date"), DTPcker1->date());
    fatigue->Open();
    showMonthState();
}

void MaintenanceList::showMonthState() {
    const QDate d = DTPcker1->date();
    // The history (rates, hours and amounts of every worker) is for the office and the service.
    N1->setVisible(changetracking::available(m_dm->ADO_DB).history && readsHistory(currentRole()));
    setWindowTitle(monthclosing::isClosed(*m_dm, d)
                       ? QStringLiteral("Хоз. работы (25) — месяц %1 закрыт")
                             .arg(d.toString(QStringLiteral("MM.yyyy")))
                       : QStringLiteral("Хоз. работы (25)"));
}

void MaintenanceList::refuseClosedDay() {
    monthclosing::refuseIfClosed(*m_dm, DTPcker1->date());
}

void MaintenanceList::onActivate() {
    openList();
    cur_smena = 1;
}

void MaintenanceList::onDayChosen() {
    CBox1->setChecked(workcal::isDayOff(*m_dm, DTPcker1->date()));
    openList();
}

void MaintenanceList::onDayOff() {
    CBox1->setStyleSheet(
        CBox1->isChecked() ? QStringLiteral("background-color: rgb(255, 0, 0); font-weight: bold;")
                           : QString());
}

HourlyListContext MaintenanceList::context() const {
    return {fatigue, DTPcker1->date(), CBox1->isChecked(), cur_smena};
}

void MaintenanceList::onAdd() {
    refuseClosedDay();
    m_entry->prepareAdd(context());
    runModal(m_entry);
    m_entry->type_work->Close();
}

void MaintenanceList::onChange() {
    if (fatigue->IsEmpty())
        return;
    // In a closed month the entry opens for reading only.
    if (monthclosing::isClosed(*m_dm, DTPcker1->date()))
        m_entry->prepareView(context());
    else
        m_entry->prepareChange(context());
    runModal(m_entry);
    m_entry->type_work->Close();
}

void MaintenanceList::onDelete() {
    if (fatigue->IsEmpty())
        return;
    refuseClosedDay();
    if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                      QStringLiteral("Удалить позицию из списка?")))
        return;
    // The entry goes, as it was read, with the cell of its own day.
    const RowImage entry = entryImage(*fatigue);
    rereadOnStale(fatigue, [&] { deleteHourlyEntry(*m_dm, entry); });
    fatigue->Reopen();
}

void MaintenanceList::onAverageRates() {
    const QDate d = DTPcker1->date();
    refuseClosedDay();
    calculateAverageRate(*m_dm, d.month(), d.year());
    fatigue->Reopen();
}
