/*
 * Runs the position dialog (form 11), which adds, changes, copies or views one journal row and
 * then lists the helper workers paid from it. A prepare call fills the boxes from the
 * JournalContext and sets the mode in Tag. On each show, onActivate chooses one of three stages:
 * read-only, entry, or helpers. In the entry stage, onSave checks the boxes and writes the row
 * through writePosition, then opens the helper stage on the new row id. There, helpers are
 * inserted into accounts_dep.person_temp until saveHelpers writes them through writeHelperRows.
 * done drops any helper rows still left for PosRowId.
 */
#include "production/position_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTableView>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "production/ui_position_dialog.h"
#include "rules/production/position_writer.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"

namespace {

// Lists the helpers attached to one journal row, with :s_id bound to PosRowId. The f_count column
// is the helper's amount, hours times the stored rate, not the rate itself.
const char *const PersonSql =
    "select pt.id as pt_id, pt.f_time, pt.f_time*pt.f_count as f_count,  p.* from "
    "accounts_dep.person p, accounts_dep.person_temp pt where p.id=pt.id_person and "
    "pt.id_smena =:s_id";

QString kindText(int naimen) {
    return naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

// A number as the boxes show it: up to four decimals, the locale's decimal separator.
QString shown(const Decimal &d) {
    return d.round(4).toString().replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// A whole number typed in a digits-only box; nullopt when empty or too large.
std::optional<qint64> whole(const QLineEdit *e) {
    // The digit-only validators on these boxes allow no sign, so a value from here is never
    // negative.
    bool ok = false;
    const qint64 v = e->text().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

void showError(const QString &text) {
    Prompter::current().error(QStringLiteral("Ошибка"), text);
}

}  // namespace

// The generated widgets are copied into public members, so the handlers and the outside code reach
// them under one set of names.
PositionDialog::PositionDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm11>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form11"));
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Edit5 = ui->Edit5;
    Edit6 = ui->Edit6;
    Edit7 = ui->Edit7;
    Edit8 = ui->Edit8;
    Edit9 = ui->Edit9;
    Label6 = ui->Label6;
    DTimeP = ui->DTimeP;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button6 = ui->Button6;
    Button7 = ui->Button7;
    Button8 = ui->Button8;
    CheckBox1 = ui->CheckBox1;
    DBGrid1 = ui->DBGrid1;

    // Quantity, rejects, colour and hours take digits only.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    // Nine digits at most keeps any typed value within int, which matters because the colour is
    // cast to int in onSave. Rejects are held to four digits.
    for (QLineEdit *e : {Edit3, Edit5, Edit6}) {
        e->setValidator(new QRegularExpressionValidator(digits, e));
        e->setMaxLength(9);
    }
    Edit4->setValidator(new QRegularExpressionValidator(digits, Edit4));
    Edit4->setMaxLength(4);

    // By keyboard: worker, operation, quantity, rejects, hours, colour (when it is asked for),
    // "Запись"; then the date, the other buttons and the helpers. The computed prices are only
    // shown. Enter in any box saves, "Запись" being the default button.
    for (QLineEdit *e : {Edit7, Edit8, Edit9}) e->setFocusPolicy(Qt::NoFocus);
    const QList<QWidget *> order{Button3,   Button4, Edit3,   Edit4,   Edit6,
                                 Edit5,     Button1, DTimeP,  Button8, Button2,
                                 CheckBox1, Button5, Button7, Button6, DBGrid1};
    // Each widget is chained to the one before it, which gives the keyboard order listed above.
    for (int i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    // The helper list stays closed until enterHelperStage binds it to a row id and opens it.
    person = new DataSet(QStringLiteral("person"), this);
    person->setDatabase(m_dm->ADO_DB);
    person->setSql(QString::fromUtf8(PersonSql));
    m_personModel = new DataSetModel(this);
    m_personModel->setDataSet(person);
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    // The name column gives up some width so that the hours and the amount stay in view.
    m_personModel->setColumns(
        {{QStringLiteral("fio"), QStringLiteral("ФИО"), 290},
         {QStringLiteral("s_staffpos_hl"), QStringLiteral("Должность"), 187},
         {QStringLiteral("f_time"), QStringLiteral("Время (ч.)"), 67, right, true, 0},
         {QStringLiteral("f_count"), QStringLiteral("Сумма (р.)"), 76, right, true, 2}});
    attachGrid(DBGrid1, m_personModel);

    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    // F6 ticks or unticks "Подсобные рабочие" as a click does, from anywhere in the dialog.
    auto *helpersKey = new QShortcut(QKeySequence(Qt::Key_F6), this);
    // The disabled checkbox is honoured, so F6 works only in the helper stage. setChecked does not
    // emit clicked, so the handler is called here directly.
    connect(helpersKey, &QShortcut::activated, this, [this] {
        if (!CheckBox1->isEnabled())
            return;
        CheckBox1->setChecked(!CheckBox1->isChecked());
        guarded([this] { onHelpersWanted(); });
    });
    CheckBox1->setToolTip(QStringLiteral("F6"));
    const auto on = [this](QPushButton *b, auto handler) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    on(Button3, &PositionDialog::onChooseWorker);
    on(Button4, &PositionDialog::onChooseOperation);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    on(Button8, &PositionDialog::onNew);
    on(Button2, &PositionDialog::onExit);
    on(Button5, &PositionDialog::onAddHelper);
    on(Button7, &PositionDialog::onDeleteHelper);
    on(Button6, &PositionDialog::onSaveHelpers);
    connect(CheckBox1, &QCheckBox::clicked, this,
            [this] { guarded([this] { onHelpersWanted(); }); });
    // Finishing an edit of the quantity or the hours refills the shown price, list price and
    // amount.
    connect(Edit3, &QLineEdit::editingFinished, this,
            [this] { guarded([this] { recalcPrices(); }); });
    connect(Edit6, &QLineEdit::editingFinished, this,
            [this] { guarded([this] { recalcPrices(); }); });
}

PositionDialog::~PositionDialog() = default;

// The colour is required when the operation text contains КРАСКА, in any letter case.
bool PositionDialog::paintRule() const {
    return Edit2->text().toUpper().contains(QStringLiteral("КРАСКА"));
}

// Disabling the box also clears it, so onSave reads the colour as 0 instead of a value that was
// left hidden.
void PositionDialog::setColourEnabled(bool on) {
    if (!on)
        Edit5->clear();
    Edit5->setEnabled(on);
    Label6->setEnabled(on);
}

// A new row starts with rejects and hours at "0" and an empty row image, since an insert has
// nothing to compare against.
void PositionDialog::prepareAdd(const JournalContext &ctx) {
    m_readOnly = m_helpersOnly = false;
    m_ctx = ctx;
    DTimeP->setDate(ctx.date);
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit5, Edit7, Edit8, Edit9}) e->clear();
    Edit4->setText(QStringLiteral("0"));
    Edit6->setText(QStringLiteral("0"));
    person->Close();
    setWindowTitle(QStringLiteral("Заведение новой позиции (11)"));
    Tag = ModeAdd;
    PosRowId = 0;
    m_changed = RowImage();
}

// ctx.journal must be non-null and placed on the row to change, because its fields are read with
// no check. The base price is not in the journal, so its box is left empty.
void PositionDialog::prepareChange(const JournalContext &ctx, bool copy) {
    m_readOnly = m_helpersOnly = false;
    m_ctx = ctx;
    const DataSet *row = ctx.journal;
    setWindowTitle(QStringLiteral("Изменение данных о позиции (11)"));
    Tag = copy ? ModeCopy : ModeChange;
    PosPrice = Decimal::fromVariant(row->FieldByName(QStringLiteral("cena")));
    const Decimal qty = Decimal::fromVariant(row->FieldByName(QStringLiteral("kol_vo")));
    Edit7->setText(shown(PosPrice));
    Edit9->setText(shown(qty * PosPrice));
    PosBasePrice = Decimal();
    Edit8->clear();
    DTimeP->setDate(row->FieldByName(QStringLiteral("data")).toDate());
    Edit1->setText(row->FieldByName(QStringLiteral("fio")).toString().trimmed());
    const QString vid = row->FieldByName(QStringLiteral("vid")).toString().trimmed();
    Edit2->setText(row->FieldByName(QStringLiteral("marka")).toString().trimmed() +
                   QStringLiteral("; ") + vid + QStringLiteral("; ") +
                   kindText(row->FieldByName(QStringLiteral("naimen")).toInt()));
    Edit3->setText(qty.toString());
    Edit4->setText(row->FieldByName(QStringLiteral("brak")).toString());
    PosWorkerId = row->FieldByName(QStringLiteral("w_id")).toInt();
    PosProductId = row->FieldByName(QStringLiteral("i_id")).toInt();
    PosOperId = row->FieldByName(QStringLiteral("o_id")).toInt();
    Edit6->setText(row->FieldByName(QStringLiteral("time")).toString());
    // The colour box follows the operation kind read from the row. Its stored colour is shown only
    // when that kind involves paint.
    if (vid.toUpper().contains(QStringLiteral("КРАСКА"))) {
        setColourEnabled(true);
        Edit5->setText(row->FieldByName(QStringLiteral("color")).toString());
    } else {
        setColourEnabled(false);
    }
    // Only a change takes the row's id. A copy is inserted by onSave as a row of its own.
    if (!copy)
        PosRowId = row->FieldByName(QStringLiteral("id")).toInt();
    // A change is saved over the row as it was read here.
    m_changed = copy ? RowImage() : journalImage(*row);
}

// The view reuses prepareChange to fill the boxes, then clears the mode and the row id. As a
// result onSave returns at once, and cleanupHelpers deletes nothing.
void PositionDialog::prepareView(const JournalContext &ctx) {
    prepareChange(ctx, false);
    m_readOnly = true;
    Tag = ModeNone;
    PosRowId = 0;  // nothing of the row is touched, not even its helpers' working list
    m_changed = RowImage();
    const QDate d = ctx.journal->FieldByName(QStringLiteral("data")).toDate();
    setWindowTitle(QStringLiteral("Просмотр позиции (11) — месяц %1 закрыт")
                       .arg(d.toString(QStringLiteral("MM.yyyy"))));
}

void PositionDialog::openView(const JournalContext &ctx) {
    prepareView(ctx);
    runModal(this);
}

void PositionDialog::openAdd(const JournalContext &ctx) {
    prepareAdd(ctx);
    runModal(this);
}

void PositionDialog::openChange(const JournalContext &ctx, bool copy) {
    prepareChange(ctx, copy);
    runModal(this);
}

// The stage is chosen each time the dialog shows, after whichever prepare call set the flags.
void PositionDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    onActivate();
}

