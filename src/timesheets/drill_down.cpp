/*
 * A dialog that shows the journal rows and hourly entries behind one figure of a timesheet or
 * report. prepare takes a drill::Source, sets both statements, the visible sections and the
 * month's closed flag, then calls reload. reload reopens the shown datasets, reads the sums and
 * writes the totals, the rate explanation and a warning when the figure differs from the one on
 * screen. Activating a row hands the dataset to an outside callback, then reloads and returns to
 * the same row. open returns whether any row may have been changed.
 */
#include "timesheets/drill_down.h"

#include "ui_drill_down.h"

#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableView>

#include "core/access_role.h"
#include "core/prompter.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/production/month_closing.h"
#include "ui/column_fit.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"
#include "ui/screen_fit.h"

namespace {

// A missing value prints as a bare "0"; any other value is rounded to the given decimals and
// written in the local number format.
QString number(const std::optional<Decimal> &v, int decimals) {
    if (!v)
        return QStringLiteral("0");
    return DataSetModel::localNumber(v->round(decimals).toString(decimals));
}

// "Итого: часов 12, сумма 40,00 р."
QString sumsText(const std::optional<Decimal> &hours, const std::optional<Decimal> &money) {
    // Hours print with no decimals and money with two. Missing money is passed on as a default
    // Decimal, so it goes through the rounding path with two decimals rather than becoming the
    // bare "0".
    return QStringLiteral("Итого: часов %1, сумма %2 р.")
        .arg(number(hours, 0), number(money ? money : Decimal(), 2));
}

}  // namespace

