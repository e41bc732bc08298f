/*
 * The price list works over m_dm->Oper in two modes. In list mode (openList, Tag 0) Add and Change
 * open the shared OperationDialog prefilled, Delete goes through a RowDeletion, and a double click
 * with CheckBox1 checked opens the row's norms in NormScreen. In choice mode (choose) Change or a
 * double click builds a ChosenOperation from the current row, with its price raised by the
 * opener's day and shift, and accepts. choose then returns that operation. Typing in Edit1
 * searches MARKA. Excel runs its own query, XLS_Rep, and writes every operation to a new workbook.
 * Rows keyed 7777 or 7778 are never changed, chosen or deleted.
 */
#include "reference/price_list.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/transaction.h"
#include "output/spreadsheet_export.h"
#include "reference/norm_screen.h"
#include "reference/operation_dialog.h"
#include "reference/reference_list.h"
#include "reference/ui_price_list.h"
#include "rules/reference/reference_rows.h"
#include "ui/busy_controls.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"
#include "ui/screen_fit.h"
#include "ui/search_box.h"
#include "ui/wait_cursor.h"

namespace {

// Every operation, with or without norm rows, and its list price cena_new.
const char *const XlsRepSql =
    "select izdel.MARKA, vid_oper.VID, oper.NAIMEN,(SELECT (CASE naimen WHEN 0 THEN 'Готовая "
    "продукция' ELSE 'Заготовки' END)) as nmn, oper.CENA_new as cena, oper.id, oper.i_id, "
    "oper.VID as oper_vid from accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER "
    "where OPER.i_id=IZDEL.id and oper.vid=vid_oper.id order by izdel.marka, vid_oper.vid, "
    "oper.naimen";

// 0 gives finished products, and every other value gives blanks, matching the CASE in the export
// query.
QString kindText(int naimen) {
    return naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

// The operation of the list's current row as read: its type, kind and product.
RowImage operationImage(const DataSet &oper) {
    // In Oper the operation type's key is the field oper_vid, while VID holds the type's name; so
    // the image's vid column is read from oper_vid.
    return RowImage::fromDataSet(
        QStringLiteral("accounts_dep.oper"), QStringLiteral("id"), oper,
        {QStringLiteral("vid=oper_vid"), QStringLiteral("naimen"), QStringLiteral("i_id")});
}

}  // namespace

PriceList::PriceList(TDataModule6 *dm, OperationDialog *operationDialog, NormScreen *normScreen,
                     QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TForm4>()),
      m_dm(dm),
      m_form10(operationDialog),
      m_form22(normScreen),
      m_ownExcel(std::make_unique<ExcelApp>()),
      m_excel(m_ownExcel.get()) {
    ui->setupUi(this);
    setWindowFlags(screenfit::LargeWindow);
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    CheckBox1 = ui->CheckBox1;
    Edit1 = ui->Edit1;

    // The export query has the dialog as its Qt parent and shares the module's connection.
    XLS_Rep = new DataSet(QStringLiteral("XLS_Rep"), this);
    XLS_Rep->setDatabase(dm->ADO_DB);
    XLS_Rep->setSql(QString::fromUtf8(XlsRepSql));

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    m_model = new DataSetModel(this);
    m_model->setDataSet(dm->Oper);
    QVector<ColumnSpec> cols{
        {QStringLiteral("MARKA"), QStringLiteral("Марка"), 300},
        {QStringLiteral("s_caption"), QStringLiteral("Ном. гр. "), 300},
        {QStringLiteral("VID"), QStringLiteral("Опреция"), 243},
        {QStringLiteral("cena"), QStringLiteral("Цена (min)"), 74, right},
        {QStringLiteral("nmn"), QStringLiteral("Вид"), 139},
        {QStringLiteral("id"), QStringLiteral("id"), -1, right, false},
        {QStringLiteral("i_id"), QStringLiteral("i_id"), -1, right, false},
        {QStringLiteral("oper_vid"), QStringLiteral("oper_vid"), -1, right, false},
        {QStringLiteral("norma"), QStringLiteral("Нормы (шт.)"), 76, right},
    };
    // Mark, group, operation and kind take the room of a larger window.
    setStretching(cols, {0, 1, 2, 4});
    m_model->setColumns(cols);
    attachGrid(DBGrid1, m_model);
    // The search looks for the typed text anywhere in the mark, not only at its start.
    m_search = new SearchBox(Edit1, dm->Oper, QStringLiteral("MARKA"), SearchBox::Match::Contains);
    // Up and Down move the list; other keys but typed characters and Backspace do nothing.
    m_search->setTypingOnly(true);
    // Blanks alone search for nothing: the whole list shows.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.trimmed().isEmpty())
            m_dm->Oper->clearFilter();
    });

    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onExcel(); }); });
    // In list mode with CheckBox1 checked a double click opens norms; otherwise it acts as Change
    // or Choose.
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this] { guarded([this] { onRowOpened(); }); });
}

