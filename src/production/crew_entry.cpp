/*
 * Enters a group of journal positions: one operation with its price, and a list of workers, each
 * with a quantity, rejects and hours, written together as one crew. CrewModel holds the lines as
 * typed. Keystrokes caught in eventFilter pass through gridKey to typeLetter, typeDigit,
 * backspace, enterKey and moveLine, while the Workers data set is filtered by the letters in a
 * worker cell and offers its matches in the second grid. prepareNew or prepareCrewOf fills the
 * dialog before it is run modally, and onChooseOperation sets the price every line takes. onSave
 * turns the lines into crew lines and writes them together with the removed rows, then moves to
 * the saved stage, where the editing buttons are disabled and the helpers and new-crew buttons are
 * enabled.
 */
#include "production/crew_entry.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <optional>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/shared_sql.h"
#include "production/ui_crew_entry.h"
#include "rules/production/month_closing.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"

namespace {

// A number as the position dialog shows it: up to four decimals, the locale's separator.
QString shown(const Decimal &d) {
    // Rounds to four places first, then swaps the '.' from toString for the locale's separator, so
    // 1.23456 shows from its rounding 1.2346, written with a comma under a Russian locale.
    return d.round(4).toString().replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// Money as on paper: to the kopeck, the locale's separator ("3316,40").
QString money(const Decimal &d) {
    // Always two places, unlike shown(), because it prints pay and totals rather than prices.
    return d.toString(2).replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// What a worker's letters found nobody by.
QString noWorkerText(const QString &letters) {
    return QStringLiteral("Нет работника, ФИО которого начинается с «%1»!").arg(letters);
}

// Every refusal in this dialog goes through the current Prompter under the same title.
void showError(const QString &text) {
    Prompter::current().error(QStringLiteral("Ошибка"), text);
}

// Only 0 reads as finished products; any other value of the row's naimen field is shown as blanks.
QString kindText(int naimen) {
    return naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

// The longest number a cell takes, as the position dialog's boxes.
constexpr int MaxDigits = 9;

}  // namespace

// The lines of the crew as typed: worker (or the letters typed to find him), quantity, rejects,
// hours as text, the price of the line and the journal row it was read from.
class CrewModel : public QAbstractTableModel {
public:
    // A line with worker 0 has no worker chosen yet, and search holds the letters typed. cells[i]
    // is shown in grid column i+1, because text() reads cells[column - 1].
    struct Line {
        int worker = 0;
        QString fio;
        QString search;
        QString cells[3];  // quantity, rejects, hours
        Decimal price;
        // Null for a line not yet in the journal. onDeleteLine collects non-null rows into
        // m_removed, and takeWorker keeps the price of a line that has one.
        RowImage row;
        bool unknown = false;  // the letters typed find no worker
        // Rejects and hours are prefilled on new lines, so they are not looked at here. Blank
        // lines are skipped by onSave, dropped by onLastCrew and removed after a save.
        bool blank() const { return worker == 0 && search.isEmpty() && cells[0].isEmpty(); }
        // The pay of the line as its journal row will have it: the pieces less the rejects at
        // the price written (four decimals), to the kopeck as the journal shows it.
        // None while the quantity is not typed, or when the pay leaves the range (the save
        // refuses such a line).
        std::optional<Decimal> pay() const {
            // Example: quantity 10, rejects 2 and price 1.23456 give 8 × 1.2346 = 9.8768, which
            // rounds to 9.88. An empty rejects cell reads as 0 through toLongLong.
            if (cells[0].isEmpty())
                return std::nullopt;
            try {
                return (Decimal::fromInteger(cells[0].toLongLong() - cells[1].toLongLong()) *
                        price.round(4))
                    .roundHalfUp(2);
            } catch (const Refusal &) {
                return std::nullopt;
            }
        }
    };

    explicit CrewModel(QObject *parent) : QAbstractTableModel(parent) {}

    QVector<Line> lines;

    // A flat table: only the invisible root has children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : lines.size();
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override {
        // The five columns are worker, quantity, rejects, hours and amount, matching the five
        // header titles.
        return parent.isValid() ? 0 : 5;
    }
    static QString amount(const Line &l) {
        const auto pay = l.pay();
        return pay ? money(*pay) : QString();
    }
    // Shared by the display role and by cellText. The worker column shows the chosen name, or the
    // letters typed while none is chosen; the amount is computed, never stored.
    QString text(int row, int column) const {
        const Line &l = lines[row];
        switch (column) {
            case CrewEntryDialog::ColWorker:
                return l.worker ? l.fio : l.search;
            case CrewEntryDialog::ColAmount:
                return amount(l);
            default:
                return l.cells[column - 1];
        }
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return text(index.row(), index.column());
        // Names align left and numbers right.
        if (role == Qt::TextAlignmentRole)
            return index.column() == CrewEntryDialog::ColWorker
                       ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                       : QVariant(Qt::AlignRight | Qt::AlignVCenter);
        // Letters typed to find a worker, not yet a worker: in blue italics; in red when they
        // find nobody.
        const Line &l = lines[index.row()];
        if (index.column() == CrewEntryDialog::ColWorker && !l.worker && !l.search.isEmpty()) {
            if (role == Qt::ForegroundRole)
                return l.unknown ? QColor(255, 0, 0) : QColor(0, 0, 255);
            if (role == Qt::ToolTipRole && l.unknown)
                return noWorkerText(l.search);
            if (role == Qt::FontRole) {
                QFont f;
                f.setItalic(true);
                return f;
            }
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole)
            return {};
        // Lines are numbered from 1, the same numbering the "Строка %1" messages use.
        if (o == Qt::Vertical)
            return section + 1;
        static const QStringList titles{QStringLiteral("Фамилия И.О."), QStringLiteral("Кол-во"),
                                        QStringLiteral("Брак"), QStringLiteral("Часы"),
                                        QStringLiteral("Сумма")};
        return titles.value(section);
    }
    // The whole row is repainted, since the amount column depends on the quantity, rejects and
    // price cells.
    void changed(int row) { emit dataChanged(index(row, 0), index(row, 4)); }
    void setLines(const QVector<Line> &l) {
        beginResetModel();
        lines = l;
        endResetModel();
    }
    void append(const Line &l) {
        beginInsertRows(QModelIndex(), lines.size(), lines.size());
        lines << l;
        endInsertRows();
    }
    void remove(int row) {
        beginRemoveRows(QModelIndex(), row, row);
        lines.removeAt(row);
        endRemoveRows();
    }
    // Skipped on an empty list, where index(-1, 4) would not be a valid index.
    void allChanged() {
        if (!lines.isEmpty())
            emit dataChanged(index(0, 0), index(lines.size() - 1, 4));
    }
};

CrewEntryDialog::CrewEntryDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm139>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form139"));
    // The designer's widgets are exposed under the same names as public members.
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    Label2 = ui->Label2;
    Label5 = ui->Label5;
    Label7 = ui->Label7;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button6 = ui->Button6;
    Button7 = ui->Button7;
    DBGrid1 = ui->DBGrid1;
    DBGrid2 = ui->DBGrid2;

    // The colour number accepts digits only, no longer than a grid cell.
    Edit2->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit2));
    Edit2->setMaxLength(MaxDigits);

