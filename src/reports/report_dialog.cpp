#include "reports/report_dialog.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/decimal.h"
#include "output/report_values.h"
#include "output/spreadsheet_export.h"
#include "reports/report_preview.h"
#include "rules/reports/period_reports_sql.h"
#include "rules/reports/report_registry.h"
#include "ui/busy_controls.h"
#include "ui/excel_progress.h"
#include "ui/modal_runner.h"
#include "ui/wait_cursor.h"
#include "ui_report_dialog.h"

using reports::ReportKind;

namespace {

// Closes a query when the action that opened it ends, however it ends.
struct CloseAfter {
    DataSet *query;
    ~CloseAfter() { query->Close(); }
};

}  // namespace

ReportDialog::ReportDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TForm18>()),
      m_dm(dm),
      m_ownExcel(std::make_unique<ExcelApp>()),
      m_excel(m_ownExcel.get()) {
    ui->setupUi(this);
    RadioGroup1 = ui->RadioGroup1;
    GroupBox1 = ui->GroupBox1;
    DTPicker1 = ui->DTPicker1;
    DTPicker2 = ui->DTPicker2;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button6 = ui->Button6;

    m_kind = new QButtonGroup(this);
    m_kind->addButton(ui->RadioGroup1Item0, 0);
    m_kind->addButton(ui->RadioGroup1Item1, 1);
    m_kind->addButton(ui->RadioGroup1Item2, 2);

    // Each button's report from the registry of reports, with its statement kept here.
    t_Report16 = reports::entry(ReportKind::Workers).statement(dm->ADO_DB, this);
    t_Report17 = reports::entry(ReportKind::Products).statement(dm->ADO_DB, this);
    w_Report = reports::entry(ReportKind::WorkerDetail).statement(dm->ADO_DB, this);
    i_Report = reports::entry(ReportKind::ProductDetail).statement(dm->ADO_DB, this);
    XLS_Rep = new DataSet(QStringLiteral("XLS_Rep"), this);
    XLS_Rep->setDatabase(dm->ADO_DB);
    XLS_Rep->setSql(QString::fromUtf8(period_sql::ProductSummary));

    const auto handle = [this](QPushButton *b, void (ReportDialog::*h)()) {
        connect(b, &QPushButton::clicked, this,
                [this, h] { guarded([this, h] { (this->*h)(); }); });
    };
    handle(Button4, &ReportDialog::onWorkersReport);
    handle(Button2, &ReportDialog::onProductsReport);
    handle(Button1, &ReportDialog::onWorkerDetailReport);
    handle(Button3, &ReportDialog::onProductDetailReport);
    handle(Button6, &ReportDialog::onExcel);
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
}

ReportDialog::~ReportDialog() = default;

int ReportDialog::itemIndex() const {
    return m_kind->checkedId();
}

void ReportDialog::setItemIndex(int index) {
    if (QAbstractButton *b = m_kind->button(index))
        b->setChecked(true);
}

QPair<QDate, QDate> ReportDialog::previousMonth(const QDate &today) {
    const QDate end(today.year(), today.month(), 1);
    return {end.addMonths(-1), end};
}

void ReportDialog::applyRole(AccessRole role) {
    const bool limited = role == AccessRole::Foreman || role == AccessRole::Storekeeper;
    for (QPushButton *b : {Button1, Button2, Button4, Button6}) b->setEnabled(!limited);
    if (role == AccessRole::Storekeeper)
        setItemIndex(1);
    RadioGroup1->setEnabled(role != AccessRole::Storekeeper);
}

void ReportDialog::openFromMenu(const QDate &today) {
    const auto period = previousMonth(today);
    DTPicker1->setDate(period.first);
    DTPicker2->setDate(period.second);
    applyRole(currentRole());
    runModal(this);
}

