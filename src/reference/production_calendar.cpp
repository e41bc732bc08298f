/*
 * Shows and edits the production calendar of one year. Twelve month grids colour each day by its
 * kind, and a totals table gives working days, days off and hours by period. open sets whether
 * editing is allowed, fills the year box and calls load, which reads the year's days through
 * workcal and refills every grid and the totals. A click, space or Enter on a day calls changeDay,
 * which writes the next kind only if the day still reads as shown. Button2Click writes the source
 * text. Both reload the year afterwards.
 */
#include "reference/production_calendar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <functional>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/transaction.h"
#include "reference/ui_production_calendar.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/screen_fit.h"

namespace {

using workcal::Kind;

// Only years with a cal_year row are offered, and fillYears reads them only when
// workcal::available.
const char *const kYears = "select year from accounts_dep.cal_year order by year";
const char *const kSource = "select source from accounts_dep.cal_year where year = :y::integer";
// A year row is entered once. A second insert of the same year keeps the first source and changes
// no row.
const char *const kEnterYear =
    "insert into accounts_dep.cal_year (year, source) values (:y::integer, :s) "
    "on conflict (year) do nothing";
// One row per date: writing a day again replaces its kind and source.
const char *const kWriteDay =
    "insert into accounts_dep.cal_day (d, kind, source) values (:d::date, :k, :s) "
    "on conflict (d) do update set kind = excluded.kind, source = excluded.source";
// The old-source guard makes the update touch no row when the source changed since load.
// Button2Click reports that.
const char *const kWriteSource =
    "update accounts_dep.cal_year set source = :s where year = :y::integer and source = :old";

// Lock scopes of changeDay and Button2Click. The year lock is always taken before the day lock.
const QString DayScope = QStringLiteral("cal.day");
const QString YearScope = QStringLiteral("cal.year");
// Source written for a year that is entered by clicking a day while the source edit is empty.
const QString ManualSource = QStringLiteral("Введен вручную");

// Every grid cell has this fixed size; the totals rows use the same height.
constexpr int CellWidth = 28, CellHeight = 21;
// Rows 0 and 1 hold the month's title and the weekday names; dateAt and fillMonth count weeks from
// this row.
constexpr int FirstWeekRow = 2;  // under the month's and the weekdays' names

QString kindName(Kind k) {
    switch (k) {
        case Kind::Working:
            return QStringLiteral("Рабочий день");
        case Kind::Shortened:
            return QStringLiteral("Сокращенный предпраздничный день");
        case Kind::DayOff:
            return QStringLiteral("Выходной день");
        case Kind::Holiday:
            return QStringLiteral("Нерабочий праздничный день");
    }
    // A value outside the four named kinds gets an empty name.
    return {};
}

QColor background(Kind k) {
    switch (k) {
        case Kind::Working:
            // Working days keep the default colours: an invalid QColor is returned, and callers
            // fall back to the default brush.
            break;
        case Kind::Shortened:
            return QColor(255, 236, 179);
        case Kind::DayOff:
            return QColor(255, 214, 214);
        case Kind::Holiday:
            return QColor(210, 40, 40);
    }
    return {};
}

QColor foreground(Kind k) {
    switch (k) {
        case Kind::Working:
        case Kind::Shortened:
            break;
        case Kind::DayOff:
            return QColor(190, 0, 0);
        case Kind::Holiday:
            return QColor(Qt::white);
    }
    return {};
}

QString swatch(Kind k, const QString &text) {
    const QColor b = background(k), f = foreground(k);
    // A kind without its own colour is shown black on white in the legend.
    return QStringLiteral("<span style=\"background-color:%1; color:%2;\">&nbsp;%3&nbsp;</span>")
        .arg(b.isValid() ? b.name() : QStringLiteral("#ffffff"),
             f.isValid() ? f.name() : QStringLiteral("#000000"), text);
}

// A key that changes the current day of a month grid.
class DayKeys : public QObject {
public:
    DayKeys(QTableWidget *grid, std::function<void()> change)
        : QObject(grid), m_change(std::move(change)) {
        grid->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(e)->key();
            // Returning true keeps these keys from the grid itself and from the dialog, so Enter
            // does not reach a default button.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_change();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_change;
};

// The periods of the totals: months, with a quarter after every third, a half after every
// second quarter, and the year. first..last are months.
struct Period {
    QString name;
    int first;
    int last;
};

QVector<Period> periods() {
    static const QStringList quarters{QStringLiteral("I квартал"), QStringLiteral("II квартал"),
                                      QStringLiteral("III квартал"), QStringLiteral("IV квартал")};
    QVector<Period> p;
    for (int m = 1; m <= 12; ++m) {
        p.append({monthyear::monthName(m), m, m});
        // For m = 9 the index is 2, giving the III quarter over months 7 to 9.
        if (m % 3 == 0)
            p.append({quarters[m / 3 - 1], m - 2, m});
        // For m = 12 the half covers months 7 to 12.
        if (m % 6 == 0)
            p.append({m == 6 ? QStringLiteral("I полугодие") : QStringLiteral("II полугодие"),
                      m - 5, m});
    }
    p.append({QStringLiteral("Год"), 1, 12});
    return p;
}

}  // namespace

ProductionCalendar::ProductionCalendar(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ProductionCalendar>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("ProductionCalendar"));
    YearBox = ui->YearBox;
    SourceEdit = ui->SourceEdit;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Label1 = ui->Label1;
    Totals = ui->Totals;
    // Escape is Button1's shortcut, which rejects the dialog; Ctrl+S saves the source.
    Button1->setShortcut(QKeySequence(Qt::Key_Escape));
    Button2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ui->Legend->setText(swatch(Kind::Working, QStringLiteral("Рабочий")) + QStringLiteral(" ") +
                        swatch(Kind::Shortened, QStringLiteral("Сокращенный")) +
                        QStringLiteral(" ") + swatch(Kind::DayOff, QStringLiteral("Выходной")) +
                        QStringLiteral(" ") + swatch(Kind::Holiday, QStringLiteral("Праздничный")) +
                        QStringLiteral("&nbsp;&nbsp;Щелчок или пробел на дне: сменить вид дня"));
    buildMonths();

