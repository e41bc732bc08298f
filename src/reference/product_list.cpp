/*
 * Shows the products data set in a grid where products are added, changed, chosen and deleted.
 * openList and choose set Tag (0 for the list, the given mode for a choice), open the shared Izdel
 * set for the run and close it afterwards. onAdd and onChange hand the row to ProductDialog and
 * put the grid back on the remembered record. onDelete counts the product's records and operations
 * and asks about them. deleteProductRows then locks and recounts inside one transaction, throwing
 * UsesChanged when the counts differ from what was asked, so the questions are put again.
 */
#include "reference/product_list.h"

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/decimal.h"
#include "data/transaction.h"
#include "reference/product_dialog.h"
#include "reference/ui_product_list.h"
#include "rules/production/day_cells.h"
#include "rules/reference/reference_rows.h"
#include "ui/modal_runner.h"

// What the questions of a product's deletion are about: its piece-work records from the year
// 2000 on and its operations.
struct ProductUses {
    // Records counted by IzdelSmenaSql from the date countUses binds.
    int records = 0;
    // All operations of the product, whatever their date.
    int operations = 0;
    // Compares both counts; deleteProductRows uses it to tell whether the uses changed since the
    // questions.
    bool operator==(const ProductUses &) const = default;
};

namespace {
// Records of the product dated on or after :dt. countUses binds a date in the year 2000.
const char *const IzdelSmenaSql =
    "select count(*) as cnt from accounts_dep.smena s where s.i_id =:id_ii and s.\"data\">=:dt";
const char *const IiOperSql =
    "select count(*) as cnt from accounts_dep.oper o where o.i_id =:id_ii";
// Distinct w_id, smena and date triples, ordered by date. This way the month locks see the records
// of one month together, and each cell is recomputed once.
const char *const SmenaCellsSql =
    "select distinct w_id, smena, data from accounts_dep.smena where i_id =:id_ii order by data";
const char *const ProductOpersSql =
    "select id from accounts_dep.oper where i_id =:id_ii order by id";
// Counts records of any product that refer to this product's operations through o_id. A nonzero
// count means the operations are still in use.
const char *const OperRecordsSql =
    "select count(*) as cnt from accounts_dep.smena s where s.o_id in "
    "(select o.id from accounts_dep.oper o where o.i_id =:id_ii)";

// Thrown inside the deletion's transaction when a record or an operation of the product was
// saved (or removed) since the user was asked: the transaction rolls back and the user is asked
// again about what is there now.
struct UsesChanged {
    ProductUses now;
};

// onChange and onDelete return at once, with no message, for the two keys listed here.
bool fixedProduct(const QVariant &id) {
    const QString k = keyText(id);
    return k == QLatin1String("7777") || k == QLatin1String("7778");
}

// "Коробки" shows the stored number without trailing zeros, with the decimal comma.
class NumberDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant &value, const QLocale &locale) const override {
        // A value that does not parse is shown as the base delegate would show it.
        if (const auto d = Decimal::parse(value.toString()))
            return DataSetModel::localNumber(d->toString());
        return QStyledItemDelegate::displayText(value, locale);
    }
};
}  // namespace

// The image carries the table, its key column and the mark, number and group fields. onChange
// hands it to the dialog, and onDelete saves the deletion over it.
RowImage productImage(const DataSet &products) {
    return RowImage::fromDataSet(QStringLiteral("cmn_gds_and_srv.gds_and_srv"),
                                 QStringLiteral("id"), products,
                                 {QStringLiteral("s_caption=marka"), QStringLiteral("massa"),
                                  QStringLiteral("id_class_item")});
}