void ReportDialog::applyKindFilter(DataSet *query) const {
    const int index = itemIndex();
    if (index != 1 && index != 2) {
        query->clearFilter();
        return;
    }
    const int naimen = index == 1 ? 0 : 1;
    query->setFilter([naimen](const DataSet &ds, int row) {
        return ds.rawValue(row, QStringLiteral("naimen")).toInt() == naimen;
    });
}

void ReportDialog::runReport(ReportKind kind, DataSet *query) {
    const reports::ReportEntry &entry = reports::entry(kind);
    // One report or export at a time: the buttons stay disabled until this one is done.
    const BusyControls busy{Button1, Button2, Button3, Button4, Button6};
    const QDate start = DTPicker1->date();
    const QDate end = DTPicker2->date();
    query->Close();
    // A report of a long period is the heaviest reading there is: on a standby where the
    // workstation asks for it, so that the foremen's saves on the primary never wait for it.
    const ReportSource source = m_dm->reportSource();
    query->setDatabase(source.db);
    entry.bind(*query, reports::Period{start, end});
    applyKindFilter(query);
    // The rows of the report shown last go before the next are read, not after.
    m_report = report::Report();
    {
        WaitCursor wait;
        query->Open();
    }
    CloseAfter closer{query};
    m_report = entry.build(report::Rows::fromDataSet(*query), reports::Period{start, end});
    report::noteSource(m_report, source.note());
    previewReport(m_report, this);
}

void ReportDialog::onWorkersReport() {
    runReport(ReportKind::Workers, t_Report16);
}
void ReportDialog::onProductsReport() {
    runReport(ReportKind::Products, t_Report17);
}
void ReportDialog::onWorkerDetailReport() {
    runReport(ReportKind::WorkerDetail, w_Report);
}
void ReportDialog::onProductDetailReport() {
    runReport(ReportKind::ProductDetail, i_Report);
}

void ReportDialog::onExcel() {
    WaitCursor wait;
    const BusyControls busy{Button1, Button2, Button3, Button4, Button6};
    XLS_Rep->Close();
    XLS_Rep->setParam(QStringLiteral("data1"), DTPicker1->date());
    XLS_Rep->setParam(QStringLiteral("data2"), DTPicker2->date());
    applyKindFilter(XLS_Rep);
    XLS_Rep->Open();
    CloseAfter closer{XLS_Rep};
    ExcelApp &xl = *m_excel;
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    const int total = XLS_Rep->RecordCount();
    ExcelProgress progress(Button6, total);
    const QStringList heads{QStringLiteral("Наименование"), QStringLiteral("Операция"),
                            QStringLiteral("Вид продукции"), QStringLiteral("Коробки"),
                            QStringLiteral("Кол-во")};
    for (int c = 0; c < heads.size(); ++c) WriteCell(xl, 1, c + 1, 1, heads[c]);
    for (int r = 0; r < total; ++r) {
        const int row = r + 2;
        QString operation = XLS_Rep->value(r, QStringLiteral("vid")).toString();
        const int color = XLS_Rep->value(r, QStringLiteral("color")).toInt();
        if (color == 1)
            operation += QStringLiteral(" (грунт)");
        else if (color > 1)
            operation += QStringLiteral(" (цвет: ") + QString::number(color) + QLatin1Char(')');
        const int naimen = XLS_Rep->value(r, QStringLiteral("naimen")).toInt();
        const Decimal mass = Decimal::fromVariant(XLS_Rep->value(r, QStringLiteral("mass")));
        const Decimal kolvo = Decimal::fromVariant(XLS_Rep->value(r, QStringLiteral("kolvo")));
        WriteCell(xl, 1, 1, row, XLS_Rep->value(r, QStringLiteral("nom")).toString());
        WriteCell(xl, 1, 2, row, operation);
        WriteCell(xl, 1, 3, row,
                  naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки"));
        WriteCell(xl, 1, 4, row, report::plain(mass));
        WriteCell(xl, 1, 5, row, kolvo.round(0).toString(0));
        progress.rowDone();
    }
    ShowExcel(xl, true);
}
