#include "app/month_close_dialog.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/month_findings_view.h"
#include "app/ui_month_close_dialog.h"
#include "core/prompter.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/typed_text.h"
#include "rules/production/day_cells.h"
#include "rules/timesheets/figure_source.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/wait_cursor.h"

namespace {

QString monthText(int month, int year) {
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

QTableWidgetItem *cell(const QString &text,
                       Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

void setUpGrid(QTableWidget *grid, const QStringList &titles) {
    grid->setColumnCount(int(titles.size()));
    grid->setHorizontalHeaderLabels(titles);
    grid->verticalHeader()->hide();
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
}

// The findings with a count, one a line, for the question before closing.
QString findingLines(const QVector<monthclosing::Finding> &f) {
    QStringList lines;
    for (const auto &x : f)
        if (x.count)
            lines << QStringLiteral("• %1: %2")
                         .arg(monthclosing::findingCaption(x.code))
                         .arg(x.count);
    return lines.join(QLatin1Char('\n'));
}

bool anyFinding(const QVector<monthclosing::Finding> &f) {
    for (const auto &x : f)
        if (x.count)
            return true;
    return false;
}

}  // namespace

MonthCloseDialog::MonthCloseDialog(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm137>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form137"));
    ComboBox1 = ui->ComboBox1;
    ComboBox2 = ui->ComboBox2;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    DBGrid1 = ui->DBGrid1;
    DBGrid2 = ui->DBGrid2;
    Edit1 = ui->Edit1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    Button4->setShortcut(QKeySequence(QStringLiteral("Alt+П")));
    Button5->setShortcut(QKeySequence(Qt::Key_F5));
    monthyear::fillMonths(ComboBox1);
    setUpGrid(DBGrid1, {QStringLiteral("Что не закончено"), QStringLiteral("Кол-во")});
    setUpGrid(DBGrid2, {QStringLiteral("Месяц"), QStringLiteral("Закрыт"),
                        QStringLiteral("Кто закрыл"), QStringLiteral("Замечания при закрытии")});
    DBGrid2->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    DBGrid2->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onCloseOrOpen(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { onShowRecords(); }); });
    connect(Button4, &QPushButton::clicked, this, [this] { guarded([this] { onRebuild(); }); });
    connect(Button5, &QPushButton::clicked, this, [this] { guarded([this] { onRefresh(); }); });
    connect(DBGrid1, &QTableWidget::activated, this,
            [this] { guarded([this] { onShowRecords(); }); });
    // Another month chosen: its checklist.
    for (QComboBox *box : {ComboBox1, ComboBox2})
        connect(box, &QComboBox::activated, this, [this] {
            if (m_mode == Close)
                guarded([this] { loadChecklist(); });
        });
}

MonthCloseDialog::~MonthCloseDialog() = default;

int MonthCloseDialog::month() const {
    return monthyear::chosenMonth(ComboBox1);
}
int MonthCloseDialog::year() const {
    return monthyear::chosenYear(ComboBox2);
}

void MonthCloseDialog::loadClosings() {
    const QVector<monthclosing::Closing> closed = monthclosing::closings(*m_dm);
    DBGrid2->setRowCount(int(closed.size()));
    for (int r = 0; r < closed.size(); ++r) {
        const auto &c = closed.at(r);
        DBGrid2->setItem(r, 0, cell(monthText(c.month, c.year), Qt::AlignCenter));
        DBGrid2->setItem(r, 1,
                         cell(c.at.toString(QStringLiteral("dd.MM.yyyy hh:mm")), Qt::AlignCenter));
        DBGrid2->setItem(r, 2, cell(c.by));
        const QString findings = !c.checked ? QStringLiteral("не проверялся")
                                 : c.findings.isEmpty() ? QStringLiteral("нет")
                                                        : monthclosing::findingsText(c.findings);
        DBGrid2->setItem(r, 3, cell(findings));
        DBGrid2->item(r, 3)->setToolTip(findings);
    }
    DBGrid2->resizeColumnToContents(1);
    DBGrid2->resizeColumnToContents(2);
    DBGrid2->setVisible(!closed.isEmpty());
    Label1->setText(closed.isEmpty() ? QStringLiteral("Закрытых месяцев нет.")
                                     : QStringLiteral("Закрытые месяцы:"));
}

