/*
 * Shows the change history as a table filtered by date range, kind of record, worker and product,
 * and exports the shown rows to a spreadsheet. prepare fills the filter boxes and runs the first
 * query; after that each Show, by button or F5, rebuilds the model from the log. Excel, by button
 * or Ctrl+E, copies the model rather than querying again, so it exports what the grid holds.
 * Worker and product names are loaded with each query to turn stored ids into readable subjects
 * and descriptions.
 */
#include "reports/change_log.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "output/spreadsheet_export.h"
#include "reports/ui_change_log.h"
#include "ui/excel_progress.h"
#include "ui/modal_runner.h"
#include "ui/screen_fit.h"
#include "ui/wait_cursor.h"
#include "ui/wrapped_text_grid.h"

namespace {

// Captions of the grid and of the spreadsheet's first row; their count fixes the number of columns
// in both.
const QStringList kTitles{QStringLiteral("Когда"), QStringLiteral("Кто"), QStringLiteral("Вид"),
                          QStringLiteral("Запись"), QStringLiteral("Изменения")};

// Refills a filter box: the first entry, with data 0, stands for no filter, then one entry per row
// of sql, whose first column must be the id and second the shown name.
void fillKeys(QComboBox *box, TDataModule6 &dm, const QString &all, const QString &sql) {
    box->clear();
    box->addItem(all, 0);
    DataSet q(QStringLiteral("change_log_keys"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(sql);
    q.Open();
    for (int r = 0; r < q.RecordCount(); ++r)
        box->addItem(q.valueAt(r, 1).toString(), q.valueAt(r, 0).toLongLong());
}

}  // namespace

ChangeLogWindow::ChangeLogWindow(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm136>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form136"));
    // The form's caption, kept so each query appends its source note to it rather than to the
    // previous title.
    m_caption = windowTitle();
    setWindowFlags(screenfit::LargeWindow);
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    ComboBox1 = ui->ComboBox1;
    ComboBox2 = ui->ComboBox2;
    ComboBox3 = ui->ComboBox3;
    DBGrid1 = ui->DBGrid1;
    Label3 = ui->Label3;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    m_model = new QStandardItemModel(0, kTitles.size(), this);
    m_model->setHorizontalHeaderLabels(kTitles);
    attachWrappedTextGrid(DBGrid1, m_model);
    // The fifth column, the changes, is left at its default width.
    for (const auto &[col, width] : {std::pair{0, 150}, {1, 150}, {2, 120}, {3, 260}})
        DBGrid1->setColumnWidth(col, width);
    // An empty key means every kind; the other entries carry the key that becomes the filter's
    // table.
    ComboBox1->addItem(QStringLiteral("Все виды"), QString());
    for (const auto &k : history::kinds()) ComboBox1->addItem(k.second, k.first);
    ComboBox2->setMinimumContentsLength(16);
    ComboBox3->setMinimumContentsLength(16);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onShowChanges(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::reject);
    // The shortcuts click the buttons, so they go through the same guarded handlers.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, Button1, &QPushButton::click);
    auto *excel = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this);
    connect(excel, &QShortcut::activated, Button2, &QPushButton::click);
}

ChangeLogWindow::~ChangeLogWindow() = default;

void ChangeLogWindow::prepare(const QDate &today) {
    // The default period is the month up to today, for example 15 February to 15 March.
    DateEdit1->setDate(today.addMonths(-1));
    DateEdit2->setDate(today);
    ComboBox1->setCurrentIndex(0);
    // Both lists are read again at each opening, so new workers and products appear.
    fillKeys(ComboBox2, *m_dm, QStringLiteral("Все рабочие"),
             QStringLiteral("select id, fio from accounts_dep.person order by fio"));
    fillKeys(ComboBox3, *m_dm, QStringLiteral("Все изделия"),
             QStringLiteral("select id, marka from accounts_dep.izdel order by marka"));
    onShowChanges();
}

void ChangeLogWindow::open(const QDate &today) {
    prepare(today);
    runModal(this);
}

void ChangeLogWindow::onShowChanges() {
    WaitCursor wait;
    history::LogFilter f;
    f.from = DateEdit1->date();
    f.to = DateEdit2->date();
    f.table = ComboBox1->currentData().toString();
    // 0, from a box's first entry, means every worker or every product.
    f.worker = ComboBox2->currentData().toLongLong();
    f.product = ComboBox3->currentData().toLongLong();
    // The log of a long period is heavy reading: on a standby where the workstation asks for
    // it, and the caption says so.
    const ReportSource source = m_dm->reportSource();
    const history::Names names = history::loadNames(source.db);
    const QList<history::Change> changes = history::changeLog(source.db, f);
    const QString note = source.note();
    setWindowTitle(note.isEmpty() ? m_caption : m_caption + QStringLiteral(" - ") + note);
    // The model is emptied and refilled, so only the current filter decides the rows.
    m_model->removeRows(0, m_model->rowCount());
    for (const history::Change &c : changes) {
        m_model->appendRow(QList<QStandardItem *>{
            new QStandardItem(c.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
            new QStandardItem(history::who(c)), new QStandardItem(history::kindCaption(c.table)),
            new QStandardItem(history::subject(c, names)),
            new QStandardItem(history::describe(c, names))});
    }
    // Rows take the height of their wrapped text once refilled.
    DBGrid1->resizeRowsToContents();
    Label3->setText(QStringLiteral("Изменений: %1").arg(changes.size()));
}

void ChangeLogWindow::onExcel() {
    ExcelApp app;
    // Only a result of 1 from OpenWorkbook lets the export go on.
    if (OpenWorkbook(app, QString()) != 1)
        return;
    // The button stays disabled while the export runs, so it cannot start twice.
    Button2->setEnabled(false);
    const int rows = m_model->rowCount();
    {
        // The progress lives in this block and ends before the workbook is shown.
        ExcelProgress progress(Button2, rows);
        ShowExcel(app, false);
        for (int c = 0; c < kTitles.size(); ++c)
            if (WriteCell(app, 1, c + 1, 1, kTitles[c], true, true, true) != 1) {
                // Any failed cell stops the export, leaving the workbook hidden and the button
                // enabled again.
                Button2->setEnabled(true);
                return;
            }
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < kTitles.size(); ++c)
                if (WriteCell(app, 1, c + 1, r + 2, m_model->item(r, c)->text(), true, true,
                              false) != 1) {
                    Button2->setEnabled(true);
                    return;
                }
            progress.rowDone();
        }
    }
    ShowExcel(app, true);
    Button2->setEnabled(true);
    // The button was handed to the progress; its caption is set back to Excel once the export
    // ends.
    Button2->setText(QStringLiteral("Excel"));
}
