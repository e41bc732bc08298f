/*
 * Shows one month's absences of workers in a grid and lets the office and service roles add an
 * absence over a range of days, change the code of one, or delete the selected ones. prepare sets
 * the month and year boxes while m_loading is raised, so their change signals do not reload; it
 * then fills the worker and code choices and loads the list once. open runs the dialog modally and
 * closes the data set when it ends. Moving the grid's current row copies that row's worker, day
 * and code into the fields below, which onAdd and onChangeCode read back. After each write the
 * list is loaded or reopened, so the grid shows what the database now holds.
 */
#include "production/absence_window.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include "core/access_role.h"
#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "production/ui_absence_window.h"
#include "rules/production/absences.h"
#include "rules/production/month_closing.h"
#include "ui/column_fit.h"
#include "ui/dataset_model.h"
#include "ui/date_edit.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"

namespace {

// The range is half-open, [d1, d2), with the bounds set by load from the chosen month. The left
// join keeps an absence whose worker is missing from person, with an empty name. Ordering by name,
// then id, then date keeps each worker's rows together even when two workers share a name.
const char *const ListSql =
    "select a.id, a.w_id, p.fio, a.d_date, a.code, k.caption\n"
    "from accounts_dep.absence a\n"
    "join accounts_dep.absence_kind k on k.code = a.code\n"
    "left join accounts_dep.person p on p.id = a.w_id\n"
    "where a.d_date >= :d1 and a.d_date < :d2\n"
    "order by p.fio, a.w_id, a.d_date";

// fillChoices reads the columns by position: 0 is the id and 1 is the name.
const char *const WorkersSql = "select id, fio from accounts_dep.person order by fio, id";

const QString Caption = QStringLiteral("Ошибка");

// Decides whether prepare enables the add, change and delete buttons; every other role only reads.
bool writes() {
    const AccessRole r = currentRole();
    return r == AccessRole::Office || r == AccessRole::Service;
}

}  // namespace