// Entering the stage enables the entry widgets, locks the helper part and unticks the checkbox.
// Leaving it only disables the entry widgets and leaves the helper part to the caller.
void PositionDialog::setEntryStage(bool entry) {
    for (QWidget *w :
         std::initializer_list<QWidget *>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8,
                                          Edit9, DTimeP, Button1, Button3, Button4})
        w->setEnabled(entry);
    if (entry) {
        for (QWidget *w :
             std::initializer_list<QWidget *>{DBGrid1, CheckBox1, Button5, Button6, Button7})
            w->setEnabled(false);
        CheckBox1->setChecked(false);
    }
}

// Read-only takes precedence, then helpers-only, and otherwise the entry stage. "Новая" (Button8)
// is usable in both the helper and entry stages.
void PositionDialog::onActivate() {
    if (m_readOnly) {
        setEntryStage(false);
        for (QWidget *w : std::initializer_list<QWidget *>{DBGrid1, CheckBox1, Button5, Button6,
                                                           Button7, Button8})
            w->setEnabled(false);
        Button2->setFocus();
        return;
    }
    Button8->setEnabled(true);
    if (m_helpersOnly) {
        enterHelperStage();
        CheckBox1->setFocus();
        return;
    }
    setEntryStage(true);
    Button3->setFocus();
}

