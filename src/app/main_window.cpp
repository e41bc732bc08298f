#include "app/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "admin/migrations.h"
#include "admin/rights_warning.h"
#include "app/ui_main_window.h"
#include "core/prompter.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/server_rights.h"
#include "data/session.h"
#include "data/transaction.h"
#include "data/version_check.h"
#include "rules/production/day_cells.h"
#include "rules/production/journal_day.h"
#include "rules/production/month_closing.h"
#include "rules/production/position_writer.h"
#include "ui/dataset_model.h"
#include "ui/date_edit.h"
#include "ui/screen_fit.h"
#include "ui/wait_cursor.h"

namespace {

const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

bool isConfirmed(const QVariant &ok) {
    const QString s = ok.toString();
    return s == QLatin1String("ok") || s == QStringLiteral("да");
}

// The journal's columns: title, field, width and the colour of the confirmation mark. The entry
// date's column is as wide as a whole date needs in the grid's font.
// Columns of no given width are as wide as their bold title, so that the journal fits the screen.
QVector<ColumnSpec> journalColumns(const QFont &font) {
    const QFontMetrics fm(font);
    const int dateWidth = std::max(72, fm.horizontalAdvance(QStringLiteral("00.00.0000")) + 16);
    QFont bold(font);
    bold.setBold(true);
    const auto fitted = [&bold](const QString &title) {
        return std::max(40, QFontMetrics(bold).horizontalAdvance(title) + 16);
    };
    const auto centred = Qt::AlignCenter;
    const auto right = Qt::AlignRight | Qt::AlignVCenter;
    ColumnSpec ok{QStringLiteral("ok"), QStringLiteral("OK"), 37, centred};
    // The mark in bold (the grid's own font, only its weight set): made once, not for each row
    // the column is fitted to.
    QFont markFont;
    markFont.setBold(true);
    ok.style = [markFont](const DataSet &ds, int row, int role) -> QVariant {
        if (role == Qt::ForegroundRole)
            return isConfirmed(ds.value(row, QStringLiteral("ok"))) ? Green : Red;
        if (role == Qt::FontRole)
            return markFont;
        return {};
    };
    QVector<ColumnSpec> cols{
        {QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 250},
        {QStringLiteral("marka"), QStringLiteral("Марка изделия"), 260},
        {QStringLiteral("vid"), QStringLiteral("Операция"), 155},
        {QStringLiteral("nmn"), QStringLiteral("Вид"), 157},
        {QStringLiteral("color"), QStringLiteral("Цвет"), fitted(QStringLiteral("Цвет")), centred},
        {QStringLiteral("time"), QStringLiteral("Часы"), fitted(QStringLiteral("Часы")), right},
        {QStringLiteral("kol_vo"), QStringLiteral("Кол-во"), 57, right},
        {QStringLiteral("brak"), QStringLiteral("Брак"), 49, right},
        {QStringLiteral("summa"), QStringLiteral("Итого (р.)"), 78, right},
        {QStringLiteral("prize"), QStringLiteral("Премия (%)"), -1, right, false},
        ok,
        {QStringLiteral("vvod"), QStringLiteral("Заведен"), dateWidth, centred},
    };
    // The name and text columns share the grid's room: they take what a larger window gives and
    // give up what their values do not need when a long operation name widens its column, so
    // that "Заведен" stays in view.
    setStretching(cols, {0, 1, 2, 3});
    return cols;
}

// A chosen shift button or a ticked day-off box: coloured background, bold caption.
QString highlight(const QColor &c) {
    return QStringLiteral("background-color: rgb(%1, %2, %3); font-weight: bold;")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

}  // namespace

MainWindow::MainWindow(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm1>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(screenfit::LargeWindow);
    RadioButton1 = ui->RadioButton1;
    RadioButton2 = ui->RadioButton2;
    RadioButton3 = ui->RadioButton3;
    RadioButton4 = ui->RadioButton4;
    CBox1 = ui->CBox1;
    DateT = ui->DateT;
    DBGrid2 = ui->DBGrid2;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button6 = ui->Button6;
    Button7 = ui->Button7;
    Button8 = ui->Button8;
    Button9 = ui->Button9;
    stampSource = currentBuildStamp;
    today = [] { return QDate::currentDate(); };
    CurrentQuery = m_dm->Smena1;

    buildMenus();
    buildGridSources();
    paintShiftButtons();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, [this] {
        guarded([this] {
            try {
                CheckVersion();
            } catch (const ConnectionLost &) {
                // While the server is away the check waits for the next tick: the user hears
                // of it from the action he takes, not from a box every half minute.
            }
        });
    });
    Timer1->start();