    const QStringList heads{QStringLiteral("Период"),   QStringLiteral("Раб. дни"),
                            QStringLiteral("Вых. дни"), QStringLiteral("40 ч"),
                            QStringLiteral("36 ч"),     QStringLiteral("24 ч")};
    const QVector<Period> ps = periods();
    Totals->setColumnCount(int(heads.size()));
    Totals->setRowCount(int(ps.size()));
    Totals->setHorizontalHeaderLabels(heads);
    Totals->verticalHeader()->hide();
    Totals->verticalHeader()->setDefaultSectionSize(CellHeight);
    Totals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Totals->setSelectionMode(QAbstractItemView::NoSelection);
    Totals->setFocusPolicy(Qt::NoFocus);
    Totals->setColumnWidth(0, 100);
    // Column 0 is 100 wide, columns 1 and 2 are 66, and columns 3 to 5 are 56: 400 in all, plus
    // the frame.
    for (int c = 1; c < heads.size(); ++c) Totals->setColumnWidth(c, c < 3 ? 66 : 56);
    int width = 2 * Totals->frameWidth();
    for (int c = 0; c < heads.size(); ++c) width += Totals->columnWidth(c);
    // Fixing the width to the columns' sum keeps the table from ever scrolling sideways.
    Totals->setMinimumWidth(width);
    Totals->setMaximumWidth(width);
    Totals->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < ps.size(); ++r) {
        auto *name = new QTableWidgetItem(ps[r].name);
        // Quarters, halves and the year span several months and are shown bold.
        if (ps[r].first != ps[r].last) {
            QFont f = name->font();
            f.setBold(true);
            name->setFont(f);
        }
        Totals->setItem(r, 0, name);
        for (int c = 1; c < heads.size(); ++c) {
            auto *it = new QTableWidgetItem;
            it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Totals->setItem(r, c, it);
        }
    }

    connect(YearBox, &QComboBox::currentIndexChanged, this, [this] {
        guarded([this] {
            // A box without a valid year loads nothing.
            if (monthyear::chosenYear(YearBox) > 0)
                load(monthyear::chosenYear(YearBox));
        });
    });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