// The helper list is reopened for the current PosRowId. The grid and the checkbox are enabled, but
// adding, deleting and saving wait until onHelpersWanted confirms the hours.
void PositionDialog::enterHelperStage() {
    setEntryStage(false);
    person->Close();
    person->setParam(QStringLiteral("s_id"), PosRowId);
    person->Open();
    DBGrid1->setEnabled(true);
    CheckBox1->setEnabled(true);
}

// prepareChange has set PosRowId to the journal row's id, so the list shows that existing row's
// helpers. m_helpersOnly keeps this stage when onActivate runs.
void PositionDialog::prepareHelpers(const JournalContext &ctx) {
    prepareChange(ctx, false);
    m_helpersOnly = true;
    enterHelperStage();
}

void PositionDialog::openHelpers(const JournalContext &ctx) {
    prepareHelpers(ctx);
    runModal(this);
}

// A press on an enabled worker or operation box opens its chooser and is consumed. Presses on
// disabled boxes go on to the default handling.
bool PositionDialog::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::MouseButtonPress && (o == Edit1 || o == Edit2) &&
        static_cast<QWidget *>(o)->isEnabled()) {
        guarded([&] { o == Edit1 ? onChooseWorker() : onChooseOperation(); });
        return true;
    }
    return QDialog::eventFilter(o, e);
}