AbsenceWindow::AbsenceWindow(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TAbsences>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Absences"));
    ComboBox1 = ui->ComboBox1;
    ComboBox2 = ui->ComboBox2;
    DBGrid1 = ui->DBGrid1;
    ComboWorker = ui->ComboWorker;
    ComboCode = ui->ComboCode;
    DateEdit1 = ui->DateEdit1;
    DateEdit2 = ui->DateEdit2;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    // Keys as in the journal: Insert adds, F2 changes, Delete removes, Esc leaves.
    Button1->setShortcut(QKeySequence(Qt::Key_Insert));
    Button2->setShortcut(QKeySequence(Qt::Key_F2));
    // Delete on the list only: in the worker's box it deletes typed text.
    auto *del = new QShortcut(QKeySequence(Qt::Key_Delete), DBGrid1, nullptr, nullptr,
                              Qt::WidgetWithChildrenShortcut);
    connect(del, &QShortcut::activated, this, [this] {
        // The Delete key clicks only an enabled button, so for a reading role it does nothing.
        if (Button3->isEnabled())
            Button3->click();
    });
    Button4->setShortcut(QKeySequence(Qt::Key_Escape));
    Button1->setToolTip(QStringLiteral("Добавить неявку на дни с ... по ... (Insert)"));
    Button2->setToolTip(QStringLiteral("Изменить код неявки под курсором (F2)"));
    Button3->setToolTip(QStringLiteral("Удалить выделенные неявки (Delete в списке)"));
    Button4->setToolTip(QStringLiteral("Выход (Esc)"));
    // The codes' captions are long: the box shows what fits, its list the whole caption.
    for (QComboBox *box : {ComboWorker, ComboCode}) {
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(24);
    }
    // A typed name never becomes a new item, and any part of a name finds it in the popup.
    // chosenWorker still accepts only the exact text of an item.
    ComboWorker->setInsertPolicy(QComboBox::NoInsert);
    ComboWorker->completer()->setFilterMode(Qt::MatchContains);
    ComboWorker->completer()->setCompletionMode(QCompleter::PopupCompletion);
    monthyear::fillMonths(ComboBox1);

    list = new DataSet(QStringLiteral("absences"), this);
    list->setDatabase(dm->ADO_DB);
    list->setSql(QString::fromUtf8(ListSql));
    m_model = new DataSetModel(this);
    m_model->setDataSet(list);
    m_model->setColumns({{QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 200},
                         {QStringLiteral("d_date"), QStringLiteral("Дата"), 80, Qt::AlignCenter},
                         {QStringLiteral("code"), QStringLiteral("Код"), 40, Qt::AlignCenter},
                         {QStringLiteral("caption"), QStringLiteral("Вид неявки"), 380}});
    attachGrid(DBGrid1, m_model);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // Skipped while prepare sets the month and year, so the list is not opened from a half-set
    // choice; prepare calls load itself afterwards.
    const auto reload = [this] {
        if (!m_loading)
            guarded([this] { load(); });
    };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, reload);
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, reload);
    // The range starts where the user puts it: the end follows a start set past it.
    connect(DateEdit1, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (DateEdit2->date() < d)
            DateEdit2->setDate(d);
    });
    // The row under the cursor gives its worker, day and code to the fields below.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &at) {
                // The current row can fall outside the data set while the list is closed or being
                // reopened; such a row is ignored.
                if (!at.isValid() || !list->Active() || at.row() >= list->RecordCount())
                    return;
                chooseWorker(list->value(at.row(), QStringLiteral("w_id")).toInt());
                const QDate d = list->value(at.row(), QStringLiteral("d_date")).toDate();
                DateEdit1->setDate(d);
                DateEdit2->setDate(d);
                chooseCode(list->value(at.row(), QStringLiteral("code")).toString().trimmed());
            });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onChangeCode(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

AbsenceWindow::~AbsenceWindow() = default;

// The chosen worker and code are kept across the refill and chosen again afterwards. A worker who
// is no longer listed leaves the box empty.
void AbsenceWindow::fillChoices() {
    const int worker = chosenWorker();
    const QString code = chosenCode();
    ComboWorker->clear();
    DataSet w(QStringLiteral("absence_workers"));
    w.setDatabase(m_dm->ADO_DB);
    w.setSql(QString::fromLatin1(WorkersSql));
    w.Open();
    for (int r = 0; r < w.RecordCount(); ++r)
        ComboWorker->addItem(w.valueAt(r, 1).toString().trimmed(), w.valueAt(r, 0).toInt());
    ComboCode->clear();
    for (const absences::Kind &k : absences::kinds(*m_dm, true))
        ComboCode->addItem(k.code + QStringLiteral(" — ") + k.caption, k.code);
    // The popup is made 24 pixels wider than its widest caption, so each caption shows whole while
    // the box itself stays narrow.
    ComboCode->view()->setMinimumWidth(ComboCode->view()->sizeHintForColumn(0) + 24);
    chooseWorker(worker);
    chooseCode(code);
}

// Answers 0 when no worker is chosen. For example, "Иван" typed from the popup's match "Иванов И.
// И." is not the item's text, so it gives 0 and onAdd refuses.
int AbsenceWindow::chosenWorker() const {
    const int at = ComboWorker->currentIndex();
    // A typed name counts only as one of the list's.
    if (at < 0 || ComboWorker->itemText(at) != ComboWorker->currentText())
        return 0;
    return ComboWorker->itemData(at).toInt();
}

QString AbsenceWindow::chosenCode() const {
    return ComboCode->currentData().toString();
}

void AbsenceWindow::chooseWorker(int worker) {
    // Worker 0, or an id that is not in the list, selects nothing and clears the typed text.
    const int at = worker ? ComboWorker->findData(worker) : -1;
    ComboWorker->setCurrentIndex(at);
    if (at < 0)
        ComboWorker->setEditText(QString());
}

void AbsenceWindow::chooseCode(const QString &code) {
    // An empty or unknown code falls back to the first item rather than to no choice.
    ComboCode->setCurrentIndex(code.isEmpty() ? 0 : std::max(0, ComboCode->findData(code)));
}

void AbsenceWindow::prepare(const QDate &date, int worker) {
    m_loading = true;
    ComboBox1->setCurrentIndex(date.month() - 1);
    // The year list covers both the current year and the given date's year, so a date in another
    // year can still be chosen.
    monthyear::fillYears(
        ComboBox2, monthyear::yearList({}, QDate::currentDate().year(), date.year()), date.year());
    m_loading = false;
    fillChoices();
    load();
    chooseWorker(worker);
    DateEdit1->setDate(date);
    DateEdit2->setDate(date);
    // Focus goes to the code when a worker is already given, otherwise to the worker's box.
    for (QPushButton *b : {Button1, Button2, Button3}) b->setEnabled(writes());
    (worker ? static_cast<QWidget *>(ComboCode) : static_cast<QWidget *>(ComboWorker))->setFocus();
}

void AbsenceWindow::open(const QDate &date, int worker) {
    prepare(date, worker);
    runModal(this);
    // Closing the data set on return drops the month's rows until the dialog is opened again.
    list->Close();
}

void AbsenceWindow::load() {
    const int m = monthyear::chosenMonth(ComboBox1), y = monthyear::chosenYear(ComboBox2);
    // With no year chosen, the list and the title are left as they were.
    if (y <= 0)
        return;
    const auto b = monthyear::bounds(m, y);
    list->Close();
    list->setParam(QStringLiteral("d1"), b.start);
    list->setParam(QStringLiteral("d2"), b.end);
    list->Open();
    setWindowTitle(monthclosing::captionWithState(QStringLiteral("Неявки"), *m_dm, b.start));
    fitColumns(DBGrid1, {200, 80, 40, 380}, {3});
}

QVector<int> AbsenceWindow::selectedRows() const {
    QVector<int> rows;
    // Falls back to the current row when nothing is selected. The rows are sorted so that the
    // first one is the topmost.
    for (const QModelIndex &i : DBGrid1->selectionModel()->selectedRows()) rows << i.row();
    if (rows.isEmpty() && DBGrid1->currentIndex().isValid())
        rows << DBGrid1->currentIndex().row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void AbsenceWindow::onAdd() {
    const int worker = chosenWorker();
    const QString code = chosenCode();
    const QDate from = DateEdit1->date(), to = DateEdit2->date();
    Prompter &p = Prompter::current();
    if (!worker) {
        p.error(Caption, QStringLiteral("Не выбран работник."));
        return;
    }
    if (code.isEmpty()) {
        p.error(Caption, QStringLiteral("Не выбран код неявки."));
        return;
    }
    // Both ends count, so the 1st to the 3rd is 3 days. This is compared with
    // absences::MaxRangeDays below.
    if (!from.isValid() || !to.isValid() || to < from) {
        p.error(Caption, QStringLiteral("Конец периода раньше начала."));
        return;
    }
    if (from.daysTo(to) + 1 > absences::MaxRangeDays) {
        p.error(Caption, QStringLiteral("Неявка вводится не больше чем на %1 дней.")
                             .arg(absences::MaxRangeDays));
        return;
    }
    // Refused before anything is written, in the words the database would refuse with.
    const QString why = absences::refusal(*m_dm, worker, from, to);
    if (!why.isEmpty()) {
        p.error(Caption, why);
        return;
    }
    absences::enter(*m_dm, worker, from, to, code);
    // An absence that starts in a month other than the one shown switches the dialog to that month
    // with prepare; otherwise the shown month is reloaded.
    if (from.month() != monthyear::chosenMonth(ComboBox1) ||
        from.year() != monthyear::chosenYear(ComboBox2))
        prepare(from, worker);
    else
        load();
    // Moves the grid to the first row of the worker just entered.
    list->Locate(QStringLiteral("w_id"), worker);
}

void AbsenceWindow::onChangeCode() {
    const QVector<int> rows = selectedRows();
    if (rows.isEmpty() || !list->Active() || list->IsEmpty())
        return;
    // Only the topmost selected row changes its code. An empty code, or the same code, writes
    // nothing.
    const int row = rows.first();
    const QString code = chosenCode();
    const QString old = list->value(row, QStringLiteral("code")).toString().trimmed();
    if (code.isEmpty() || code == old)
        return;
    monthclosing::refuseIfClosed(*m_dm, list->value(row, QStringLiteral("d_date")).toDate());
    // The old code goes to changeCode with the id. A false answer is reported as a change made
    // elsewhere, and the list is reopened either way.
    if (!absences::changeCode(*m_dm, list->value(row, QStringLiteral("id")).toInt(), old, code))
        Prompter::current().error(
            Caption, QStringLiteral("Неявка изменена или удалена на другом рабочем месте."));
    list->Reopen();
}

void AbsenceWindow::onDelete() {
    const QVector<int> rows = selectedRows();
    if (rows.isEmpty() || !list->Active() || list->IsEmpty())
        return;
    if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                      QStringLiteral("Удалить неявки (%1)?").arg(rows.size())))
        return;
    QVector<int> ids;
    // Each selected row's date passes refuseIfClosed before its id is collected, and all ids go to
    // absences::remove in one call.
    for (const int r : rows) {
        monthclosing::refuseIfClosed(*m_dm, list->value(r, QStringLiteral("d_date")).toDate());
        ids << list->value(r, QStringLiteral("id")).toInt();
    }
    absences::remove(*m_dm, ids);
    list->Reopen();
}