ProductList::ProductList(TDataModule6 *dm, ProductDialog *dialog, QWidget *parent)
    : ReferenceList(parent), ui(std::make_unique<Ui::TForm3>()), m_dm(dm), m_dialog(dialog) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form3"));
    DBGrid1 = ui->DBGrid1;
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    // Three columns (mark, group name, massa); Edit1 searches by mark.
    setupList(DBGrid1, dm->Izdel,
              {{QStringLiteral("marka"), QStringLiteral("Марка изделия"), 315},
               {QStringLiteral("nom"), QStringLiteral("Номенклатурная группа"), 162},
               {QStringLiteral("massa"), QStringLiteral("Коробки"), 67}},
              Edit1, QStringLiteral("marka"), SearchKeys::All);
    // Column 2 is massa, the third column listed above.
    DBGrid1->setItemDelegateForColumn(2, new NumberDelegate(DBGrid1));

    // Each counting set belongs to the list and uses the data module's database. countUses binds
    // its parameters.
    const auto make = [this, dm](const char *name, const char *sql) {
        auto *ds = new DataSet(QString::fromLatin1(name), this);
        ds->setDatabase(dm->ADO_DB);
        ds->setSql(QString::fromUtf8(sql));
        return ds;
    };
    Izdel_Smena = make("Izdel_Smena", IzdelSmenaSql);
    ii_oper = make("ii_oper", IiOperSql);

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { guarded([this] { onChange(); }); });
}

ProductList::~ProductList() = default;

void ProductList::openList() {
    // Tag 0 makes onChange open the editor instead of handing the row over.
    Tag = 0;
    m_dm->Izdel->Close();
    m_dm->Izdel->Open();
    clearSearch();
    showListButtons(Button1, Button2, Button3);
    Edit1->setVisible(true);
    runList();
    // Izdel is open only while the list runs.
    m_dm->Izdel->Close();
}

std::optional<ChosenRow> ProductList::choose(int mode) {
    Tag = mode;
    m_dm->Izdel->Close();
    m_dm->Izdel->Open();
    showChoiceButtons(Button1, Button2, Button3);
    Edit1->setVisible(true);
    Edit1->clear();
    applySearch();
    const auto row = runList();
    Button2->setDefault(false);
    m_dm->Izdel->Close();
    return row;
}

void ProductList::onAdd() {
    DataSet *izdel = m_dm->Izdel;
    // The record number is taken before the dialog runs, because a save reopens Izdel. It is
    // restored only when the set has rows and the number was positive.
    const int recNo = izdel->RecNo();
    m_dialog->Edit1->clear();
    m_dialog->Edit2->clear();
    m_dialog->setWindowTitle(QStringLiteral("Заведение нового изделия (7)"));
    m_dialog->Tag = 1;
    // Tag 1 with an empty image makes onSave insert. GroupKey is left as it was, so the group used
    // last is preselected.
    m_dialog->Product = RowImage();
    m_dialog->openGroups();
    runEditor(m_dialog);
    m_dialog->closeGroups();
    if (izdel->RecordCount() > 0 && recNo > 0)
        izdel->setRecNo(recNo);
}

void ProductList::onChange() {
    DataSet *izdel = m_dm->Izdel;
    if (izdel->IsEmpty())
        return;
    const QVariant id = izdel->FieldByName(QStringLiteral("id"));
    if (fixedProduct(id))
        return;
    const int recNo = izdel->RecNo();
    const QString mark = izdel->FieldByName(QStringLiteral("marka")).toString().trimmed();
    // In list mode the row's values are copied into the dialog, and the save goes over the image
    // read here.
    if (Tag == 0) {
        m_dialog->setWindowTitle(QStringLiteral("Изменение данных изделия (7)"));
        m_dialog->Tag = 2;
        m_dialog->Product = productImage(*izdel);
        m_dialog->Edit1->setText(mark);
        const QVariant massa = izdel->FieldByName(QStringLiteral("massa"));
        // A null massa shows an empty field; otherwise the stored decimal is shown in local form.
        m_dialog->Edit2->setText(
            massa.isNull() ? QString()
                           : DataSetModel::localNumber(Decimal::fromVariant(massa).toString()));
        const QVariant group = izdel->FieldByName(QStringLiteral("id_class_item"));
        // Stored as a long long so that findData in openGroups matches the item data, which was
        // added as long long.
        m_dialog->GroupKey = group.isNull() ? QVariant() : QVariant(group.toLongLong());
        m_dialog->openGroups();
        runEditor(m_dialog);
    } else if (Tag == 1) {
        handOver({id, mark, {}});
    }
    m_dialog->closeGroups();
    if (izdel->RecordCount() > 0 && recNo > 0)
        izdel->setRecNo(recNo);
}

