/*
 * Lists the nomenclature groups of cmn_classifier.item at id_level 2, ordered by caption, either
 * for upkeep or for choosing. openList shows every group with add, change and delete. choose hides
 * excluded groups, the add and delete buttons and the second column, and a change on a row then
 * hands the row over instead of editing it. Adding and changing go through m_dialog. Deleting
 * first counts the group's products, hourly entries, piece work and timesheet rows, and refuses
 * when any are found.
 */
#include "reference/group_list.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "reference/group_dialog.h"
#include "reference/ui_group_list.h"
#include "rules/reference/reference_rows.h"
#include "ui/modal_runner.h"

namespace {
// s_excl holds "V" for an excluded group; it fills the "Не используется" column.
const char *const ItemSql =
    "select *, case when b_excluded=1  then 'V' else '' end as s_excl from cmn_classifier.item "
    "where id_level=2 order by s_caption";
// One statement gives three counts: the group's products, its hourly entries, and the piece-work
// journal rows on its products. The same key is bound under three parameter names.
const char *const ItemGdsSql =
    "select (select count(gds.*) cnt_gds from cmn_gds_and_srv.gds_and_srv gds where "
    "gds.id_class_item = :id_nom3),\n"
    "(select count(f.*) cnt_f from accounts_dep.fatigue f where f.id_nom = :id_nom1),\n"
    "(select count(s.*) cnt_s from accounts_dep.smena s,cmn_gds_and_srv.gds_and_srv gds where "
    "gds.id = s.i_id and gds.id_class_item = :id_nom2)";
const char *const ItemTabelSql =
    "select count(*) as cnt from accounts_dep.h_tabel where id_nom = :id";
// Window widths for the list and for the chooser, which hides the second column.
const int ListWidth = 585;
const int ChoiceWidth = 460;
}  // namespace

GroupList::GroupList(TDataModule6 *dm, QWidget *parent)
    : ReferenceList(parent), ui(std::make_unique<Ui::TForm26>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form26"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Edit1 = ui->Edit1;

    item = new DataSet(QStringLiteral("item"), this);
    item->setDatabase(dm->ADO_DB);
    item->setSql(QString::fromUtf8(ItemSql));
    item_gds = new DataSet(QStringLiteral("item_gds"), this);
    item_gds->setDatabase(dm->ADO_DB);
    item_gds->setSql(QString::fromUtf8(ItemGdsSql));

    setupList(DBGrid1, item,
              {{QStringLiteral("s_caption"), QStringLiteral("Наименование"), 407},
               {QStringLiteral("s_excl"), QStringLiteral("Не используется"), 125, Qt::AlignCenter}},
              Edit1, QStringLiteral("s_caption"), SearchKeys::TypingOnly);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { onChange(); }); });
}

GroupList::~GroupList() = default;

// Tag 0 puts the list in upkeep mode; the query is closed again once the window has closed.
void GroupList::openList() {
    Tag = 0;
    Edit1->clear();
    item->clearFilter();
    item->Close();
    item->Open();
    Button3->setText(QStringLiteral("Изменить"));
    Button2->setVisible(true);
    Button1->setVisible(true);
    runList();
    item->Close();
}

// mode becomes Tag: onChange edits only for 0 and hands a row over only for 24. Everything set for
// the chooser is restored after runList returns, so the next openList or choose starts from the
// list layout.
std::optional<ChosenRow> GroupList::choose(int mode) {
    Tag = mode;
    Edit1->clear();
    // Groups marked as not used are not offered, until the user types a name.
    item->setFilter([](const DataSet &ds, int row) {
        return ds.rawValue(row, QStringLiteral("b_excluded")).toInt() == 0;
    });
    Button3->setText(QStringLiteral("Выбрать"));
    // Enter chooses, as in the other choosers.
    Button3->setDefault(true);
    Button1->setVisible(false);
    Button2->setVisible(false);
    // Column 1 is s_excl, the not-used mark.
    DBGrid1->setColumnHidden(1, true);
    resize(ChoiceWidth, height());
    item->Close();
    item->Open();
    const auto row = runList();
    Button3->setDefault(false);
    Button1->setVisible(true);
    Button2->setVisible(true);
    item->Close();
    DBGrid1->setColumnHidden(1, false);
    resize(ListWidth, height());
    item->clearFilter();
    return row;
}