    m_lines = new CrewModel(this);
    DBGrid1->setModel(m_lines);
    // One cell at a time and no editor. All typing reaches the lines through eventFilter and
    // gridKey, and with tab navigation off, Tab leaves the grid.
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setTabKeyNavigation(false);
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    DBGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    DBGrid1->horizontalHeader()->setSectionResizeMode(ColWorker, QHeaderView::Stretch);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    // Number columns are at least 70 pixels wide, or as wide as the bold "Кол-во" title plus 20;
    // the amount column is at least 100.
    const int number =
        std::max(70, QFontMetrics(bold).horizontalAdvance(QStringLiteral("Кол-во")) + 20);
    for (int c : {ColQuantity, ColRejects, ColHours}) DBGrid1->setColumnWidth(c, number);
    DBGrid1->setColumnWidth(ColAmount, std::max(100, number));
    DBGrid1->setMinimumWidth(560);
    // Keys typed into the grid are taken here before the view sees them.
    DBGrid1->installEventFilter(this);
    DBGrid1->setToolTip(QStringLiteral(
        "Буквы в ячейке ФИО ищут рабочего, Enter или цифра выбирают его; Enter: кол-во, брак, "
        "часы, следующая строка; стрелка вниз: следующая строка; Delete: удалить строку"));

    // The worker candidates: applySearch filters them by the letters typed, and DBGrid2 only shows
    // them. NoFocus keeps typing in DBGrid1.
    Workers = new DataSet(QStringLiteral("CrewWorkers"), this);
    Workers->setDatabase(m_dm->ADO_DB);
    Workers->setSql(QString::fromUtf8(sql::Workers));
    m_workersModel = new DataSetModel(this);
    m_workersModel->setDataSet(Workers);
    m_workersModel->setColumns(
        {{QStringLiteral("fio"), QStringLiteral("ФИО"), 200},
         {QStringLiteral("s_staffpos_hl"), QStringLiteral("Должность"), 160}});
    attachGrid(DBGrid2, m_workersModel);
    DBGrid2->setFocusPolicy(Qt::NoFocus);

