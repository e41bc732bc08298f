#include "reference/group_dialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "data/data_module.h"
#include "reference/reference_list.h"
#include "reference/ui_group_dialog.h"
#include "ui/prompter.h"

namespace {
const char *const InsertGroup =
    "INSERT INTO cmn_classifier.item(s_caption, b_excluded) VALUES(:caption, %1)";
const char *const UpdateGroup =
    "UPDATE cmn_classifier.item SET s_caption=:caption, b_excluded=%1 where id=%2";
}  // namespace

TForm29::TForm29(TDataModule6 *dm, DataSet *groups, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm29>()), m_dm(dm), m_groups(groups) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form29"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    CheckBox1 = ui->CheckBox1;
    Button1 = ui->Button1;
    Button6 = ui->Button6;
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
}

TForm29::~TForm29() = default;

void TForm29::Button1Click() {
    const QString excluded = CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (Tag == 1) {
        m_dm->SQL_exec->setSql(QString::fromUtf8(InsertGroup).arg(excluded));
    } else {
        // No group to change (the list was empty): nothing is sent.
        if (GroupId.isNull() || !GroupId.isValid())
            return reject();
        m_dm->SQL_exec->setSql(QString::fromUtf8(UpdateGroup).arg(excluded, keyText(GroupId)));
    }
    m_dm->SQL_exec->setParam(QStringLiteral("caption"), Edit1->text().trimmed());
    m_dm->SQL_exec->ExecSQL();
    m_groups->Close();
    m_groups->Open();
    accept();
}