ProductUses ProductList::countUses(int product) {
    // Records from the first day of the previous month in the year 2000 on.
    int month = QDate::currentDate().month();
    // In March, month is 3 and dt is the first of February 2000. In January, month becomes 13 and
    // dt is the first of December 2000.
    if (month == 1)
        month = 13;
    ProductUses uses;
    Izdel_Smena->Close();
    Izdel_Smena->setParam(QStringLiteral("id_ii"), product);
    Izdel_Smena->setParam(QStringLiteral("dt"), QDateTime(QDate(2000, month - 1, 1), QTime(0, 0)));
    Izdel_Smena->Open();
    // The count comes from the cnt column. The set is closed right after, so the next call can
    // rebind it.
    uses.records = Izdel_Smena->FieldByName(QStringLiteral("cnt")).toInt();
    Izdel_Smena->Close();
    ii_oper->Close();
    ii_oper->setParam(QStringLiteral("id_ii"), product);
    ii_oper->Open();
    uses.operations = ii_oper->FieldByName(QStringLiteral("cnt")).toInt();
    ii_oper->Close();
    return uses;
}

void ProductList::onDelete() {
    runDeletion(m_search, [&] {
        DataSet *izdel = m_dm->Izdel;
        if (izdel->IsEmpty())
            return;
        const QVariant id = izdel->FieldByName(QStringLiteral("id"));
        if (fixedProduct(id))
            return;
        const int product = int(keyValue(id));
        const RowImage image = productImage(*izdel);

        Prompter &ask = Prompter::current();
        const QString caption = QStringLiteral("Удаление");
        // These counts decide which questions are asked. Inside the transaction they are compared
        // with a fresh count.
        ProductUses asked = countUses(product);
        // Prices that records outside the product's counted records use cannot go, whatever
        // the answers: refused before anything is asked (and again inside the deletion).
        if (asked.operations > 0 && asked.records == 0)
            refuseInUse(QStringLiteral("Расценки изделия"),
                        countOf(*m_dm, QString::fromUtf8(OperRecordsSql),
                                {{QStringLiteral("id_ii"), product}}),
                        true);
        for (;;) {
            bool deleteOperations = false;
            bool deleteRecords = false;
            bool deleteProduct = false;
            // The operations question comes first, and only when there are operations.
            if (asked.operations > 0)
                deleteOperations = ask.askYesNo(
                    caption, QStringLiteral("По изделию есть расценки они будут удалены!!!"));
            if (asked.records > 0) {
                // With records present, one answer sets both deleteRecords and deleteProduct:
                // records are never deleted while the product stays.
                deleteRecords = deleteProduct = ask.askYesNo(
                    caption,
                    QStringLiteral("По изделию есть операции в текущем, предыдущем месяцах и "
                                   "ранее, они будут удалены. Удалить изделие? "));
            } else {
                deleteProduct = ask.askYesNo(caption, QStringLiteral("Удалить изделие? "));
            }
            // Declining everything ends the loop with nothing written. A yes to the operations
            // alone deletes them and keeps the product.
            if (!deleteOperations && !deleteProduct)
                break;
            try {
                // A UsesChanged thrown inside is caught below.
                rereadOnStale(izdel, [&] {
                    deleteProductRows(product, image, asked, deleteOperations, deleteRecords,
                                      deleteProduct);
                });
                break;
            } catch (const UsesChanged &changed) {
                // The loop asks again with the new counts. The refusal before the loop is not
                // repeated, but deleteProductRows applies it again when operations go without
                // records.
                asked = changed.now;  // asked again about what is there now
            }
        }
        // Reached whenever no exception leaves the loop, including when every question was
        // declined.
        izdel->Reopen();
    });
}