    // Every button has its key, named in its tooltip.
    const auto key = [this](QPushButton *b, const QKeySequence &seq, const QString &name,
                            std::function<void()> handler) {
        b->setToolTip(b->text() + QStringLiteral(" (") + name + QLatin1Char(')'));
        connect(b, &QPushButton::clicked, this, [handler] { guarded(handler); });
        auto *s = new QShortcut(seq, this);
        connect(s, &QShortcut::activated, this, [b] {
            if (b->isEnabled() && b->isVisible())
                b->click();
        });
    };
    key(Button1, QKeySequence(Qt::Key_F4), QStringLiteral("F4"), [this] { onChooseOperation(); });
    key(Button2, QKeySequence(Qt::Key_F3), QStringLiteral("F3"), [this] { onLastCrew(); });
    // Delete gets no shortcut here; gridKey sends it to onDeleteLine while the grid has focus.
    Button3->setToolTip(QStringLiteral("Удалить строку (Delete)"));
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDeleteLine(); }); });
    key(Button4, QKeySequence(Qt::Key_F6), QStringLiteral("F6"), [this] { onHelpers(); });
    key(Button5, QKeySequence(Qt::Key_F2), QStringLiteral("F2"), [this] { onSave(); });
    key(Button6, QKeySequence(Qt::Key_F8), QStringLiteral("F8"), [this] { onNewCrew(); });
    // gridKey lets Escape through, so the dialog's own Esc handling reaches reject, the same as
    // this button.
    Button7->setToolTip(QStringLiteral("Выход (Esc)"));
    connect(Button7, &QPushButton::clicked, this, [this] { onExit(); });
    // A click on the operation box opens the chooser, and Enter in the colour box returns to the
    // grid; both are handled in eventFilter.
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    // The totals are never cut, however large.
    Label7->setMinimumWidth(Label7->fontMetrics().horizontalAdvance(
        QStringLiteral("Строк: 999   Сумма: 9999999999,99")));
}

CrewEntryDialog::~CrewEntryDialog() = default;

// Any operation whose description contains "КРАСКА", in any letter case, needs a colour number: it
// enables Edit2, and onSave refuses an empty one.
bool CrewEntryDialog::paintRule() const {
    return Edit1->text().toUpper().contains(QStringLiteral("КРАСКА"));
}

// Turning the rule off clears the colour, so no stale number is saved. The box is editable only
// before the save.
void CrewEntryDialog::setColourEnabled(bool on) {
    if (!on)
        Edit2->clear();
    Edit2->setEnabled(on && !m_saved);
    Label2->setEnabled(on);
}

void CrewEntryDialog::showHeader() {
    // Shift 4 is shown as overtime, and any other shift by its number.
    const QString shift = m_ctx.shift == 4 ? QStringLiteral("переработка")
                                           : QStringLiteral("смена №%1").arg(m_ctx.shift);
    Label5->setText(QStringLiteral("Дата: %1, %2%3")
                        .arg(m_ctx.date.toString(QStringLiteral("dd.MM.yyyy")), shift,
                             m_ctx.dayOff ? QStringLiteral(", выходной") : QString()));
}

// Resets the dialog to an empty crew in the given context. The first line starts with rejects 0
// and the usual hours of the shift; its price is left zero, and takeWorker fills it from
// CrewPrice.
void CrewEntryDialog::prepareNew(const JournalContext &ctx) {
    m_ctx = ctx;
    Tag = ModeNew;
    setWindowTitle(QStringLiteral("Групповой ввод (139)"));
    CrewProductId = CrewOperId = 0;
    CrewPrice = CrewBasePrice = Decimal();
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4}) e->clear();
    m_removed.clear();
    m_usualHours = usualShiftHours(*m_dm, ctx.shift, ctx.date);
    CrewModel::Line first;
    first.cells[1] = QStringLiteral("0");
    first.cells[2] = QString::number(m_usualHours);
    m_lines->setLines({first});
    m_saved = false;
    m_dirty = false;
    setSavedStage(false);
    setColourEnabled(false);
    showHeader();
    showTotals();
    // Reopened without a filter, so the worker list starts complete.
    Workers->Close();
    Workers->clearFilter();
    Workers->Open();
    // goTo also applies the (empty) search and marks the cell fresh.
    goTo(0, ColWorker);
}