void MonthCloseDialog::loadChecklist() {
    WaitCursor wait;
    m_findings = monthclosing::findings(*m_dm, month(), year(), &m_records);
    DBGrid1->setRowCount(int(m_findings.size()));
    qint64 total = 0;
    for (int r = 0; r < m_findings.size(); ++r) {
        const auto &f = m_findings.at(r);
        total += f.count;
        DBGrid1->setItem(r, 0, cell(monthclosing::findingCaption(f.code)));
        DBGrid1->setItem(r, 1, cell(QString::number(f.count), Qt::AlignRight | Qt::AlignVCenter));
        QFont font = DBGrid1->font();
        font.setBold(f.count > 0);
        for (int c = 0; c < 2; ++c) {
            DBGrid1->item(r, c)->setFont(font);
            DBGrid1->item(r, c)->setForeground(f.count > 0 ? QColor(176, 0, 0)
                                                           : QColor(Qt::darkGreen));
        }
    }
    DBGrid1->resizeColumnToContents(1);
    // Every finding in sight, without scrolling.
    DBGrid1->setMinimumHeight(DBGrid1->horizontalHeader()->sizeHint().height() +
                              DBGrid1->verticalHeader()->length() + 2 * DBGrid1->frameWidth());
    if (!m_findings.isEmpty() && DBGrid1->currentRow() < 0)
        DBGrid1->selectRow(0);
    if (m_findings.isEmpty())
        Label2->setText(
            QStringLiteral("Проверка месяца недоступна: база данных не обновлена "
                           "(tabel db upgrade)."));
    else if (total == 0)
        Label2->setText(QStringLiteral("Замечаний нет: месяц %1 можно закрыть.")
                            .arg(monthText(month(), year())));
    else
        Label2->setText(QStringLiteral("Не закончено в месяце %1: замечаний %2. Месяц можно "
                                       "закрыть и с ними; они сохранятся вместе с закрытием.")
                            .arg(monthText(month(), year()))
                            .arg(total));
    for (QPushButton *b : {Button3, Button4, Button5}) b->setEnabled(!m_findings.isEmpty());
}

void MonthCloseDialog::prepare(Mode mode, const QDate &today, const QString &by) {
    m_mode = mode;
    m_by = by;
    const QVector<monthclosing::Closing> closed = monthclosing::closings(*m_dm);
    QList<int> years;
    for (const auto &c : closed) years << c.year;
    QDate offered = today.addMonths(-1);
    if (mode == Open && !closed.isEmpty())
        offered = QDate(closed.last().year, closed.last().month, 1);
    years << offered.year() << today.year() - 1;
    monthyear::fillYears(ComboBox2, years, offered.year());
    ComboBox1->setCurrentIndex(offered.month() - 1);
    setWindowTitle(mode == Close ? QStringLiteral("Закрытие месяца (137)")
                                 : QStringLiteral("Открытие месяца (137)"));
    Button1->setText(mode == Close ? QStringLiteral("Закрыть месяц")
                                   : QStringLiteral("Открыть месяц"));
    ui->CheckPanel->setVisible(mode == Close);
    ui->LabelReason->setVisible(mode == Open);
    Edit1->setVisible(mode == Open);
    Edit1->clear();
    loadClosings();
    m_findings.clear();
    m_records.clear();
    if (mode == Close)
        loadChecklist();
    if (mode == Open)
        Edit1->setFocus();
}

void MonthCloseDialog::open(Mode mode, const QDate &today, const QString &by) {
    prepare(mode, today, by);
    runModal(this);
    m_rows.reset();
}

