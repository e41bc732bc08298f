/*
 * Shows the worker table in a grid in two ways: as a list where workers are added, edited in the
 * worker dialog and deleted, and as a chooser that hands the picked worker, with a typed value in
 * mode 11, back to its caller. Tag holds the mode and steers the Change button and the double
 * click, while CloseAfter decides whether that handler closes the window. Both entry points close
 * and reopen the Workers dataset before running and close it after. Edits and deletions work on a
 * RowImage of the current row, from which workerDeletion builds the delete.
 */
#include "reference/worker_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "production/value_input_dialog.h"
#include "reference/ui_worker_list.h"
#include "reference/worker_dialog.h"
#include "ui/modal_runner.h"

// Reads the current row into an image of accounts_dep.person keyed by id; name and position are
// always taken.
RowImage workerImage(const DataSet &workers) {
    QStringList columns{QStringLiteral("fio"), QStringLiteral("s_staffpos_hl")};
    // The personnel data, where the database keeps it.
    if (workers.fieldIndex(QStringLiteral("tab_no")) >= 0)
        columns << QStringLiteral("tab_no") << QStringLiteral("d_hire") << QStringLiteral("d_fire")
                << QStringLiteral("week_hours");
    return RowImage::fromDataSet(QStringLiteral("accounts_dep.person"), QStringLiteral("id"),
                                 workers, columns);
}

// Builds the deletion of one worker: the lock scope, the key, the delete by id, and a usage check
// that sums the rows naming him in smena, fatigue and h_tabel. For example, 2 shift rows and 1
// timesheet row give 3, and refuseInUse gets that count. The check keeps a reference to dm, so the
// deletion must not be used once the data module is gone.
RowDeletion workerDeletion(TDataModule6 &dm, const RowImage &worker) {
    const qint64 id = keyValue(worker.key());
    RowDeletion d;
    d.lockScope = lockscope::Worker;
    d.key = int(id);
    d.row = worker;
    d.values = {{QStringLiteral("id"), id}};
    d.deleteStatement = QStringLiteral("delete from accounts_dep.person where id =:id");
    d.refuseIfUsed = [&dm, values = d.values] {
        refuseInUse(QStringLiteral("Работник"),
                    countOf(dm,
                            QStringLiteral("select (select count(*) from accounts_dep.smena "
                                           "where w_id=:id) + (select count(*) from "
                                           "accounts_dep.fatigue where id_p=:id) + (select "
                                           "count(*) from accounts_dep.h_tabel where w_id=:id) "
                                           "as cnt"),
                            values));
    };
    // Temporary rows naming the worker are removed with him rather than blocking the deletion;
    // painting_temp rows go whether he is id_p or id_w.
    d.cleanup = {
        QStringLiteral("delete from accounts_dep.person_temp where id_person=:id"),
        QStringLiteral("delete from accounts_dep.painting_temp where id_p=:id or id_w=:id")};
    return d;
}

WorkerList::WorkerList(TDataModule6 *dm, WorkerDialog *dialog, QWidget *parent)
    : ReferenceList(parent), ui(std::make_unique<Ui::TForm5>()), m_dm(dm), m_dialog(dialog) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form5"));
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Edit1 = ui->Edit1;
    // Name and position columns get 300 and the number column 70, centred; typing in Edit1
    // searches by fio.
    setupList(DBGrid1, dm->Workers,
              {{QStringLiteral("fio"), QStringLiteral("ФИО"), 300},
               {QStringLiteral("s_staffpos_hl"), QStringLiteral("Должность"), 300},
               {QStringLiteral("tab_no"), QStringLiteral("Таб. №"), 70, Qt::AlignCenter}},
              Edit1, QStringLiteral("fio"), SearchKeys::TypingOnly);

    // Every button handler runs inside guarded; a double click on a row does what Change does, so
    // in a choice it picks that row.
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { onChange(); }); });
}

WorkerList::~WorkerList() = default;

// Tag 0 is list mode: Change then opens the editor instead of handing a row back.
void WorkerList::openList() {
    Tag = 0;
    m_dm->Workers->Close();
    m_dm->Workers->Open();
    clearSearch();
    showListButtons(Button1, Button2, Button3);
    runList();
    // Closed once the window ends, so the next opening reads the table afresh.
    m_dm->Workers->Close();
}