    const std::array<QRadioButton *, 4> radios{RadioButton1, RadioButton2, RadioButton3,
                                               RadioButton4};
    for (int i = 0; i < 4; ++i) {
        connect(radios[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                onShift(i + 1);
        });
    }
    connect(CBox1, &QCheckBox::clicked, this, [this] { onDayOff(); });
    // Every way of settling on a date (calendar by mouse or keyboard, arrow keys, wheel, typing)
    // opens the journal of the new date once. The calendar closing is a date chosen even when it
    // is the same date (the calendar's day off is applied again); a step keeps the focus in the box
    // so that the next arrow steps again.
    connect(static_cast<DateEdit *>(DateT), &DateEdit::dateSettled, this,
            [this](DateEdit::Settled how) {
                const bool changed = DateT->date() != m_journalDate;
                if (how == DateEdit::Settled::Calendar || changed)
                    guarded([this, how] { onDateChosen(how != DateEdit::Settled::Step); });
            });
    DateT->installEventFilter(this);
    DBGrid2->installEventFilter(this);
    connect(Button8, &QPushButton::clicked, this, [this] { guarded([this] { onRefresh(); }); });
    connect(DBGrid2, &QTableView::doubleClicked, this,
            [this] { guarded([this] { onConfirm(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onAdd(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { onChange(); }); });
    connect(Button9, &QPushButton::clicked, this, [this] { guarded([this] { onNewCrew(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onDelete(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { onExit(); });
    connect(Button5, &QPushButton::clicked, this, [this] { runOpener(Opener::Button5); });
    connect(Button6, &QPushButton::clicked, this,
            [this] { guarded([this] { openAndRefresh(Opener::Button6); }); });
    connect(Button7, &QPushButton::clicked, this,
            [this] { guarded([this] { openAndRefresh(Opener::Button7); }); });
    buildKeys();
}

MainWindow::~MainWindow() = default;

void MainWindow::showMonthState() {
    showMonthState(monthclosing::isClosed(*m_dm, DateT->date()));
}

void MainWindow::showMonthState(bool closed) {
    const QDate d = DateT->date();
    setWindowTitle(
        closed
            ? QStringLiteral("Табель — месяц %1 закрыт").arg(d.toString(QStringLiteral("MM.yyyy")))
            : QStringLiteral("Табель"));
}

void MainWindow::refuseClosedDate() {
    monthclosing::refuseIfClosed(*m_dm, DateT->date());
}

void MainWindow::buildGridSources() {
    const auto cols = journalColumns(DBGrid2->font());
    for (int s = 1; s <= 4; ++s) {
        auto *m = new DataSetModel(this);
        m->setObjectName(QStringLiteral("DataSource%1").arg(s));
        m->setDataSet(m_dm->smenaQuery(s));
        m->setColumns(cols);
        m_sources[s - 1] = m;
    }
    attachGrid(DBGrid2, m_sources[0]);
}

void MainWindow::CheckVersion() {
    const BuildStamp s = stampSource();
    BuildDate = s.date;
    BuildTime = s.time;
    // The check's statements wait for the server within the link's bound, on a connection
    // made again first where the server dropped it.
    if (!Transaction::isOpen(m_dm->ADO_DB))
        session::ensureConnected(m_dm->ADO_DB);
    const linkwatch::Wait wait(m_dm->ADO_DB, linkwatch::Kind::Read);
    if (buildIsOlderThanStamp(*m_dm, s)) {
        emit versionRefused();
        return;
    }
    // A database that missed a migration would fail at the first statement that needs it.
    try {
        const int have = migrations::databaseLevel(m_dm->ADO_DB);
        const int need = migrations::programLevel();
        if (have < need)
            emit schemaBehind(
                QStringLiteral("База данных не обновлена для этой версии программы (уровень базы "
                               "%1, нужен %2). Администратору: tabel db upgrade %3")
                    .arg(have)
                    .arg(need)
                    .arg(m_dm->ADO_DB.databaseName()));
    } catch (const migrations::Failure &) {
        // The record cannot be read now: the next check asks again.
    }
}

void MainWindow::showRightsWarning() {
    const QString text = rightswarning::text(m_dm->ADO_DB);
    ui->rightsWarning->setText(text);
    ui->rightsWarning->setVisible(!text.isEmpty());
}

void MainWindow::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        guarded([this] { onActivate(); });
}

bool MainWindow::eventFilter(QObject *o, QEvent *e) {
    if (o == DBGrid2 && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() & ~Qt::KeypadModifier)
            return QDialog::eventFilter(o, e);
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                pressKey(Qt::Key_F2);
                return true;
            case Qt::Key_Space:
                pressKey(Qt::Key_Space);
                return true;
            default:
                break;
        }
    }
    if (o == DateT && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { onDateChosen(); });
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

void MainWindow::openJournal(bool newDate) {
    if (newDate) {
        for (int shift = 1; shift <= 4; ++shift) {
            // Closed first: the old day's rows are not filtered again on their way out.
            DataSet *q = m_dm->smenaQuery(shift);
            q->Close();
            q->clearFilter();
            q->setParam(QStringLiteral("data"), DateT->date());
        }
    }
    // The day's state is read beside the shift lists: the server works on both together.
    journalday::StateBeside state(*m_dm, DateT->date());
    journalday::open(*m_dm);
    if (newDate)
        m_journalDate = DateT->date();
    m_dayState = state.take();
    showMonthState(m_dayState.monthClosed);
}

void MainWindow::onActivate() {
    showRightsWarning();
    DateT->setDate(today());
    openJournal(true);
    if (m_dayState.dayOff) {
        CBox1->setChecked(true);
        onDayOff();
    }
    // The journal takes the keys first: Insert adds, Space confirms, F2 changes.
    DBGrid2->setFocus();
}

void MainWindow::paintShiftButtons() {
    const std::array<QRadioButton *, 4> radios{RadioButton1, RadioButton2, RadioButton3,
                                               RadioButton4};
    for (int i = 0; i < 4; ++i) {
        const bool chosen = i + 1 == CurrentShift;
        radios[i]->setStyleSheet(chosen ? highlight(Green) : QString());
    }
}

void MainWindow::onShift(int shift) {
    attachGrid(DBGrid2, dataSource(shift));
    CurrentShift = shift;
    paintShiftButtons();
}

void MainWindow::onDayOff() {
    // Restyled only when it changes: a style sheet set again polishes the box afresh.
    const QString style = CBox1->isChecked() ? highlight(Red) : QString();
    if (CBox1->styleSheet() != style)
        CBox1->setStyleSheet(style);
}

void MainWindow::onDateChosen(bool toGrid) {
    {
        WaitCursor wait;
        openJournal(true);
        CBox1->setChecked(m_dayState.dayOff);
        onDayOff();
    }
    if (toGrid)
        DBGrid2->setFocus();
}

void MainWindow::onRefresh() {
    WaitCursor wait;
    openJournal(false);
}

void MainWindow::onConfirm() {
    if (roleForWord(RoleWord) == AccessRole::Foreman)
        return;
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    if (CurrentQuery->IsEmpty())
        return;
    refuseClosedDate();
    const bool confirmed = isConfirmed(CurrentQuery->FieldByName(QStringLiteral("ok")));
    // Confirmed over the row as shown: a row another workstation changed, confirmed or deleted
    // meanwhile is left alone and the journal shows it afresh.
    rereadOnStale(CurrentQuery, [&] {
        setPositionMark(*m_dm, journalImage(*CurrentQuery),
                        confirmed ? QStringLiteral("no") : QStringLiteral("ok"));
    });
    CurrentQuery->Reopen();
}

void MainWindow::onAdd() {
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    // Told before a whole position is typed: the month of the journal date is closed.
    refuseClosedDate();
    if (openPosition)
        openPosition(0);
}

void MainWindow::onChange() {
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    const int rec = CurrentQuery->RecNo();
    if (CurrentQuery->IsEmpty())
        return;
    // The pay records of helpers, painting operators and brigade helpers are their own screens'.
    const int op = CurrentQuery->FieldByName(QStringLiteral("o_id")).toInt();
    if (op == 7779 || op == 7780 || op == 7781)
        return;
    refuseClosedDate();
    if (openPosition)
        openPosition(m_copy ? 2 : 1);
    if (rec > 0)
        CurrentQuery->setRecNo(rec);
}

void MainWindow::onCopy() {
    m_copy = true;
    onChange();
    m_copy = false;
}

void MainWindow::onNewCrew() {
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    // Told before a whole crew is typed: the month of the journal date is closed.
    refuseClosedDate();
    runOpener(Opener::Button9);
}

void MainWindow::onRowCrew() {
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    const int rec = CurrentQuery->RecNo();
    if (CurrentQuery->IsEmpty())
        return;
    refuseClosedDate();
    runOpener(Opener::N30);
    if (rec > 0)
        CurrentQuery->setRecNo(rec);
}

void MainWindow::onDelete() {
    DataSet *q = m_dm->smenaQuery(CurrentShift);
    if (q->IsEmpty() || q->FieldByName(QStringLiteral("id")).isNull())
        return;
    const RowImage row = journalImage(*q);
    refuseClosedDate();
    if (!Prompter::current().askYesNo(QStringLiteral("Удаление"),
                                      QStringLiteral("Удалить позицию из списка?")))
        return;
    // The row goes with the day cell of its own worker, shift and date, as read.
    rereadOnStale(q, [&] { deletePosition(*m_dm, row); });
    q->Reopen();
}

void MainWindow::onExit() {
    close();
}