ProductionCalendar::~ProductionCalendar() = default;

void ProductionCalendar::buildMonths() {
    // Twelve grids in three rows of four: month 5 goes to row 1, column 0.
    auto *grid = new QGridLayout(ui->MonthsBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const QStringList days{QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
                           QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб"),
                           QStringLiteral("Вс")};
    for (int m = 1; m <= 12; ++m) {
        // The month's name spans the first row, the weekdays' names the second; six weeks
        // follow.
        auto *t = new QTableWidget(8, 7);
        t->setObjectName(QStringLiteral("Month%1").arg(m));
        t->horizontalHeader()->hide();
        t->verticalHeader()->hide();
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->horizontalHeader()->setMinimumSectionSize(CellWidth);
        t->horizontalHeader()->setDefaultSectionSize(CellWidth);
        t->verticalHeader()->setMinimumSectionSize(CellHeight);
        t->verticalHeader()->setDefaultSectionSize(CellHeight);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->setSelectionMode(QAbstractItemView::SingleSelection);
        t->setTabKeyNavigation(false);
        // 7 × 28 by 8 × 21, that is 196 by 168 plus twice the frame, with scroll bars off.
        t->setFixedSize(7 * CellWidth + 2 * t->frameWidth(), 8 * CellHeight + 2 * t->frameWidth());
        t->setToolTip(QStringLiteral("Щелчок, пробел или Enter: сменить вид дня"));
        t->setSpan(0, 0, 1, 7);
        auto *title = new QTableWidgetItem(monthyear::monthName(m));
        QFont bold = t->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setTextAlignment(Qt::AlignCenter);
        // Title and weekday cells are enabled but not selectable.
        title->setFlags(Qt::ItemIsEnabled);
        title->setBackground(t->palette().color(QPalette::Button));
        t->setItem(0, 0, title);
        for (int c = 0; c < 7; ++c) {
            auto *head = new QTableWidgetItem(days[c]);
            head->setTextAlignment(Qt::AlignCenter);
            head->setFlags(Qt::ItemIsEnabled);
            head->setForeground(QColor(110, 110, 110));
            t->setItem(1, c, head);
        }
        for (int r = FirstWeekRow; r < 8; ++r)
            for (int c = 0; c < 7; ++c) {
                auto *it = new QTableWidgetItem;
                it->setTextAlignment(Qt::AlignCenter);
                t->setItem(r, c, it);
            }
        connect(t, &QTableWidget::cellClicked, this,
                [this, m](int r, int c) { dayActivated(m, r, c); });
        // Keys act on the grid's current cell, where a click passes its own row and column.
        new DayKeys(t, [this, m, t] { dayActivated(m, t->currentRow(), t->currentColumn()); });
        grid->addWidget(t, (m - 1) / 4, (m - 1) % 4);
        m_months.append(t);
    }
}

QDate ProductionCalendar::dateAt(int month, int row, int column) const {
    // Before any load, or outside the week rows, there is no date.
    if (m_year <= 0 || row < FirstWeekRow || column < 0)
        return {};
    const QDate first(m_year, month, 1);
    // For a month whose first day is a Wednesday (dayOfWeek 3), row 2 column 2 gives 0 + 2 − 2 + 1
    // = 1, and row 2 column 0 gives −1, a blank cell. A 31-day month starting on a Sunday ends in
    // row 7, column 1.
    const int day = (row - FirstWeekRow) * 7 + column - (first.dayOfWeek() - 1) + 1;
    if (day < 1 || day > first.daysInMonth())
        return {};
    return QDate(m_year, month, day);
}

void ProductionCalendar::fillYears(int selected) {
    DataSet q(QStringLiteral("cal_years"));
    q.setDatabase(m_dm->ADO_DB);
    QList<int> years;
    if (workcal::available(m_dm->ADO_DB)) {
        q.setSql(QString::fromLatin1(kYears));
        q.Open();
        // The year is read from the query's first column.
        for (int r = 0; r < q.RecordCount(); ++r) years.append(q.valueAt(r, 0).toInt());
    }
    monthyear::fillYears(YearBox, years, selected);
}

void ProductionCalendar::open(const QDate &date, bool edit) {
    canEdit = edit;
    SourceEdit->setReadOnly(!canEdit);
    Button2->setEnabled(canEdit);
    // Without a valid date, the current year is shown.
    const int y = date.isValid() ? date.year() : QDate::currentDate().year();
    fillYears(y);
    load(y);
    runModal(this);
}

void ProductionCalendar::load(int year) {
    m_year = year;
    const QDate first(year, 1, 1);
    m_days = workcal::read(*m_dm, first, first.addYears(1));
    // An empty entered list counts as not entered.
    m_entered = !m_days.entered.isEmpty() && m_days.entered.first();
    m_source.clear();
    // The stored source is looked up only for an entered year; otherwise the edit starts empty.
    if (m_entered)
        m_source = m_dm->lookup(QString::fromLatin1(kSource), QStringLiteral("source"),
                                {{QStringLiteral("y"), year}})
                       .toString();
    SourceEdit->setText(m_source);
    if (!workcal::available(m_dm->ADO_DB))
        Label1->setText(QStringLiteral(
            "В базе данных нет производственного календаря: выходные — суббота и воскресенье."));
    else if (m_entered)
        Label1->setText(QStringLiteral("Календарь на %1 год введен.").arg(year));
    else
        Label1->setText(
            QStringLiteral("Календарь на %1 год не введен: выходные — суббота и воскресенье.")
                .arg(year));
    setWindowTitle(QStringLiteral("Производственный календарь на %1 год").arg(year));
    for (int m = 1; m <= 12; ++m) fillMonth(m);
    fillTotals();
}

void ProductionCalendar::fillMonth(int month) {
    QTableWidget *t = m_months[month - 1];
    for (int r = FirstWeekRow; r < 8; ++r)
        for (int c = 0; c < 7; ++c) {
            QTableWidgetItem *it = t->item(r, c);
            const QDate d = dateAt(month, r, c);
            // Blank cells lose every flag and colour; dateAt gives no date for them, so
            // dayActivated ignores them.
            if (!d.isValid()) {
                it->setText(QString());
                it->setToolTip(QString());
                it->setBackground(QBrush());
                it->setForeground(QBrush());
                it->setFlags(Qt::NoItemFlags);
                continue;
            }
            const Kind k = m_days.at(d);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            it->setText(QString::number(d.day()));
            it->setToolTip(d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(": ") +
                           kindName(k));
            const QColor b = background(k), f = foreground(k);
            it->setBackground(b.isValid() ? QBrush(b) : QBrush());
            it->setForeground(f.isValid() ? QBrush(f) : QBrush());
            QFont font = t->font();
            // The font is set on every cell, so a day that stops being a holiday loses the bold.
            font.setBold(k == Kind::Holiday);
            it->setFont(font);
        }
}

void ProductionCalendar::fillTotals() {
    const QVector<Period> ps = periods();
    for (int r = 0; r < ps.size(); ++r) {
        const QDate from(m_year, ps[r].first, 1);
        // The end is the first day after the period: for December it is 1 January of the next
        // year.
        const QDate to = QDate(m_year, ps[r].last, 1).addMonths(1);
        const workcal::Norm n = workcal::norm(m_days, from, to);
        Totals->item(r, 1)->setText(QString::number(n.workingDays));
        Totals->item(r, 2)->setText(QString::number(n.daysOff));
        // hours[0] to hours[2] fill the 40, 36 and 24 h columns.
        for (int w = 0; w < 3; ++w) Totals->item(r, 3 + w)->setText(workcal::hoursText(n.hours[w]));
    }
}

// Clicking cycles Working, DayOff, Holiday, Shortened, then back to Working.
Kind ProductionCalendar::nextKind(Kind k) {
    switch (k) {
        case Kind::Working:
            return Kind::DayOff;
        case Kind::DayOff:
            return Kind::Holiday;
        case Kind::Holiday:
            return Kind::Shortened;
        case Kind::Shortened:
            break;
    }
    return Kind::Working;
}

void ProductionCalendar::dayActivated(int month, int row, int column) {
    const QDate d = dateAt(month, row, column);
    if (d.isValid())
        guarded([this, &d] { changeDay(d); });
}

void ProductionCalendar::changeDay(const QDate &d) {
    // Nothing changes when editing is off, the date is not in the shown year, or the database has
    // no calendar.
    if (!canEdit || !d.isValid() || d.year() != m_year || !workcal::available(m_dm->ADO_DB))
        return;
    const Kind shown = m_days.at(d);
    const Kind want = nextKind(shown);
    const QString typed = SourceEdit->text().trimmed();
    // An entered year keeps its stored source. Otherwise the typed text is used, or the
    // manual-entry text when the edit is empty.
    const QString source = m_entered ? m_source : (typed.isEmpty() ? ManualSource : typed);
    bool elsewhere = false;
    atomically(m_dm->ADO_DB, [&](Transaction &tx) {
        elsewhere = false;
        // The day as it stands now, under its lock: a day another workstation changed since
        // it was shown is left as that workstation wrote it.
        tx.lock(YearScope, {m_year});
        tx.lock(DayScope, {d});
        const workcal::Days now = workcal::read(*m_dm, d, d.addDays(1));
        // value(0) gives false for an empty list. A day whose kind differs, or whose year's
        // entered state differs, from what was shown is not written.
        if (now.at(d) != shown || now.entered.value(0) != m_entered) {
            elsewhere = true;
            return;
        }
        // The year row is written first, so a year entered by a click gets its source.
        if (!m_entered)
            m_dm->exec(QString::fromLatin1(kEnterYear),
                       {{QStringLiteral("y"), m_year}, {QStringLiteral("s"), source}});
        m_dm->exec(QString::fromLatin1(kWriteDay),
                   {{QStringLiteral("d"), d},
                    {QStringLiteral("k"), QString(QChar::fromLatin1(char(want)))},
                    {QStringLiteral("s"), source}});
    });
    QTableWidget *t = m_months[d.month() - 1];
    // The current cell is taken before the reload and set again after it, so the keyboard stays on
    // the day.
    const int row = t->currentRow(), column = t->currentColumn();
    load(m_year);
    t->setCurrentCell(row, column);
    // The message comes after the reload, so the grid already shows what the other workstation
    // wrote.
    if (elsewhere)
        Prompter::current().info(
            QStringLiteral("Производственный календарь"),
            QStringLiteral("День %1 изменен на другом рабочем месте; календарь показан заново.")
                .arg(d.toString(QStringLiteral("dd.MM.yyyy"))));
}

void ProductionCalendar::Button2Click() {
    if (!canEdit || !workcal::available(m_dm->ADO_DB))
        return;
    const QString text = SourceEdit->text().trimmed();
    if (text.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Основание нужно заполнить!"));
        return;
    }
    // written is the count of rows the statement touched. It is 0 when another workstation entered
    // the year first or changed the source since load.
    const int written = atomically(m_dm->ADO_DB, [&](Transaction &tx) {
        tx.lock(YearScope, {m_year});
        if (!m_entered)
            return m_dm->exec(QString::fromLatin1(kEnterYear),
                              {{QStringLiteral("y"), m_year}, {QStringLiteral("s"), text}});
        return m_dm->exec(QString::fromLatin1(kWriteSource), {{QStringLiteral("y"), m_year},
                                                              {QStringLiteral("s"), text},
                                                              {QStringLiteral("old"), m_source}});
    });
    // Reloaded in both outcomes, so m_source and m_entered match the database again.
    load(m_year);
    if (written == 0)
        Prompter::current().info(
            QStringLiteral("Производственный календарь"),
            QStringLiteral(
                "Календарь на %1 год изменен на другом рабочем месте; он показан заново.")
                .arg(m_year));
}