// Loads the crew of the journal row under the cursor. It returns false, and openCrewOf then shows
// nothing, when there is no row, the row has no id, its operation is numbered 7777 through 7781,
// or readCrew finds no lines.
bool CrewEntryDialog::prepareCrewOf(const JournalContext &ctx) {
    const DataSet *row = ctx.journal;
    if (!row || row->IsEmpty() || row->FieldByName(QStringLiteral("id")).isNull())
        return false;
    const int op = row->FieldByName(QStringLiteral("o_id")).toInt();
    if (op >= 7777 && op <= 7781)
        return false;
    // Date, shift, product, operation and colour together select the crew's rows.
    const CrewKey key{row->FieldByName(QStringLiteral("data")).toDate(),
                      row->FieldByName(QStringLiteral("smena")).toInt(),
                      row->FieldByName(QStringLiteral("i_id")).toInt(), op,
                      row->FieldByName(QStringLiteral("color")).toInt()};
    const QVector<CrewLine> crew = readCrew(*m_dm, key);
    if (crew.isEmpty())
        return false;
    // prepareNew clears everything first; the date and shift then come from the row rather than
    // the context.
    prepareNew(ctx);
    m_ctx.date = key.date;
    m_ctx.shift = key.shift;
    Tag = ModeCorrect;
    setWindowTitle(QStringLiteral("Изменение бригады (139)"));
    CrewProductId = key.product;
    CrewOperId = key.operation;
    // The operation's price is taken from the first line, while each line keeps its own written
    // price. The base price stays zero, so Edit4 remains empty in this mode.
    CrewPrice = crew.first().record.price;
    const QString vid = row->FieldByName(QStringLiteral("vid")).toString().trimmed();
    Edit1->setText(row->FieldByName(QStringLiteral("marka")).toString().trimmed() +
                   QStringLiteral("; ") + vid + QStringLiteral("; ") +
                   kindText(row->FieldByName(QStringLiteral("naimen")).toInt()));
    Edit3->setText(shown(CrewPrice));
    // The colour is shown only when the operation's description asks for it.
    setColourEnabled(paintRule());
    if (paintRule())
        Edit2->setText(QString::number(key.color));
    QVector<CrewModel::Line> lines;
    for (const CrewLine &c : crew) {
        CrewModel::Line l;
        l.worker = c.record.worker;
        l.fio = c.fio;
        l.cells[0] = QString::number(c.record.quantity);
        l.cells[1] = QString::number(c.record.rejects);
        l.cells[2] = QString::number(c.record.hours);
        l.price = c.record.price;
        l.row = c.row;
        lines << l;
    }
    m_lines->setLines(lines);
    showHeader();
    showTotals();
    // Workers are already chosen, so the cursor starts on the first quantity.
    goTo(0, ColQuantity);
    return true;
}

void CrewEntryDialog::openNew(const JournalContext &ctx) {
    prepareNew(ctx);
    runModal(this);
}

bool CrewEntryDialog::openCrewOf(const JournalContext &ctx) {
    if (!prepareCrewOf(ctx))
        return false;
    runModal(this);
    return true;
}

// Runs on every show, including the first one after prepareNew.
void CrewEntryDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    onActivate();
}

void CrewEntryDialog::onActivate() {
    focusGrid();
    // A new crew starts with its operation: the price list opens at once.
    if (Tag == ModeNew && CrewOperId == 0 && !m_saved)
        QTimer::singleShot(0, this, [this] { guarded([this] { onChooseOperation(); }); });
}

void CrewEntryDialog::focusGrid() {
    DBGrid1->setFocus(Qt::OtherFocusReason);
    // Picks the first worker cell only when the grid has no current cell, so focus returning to it
    // does not move the cursor.
    if (!DBGrid1->currentIndex().isValid() && m_lines->rowCount() > 0)
        goTo(0, ColWorker);
}

// Before the save, the lines and operation can be edited; after it, only the helpers (Button4) and
// a new crew (Button6) are offered.
void CrewEntryDialog::setSavedStage(bool saved) {
    m_saved = saved;
    Button1->setEnabled(!saved);
    Button2->setEnabled(!saved);
    Button3->setEnabled(!saved);
    Button5->setEnabled(!saved);
    Edit2->setEnabled(!saved && paintRule());
    Button4->setEnabled(saved);
    Button6->setEnabled(saved);
}

// Only lines with a worker are counted. A line without a computable pay adds nothing, and a sum
// leaving Decimal's range keeps the total reached so far. Example: pays of 9.88 and 3306.52 show
// as "Строк: 2   Сумма: 3316,40".
void CrewEntryDialog::showTotals() {
    // The lines' pay as the journal will show it, added up.
    int n = 0;
    Decimal total;
    for (const auto &l : m_lines->lines) {
        if (l.worker == 0)
            continue;
        ++n;
        if (const auto pay = l.pay()) {
            try {
                total = total + *pay;
            } catch (const Refusal &) {
            }
        }
    }
    Label7->setText(QStringLiteral("Строк: %1   Сумма: %2").arg(n).arg(money(total)));
}

// An invalid current index yields -1, so both readers fall back to 0.
int CrewEntryDialog::line() const {
    return std::max(0, DBGrid1->currentIndex().row());
}
int CrewEntryDialog::column() const {
    return std::max(0, DBGrid1->currentIndex().column());
}