void PositionDialog::onChooseWorker() {
    if (!choosers.worker)
        return;
    if (const auto w = choosers.worker()) {
        Edit1->setText(w->fio.trimmed());
        PosWorkerId = w->id;
        // By keyboard the operation comes next.
        Button4->setFocus();
    }
}

void PositionDialog::onChooseOperation() {
    bool chosen = false;
    if (choosers.operation) {
        // A new row opens the price list at its first row. Otherwise the list opens on the current
        // journal row's operation, or at 0 when the journal is absent or empty.
        const int at = Tag == ModeAdd ? 0
                       : m_ctx.journal && !m_ctx.journal->IsEmpty()
                           ? m_ctx.journal->FieldByName(QStringLiteral("o_id")).toInt()
                           : 0;
        if (const auto op = choosers.operation(m_ctx, at)) {
            PosProductId = op->productId;
            PosOperId = op->operId;
            PosPrice = op->price;
            PosBasePrice = op->basePrice;
            Edit2->setText(op->description);
            chosen = true;
        }
    }
    // These run even when nothing was chosen, so the colour box and the prices always match the
    // current operation text.
    setColourEnabled(paintRule());
    recalcPrices();
    if (chosen) {
        // By keyboard the quantity comes next, ready to be typed over.
        Edit3->setFocus(Qt::TabFocusReason);
        Edit3->selectAll();
    }
}

// Empty boxes become "0" before the amount is computed. The amount is quantity × price; for
// example, 12 pieces at 3.5 shows 42.
void PositionDialog::recalcPrices() {
    if (Edit6->text().trimmed().isEmpty())
        Edit6->setText(QStringLiteral("0"));
    if (Edit3->text().trimmed().isEmpty())
        Edit3->setText(QStringLiteral("0"));
    Edit7->setText(shown(PosPrice));
    Edit8->setText(shown(PosBasePrice));
    Edit9->setText(shown(Decimal::fromInteger(whole(Edit3).value_or(0)) * PosPrice));
}

// Returns true only when the row was written. The blank checks come first, then the number checks,
// the rejects rule, the limit check, and finally the write.
bool PositionDialog::onSave() {
    if (m_readOnly)
        return false;
    PosColor = 0;
    const auto blank = [](const QLineEdit *e) { return e->text().trimmed().isEmpty(); };
    if (blank(Edit1) || blank(Edit2) || blank(Edit3) || blank(Edit4) ||
        (paintRule() && blank(Edit5)) || blank(Edit6)) {
        showError(QStringLiteral("Все поля должны быть заполнены!"));
        return false;
    }
    const auto qty = whole(Edit3), rejects = whole(Edit4), hours = whole(Edit6);
    if (!qty || !rejects || !hours) {
        showError(QStringLiteral("Все поля должны быть заполнены!"));
        return false;
    }
    // Rejects above the quantity would pay a negative amount.
    if (*rejects > *qty) {
        showError(QStringLiteral("Брак не может превышать количество!"));
        return false;
    }
    // An empty box, as when the colour is disabled, saves colour 0.
    PosColor = blank(Edit5) ? 0 : int(whole(Edit5).value_or(0));
    PositionRecord rec;
    rec.quantity = *qty;
    rec.rejects = *rejects;
    rec.hours = *hours;
    // positionLimitError sees only quantity, rejects and hours. Any text it returns stops the save
    // before the ids are filled in.
    if (const QString limit = positionLimitError(rec); !limit.isEmpty()) {
        showError(limit);
        return false;
    }
    rec.worker = PosWorkerId;
    rec.product = PosProductId;
    rec.operation = PosOperId;
    rec.price = PosPrice;
    rec.date = DTimeP->date();
    rec.shift = m_ctx.shift;
    rec.color = PosColor;
    // Add and copy insert with an empty image. A change sends the image read when the dialog
    // opened, so a row altered meanwhile raises StaleRow.
    const bool inserting = Tag == ModeAdd || Tag == ModeCopy;
    DataSet *journal = m_ctx.journal;
    std::optional<int> id;
    try {
        id = writePosition(*m_dm, rec, inserting ? RowImage() : m_changed);
    } catch (const StaleRow &e) {
        // Nothing was written and what was typed stays. The journal shows the row afresh; a
        // row changed meanwhile is taken as it is now, so "Запись" once more saves over it.
        if (journal)
            journal->Reopen();
        if (!e.deleted()) {
            if (const auto now = m_changed.reread(m_dm->ADO_DB))
                m_changed = *now;
        }
        // The error is thrown on with the row's deleted state kept, after the journal and the
        // image have been refreshed.
        throw StaleRow(e.deleted(), true);
    }
    // No id here means a duplicate position. Nothing is saved, and the boxes stay as typed.
    if (!id) {
        showError(duplicatePositionText());
        return false;
    }
    PosRowId = *id;
    // The image becomes what was just written, so a later save compares against it. An inserted
    // row starts with ok "no", and a changed row keeps its earlier ok.
    m_changed = journalImage(
        PosRowId, rec,
        inserting ? QVariant(QStringLiteral("no")) : m_changed.value(QStringLiteral("ok")));

    if (journal)
        journal->Reopen();
    for (DataSet *q : {m_dm->H_Tabel_1, m_dm->H_Tabel_2, m_dm->H_Tabel_3}) q->Close();

    // After a save the entry boxes lock and the list of the saved row's helpers opens.
    enterHelperStage();
    return true;
}