PriceList::~PriceList() = default;

void PriceList::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    onActivate();
}

void PriceList::onActivate() {
    // Focus is moved only when the search box would be visible within this dialog.
    if (Edit1->isVisibleTo(this))
        Edit1->setFocus();
}

void PriceList::openList() {
    // Button texts, defaults and the Add and Delete buttons are restored here, since a choice may
    // have hidden or changed them.
    Tag = 0;
    m_dm->Oper->Open();
    // Opened from the menu the list shows every operation: no search left from a choice.
    Edit1->clear();
    m_dm->Oper->clearFilter();
    Button2->setDefault(false);
    Button2->setText(QStringLiteral("Изменить"));
    Button1->setDefault(true);
    Button1->show();
    Button3->show();
    runModal(this);
    // Oper is closed once the modal list returns.
    m_dm->Oper->Close();
}

std::optional<ChosenOperation> PriceList::choose(const PriceContext &context,
                                                 std::optional<int> operId) {
    Tag = 1;
    m_context = context;
    // Clearing the last choice makes leaving the list without one return nothing.
    m_chosen.reset();
    DataSet *oper = m_dm->Oper;
    Edit1->clear();
    oper->clearFilter();
    // Prices may have changed since the list was last shown.
    oper->Close();
    oper->Open();
    // The cursor starts on the first row and is moved to operId only when one is given.
    oper->First();
    if (operId)
        oper->Locate(QStringLiteral("id"), *operId);
    Button2->setText(QStringLiteral("Выбрать"));
    Button1->setDefault(false);
    Button2->setDefault(true);
    // In choice mode only choosing, leaving and the export remain.
    Button1->hide();
    Button3->hide();
    Edit1->show();
    Edit1->clear();
    runModal(this);
    Button2->setDefault(false);
    // The list stays open, unfiltered, on the chosen row.
    oper->clearFilter();
    // The chosen row's cursor is found again by its id.
    if (m_chosen)
        oper->Locate(QStringLiteral("id"), m_chosen->operId);
    return m_chosen;
}

Decimal PriceList::factoredPrice(Decimal listPrice, const PriceContext &context) {
    Decimal p = listPrice;
    if (context.dayOff)
        p = p * 2;
    if (context.shift == 3)
        p = p * *Decimal::parse(QStringLiteral("1.2"));
    else if (context.shift == 4)
        p = p * *Decimal::parse(QStringLiteral("1.5"));
    return p;
}

bool PriceList::fixedRow() const {
    DataSet *oper = m_dm->Oper;
    // An inactive or empty list counts as fixed, so every caller that tests this acts only on a
    // real row.
    if (!oper->Active() || oper->IsEmpty())
        return true;  // no row to act on
    const int id = oper->FieldByName(QStringLiteral("id")).toInt();
    return id == 7777 || id == 7778;
}

void PriceList::handOver() {
    if (fixedRow())
        return;
    DataSet *oper = m_dm->Oper;
    ChosenOperation c;
    c.productId = oper->FieldByName(QStringLiteral("i_id")).toInt();
    c.operId = oper->FieldByName(QStringLiteral("id")).toInt();
    c.vid = oper->FieldByName(QStringLiteral("VID")).toString().trimmed();
    c.naimen = oper->FieldByName(QStringLiteral("NAIMEN")).toInt();
    c.kindText = kindText(c.naimen);
    // Example: cena 50 in shift 4 on a working day hands over 75.
    c.price =
        factoredPrice(Decimal::fromVariant(oper->FieldByName(QStringLiteral("cena"))), m_context);
    // The mark is read again from izdel by i_id rather than taken from the grid. The id is an int,
    // so only digits enter the query.
    c.marka = m_dm->lookup(QStringLiteral("select marka from accounts_dep.izdel where id=") +
                               QString::number(c.productId),
                           QStringLiteral("marka"))
                  .toString()
                  .trimmed();
    // The description joins mark, type name and kind with "; ".
    c.description = c.marka + QStringLiteral("; ") + c.vid + QStringLiteral("; ") + c.kindText;
    m_chosen = c;
    accept();
}

void PriceList::onAdd() {
    // With no operation dialog, Add does nothing.
    if (!m_form10)
        return;
    m_form10->Edit1->clear();
    m_form10->Edit2->clear();
    // Add starts with kind 0. Operation is left as it was, but onSave reads it only in change
    // mode.
    m_form10->ComboBox1->setCurrentIndex(0);
    m_form10->setWindowTitle(QStringLiteral("Заведение новой цены за операцию"));
    m_form10->Tag = 1;
    runModal(m_form10);
    // Focus returns to the search box once the editor closes.
    onActivate();
}

