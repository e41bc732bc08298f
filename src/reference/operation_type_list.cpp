/*
 * The operation-type list works over m_dm->Vid_oper in two modes. In list mode (openList, Tag 0)
 * Add, Change and Delete edit types through the shared OperationTypeDialog. In choice mode
 * (choose, Tag non-zero) Change or a double click hands the current row back through handOver.
 * Each mode clears the filter, reopens Vid_oper before running the list, and closes it once
 * runList returns. Rows keyed 7777 or 7778 are passed over by onChange and onDelete, so they are
 * never changed, chosen or deleted here.
 */
#include "reference/operation_type_list.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "reference/operation_type_dialog.h"
#include "reference/ui_operation_type_list.h"
#include "rules/reference/reference_rows.h"
#include "ui/modal_runner.h"

namespace {
// The key is compared as text, so the test does not depend on the key's variant type.
bool fixedType(const QVariant &id) {
    const QString k = keyText(id);
    return k == QLatin1String("7777") || k == QLatin1String("7778");
}

// The type of the list's current row as read.
RowImage typeImage(const DataSet &types) {
    // Only vid is kept in the image; it is the one column the rename and the deletion save over.
    return RowImage::fromDataSet(QStringLiteral("accounts_dep.vid_oper"), QStringLiteral("id"),
                                 types, {QStringLiteral("vid")});
}
}  // namespace

OperationTypeList::OperationTypeList(TDataModule6 *dm, OperationTypeDialog *dialog, QWidget *parent)
    : ReferenceList(parent), ui(std::make_unique<Ui::TForm8>()), m_dm(dm), m_dialog(dialog) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form8"));
    DBGrid1 = ui->DBGrid1;
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    // The search box searches vid. It is hidden here and shown only by choose.
    setupList(DBGrid1, dm->Vid_oper, {{QStringLiteral("vid"), QStringLiteral("Операции"), 309}},
              Edit1, QStringLiteral("vid"), SearchKeys::TypingOnly);
    Edit1->setVisible(false);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { onChange(); }); });
}

OperationTypeList::~OperationTypeList() = default;

void OperationTypeList::openList() {
    // Tag 0 makes onChange open the editor instead of handing the row over.
    Tag = 0;
    Edit1->clear();
    Edit1->setVisible(false);
    m_dm->Vid_oper->clearFilter();
    m_dm->Vid_oper->Close();
    // Closing and then opening rereads the types, so renames made elsewhere show.
    m_dm->Vid_oper->Open();
    showListButtons(Button1, Button2, Button3);
    runList();
    m_dm->Vid_oper->Close();
}

std::optional<ChosenRow> OperationTypeList::choose(int mode) {
    // Any non-zero mode puts onChange into hand-over.
    Tag = mode;
    Edit1->clear();
    m_dm->Vid_oper->clearFilter();
    m_dm->Vid_oper->Close();
    m_dm->Vid_oper->Open();
    showChoiceButtons(Button1, Button2, Button3);
    Edit1->setVisible(true);
    const auto row = runList();
    Button2->setDefault(false);
    Edit1->setVisible(false);
    m_dm->Vid_oper->Close();
    return row;
}

void OperationTypeList::onAdd() {
    // Tag 1 with an empty image makes the dialog insert; any name left from the last showing is
    // cleared.
    m_dialog->Edit1->clear();
    m_dialog->setWindowTitle(QStringLiteral("Заведение нового вида операций"));
    m_dialog->Tag = 1;
    m_dialog->Type = RowImage();
    runEditor(m_dialog);
}

void OperationTypeList::onChange() {
    DataSet *types = m_dm->Vid_oper;
    // An empty list gives no row to change or choose.
    if (types->IsEmpty())
        return;
    const QVariant id = types->FieldByName(QStringLiteral("id"));
    if (fixedType(id))
        return;
    const QString name = types->FieldByName(QStringLiteral("vid")).toString().trimmed();
    // In choice mode the chosen row carries the key and the trimmed name; its third member is left
    // empty.
    if (Tag != 0)
        return handOver({id, name, {}});
    m_dialog->setWindowTitle(QStringLiteral("Изменение данных вида операции"));
    m_dialog->Tag = 2;
    // The image is taken from the row as the list read it, before the dialog runs.
    m_dialog->Type = typeImage(*types);
    m_dialog->Edit1->setText(name);
    runEditor(m_dialog);
}

void OperationTypeList::onDelete() {
    runDeletion(m_search, [&] {
        DataSet *types = m_dm->Vid_oper;
        if (types->IsEmpty())
            return;
        const QVariant id = types->FieldByName(QStringLiteral("id"));
        if (fixedType(id))
            return;
        // The key is read as 64 bits but stored as int in the deletion's lock key.
        const qint64 key = keyValue(id);
        RowDeletion deletion;
        deletion.lockScope = lockscope::OperationType;
        deletion.key = int(key);
        deletion.row = typeImage(*types);
        deletion.values = {{QStringLiteral("id"), key}};
        deletion.deleteStatement = QStringLiteral("delete from accounts_dep.vid_oper where id=:id");
        // Operations of the price list are of the type; the operator's working list is no record.
        deletion.refuseIfUsed = [this, values = deletion.values] {
            refuseInUse(QStringLiteral("Вид операции"),
                        countOf(*m_dm,
                                QStringLiteral(
                                    "select count(*) as cnt from accounts_dep.oper where vid=:id"),
                                values));
        };
        deletion.cleanup = {
            QStringLiteral("delete from accounts_dep.painting_temp where v_id=:id")};
        // The in-use count runs before the yes/no question.
        deletion.refuseIfUsed();
        if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                          QStringLiteral("Удалить вид операции?")))
            return;
        // Vid_oper is reopened only after a confirmed deletion; answering no returns before this
        // point.
        rereadOnStale(types, [&] { deleteUnused(*m_dm, deletion); });
        types->Reopen();
    });
}