void GroupList::onAdd() {
    // The record number is restored after the editor only when it is positive and the list has
    // rows.
    const int recNo = item->RecNo();
    m_dialog->Edit1->clear();
    m_dialog->Tag = 1;
    // A null Group with Tag 1 makes the dialog insert.
    m_dialog->Group = RowImage();
    runEditor(m_dialog);
    // If the query is not active after the editor, it is opened again before the position is
    // restored.
    if (!item->Active())
        item->Open();
    if (item->RecordCount() > 0 && recNo > 0)
        item->setRecNo(recNo);
}

void GroupList::onChange() {
    if (item->IsEmpty())
        return;  // no group to change or choose
    const int recNo = item->RecNo();
    // Tag 0 edits the row and Tag 24 hands it to the caller; any other mode only restores the
    // position.
    if (Tag == 0) {
        m_dialog->Tag = 2;
        // The caption and flag as read, which the dialog's update is run over.
        m_dialog->Group = RowImage::fromDataSet(
            QStringLiteral("cmn_classifier.item"), QStringLiteral("id"), *item,
            {QStringLiteral("s_caption"), QStringLiteral("b_excluded")});
        m_dialog->Edit1->setText(
            item->FieldByName(QStringLiteral("s_caption")).toString().trimmed());
        m_dialog->CheckBox1->setChecked(item->FieldByName(QStringLiteral("b_excluded")).toInt() !=
                                        0);
        runEditor(m_dialog);
    } else if (Tag == 24) {
        // Hands over the id and caption, with an empty third part.
        handOver({item->FieldByName(QStringLiteral("id")),
                  item->FieldByName(QStringLiteral("s_caption")).toString(),
                  {}});
        return;
    }
    if (!item->Active())
        item->Open();
    if (item->RecordCount() > 0 && recNo > 0)
        item->setRecNo(recNo);
}

void GroupList::onDelete() {
    if (item->IsEmpty())
        return;
    const qint64 key = keyValue(item->FieldByName(QStringLiteral("id")));
    RowDeletion deletion;
    deletion.lockScope = lockscope::Group;
    deletion.key = int(key);
    deletion.values = {{QStringLiteral("id"), key}};
    deletion.row =
        RowImage::fromDataSet(QStringLiteral("cmn_classifier.item"), QStringLiteral("id"), *item,
                              {QStringLiteral("s_caption"), QStringLiteral("b_excluded")});
    // Binds id from deletion.values, the same key the checks use.
    deletion.deleteStatement = QStringLiteral("DELETE FROM cmn_classifier.item WHERE id=:id");
    // Products of the group, its hourly entries and the piece work on its products, and the
    // timesheet rows of its hours.
    deletion.refuseIfUsed = [this, key, values = deletion.values] {
        item_gds->Close();
        for (const char *p : {"id_nom1", "id_nom2", "id_nom3"})
            item_gds->setParam(QString::fromLatin1(p), key);
        item_gds->Open();
        const int products = item_gds->FieldByName(QStringLiteral("cnt_gds")).toInt();
        const int hourly = item_gds->FieldByName(QStringLiteral("cnt_f")).toInt();
        const int pieceWork = item_gds->FieldByName(QStringLiteral("cnt_s")).toInt();
        item_gds->Close();
        if (products > 0)
            throw InUse(QStringLiteral("В номенклатурной группе есть изделия."));
        if (hourly > 0 || pieceWork > 0)
            throw InUse(QStringLiteral("В номенклатурной группе есть операции."));
        refuseInUse(QStringLiteral("Номенклатурная группа"),
                    countOf(*m_dm, QString::fromUtf8(ItemTabelSql), values));
    };
    // A refusal is told before any question or once the deletion's transaction has ended.
    runDeletion(m_search, [&] {
        deletion.refuseIfUsed();
        // The question is asked only after every check has passed; answering No leaves the row in
        // place.
        if (Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                         QStringLiteral("Удалить позицию из списка?")))
            rereadOnStale(item, [&] { deleteUnused(*m_dm, deletion); });
        // The list is reopened at the current record number whether or not the row was deleted.
        reopenAt(item->RecNo());
    });
}