// Only the row is clamped, and the column is trusted. m_fresh makes the next digit replace the
// cell's contents, and applySearch refilters the workers for the new cell.
void CrewEntryDialog::goTo(int row, int col) {
    if (m_lines->rowCount() == 0)
        return;
    row = std::clamp(row, 0, m_lines->rowCount() - 1);
    DBGrid1->setCurrentIndex(m_lines->index(row, col));
    DBGrid1->scrollTo(m_lines->index(row, col));
    m_fresh = true;
    applySearch();
}

// The filter holds only in the worker column of a line with letters; anywhere else the full list
// returns. First() puts the candidate cursor on the first match, the one takeWorker picks.
void CrewEntryDialog::applySearch() {
    const int r = line();
    const QString s =
        r < m_lines->rowCount() && column() == ColWorker ? m_lines->lines[r].search : QString();
    if (s.isEmpty())
        Workers->clearFilter();
    else
        Workers->setFilterStartsWith(QStringLiteral("fio"), s);
    Workers->First();
}

int CrewEntryDialog::lineCount() const {
    return m_lines->rowCount();
}

QString CrewEntryDialog::cellText(int row, int col) const {
    return m_lines->text(row, col);
}

// value() returns a default Line for a row out of range, whose null row gives 0.
int CrewEntryDialog::lineRowId(int row) const {
    const RowImage &r = m_lines->lines.value(row).row;
    return r.isNull() ? 0 : r.key().toInt();
}

bool CrewEntryDialog::eventFilter(QObject *o, QEvent *e) {
    // The click is eaten (true) so the box does not take focus; this happens only while Button1 is
    // enabled, that is, before the save.
    if (e->type() == QEvent::MouseButtonPress && o == Edit1 && Button1->isEnabled()) {
        guarded([this] { onChooseOperation(); });
        return true;
    }
    if (e->type() == QEvent::KeyPress && o == Edit2) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            focusGrid();
            return true;
        }
    }
    if (e->type() == QEvent::KeyPress && o == DBGrid1) {
        bool used = false;
        // A key gridKey used is eaten, so the table's own navigation and keyboard search do not
        // act on it too.
        guarded([&] { used = gridKey(static_cast<QKeyEvent *>(e)); });
        return used;
    }
    return QDialog::eventFilter(o, e);
}

bool CrewEntryDialog::gridKey(QKeyEvent *k) {
    // Keys with Ctrl, Alt or similar modifiers pass through; only plain, Shift and keypad keys are
    // handled.
    if (k->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    if (m_lines->rowCount() == 0)
        return false;
    const int key = k->key();
    // After the save, keys fall through to the table's ordinary navigation.
    if (m_saved)
        return false;  // a saved crew is only looked at here
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            enterKey();
            return true;
        case Qt::Key_Down:
        case Qt::Key_Up: {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // In a worker cell with letters, the arrows move the candidate cursor in DBGrid2
            // instead of the grid line.
            if (column() == ColWorker && !m_lines->lines[line()].search.isEmpty()) {
                // Among the workers found.
                Workers->MoveBy(step);
                return true;
            }
            moveLine(step, false);
            return true;
        }
        case Qt::Key_Delete:
            onDeleteLine();
            return true;
        case Qt::Key_Backspace:
            backspace();
            return true;
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            return false;
        default:
            break;
    }
    // A digit goes to typeDigit, and a letter to typeLetter. A space counts only in the worker
    // cell (names contain spaces); in a number cell it is swallowed and does nothing.
    const QString t = k->text();
    if (t.size() != 1 || !t.at(0).isPrint())
        return false;
    if (t.at(0).isDigit())
        typeDigit(t);
    else if (!t.at(0).isSpace() || column() == ColWorker)
        typeLetter(t);
    return true;
}

void CrewEntryDialog::typeLetter(const QString &text) {
    // Letters go to the worker cell; the number cells take digits only.
    if (column() != ColWorker)
        return;
    CrewModel::Line &l = m_lines->lines[line()];
    // Typing over a chosen worker starts a new search from this letter.
    if (l.worker) {
        l.worker = 0;
        l.fio.clear();
        l.search.clear();
    }
    l.search += text;
    m_dirty = true;
    applySearch();
    // Told at the letter that leaves nobody found, once; the letters stay, in red, to be taken
    // back.
    const bool wasUnknown = l.unknown;
    // With the filter just applied, an empty Workers means no name starts with the letters typed.
    l.unknown = Workers->IsEmpty();
    m_lines->changed(line());
    showTotals();
    if (l.unknown && !wasUnknown)
        showError(noWorkerText(l.search));
}

