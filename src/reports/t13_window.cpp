#include "reports/t13_window.h"

#include <QComboBox>
#include <QPushButton>

#include "core/prompter.h"
#include "data/data_module.h"
#include "output/spreadsheet_export.h"
#include "reports/report_preview.h"
#include "reports/ui_t13_window.h"
#include "rules/reports/t13.h"
#include "ui/busy_controls.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/wait_cursor.h"

T13Window::T13Window(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TT13>()), m_dm(dm) {
    ui->setupUi(this);
    ComboBox1 = ui->ComboBox1;
    ComboBox2 = ui->ComboBox2;
    ComboDept = ui->ComboDept;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button4 = ui->Button4;
    Button1->setToolTip(QStringLiteral("Просмотр и печать (Enter)"));
    Button2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    Button2->setToolTip(QStringLiteral("Excel (Ctrl+E)"));
    Button4->setShortcut(QKeySequence(Qt::Key_Escape));
    Button4->setToolTip(QStringLiteral("Выход (Esc)"));
    monthyear::fillMonths(ComboBox1);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onPreview(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

T13Window::~T13Window() = default;

void T13Window::prepare(const QDate &date) {
    ComboBox1->setCurrentIndex(date.month() - 1);
    monthyear::fillYears(
        ComboBox2, monthyear::yearList({}, QDate::currentDate().year(), date.year()), date.year());
    const QString was = department();
    ComboDept->clear();
    ComboDept->addItem(QStringLiteral("Все подразделения"), QString());
    for (const QString &d : t13::departments(m_dm->ADO_DB)) ComboDept->addItem(d, d);
    ComboDept->setCurrentIndex(std::max(0, ComboDept->findData(was)));
}

void T13Window::open(const QDate &date) {
    prepare(date);
    runModal(this);
}

int T13Window::month() const {
    return monthyear::chosenMonth(ComboBox1);
}
int T13Window::year() const {
    return monthyear::chosenYear(ComboBox2);
}
QString T13Window::department() const {
    return ComboDept->currentData().toString();
}

void T13Window::onPreview() {
    const BusyControls busy{Button1, Button2};
    t13::Sheet sheet;
    {
        WaitCursor wait;
        sheet = t13::load(m_dm->ADO_DB, month(), year(), department());
    }
    previewReport(t13::build(sheet), this);
}

void T13Window::onExcel() {
    WaitCursor wait;
    const BusyControls busy{Button1, Button2};
    const t13::Sheet sheet = t13::load(m_dm->ADO_DB, month(), year(), department());
    ExcelApp xl;
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    ShowExcel(xl, false);
    if (t13::write(xl, sheet))
        ShowExcel(xl, true);
}