void PositionDialog::refreshJournal() {
    if (m_ctx.journal)
        m_ctx.journal->Reopen();
}

void PositionDialog::onHelpersWanted() {
    const auto hours = Decimal::parse(Edit6->text().trimmed());
    // Helper rates divide by the row's hours, so hours that are not positive untick the box. The
    // code then continues with the box off, which disables the helper buttons.
    if (!hours || *hours <= Decimal(0)) {
        CheckBox1->setChecked(false);
        showError(QStringLiteral("Время должно быть больше 0"));
    }
    const bool on = CheckBox1->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Button5, Button6, Button7})
        w->setEnabled(on);
    // By keyboard the next step is the first helper.
    if (on)
        Button5->setFocus();
}

void PositionDialog::onAddHelper() {
    if (!choosers.helper)
        return;
    const auto h = choosers.helper();
    if (!h)
        return;
    // A helper's hours above MaxRowHours are refused before anything is inserted.
    if (h->hours > MaxRowHours) {
        showError(QStringLiteral("Время не может превышать %1 ч!").arg(MaxRowHours));
        return;
    }
    AuxWorkerId = h->id;
    AuxHours = h->hours;
    // The rate uses the boxes as they are now; text that will not parse counts as zero.
    const Decimal q = Decimal::parse(Edit3->text().trimmed()).value_or(Decimal());
    const Decimal r = Decimal::parse(Edit4->text().trimmed()).value_or(Decimal());
    const Decimal hours = Decimal::parse(Edit6->text().trimmed()).value_or(Decimal());
    // Rate = price × 0.7 × (quantity − rejects) / hours. For example, price 10, quantity 12,
    // rejects 2 and hours 7 give 10 × 0.7 × 10 / 7 = 10.00 per hour.
    const auto rate =
        Decimal::divide(PosPrice * *Decimal::parse(QStringLiteral("0.7")) * (q - r), hours);
    // The division gives nothing when the row's hours are zero.
    if (!rate) {
        showError(QStringLiteral("Время должно быть больше 0"));
        return;
    }
    AuxRate = rate->round(2);
    // The list is closed around the insert and then reopened on its last row.
    person->Close();
    DataSet &ins = m_dm->kept(
        QStringLiteral("insert into accounts_dep.person_temp(id_smena, id_person, f_count, "
                       "f_time, type) values(:s_id, :w_id, :rate, :hours,1)"));
    ins.setParam(QStringLiteral("s_id"), PosRowId);
    ins.setParam(QStringLiteral("w_id"), AuxWorkerId);
    ins.setParam(QStringLiteral("rate"), AuxRate.toString());
    ins.setParam(QStringLiteral("hours"), QString::number(AuxHours));
    ins.ExecSQL();
    person->Open();
    person->Last();
    // The helper is in the list: "Сохранить" is the likely next step ("Добавить" is one Tab back).
    Button6->setFocus();
}