void ProductList::deleteProductRows(int product, const RowImage &image, const ProductUses &asked,
                                    bool deleteOperations, bool deleteRecords, bool deleteProduct) {
    // The answers taken, the statements run as one: all of them or none.
    atomically(m_dm->ADO_DB, [&](Transaction &tx) {
        // No save can now refer to the product or its operations; one under way has ended.
        tx.lock(lockscope::Product, {product});
        DataSet opers(QStringLiteral("opers"));
        opers.setDatabase(m_dm->ADO_DB);
        opers.setSql(QString::fromUtf8(ProductOpersSql));
        opers.setParam(QStringLiteral("id_ii"), product);
        opers.Open();
        // Each operation is locked by its id, in ascending order as the query returns them.
        for (int r = 0; r < opers.RecordCount(); ++r)
            tx.lock(lockscope::Operation, {opers.value(r, QStringLiteral("id")).toInt()});
        DataSet cells(QStringLiteral("cells"));
        cells.setDatabase(m_dm->ADO_DB);
        if (deleteRecords) {
            cells.setSql(QString::fromUtf8(SmenaCellsSql));
            cells.setParam(QStringLiteral("id_ii"), product);
            cells.Open();
            // Starts as an invalid date, so the first record's month is always locked.
            QDate locked;
            for (int r = 0; r < cells.RecordCount(); ++r) {
                const QDate d = cells.value(r, QStringLiteral("data")).toDate();
                const QDate month(d.year(), d.month(), 1);
                // Rows come ordered by date, so comparing with the previous month locks each month
                // once. Two records in one month and one in the next lock two months.
                if (month != locked)
                    daycells::lockMonth(tx, month);
                locked = month;
            }
        }

        // Each deletion a statement of its own, the product's id bound.
        const auto deletion = [&](const QString &text) -> DataSet & {
            // The same text gives the same kept statement; the product's id is bound again on
            // every call.
            DataSet &cmd = m_dm->kept(text);
            cmd.setParam(QStringLiteral("id_ii"), product);
            return cmd;
        };
        // Deleting the product goes over the image. Otherwise the image is reread, and a changed
        // row throws StaleRow, which leaves the transaction.
        if (deleteProduct) {
            execOver(deletion(QStringLiteral(
                         "delete from cmn_gds_and_srv.gds_and_srv  where id=:id_ii")),
                     image);
        } else if (!image.reread(m_dm->ADO_DB)) {
            throw StaleRow(true);
        }
        // Recounted under the locks. A difference throws UsesChanged, which leaves the transaction
        // and brings the questions back.
        const ProductUses now = countUses(product);
        if (now != asked)
            throw UsesChanged{now};
        // Operations that kept records still use are not deleted from under them.
        if (deleteOperations && !deleteRecords)
            refuseInUse(QStringLiteral("Расценки изделия"),
                        countOf(*m_dm, QString::fromUtf8(OperRecordsSql),
                                {{QStringLiteral("id_ii"), product}}),
                        true);

        // Operations and records are deleted in the same transaction as the product row.
        if (deleteOperations) {
            deletion(QStringLiteral("delete from accounts_dep.oper o where o.i_id =:id_ii"))
                .ExecSQL();
        }
        if (deleteRecords) {
            deletion(QStringLiteral("delete from accounts_dep.smena s where s.i_id =:id_ii"))
                .ExecSQL();
            // The timesheet cells of the deleted records' days are brought up to date.
            for (int r = 0; r < cells.RecordCount(); ++r)
                daycells::recompute(*m_dm,
                                    ShiftCell{cells.value(r, QStringLiteral("w_id")).toInt(),
                                              cells.value(r, QStringLiteral("smena")).toInt(),
                                              cells.value(r, QStringLiteral("data")).toDate()});
        }
    });
}
