/*
 * Shows the recorded changes of one table row in a three-column grid of when, who and what. The
 * constructor builds the empty model once. load() refills it from the data module and sets the
 * caption. open() loads and then runs the dialog modally, so the grid holds the row last asked
 * for.
 */
#include "app/history_view.h"

#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include "app/ui_history_view.h"
#include "data/change_history.h"
#include "ui/modal_runner.h"
#include "ui/screen_fit.h"
#include "ui/wrapped_text_grid.h"

HistoryView::HistoryView(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm135>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form135"));
    setWindowFlags(screenfit::LargeWindow);
    Label1 = ui->Label1;
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    // The model starts with zero rows and three columns, and the dialog is its parent.
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Когда"), QStringLiteral("Кто"), QStringLiteral("Что изменено")});
    attachWrappedTextGrid(DBGrid1, m_model);
    DBGrid1->setColumnWidth(0, 150);
    DBGrid1->setColumnWidth(1, 170);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

HistoryView::~HistoryView() = default;

void HistoryView::load(const QString &table, const QVariant &key) {
    const history::Names names = history::loadNames(*m_dm);
    const QList<history::Change> changes = history::rowHistory(*m_dm, table, key);
    // Clearing first keeps the rows of a record shown earlier out of the grid.
    m_model->removeRows(0, m_model->rowCount());
    for (const history::Change &c : changes) {
        QList<QStandardItem *> row{
            new QStandardItem(c.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
            new QStandardItem(history::who(c)), new QStandardItem(history::describe(c, names))};
        m_model->appendRow(row);
    }
    DBGrid1->resizeRowsToContents();
    // With no changes the caption says so; otherwise it joins the table's kind caption with the
    // subject taken from the first change.
    Label1->setText(changes.isEmpty() ? QStringLiteral("Изменений записи нет.")
                                      : history::kindCaption(table) + QStringLiteral(": ") +
                                            history::subject(changes.first(), names));
}

void HistoryView::open(const QString &table, const QVariant &key) {
    load(table, key);
    runModal(this);
}