void MonthCloseDialog::onCloseOrOpen() {
    const int m = month(), y = year();
    const QString text = monthText(m, y);
    if (m_mode == Close) {
        // Closed with what the user was shown: the question comes before any transaction.
        const QVector<monthclosing::Finding> seen = m_findings;
        const QString seenRecords = m_records;
        if (anyFinding(seen)) {
            if (!Prompter::current().askYesNo(
                    QStringLiteral("Закрытие месяца"),
                    QStringLiteral("В месяце %1 не закончено:\n%2\n\nЗакрыть месяц с этими "
                                   "замечаниями? Они сохранятся вместе с закрытием, записи "
                                   "месяца нельзя будет изменить.")
                        .arg(text, findingLines(seen)),
                    Prompter::Icon::Warning))
                return;
        } else if (!Prompter::current().askYesNo(
                       QStringLiteral("Закрытие месяца"),
                       QStringLiteral("Закрыть месяц %1? Записи месяца нельзя будет изменить.")
                           .arg(text))) {
            return;
        }
        try {
            monthclosing::closeMonth(*m_dm, m, y, m_by, seen.isEmpty() ? nullptr : &seen,
                                     seenRecords);
        } catch (const FindingsChanged &e) {
            // Another workstation wrote meanwhile: the user sees the month as it is now.
            loadChecklist();
            Prompter::current().message(QStringLiteral("Закрытие месяца"), e.text(),
                                        Prompter::Icon::Warning);
            return;
        }
        Prompter::current().info(QStringLiteral("Закрытие месяца"),
                                 QStringLiteral("Месяц %1 закрыт.").arg(text));
    } else {
        const QString reason = Edit1->text().trimmed();
        if (reason.isEmpty()) {
            Prompter::current().error(QStringLiteral("Ошибка"),
                                      QStringLiteral("Укажите причину открытия месяца."));
            Edit1->setFocus();
            return;
        }
        if (const QString bad = typedtext::refusal(QStringLiteral("Причина открытия"), reason);
            !bad.isEmpty()) {
            Prompter::current().error(QStringLiteral("Ошибка"), bad);
            Edit1->setFocus();
            return;
        }
        if (!Prompter::current().askYesNo(QStringLiteral("Открытие месяца"),
                                          QStringLiteral("Открыть месяц %1?").arg(text)))
            return;
        monthclosing::openMonth(*m_dm, m, y, reason);
        Prompter::current().info(QStringLiteral("Открытие месяца"),
                                 QStringLiteral("Месяц %1 открыт.").arg(text));
    }
    accept();
}

void MonthCloseDialog::onShowRecords() {
    const int r = DBGrid1->currentRow();
    if (r < 0 || r >= m_findings.size())
        return;
    const QString code = m_findings.at(r).code;
    const int m = month(), y = year();
    const auto b = monthyear::bounds(m, y);
    const bool journal = code == QLatin1String("unconfirmed") ||
                         code == QLatin1String("zero_price") || code == QLatin1String("no_hours");
    if (journal || code == QLatin1String("bad_entries")) {
        if (!openRecords)
            return;
        drill::Source s;
        s.from = b.start;
        s.to = b.end;
        s.journal = journal;
        s.hourly = !journal;
        s.finding = code;
        s.figure = drill::Figure::Money;
        s.title = QStringLiteral("%1, %2 %3")
                      .arg(monthclosing::findingCaption(code), monthyear::monthName(m))
                      .arg(y);
        openRecords(s);
    } else {
        if (!m_rows)
            m_rows = std::make_unique<MonthFindingsView>(m_dm, this);
        auto *rows = static_cast<MonthFindingsView *>(m_rows.get());
        rows->openRecords = openRecords;
        rows->open(code, m, y);
    }
    // The records may have been put right meanwhile.
    loadChecklist();
    if (r < DBGrid1->rowCount())
        DBGrid1->selectRow(r);
}

void MonthCloseDialog::onRebuild() {
    {
        WaitCursor wait;
        daycells::rebuildShiftMonth(*m_dm, month(), year());
        daycells::rebuildHourlyMonth(*m_dm, month(), year());
    }
    loadChecklist();
}

void MonthCloseDialog::onRefresh() {
    loadChecklist();
}
