/*
 * Saves one group of cmn_classifier.item from the caption box and the not-used check box. Tag 1
 * inserts a new group; any other Tag updates the group in Group through execOver inside
 * saveOverImage. After a write, the list's query m_groups is closed and reopened so it shows the
 * change, and the dialog is accepted.
 */
#include "reference/group_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/typed_text.h"
#include "reference/reference_list.h"
#include "reference/ui_group_dialog.h"

namespace {
const char *const InsertGroup =
    "INSERT INTO cmn_classifier.item(s_caption, b_excluded) VALUES(:caption, :excluded)";
const char *const UpdateGroup =
    "UPDATE cmn_classifier.item SET s_caption=:caption, b_excluded=:excluded where id=:id";
}  // namespace

GroupDialog::GroupDialog(TDataModule6 *dm, DataSet *groups, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm29>()), m_dm(dm), m_groups(groups) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form29"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    CheckBox1 = ui->CheckBox1;
    Button1 = ui->Button1;
    Button6 = ui->Button6;
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
}

GroupDialog::~GroupDialog() = default;

void GroupDialog::onSave() {
    // The trimmed caption is checked by typedtext::refusal. A refusal is shown and the dialog
    // stays open.
    const QString caption = Edit1->text().trimmed();
    if (const QString bad = typedtext::refusal(QStringLiteral("Наименование"), caption);
        !bad.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), bad);
        return;
    }
    // The statement is taken from the data module by its text. Both statements bind caption and
    // excluded (1 or 0); only the update binds id.
    DataSet *cmd = &m_dm->kept(QString::fromUtf8(Tag == 1 ? InsertGroup : UpdateGroup));
    cmd->setParam(QStringLiteral("caption"), caption);
    cmd->setParam(QStringLiteral("excluded"), CheckBox1->isChecked() ? 1 : 0);
    if (Tag == 1) {
        cmd->ExecSQL();
    } else {
        // No group to change (the list was empty): nothing is sent.
        if (Group.isNull())
            return reject();
        cmd->setParam(QStringLiteral("id"), keyValue(Group.key()));
        saveOverImage(this, m_groups, [&] { execOver(*cmd, Group); });
    }
    m_groups->Close();
    m_groups->Open();
    accept();
}