void CrewEntryDialog::typeDigit(const QString &digit) {
    // The amount is computed and takes no typing.
    if (column() == ColAmount)
        return;
    if (column() == ColWorker) {
        // A digit takes the worker found and starts his quantity.
        CrewModel::Line &l = m_lines->lines[line()];
        // Example: after typing "Ив", pressing 5 takes the first worker found and moves to the
        // quantity, where the 5 becomes its first digit.
        if (!l.search.isEmpty() && !takeWorker())
            return;
        if (!m_lines->lines[line()].worker)
            return;
        goTo(line(), ColQuantity);
    }
    CrewModel::Line &l = m_lines->lines[line()];
    QString &cell = l.cells[column() - 1];
    // The first digit after arriving replaces the prefilled value: hours "8" followed by 7 give
    // "7", not "87".
    if (m_fresh)
        cell.clear();
    m_fresh = false;
    if (cell.size() >= MaxDigits)
        return;
    // A lone zero is replaced rather than followed: "0" then 3 gives "3".
    cell = cell == QLatin1String("0") ? digit : cell + digit;
    m_dirty = true;
    m_lines->changed(line());
    showTotals();
}

void CrewEntryDialog::backspace() {
    CrewModel::Line &l = m_lines->lines[line()];
    // On a chosen worker, the search is already empty (takeWorker cleared it), so one Backspace
    // empties the whole cell.
    if (column() == ColWorker) {
        if (l.worker) {
            l.worker = 0;
            l.fio.clear();
        } else {
            l.search.chop(1);
        }
        applySearch();
        l.unknown = !l.search.isEmpty() && Workers->IsEmpty();
    } else if (column() != ColAmount) {
        l.cells[column() - 1].chop(1);
        // Editing continues at the end, so the next digit appends instead of replacing.
        m_fresh = false;
    }
    m_dirty = true;
    m_lines->changed(line());
    showTotals();
}

// Takes the current Workers record for the current line. It refuses when nothing matches, or when
// another line already holds that worker, naming that line counted from 1.
bool CrewEntryDialog::takeWorker() {
    const int r = line();
    if (Workers->IsEmpty()) {
        showError(noWorkerText(m_lines->lines[r].search));
        return false;
    }
    const int id = Workers->FieldByName(QStringLiteral("id")).toInt();
    const QString fio = Workers->FieldByName(QStringLiteral("fio")).toString().trimmed();
    for (int i = 0; i < m_lines->rowCount(); ++i) {
        if (i != r && m_lines->lines[i].worker == id) {
            showError(
                QStringLiteral("Работник %1 уже есть в бригаде (строка %2)!").arg(fio).arg(i + 1));
            return false;
        }
    }
    CrewModel::Line &l = m_lines->lines[r];
    l.worker = id;
    l.fio = fio;
    l.search.clear();
    l.unknown = false;
    // A line already in the journal keeps its written price; other lines take the operation's
    // price.
    if (l.price.isZero() || l.row.isNull())
        l.price = CrewPrice;
    m_lines->changed(r);
    applySearch();
    showTotals();
    return true;
}

// Returns false only from the hours column, which keeps the cursor in place.
bool CrewEntryDialog::leaveCell() {
    // A number cell left empty on a worker's line holds 0, as the position dialog's boxes do.
    if (column() == ColWorker || column() == ColAmount)
        return true;
    CrewModel::Line &l = m_lines->lines[line()];
    if (l.worker && l.cells[column() - 1].isEmpty()) {
        l.cells[column() - 1] = QStringLiteral("0");
        m_lines->changed(line());
    }
    // Hours no day holds are told at once, and the cell is not left: they would be carried to
    // the next line.
    if (column() == ColHours) {
        // A record carrying only the hours is checked by positionLimitError, so only hours can
        // fail here. m_fresh is set so the next digit retypes them.
        PositionRecord hours;
        hours.hours = l.cells[2].toLongLong();
        if (const QString error = positionLimitError(hours); !error.isEmpty()) {
            showError(error);
            m_fresh = true;
            return false;
        }
    }
    return true;
}

// Enter moves worker → quantity → rejects → hours → next line.
void CrewEntryDialog::enterKey() {
    const int r = line();
    CrewModel::Line &l = m_lines->lines[r];
    switch (column()) {
        case ColWorker:
            if (!l.search.isEmpty() && !takeWorker())
                return;
            if (m_lines->lines[r].worker)
                goTo(r, ColQuantity);
            return;
        case ColQuantity:
        case ColRejects:
            // leaveCell can fail only on hours, so its result is not needed for quantity and
            // rejects.
            leaveCell();
            goTo(r, column() + 1);
            return;
        default:
            moveLine(1, true);
    }
}

