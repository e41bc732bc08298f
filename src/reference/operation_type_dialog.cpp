/*
 * Adds or renames one row of accounts_dep.vid_oper. onSave trims the typed name and refuses it
 * when it is empty or when typedtext::refusal rejects it. Duplicates are found regardless of case:
 * the check compares upper(vid) against the upper-cased name. The lock is taken on the upper-cased
 * name, and the check and the write run in one transaction inside saveOverImage. On success the
 * list's data set is reopened and the dialog accepts.
 */
#include "reference/operation_type_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "data/typed_text.h"
#include "reference/reference_list.h"
#include "reference/ui_operation_type_dialog.h"
#include "rules/reference/reference_rows.h"

namespace {
// :vid is always bound upper-cased. So "Покраска" and "покраска" count as the same name.
const char *const DuplicateType =
    "select count(*) as cnt from accounts_dep.vid_oper where upper(vid)=:vid";
const char *const InsertType = "insert into accounts_dep.vid_oper(vid) values(:vid)";
const char *const UpdateType = "update accounts_dep.vid_oper set vid=:vid where id=:id";
}  // namespace

OperationTypeDialog::OperationTypeDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm9>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form9"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

OperationTypeDialog::~OperationTypeDialog() = default;

void OperationTypeDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    Edit1->setFocus();
}

void OperationTypeDialog::onSave() {
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    // A non-empty answer is the reason the name was refused, and it is shown as is.
    if (const QString bad = typedtext::refusal(QStringLiteral("Операция"), name); !bad.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), bad);
        return;
    }
    const bool change = Tag == 2;
    // In change mode with no row image, the dialog closes as rejected without writing.
    if (change && Type.isNull())
        return reject();

    const QString upper = name.toUpper();
    QString check = QString::fromUtf8(DuplicateType);
    if (change)
        check += QStringLiteral(" and id<>:id");
    // This map feeds only the duplicate count. In add mode id is 0 and no id<>:id clause is added,
    // so the map's id goes unused there.
    const QVariantMap values{{QStringLiteral("vid"), upper},
                             {QStringLiteral("id"), change ? keyValue(Type.key()) : 0}};
    // The write stores the name as typed (trimmed, case kept), unlike the upper-cased value used
    // for checking. id is bound even for the insert.
    DataSet *cmd = &m_dm->kept(QString::fromUtf8(change ? UpdateType : InsertType));
    cmd->setParam(QStringLiteral("vid"), name);
    cmd->setParam(QStringLiteral("id"), values.value(QStringLiteral("id")));

    // The duplicate check and the write are serialized per name; a duplicate is told once the
    // transaction has ended.
    bool duplicate = false;
    saveOverImage(this, m_dm->Vid_oper, [&] {
        atomically(m_dm->ADO_DB, [&](Transaction &tx) {
            // Because the key is the upper-cased name, two workstations entering the same name in
            // different cases wait on the same lock.
            tx.lock(QStringLiteral("vid_oper.vid"), {upper});
            duplicate = countOf(*m_dm, check, values) > 0;
            if (duplicate)
                return;
            if (change)
                execOver(*cmd, Type);
            else
                cmd->ExecSQL();
        });
    });
    // The dialog stays open so the name can be corrected.
    if (duplicate) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Такая операция уже заведена!"));
        return;
    }
    m_dm->Vid_oper->Reopen();
    accept();
}
