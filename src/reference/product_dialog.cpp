/*
 * Edits one row of the goods table. The constructor builds the form and a data set of nomenclature
 * groups; openGroups fills the group box from that set, closeGroups closes it, and onSave checks
 * the fields and writes the row. Before showing the dialog, the caller sets Tag, Product and
 * GroupKey and fills the two edits. On save, the duplicate-mark check and the insert or update run
 * in one transaction that holds the group shared and the uppercase mark exclusively. The products
 * data set is reopened only after a write that was not refused.
 */
#include "reference/product_dialog.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/decimal.h"
#include "data/transaction.h"
#include "data/typed_text.h"
#include "reference/reference_list.h"
#include "reference/ui_product_dialog.h"
#include "rules/reference/reference_rows.h"

namespace {
// Only level-2 classifier items that are not excluded are offered, sorted by caption. Each becomes
// a box entry with its id as item data.
const char *const GroupsSql =
    "select * from cmn_classifier.item where id_level=2 and b_excluded=0 order by s_caption";
const char *const DuplicateMark =
    "select count(*) as cnt from accounts_dep.izdel where upper(marka)=:mark";
const char *const GroupExists = "select count(*) as cnt from cmn_classifier.item where id=:group";
// Both statements store id_msm_bs as 6 and an empty description. massa arrives as text and is cast
// to numeric by the database.
const char *const InsertProduct =
    "INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, "
    "id_class_item)VALUES(:marka, '', 6, :massa::numeric, :group)";
const char *const UpdateProduct =
    "UPDATE cmn_gds_and_srv.gds_and_srv SET s_caption=:marka, s_description='', id_msm_bs=6, "
    "massa=:massa::numeric, id_class_item=:group where id=:id";
}  // namespace

ProductDialog::ProductDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm7>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form7"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    cb_item = ui->cb_item;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    item = new DataSet(QStringLiteral("item"), this);
    item->setDatabase(dm->ADO_DB);
    item->setSql(QString::fromUtf8(GroupsSql));
    Edit2->installEventFilter(this);
    // Only a user's activation updates GroupKey. setCurrentIndex in openGroups does not emit
    // activated, so a key that the box cannot show stays as it was.
    connect(cb_item, &QComboBox::activated, this,
            [this](int index) { GroupKey = cb_item->itemData(index); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

ProductDialog::~ProductDialog() = default;

void ProductDialog::openGroups() {
    // Close then Open rereads the groups each time the dialog is prepared, so groups added or
    // excluded in the meantime show up.
    item->Close();
    item->Open();
    cb_item->clear();
    for (int r = 0; r < item->RecordCount(); ++r)
        cb_item->addItem(item->value(r, QStringLiteral("s_caption")).toString(),
                         item->value(r, QStringLiteral("id")).toLongLong());
    // findData gives -1 when the stored group is not among the entries, so the box shows no
    // selection while GroupKey keeps its value. A null GroupKey also leaves the box empty.
    cb_item->setCurrentIndex(GroupKey.isNull() ? -1 : cb_item->findData(GroupKey.toLongLong()));
}

void ProductDialog::onActivate() {
    Edit1->setFocus();
}

void ProductDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Runs after the base class, so the focus is set on a dialog that is already shown.
    onActivate();
}

void ProductDialog::closeGroups() {
    item->Close();
}

// "Расценка" takes digits and one decimal separator: a point or a comma is typed as the
// decimal separator every screen shows (the comma).
bool ProductDialog::eventFilter(QObject *o, QEvent *e) {
    if (o == Edit2 && e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        const QString t = ke->text();
        // Only single printable characters are judged. Backspace, arrows and other keys without
        // printable text reach the edit unchanged.
        if (t.size() == 1 && t[0].isPrint()) {
            // Only ASCII digits pass; digits from other scripts are dropped with the rest.
            if (t[0].isDigit() && t[0].unicode() < 128)
                return false;
            // Either separator is inserted as the locale's decimal point. Every other printable
            // character, a minus sign included, is swallowed by returning true.
            if (t == QLatin1String(",") || t == QLatin1String("."))
                Edit2->insert(QLocale().decimalPoint());
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void ProductDialog::onSave() {
    const QString mark = Edit1->text().trimmed();
    const QString number = Edit2->text().trimmed();
    // A null or invalid GroupKey means that no group was chosen, neither in this showing nor in an
    // earlier one.
    if (mark.isEmpty() || number.isEmpty() || GroupKey.isNull() || !GroupKey.isValid()) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Все поля должны быть заполнены!"));
        return;
    }
    if (const QString bad = typedtext::refusal(QStringLiteral("Марка"), mark); !bad.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), bad);
        return;
    }
    // A pasted text may still be no number; it never reaches the database.
    const auto massa =
        Decimal::parse(m_dm->ToDbDecimal(number).replace(QLatin1Char(','), QLatin1Char('.')));
    // ToDbDecimal runs first, then commas become points, so "12,5" and "12.5" both parse as 12.5.
    // Zero is accepted; only text that does not parse, or a value below zero, is refused.
    if (!massa || *massa < Decimal(0)) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Расценка должна быть числом!"));
        return;
    }
    const bool change = Tag == 2;
    // A change without the list's row image has nothing to be saved over, so the dialog closes as
    // cancelled.
    if (change && Product.isNull())
        return reject();

    const QString upper = mark.toUpper();
    const qint64 group = keyValue(GroupKey);
    // For an add the id is 0, and the duplicate check has no id clause that would use it.
    const QVariantMap values{{QStringLiteral("mark"), upper},
                             {QStringLiteral("group"), group},
                             {QStringLiteral("id"), change ? keyValue(Product.key()) : 0}};
    QString check = QString::fromUtf8(DuplicateMark);
    if (change)
        check += QStringLiteral(" and id<>:id");
    // The statement is taken from the data module by its text, and all its parameters are bound
    // before the transaction starts.
    DataSet *cmd = &m_dm->kept(QString::fromUtf8(change ? UpdateProduct : InsertProduct));
    // The mark is written as typed, while the duplicate check and the lock use its uppercase form.
    cmd->setParam(QStringLiteral("marka"), mark);
    cmd->setParam(QStringLiteral("massa"), massa->toString());
    cmd->setParam(QStringLiteral("group"), group);
    cmd->setParam(QStringLiteral("id"), values.value(QStringLiteral("id")));

    // The group is held while the product is written into it; the duplicate check and the write
    // are serialized per mark. A duplicate is told once the transaction has ended.
    bool duplicate = false;
    saveOverImage(this, m_dm->Izdel, [&] {
        atomically(m_dm->ADO_DB, [&](Transaction &tx) {
            tx.lockShared(lockscope::Group, {int(group)});
            tx.lock(QStringLiteral("izdel.marka"), {upper});
            requireRow(*m_dm, QString::fromUtf8(GroupExists),
                       QStringLiteral("Номенклатурная группа удалена другим пользователем."),
                       values);
            // Returning here ends the transaction body with nothing written. The message waits
            // until atomically has returned.
            duplicate = countOf(*m_dm, check, values) > 0;
            if (duplicate)
                return;
            if (change)
                execOver(*cmd, Product);
            else
                cmd->ExecSQL();
        });
    });
    if (duplicate) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Такая марка изделия уже заведена!"));
        return;
    }
    // Reopen brings the new or changed row into the list before the dialog is accepted.
    m_dm->Izdel->Reopen();
    accept();
}