// Does nothing when leaving the current cell is refused, or when moving up from the first line.
void CrewEntryDialog::moveLine(int delta, bool toWorker) {
    if (!leaveCell())
        return;
    const int r = line();
    int col = column();
    const int target = r + delta;
    if (target < 0)
        return;
    if (target >= m_lines->rowCount()) {
        // Past the last line a new one starts, when this one holds a worker.
        if (m_lines->lines[r].worker == 0)
            return;
        CrewModel::Line next;
        next.cells[1] = QStringLiteral("0");
        // The hours of the line above, when a day holds them.
        const QString above = m_lines->lines[r].cells[2];
        // Hours above MaxRowHours, or empty, are not copied; the usual shift hours are used
        // instead.
        next.cells[2] = above.isEmpty() || above.toLongLong() > MaxRowHours
                            ? QString::number(m_usualHours)
                            : above;
        next.price = CrewPrice;
        m_lines->append(next);
        col = ColWorker;
    }
    // A line without a worker is entered at its worker cell, and Enter (toWorker) always lands
    // there.
    if (toWorker || m_lines->lines[target].worker == 0)
        col = ColWorker;
    goTo(target, col);
}

void CrewEntryDialog::onChooseOperation() {
    // Both an unset chooser and a cancelled choice leave the operation and the lines as they were.
    if (!choosers.operation)
        return;
    const auto op = choosers.operation(m_ctx, CrewOperId);
    if (!op)
        return;
    CrewProductId = op->productId;
    CrewOperId = op->operId;
    CrewPrice = op->price;
    CrewBasePrice = op->basePrice;
    Edit1->setText(op->description);
    Edit3->setText(shown(CrewPrice));
    Edit4->setText(shown(CrewBasePrice));
    // Every line is paid at the operation's price.
    for (auto &l : m_lines->lines) l.price = CrewPrice;
    m_lines->allChanged();
    showTotals();
    m_dirty = true;
    setColourEnabled(paintRule());
    if (paintRule()) {
        Edit2->setFocus(Qt::TabFocusReason);
    } else {
        focusGrid();
        int first = 0;
        while (first < m_lines->rowCount() - 1 && m_lines->lines[first].worker) ++first;
        goTo(first, m_lines->lines[first].worker ? ColQuantity : ColWorker);
    }
}

void CrewEntryDialog::onLastCrew() {
    // Without an operation the chooser is offered first; if it is still unset afterwards, nothing
    // happens.
    if (CrewOperId == 0) {
        onChooseOperation();
        if (CrewOperId == 0)
            return;
    }
    const QVector<CrewLine> last =
        lastCrew(*m_dm, CrewProductId, CrewOperId, m_ctx.date, m_ctx.shift);
    if (last.isEmpty()) {
        Prompter::current().info(QStringLiteral("Информация"),
                                 QStringLiteral("Бригада на этой операции ещё не заводилась."));
        return;
    }
    QVector<CrewModel::Line> lines;
    for (const auto &l : m_lines->lines)
        if (!l.blank())
            lines << l;
    const int firstNew = lines.size();
    // Workers of the previous crew are appended after the non-blank lines, unless already present,
    // with an empty quantity, rejects 0, their previous hours, and the current price.
    for (const CrewLine &c : last) {
        bool present = false;
        for (const auto &l : lines) present = present || l.worker == c.record.worker;
        if (present)
            continue;
        CrewModel::Line l;
        l.worker = c.record.worker;
        l.fio = c.fio;
        l.cells[1] = QStringLiteral("0");
        l.cells[2] = QString::number(c.record.hours);
        l.price = CrewPrice;
        lines << l;
    }
    m_lines->setLines(lines);
    m_dirty = true;
    showTotals();
    focusGrid();
    // Points at the first appended line, or at the last line when every worker was already
    // present.
    goTo(std::min(firstNew, int(lines.size()) - 1), ColQuantity);
}

void CrewEntryDialog::onDeleteLine() {
    const int r = line();
    if (r >= m_lines->rowCount())
        return;
    const CrewModel::Line l = m_lines->lines[r];
    // A line not yet written goes without asking.
    if (!l.row.isNull()) {
        // A row already in the journal goes from it with the crew's next "Запись".
        if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                          QStringLiteral("Удалить позицию из списка?")))
            return;
        m_removed << l.row;
    }
    m_lines->remove(r);
    // The grid never stays empty: a fresh line with the usual hours and current price replaces the
    // last one removed.
    if (m_lines->rowCount() == 0) {
        CrewModel::Line first;
        first.cells[1] = QStringLiteral("0");
        first.cells[2] = QString::number(m_usualHours);
        first.price = CrewPrice;
        m_lines->append(first);
    }
    m_dirty = true;
    showTotals();
    goTo(std::min(r, m_lines->rowCount() - 1), ColWorker);
}

void CrewEntryDialog::onHelpers() {
    const int id = lineRowId(line());
    // Works only after the save, on a line that has a journal row, and when the callback is set.
    if (!m_saved || id == 0 || !openHelpers)
        return;
    openHelpers(id);
}