void PriceList::onChange() {
    // In choice mode, Change acts as Choose.
    if (Tag != 0)
        return handOver();
    if (fixedRow() || !m_form10)
        return;
    DataSet *oper = m_dm->Oper;
    m_form10->setWindowTitle(QStringLiteral("Изменение данных о цене за операцию"));
    m_form10->Tag = 2;
    m_form10->Edit1->setText(oper->FieldByName(QStringLiteral("MARKA")).toString().trimmed());
    m_form10->Edit2->setText(oper->FieldByName(QStringLiteral("VID")).toString().trimmed());
    // NAIMEN 1 selects index 1 and anything else index 0, the same mapping onSave reads back.
    m_form10->ComboBox1->setCurrentIndex(
        oper->FieldByName(QStringLiteral("NAIMEN")).toInt() == 1 ? 1 : 0);
    m_form10->productId = oper->FieldByName(QStringLiteral("i_id")).toInt();
    m_form10->typeId = oper->FieldByName(QStringLiteral("oper_vid")).toInt();
    // The image is taken before the dialog runs, so the change is written only over the row as
    // shown.
    m_form10->Operation = operationImage(*oper);
    runModal(m_form10);
    onActivate();
}

void PriceList::onDelete() {
    runDeletion(Edit1, [&] {
        if (fixedRow())
            return;
        DataSet *oper = m_dm->Oper;
        const int id = oper->FieldByName(QStringLiteral("id")).toInt();
        RowDeletion deletion;
        deletion.lockScope = lockscope::Operation;
        deletion.key = id;
        deletion.row = operationImage(*oper);
        deletion.values = {{QStringLiteral("id"), id}};
        deletion.deleteStatement = QStringLiteral("delete from accounts_dep.oper where id=:id");
        // Journal rows name the operation; its norm rows stay, as they always did.
        deletion.refuseIfUsed = [this, values = deletion.values] {
            refuseInUse(
                QStringLiteral("Операция"),
                countOf(
                    *m_dm,
                    QStringLiteral("select count(*) as cnt from accounts_dep.smena where o_id=:id"),
                    values));
        };
        // The journal count runs before the question is asked.
        deletion.refuseIfUsed();
        if (Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                         QStringLiteral("Удалить операцию?")))
            rereadOnStale(oper, [&] { deleteUnused(*m_dm, deletion); });
        // Oper is reopened whether or not the deletion was confirmed.
        oper->Reopen();
    });
}

void PriceList::onRowOpened() {
    if (Tag != 0 || !CheckBox1->isChecked())
        return onChange();
    DataSet *oper = m_dm->Oper;
    // With no norm screen, or no row, the double click does nothing.
    if (!m_form22 || !oper->Active() || oper->IsEmpty())
        return;
    m_form22->openFor(oper->FieldByName(QStringLiteral("id")).toInt());
    runModal(m_form22);
    onActivate();
}

void PriceList::onExcel() {
    WaitCursor wait;
    const BusyControls busy{Button5};
    XLS_Rep->Close();
    XLS_Rep->Open();
    ExcelApp &xl = *m_excel;
    // -1 means no workbook opened; the query is closed and nothing is written.
    if (OpenWorkbook(xl, QString()) == -1) {
        XLS_Rep->Close();
        return;
    }
    // Headers go in row 1. Record r goes in row r + 2, so the first record lands in row 2.
    WriteCell(xl, 1, 1, 1, QStringLiteral("Марка"));
    WriteCell(xl, 1, 2, 1, QStringLiteral("Операция"));
    WriteCell(xl, 1, 3, 1, QStringLiteral("Цена"));
    WriteCell(xl, 1, 4, 1, QStringLiteral("Вид"));
    for (int r = 0; r < XLS_Rep->RecordCount(); ++r) {
        const int row = r + 2;
        WriteCell(xl, 1, 1, row, XLS_Rep->value(r, QStringLiteral("MARKA")).toString());
        WriteCell(xl, 1, 2, row, XLS_Rep->value(r, QStringLiteral("VID")).toString());
        // The price goes in as a number: plain digits, never grouped into thousands as text.
        WriteCell(xl, 1, 3, row,
                  Decimal::fromVariant(XLS_Rep->value(r, QStringLiteral("cena"))).toString());
        // The kind text is derived from NAIMEN here; the query's own nmn column is not used.
        WriteCell(xl, 1, 4, row, kindText(XLS_Rep->value(r, QStringLiteral("NAIMEN")).toInt()));
    }
    ShowExcel(xl, true);
    // The query is closed after the spreadsheet is shown, and it is reopened on the next export.
    XLS_Rep->Close();
}