// Deletes the grid's current helper by its person_temp id after confirmation. Nothing happens when
// the list is closed or empty.
void PositionDialog::onDeleteHelper() {
    if (!person->Active() || person->IsEmpty())
        return;
    if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                      QStringLiteral("Удалить позицию из списка?")))
        return;
    DataSet &del = m_dm->kept(QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id=:id"));
    del.setParam(QStringLiteral("id"), person->FieldByName(QStringLiteral("pt_id")).toInt());
    del.ExecSQL();
    person->Reopen();
}

bool PositionDialog::saveHelpers() {
    // Every row is sent with its person_temp id, its person id, its amount (hours × rate from the
    // list query) and its hours. An empty list writes nothing but still returns to the entry
    // stage.
    if (person->Active() && !person->IsEmpty()) {
        HelperRows helpers;
        helpers.product = PosProductId;
        helpers.date = DTimeP->date();
        helpers.shift = m_ctx.shift;
        helpers.color = PosColor;
        for (int r = 0; r < person->RecordCount(); ++r)
            helpers.helpers << HelperRows::Helper{
                person->value(r, QStringLiteral("pt_id")).toInt(),
                person->value(r, QStringLiteral("id")).toInt(),
                Decimal::fromVariant(person->value(r, QStringLiteral("f_count"))),
                Decimal::fromVariant(person->value(r, QStringLiteral("f_time")))};
        try {
            writeHelperRows(*m_dm, helpers);
        } catch (const Refusal &e) {
            // Rolled back: nothing written, the list stays for another try.
            showError(e.text());
            return false;
        }
    }
    // After a write, or with nothing to write, the entry boxes reopen and the helper part is
    // closed and locked.
    for (QWidget *w : std::initializer_list<QWidget *>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6,
                                                       Edit7, Edit8, Edit9, DTimeP, Button1})
        w->setEnabled(true);
    person->Close();
    for (QWidget *w :
         std::initializer_list<QWidget *>{DBGrid1, CheckBox1, Button5, Button6, Button7})
        w->setEnabled(false);
    refreshJournal();
    return true;
}

// A successful save closes the dialog with accept, unless m_savingFromNew is set. That flag is
// cleared at the point where it stops the close.
void PositionDialog::onSaveHelpers() {
    const bool saved = saveHelpers();
    if (m_savingFromNew) {
        m_savingFromNew = false;
        return;
    }
    if (saved)
        accept();
}

// Removes every person_temp row of the current journal row. Nothing happens while there is no row
// id.
void PositionDialog::cleanupHelpers() {
    if (PosRowId == 0)
        return;
    m_dm->exec(QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id_smena=:id"),
               {{QStringLiteral("id"), PosRowId}});
}

// All ids, prices, the image and the helpers-only flag are reset, so the next save inserts a new
// row. onActivate then reopens the entry stage.
void PositionDialog::clearForNew() {
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit5, Edit7, Edit8, Edit9}) e->clear();
    Edit4->setText(QStringLiteral("0"));
    Edit6->setText(QStringLiteral("0"));
    person->Close();
    setWindowTitle(QStringLiteral("Заведение новой позиции (11)"));
    Tag = ModeAdd;
    PosWorkerId = PosOperId = PosProductId = AuxWorkerId = PosRowId = PosColor = AuxHours = 0;
    PosPrice = AuxRate = PosBasePrice = Decimal();
    m_changed = RowImage();
    m_helpersOnly = false;
    onActivate();
}

void PositionDialog::onNew() {
    if (person->Active() && !person->IsEmpty()) {
        if (Prompter::current().askYesNo(
                QStringLiteral("Удаление"),
                QStringLiteral("Данные о подсобных рабочих не сохранены. Сохранить?"),
                Prompter::Icon::Warning)) {
            // A list that could not be saved stays, with what was typed.
            if (!saveHelpers())
                return;
        } else {
            // An abandoned list is dropped at once rather than left behind.
            cleanupHelpers();
        }
    }
    clearForNew();
}

void PositionDialog::onExit() {
    reject();
}

// done runs for accept, reject and closing the window alike, so the cleanup covers every way out.
void PositionDialog::done(int r) {
    // Whatever way the dialog closes, helpers not saved are dropped.
    guarded([this] { cleanupHelpers(); });
    person->Close();
    m_helpersOnly = false;
    QDialog::done(r);
}