bool CrewEntryDialog::onSave() {
    const QString all = QStringLiteral("Все поля должны быть заполнены!");
    // The operation, and the colour when the paint rule holds, are checked before the lines.
    if (CrewOperId == 0 || (paintRule() && Edit2->text().trimmed().isEmpty())) {
        showError(all);
        return false;
    }
    const int color = paintRule() ? Edit2->text().trimmed().toInt() : 0;
    QVector<CrewLine> crew;
    QVector<int> shownLine;  // the grid line of each crew line
    for (int i = 0; i < m_lines->rowCount(); ++i) {
        const auto &l = m_lines->lines[i];
        if (l.blank())
            continue;
        if (!l.worker || l.cells[0].isEmpty() || l.cells[1].isEmpty() || l.cells[2].isEmpty()) {
            // The cursor goes to the first missing cell, checked in the order worker, quantity,
            // rejects, hours.
            goTo(i, !l.worker              ? ColWorker
                    : l.cells[0].isEmpty() ? ColQuantity
                    : l.cells[1].isEmpty() ? ColRejects
                                           : ColHours);
            // Letters that found nobody are said to be so, not an empty field.
            const bool nobody = !l.worker && !l.search.isEmpty() && Workers->IsEmpty();
            showError(QStringLiteral("Строка %1: %2")
                          .arg(i + 1)
                          .arg(nobody ? noWorkerText(l.search) : all));
            return false;
        }
        CrewLine c;
        PositionRecord &r = c.record;
        r.worker = l.worker;
        r.product = CrewProductId;
        r.operation = CrewOperId;
        r.price = l.price;
        r.quantity = l.cells[0].toLongLong();
        r.rejects = l.cells[1].toLongLong();
        r.hours = l.cells[2].toLongLong();
        r.date = m_ctx.date;
        r.shift = m_ctx.shift;
        r.color = color;
        c.fio = l.fio;
        c.row = l.row;
        crew << c;
        shownLine << i;
    }
    // A crew made only of blank lines is refused like an empty field.
    if (crew.isEmpty()) {
        showError(all);
        return false;
    }
    QVector<int> ids;
    try {
        // A closed month refuses before anything is written.
        monthclosing::refuseIfClosed(*m_dm, m_ctx.date);
        ids = writeCrew(*m_dm, crew, m_removed);
    } catch (const CrewRefusal &e) {
        // Nothing was written; the line is shown with what was typed.
        if (e.line() >= 0 && e.line() < shownLine.size()) {
            const QString t = e.text();
            const int col = t.contains(QStringLiteral("Брак"))       ? ColRejects
                            : t.contains(QStringLiteral("Время"))    ? ColHours
                            : t.contains(QStringLiteral("работник")) ? ColWorker
                                                                     : ColQuantity;
            goTo(shownLine[e.line()], col);
        }
        showError(e.text());
        return false;
    } catch (const Refusal &e) {
        // Other refusals reopen the journal before the message is shown.
        if (m_ctx.journal)
            m_ctx.journal->Reopen();
        showError(e.text());
        return false;
    }
    // The lines are the crew's rows now, as written.
    for (int i = 0; i < crew.size(); ++i) {
        auto &l = m_lines->lines[shownLine[i]];
        const QVariant ok =
            l.row.isNull() || l.row.value(QStringLiteral("w_id")).toInt() != l.worker
                ? QVariant(QStringLiteral("no"))
                : l.row.value(QStringLiteral("ok"));
        l.row = journalImage(ids[i], crew[i].record, ok);
    }
    // Removed from the bottom up, so the indices still to be visited stay valid.
    for (int i = m_lines->rowCount() - 1; i >= 0; --i)
        if (m_lines->lines[i].blank())
            m_lines->remove(i);
    m_removed.clear();
    m_dirty = false;
    if (m_ctx.journal)
        m_ctx.journal->Reopen();
    for (DataSet *q : {m_dm->H_Tabel_1, m_dm->H_Tabel_2, m_dm->H_Tabel_3}) q->Close();
    setSavedStage(true);
    showTotals();
    goTo(0, ColWorker);
    focusGrid();
    return true;
}

// Keeps the date and shift of the context, clears everything else, and opens the chooser at once.
void CrewEntryDialog::onNewCrew() {
    prepareNew(m_ctx);
    focusGrid();
    onChooseOperation();
}

void CrewEntryDialog::onExit() {
    reject();
}

void CrewEntryDialog::reject() {
    // Asks only about changes that were never saved. After a save, m_saved lets the dialog close
    // without asking.
    if (m_dirty && !m_saved &&
        !Prompter::current().askYesNo(QStringLiteral("Выход"),
                                      QStringLiteral("Бригада не записана. Выйти без записи?")))
        return;
    m_dirty = false;
    QDialog::reject();
}
