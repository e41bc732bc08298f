/*
 * Adds or changes one row of accounts_dep.oper, which joins a product, an operation type and a
 * kind. The caller sets Tag, the edits and, in change mode, Operation before each showing. The two
 * choice callbacks fill productId, typeId and the edits. onSave checks the fields, builds one
 * parameter map and opens a transaction. Inside it, the save confirms the product and type still
 * exist, refuses a duplicate, and then inserts or updates. After a successful write it reopens
 * Oper and accepts.
 */
#include "reference/operation_dialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "reference/reference_list.h"
#include "reference/ui_operation_dialog.h"
#include "rules/reference/reference_rows.h"

OperationDialog::OperationDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm10>()), m_dm(dm) {
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    ComboBox1 = ui->ComboBox1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this,
            [this] { guarded([this] { onChooseProduct(); }); });
    connect(Button4, &QPushButton::clicked, this,
            [this] { guarded([this] { onChooseOperationType(); }); });
}

OperationDialog::~OperationDialog() = default;

void OperationDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    onActivate();
}

void OperationDialog::onActivate() {
    // Focus goes to the product button on every showing, so the product is the first thing chosen.
    Button3->setFocus();
}

void OperationDialog::onChooseProduct() {
    // With no callback wired the button does nothing. A cancelled choice leaves productId and
    // Edit1 as they were.
    if (!chooseProduct)
        return;
    if (const auto p = chooseProduct()) {
        productId = p->id;
        Edit1->setText(p->marka);
    }
}

void OperationDialog::onChooseOperationType() {
    if (!chooseOperationType)
        return;
    if (const auto t = chooseOperationType()) {
        typeId = t->id;
        Edit2->setText(t->vid);
    }
}

void OperationDialog::onSave() {
    // Index 1 gives kind 1. Any other index, including -1 when nothing is selected, gives kind 0.
    const int kind = ComboBox1->currentIndex() == 1 ? 1 : 0;
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    // In change mode, a dialog with no operation image closes as rejected and writes nothing.
    if (Tag == 2 && Operation.isNull())
        return reject();
    // id is 0 in add mode. All four keys are still bound to the command, even though the insert
    // has no :id.
    const QVariantMap values{{QStringLiteral("vid"), typeId},
                             {QStringLiteral("naimen"), kind},
                             {QStringLiteral("i_id"), productId},
                             {QStringLiteral("id"), Tag == 2 ? keyValue(Operation.key()) : 0}};
    // In change mode the row itself is excluded. For example, saving operation 15 with its own
    // vid, naimen and i_id counts only the other rows, gets 0, and is not a duplicate.
    QString check =
        (Tag == 2 ? QStringLiteral("select count(*) as cnt from accounts_dep.OPER where vid=")
                  : QStringLiteral("select count(ID) as cnt from accounts_dep.OPER where vid=")) +
        QStringLiteral(":vid and naimen=:naimen and i_id=:i_id");
    if (Tag == 2)
        check += QStringLiteral(" and id<>:id");

    // The product and the type are held while the operation is written on them, and must still
    // be there; the duplicate check and the write are serialized on the product, so two
    // workstations cannot both add the same operation. A duplicate is told once the transaction
    // has ended.
    bool duplicate = false;
    saveOverImage(this, m_dm->Oper, [&] {
        atomically(m_dm->ADO_DB, [&](Transaction &tx) {
            tx.lockShared(lockscope::Product, {productId});
            tx.lockShared(lockscope::OperationType, {typeId});
            requireRow(
                *m_dm,
                QStringLiteral("select count(*) as cnt from accounts_dep.izdel where id=:i_id"),
                QStringLiteral("Изделие удалено другим пользователем."), values);
            requireRow(
                *m_dm,
                QStringLiteral("select count(*) as cnt from accounts_dep.vid_oper where id=:vid"),
                QStringLiteral("Вид операции удален другим пользователем."), values);
            tx.lock(QStringLiteral("accounts_dep.oper"), {productId});
            duplicate = countOf(*m_dm, check, values) > 0;
            // Returning here leaves the transaction body before any statement is prepared, so
            // nothing is written.
            if (duplicate)
                return;
            // The same two data sets serve every save, so their SQL is set again on each call.
            DataSet *cmd = Tag == 2 ? m_dm->Oper_ed : m_dm->Oper_ins;
            cmd->setSql(Tag == 2
                            ? QStringLiteral("update accounts_dep.oper set vid=:vid, "
                                             "naimen=:naimen,  i_id=:i_id where id=:id")
                            : QStringLiteral("insert into accounts_dep.oper(vid, naimen, "
                                             "i_id, cena_new)values (:vid, :naimen, :i_id, 0)"));
            for (auto it = values.begin(); it != values.end(); ++it)
                cmd->setParam(it.key(), it.value());
            if (Tag == 2)
                execOver(*cmd, Operation);
            else
                cmd->ExecSQL();
        });
    });
    // The return keeps the dialog open, so another product, type or kind can be chosen.
    if (duplicate) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Операция с такими параметрами уже заведена!"));
        return;
    }
    // The price list's data set is reread so the new or changed row shows there.
    m_dm->Oper->Reopen();
    accept();
}