std::optional<ChosenRow> WorkerList::choose(int mode) {
    Tag = mode;
    m_dm->Workers->Close();
    m_dm->Workers->Open();
    showChoiceButtons(Button1, Button2, Button3);
    // Change acts as the choose button and must stay visible; Add is shown only in mode 11.
    Button2->setVisible(true);
    Button1->setVisible(mode == 11);
    Edit1->setVisible(true);
    Edit1->clear();
    applySearch();
    const auto row = runList();
    m_dm->Workers->Close();
    return row;
}

void WorkerList::FormActivate() {
    // Resets CloseAfter so a value left by an earlier handler does not carry into this activation.
    CloseAfter = 0;
    ReferenceList::FormActivate();
}

void WorkerList::onAdd() {
    m_dialog->Edit1->clear();
    m_dialog->setWindowTitle(QStringLiteral("Заведение данных нового работника"));
    m_dialog->Tag = 1;
    // Tag 1 tells the dialog to insert; the empty image and stored position keep nothing of the
    // last edited worker, and no dataset is given for the personnel fields.
    m_dialog->Worker = RowImage();
    m_dialog->StoredPosition.clear();
    m_dialog->reopenLookups();
    m_dialog->showPersonnel(nullptr);
    runEditor(m_dialog);
    // Reopened so the new worker shows in the grid.
    m_dm->Workers->Reopen();
}

void WorkerList::onChange() {
    DataSet *w = m_dm->Workers;
    // CloseAfter starts at 1; the empty list and a cancelled mode-11 entry set it back to 0, and
    // the hand-over branches return before the check at the end.
    CloseAfter = 1;
    if (w->IsEmpty()) {
        CloseAfter = 0;
        return;
    }
    // Record number, key and name are taken before any dialog runs; reopenAt later brings the grid
    // back to the same record number.
    const int recNo = w->RecNo();
    const QVariant id = w->FieldByName(QStringLiteral("id"));
    const QString fio = w->FieldByName(QStringLiteral("fio")).toString();
    switch (Tag) {
        case 0:
            m_dialog->setWindowTitle(QStringLiteral("Изменение данных работника"));
            m_dialog->Tag = 2;
            m_dialog->Worker = workerImage(*w);
            m_dialog->StoredPosition = w->FieldByName(QStringLiteral("s_staffpos_hl")).toString();
            m_dialog->reopenLookups();
            m_dialog->showPersonnel(w);
            m_dialog->Edit1->setText(fio.trimmed());
            runEditor(m_dialog);
            reopenAt(recNo);
            break;
        // Plain choice modes hand back the id and trimmed name with no value.
        case 1:
        case 24:
        case 33:
            handOver({id, fio.trimmed(), {}});
            return;
        case 11: {
            // Without a value dialog given through setValueInput, mode 11 does nothing.
            if (!m_valueInput)
                return;
            m_valueInput->Label1->setText(fio);
            m_valueInput->Edit1->clear();
            if (runModal(m_valueInput) == QDialog::Accepted) {
                handOver({id, fio.trimmed(), QString::number(m_valueInput->value())});
                return;
            }
            CloseAfter = 0;  // another worker may be chosen
            break;
        }
        default:
            break;
    }
    // Reached with CloseAfter 1 after an edit in mode 0 or in an unknown mode, which rejects the
    // window; a cancelled mode-11 entry arrives with 0 and keeps it open.
    if (CloseAfter == 1)
        reject();
}

void WorkerList::onDelete() {
    runDeletion(m_search, [&] {
        DataSet *w = m_dm->Workers;
        if (w->IsEmpty())
            return;
        const RowDeletion deletion = workerDeletion(*m_dm, workerImage(*w));
        // A worker whose records are there is refused before anybody is asked; the deletion counts
        // again under the worker's lock, after a save still under way.
        deletion.refuseIfUsed();
        if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                          QStringLiteral("Удалить работника?")))
            return;
        // The record number is taken before the delete so the reopened grid returns to the same
        // position.
        const int recNo = w->RecNo();
        rereadOnStale(w, [&] { deleteUnused(*m_dm, deletion); });
        reopenAt(recNo);
    });
}