DrillDownWindow::DrillDownWindow(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDrillDown>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("DrillDown"));
    setWindowFlags(screenfit::LargeWindow);
    // The public pointers alias widgets that the ui object owns.
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Label4 = ui->Label4;
    Label5 = ui->Label5;
    Label6 = ui->Label6;
    LabelJournal = ui->LabelJournal;
    LabelHourly = ui->LabelHourly;
    DBGrid1 = ui->DBGrid1;
    DBGrid2 = ui->DBGrid2;
    Button1 = ui->Button1;
    // Escape clicks Button1, which closes the dialog through reject.
    Button1->setShortcut(QKeySequence(Qt::Key_Escape));
    QFont bold = Label4->font();
    bold.setBold(true);
    Label4->setFont(bold);
    // Label5 holds the warning shown when the figure on screen does not match the records.
    Label5->setStyleSheet(QStringLiteral("color: #b00000"));

    // Both datasets are children of the dialog; prepare sets their SQL and reload binds and opens
    // them.
    journal = new DataSet(QStringLiteral("journal"), this);
    journal->setDatabase(dm->ADO_DB);
    hourly = new DataSet(QStringLiteral("hourly"), this);
    hourly->setDatabase(dm->ADO_DB);

    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    m_journalModel = new DataSetModel(this);
    m_journalModel->setDataSet(journal);
    QVector<ColumnSpec> journalCols{
        {QStringLiteral("data"), QStringLiteral("Дата"), 80, centre},
        {QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 160},
        {QStringLiteral("smena"), QStringLiteral("Смена"), 45, centre},
        {QStringLiteral("marka"), QStringLiteral("Изделие"), 160},
        {QStringLiteral("vid"), QStringLiteral("Операция"), 150},
        {QStringLiteral("color"), QStringLiteral("Цвет"), 40, centre},
        {QStringLiteral("kol_vo"), QStringLiteral("Кол-во"), 60, right},
        {QStringLiteral("brak"), QStringLiteral("Брак"), 45, right},
        {QStringLiteral("cena"), QStringLiteral("Цена"), 60, right},
        {QStringLiteral("time"), QStringLiteral("Часы"), 45, right},
        {QStringLiteral("summa"), QStringLiteral("Сумма"), 70, right, true, 2},
        {QStringLiteral("s_ok"), QStringLiteral("Подтв."), 50, centre}};
    // Names and texts take the room of a larger window.
    setStretching(journalCols, {1, 3, 4});
    m_journalModel->setColumns(journalCols);
    attachGrid(DBGrid1, m_journalModel);
    m_hourlyModel = new DataSetModel(this);
    m_hourlyModel->setDataSet(hourly);
    QVector<ColumnSpec> hourlyCols{
        {QStringLiteral("d_date"), QStringLiteral("Дата"), 80, centre},
        {QStringLiteral("fio"), QStringLiteral("Фамилия И. О."), 160},
        {QStringLiteral("vid"), QStringLiteral("Вид"), 120},
        {QStringLiteral("s_caption"), QStringLiteral("Номенкл. гр."), 200},
        {QStringLiteral("cnt"), QStringLiteral("Часы"), 45, right},
        {QStringLiteral("price"), QStringLiteral("Цена"), 70, right, true, 2},
        {QStringLiteral("s_night"), QStringLiteral("Ноч."), 40, centre},
        {QStringLiteral("s_holiday"), QStringLiteral("Вых."), 40, centre},
        {QStringLiteral("money"), QStringLiteral("Сумма"), 70, right, true, 2}};
    setStretching(hourlyCols, {1, 2, 3});
    m_hourlyModel->setColumns(hourlyCols);
    attachGrid(DBGrid2, m_hourlyModel);
    // The grids are read-only; changes go only through row activation and the callbacks.
    for (QTableView *g : {DBGrid1, DBGrid2}) g->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // A double click and Enter both activate a row.
    connect(DBGrid1, &QTableView::activated, this, [this] { guarded([this] { onJournalRow(); }); });
    connect(DBGrid2, &QTableView::activated, this,
            [this] { guarded([this] { onHourlyEntry(); }); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

DrillDownWindow::~DrillDownWindow() = default;

// Journal rows may be acted on only by the Service role; hourly entries by any role other than
// None.
bool DrillDownWindow::mayChange(bool journalRow) {
    const AccessRole role = currentRole();
    return journalRow ? role == AccessRole::Service : role != AccessRole::None;
}

// Resets the changed flag, so each opening reports only its own changes.
void DrillDownWindow::prepare(const drill::Source &source, const QString &shown) {
    m_source = source;
    m_shown = shown;
    m_changed = false;
    Label1->setText(source.title);
    journal->setSql(drill::journalRowsSql(source));
    hourly->setSql(drill::hourlyRowsSql(source));
    const bool oneWorker = source.worker != 0;
    // Column 1 is the name column, hidden when the source is one worker.
    DBGrid1->setColumnHidden(1, oneWorker);
    DBGrid2->setColumnHidden(1, oneWorker);
    for (QWidget *w : std::initializer_list<QWidget *>{LabelJournal, DBGrid1, Label2})
        w->setVisible(source.journal);
    for (QWidget *w : std::initializer_list<QWidget *>{LabelHourly, DBGrid2, Label3})
        w->setVisible(source.hourly);
    // The closed flag is taken once from the month of source.from and held until the next prepare.
    m_closed = monthclosing::isClosed(*m_dm, source.from);
    const QString tip = m_closed ? QStringLiteral(
                                       "Enter или двойной щелчок: просмотр записи "
                                       "(месяц закрыт)")
                                 : QStringLiteral("Enter или двойной щелчок: изменить запись");
    // The tooltip appears only on a grid whose rows the current role may act on.
    DBGrid1->setToolTip(mayChange(true) ? tip : QString());
    DBGrid2->setToolTip(mayChange(false) ? tip : QString());
    reload();
}

void DrillDownWindow::reload() {
    // Both datasets are closed first, so a section that is now hidden does not keep old rows open.
    for (DataSet *d : {journal, hourly}) d->Close();
    if (m_source.journal) {
        drill::bind(*journal, m_source);
        journal->Open();
    }
    if (m_source.hourly) {
        drill::bind(*hourly, m_source);
        hourly->Open();
    }
    // The sums are read for both sections even when one of them is hidden.
    m_sums = drill::sums(*m_dm, m_source);
    Label2->setText(sumsText(m_sums.journalHours, m_sums.journalMoney));
    Label3->setText(sumsText(m_sums.hourlyHours, m_sums.hourlyMoney));
    Label4->setText(QStringLiteral("Итого по записям: ") + figure());
    Label6->setText(rateText());
    Label6->setVisible(!Label6->text().isEmpty());
    // An empty day cell and no hours are the same figure.
    const auto same = [this](QString a, QString b) {
        if (m_source.figure == drill::Figure::Hours) {
            if (a == QLatin1String("0"))
                a.clear();
            if (b == QLatin1String("0"))
                b.clear();
        }
        return a == b;
    };
    // A null shown text means no figure was given, so no comparison is made; an empty one is
    // compared and named "пусто" in the warning. For an hours figure, "0" on screen against an
    // empty figure counts as equal, but for other figures it does not.
    const QString shownNumber = DataSetModel::localNumber(m_shown.trimmed());
    if (!m_shown.isNull() && !same(shownNumber, figure()))
        Label5->setText(QStringLiteral("На экране: %1. Записи изменились или табель не "
                                       "перестроен: обновите или перестройте месяц.")
                            .arg(m_shown.isEmpty() ? QStringLiteral("пусто") : m_shown));
    else
        Label5->clear();
    fitGridColumns(DBGrid1, m_journalModel->columns());
    fitGridColumns(DBGrid2, m_hourlyModel->columns());
}

// How a rate was worked out: the money per hour of piece work from its sums; the average
// piece rate of the hourly entries from the worker's piece work of the month, for each kind of
// entry listed (day or night, workday or day off).
QString DrillDownWindow::rateText() const {
    QStringList lines;
    if (m_source.figure == drill::Figure::Rate && m_source.journal)
        lines << QStringLiteral("За час: сумма %1 р. / %2 ч = %3 р./ч")
                     .arg(number(m_sums.journalMoney, 2), number(m_sums.journalHours, 0), figure());
    // Needs the hourly section shown, a single worker, an open dataset and a kind of 7778 or 0.
    if (m_source.hourly && m_source.worker && hourly->Active() &&
        (m_source.kind == 7778 || m_source.kind == 0)) {
        QSet<int> seen;
        rate::PieceWork p;
        bool read = false;
        for (int r = 0; r < hourly->RecordCount(); ++r) {
            // Only entries whose id_o is 7778 get a rate line.
            if (hourly->value(r, QStringLiteral("id_o")).toInt() != 7778)
                continue;
            const bool night = hourly->value(r, QStringLiteral("i_night")).toInt() != 0;
            const bool dayOff = hourly->value(r, QStringLiteral("i_holiday")).toInt() != 0;
            // night*2 + dayOff numbers the four combinations 0 to 3; a night entry on a day off is
            // 3. One line is written per combination, in the order the combinations first appear.
            if (seen.contains(night * 2 + dayOff))
                continue;
            seen.insert(night * 2 + dayOff);
            // The piece work of the calendar month of source.from is read once, and only when some
            // entry qualifies.
            if (!read) {
                const QDate first(m_source.from.year(), m_source.from.month(), 1);
                p = drill::pieceWork(*m_dm, m_source.worker, first, first.addMonths(1));
                read = true;
            }
            lines << QStringLiteral("Ср. сдельная за час: ") +
                         rate::averageRateText(p, night, dayOff);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString DrillDownWindow::figure() const {
    return DataSetModel::localNumber(drill::figureText(m_source, m_sums.figure));
}

// The datasets are closed after the modal loop ends, so they hold no rows between openings.
bool DrillDownWindow::open(const drill::Source &source, const QString &shown) {
    prepare(source, shown);
    runModal(this);
    journal->Close();
    hourly->Close();
    return m_changed;
}

void DrillDownWindow::onJournalRow() {
    // Nothing happens without an open, non-empty dataset, a set callback and a role allowed to
    // change journal rows.
    if (!journal->Active() || journal->IsEmpty() || !changeJournalRow || !mayChange(true))
        return;
    const int at = journal->RecNo();
    changeJournalRow(journal, m_closed);
    // In an open month every activation counts as a change, whether or not the callback saved
    // anything. A closed month never sets the flag, since the callback only shows the record
    // there.
    m_changed = !m_closed;
    reload();
    // The row position is taken before the reload and set again afterwards, so the cursor stays on
    // the same row number.
    journal->setRecNo(at);
}

void DrillDownWindow::onHourlyEntry() {
    // The same checks as for journal rows, but with the hourly rule that any role other than None
    // may act.
    if (!hourly->Active() || hourly->IsEmpty() || !changeHourlyRow || !mayChange(false))
        return;
    const int at = hourly->RecNo();
    changeHourlyRow(hourly, m_closed);
    m_changed = !m_closed;
    reload();
    hourly->setRecNo(at);
}
