/*
 * A dialog that shows one month's figures as bar charts on tabs and prints them or saves them as
 * PDF or PNG. prepare fills the month and year boxes while m_loading blocks reloads, then calls
 * load. load reads the month through overview::read, builds a QChartView for each chart of
 * overview::charts and places them on the pages that pages() describes. Bar clicks, hovers and
 * arrow keys go through tipOf and openBar, which may reload. Printing, PDF and PNG all draw
 * through paintPage, which builds fresh charts off screen from m_month.
 */
#include "timesheets/month_overview_window.h"

#include "ui_month_overview_window.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>

#include "core/access_role.h"
#include "core/prompter.h"
#include "data/data_module.h"
#include "output/banded_report.h"
#include "reports/report_preview.h"
#include "ui/dataset_model.h"
#include "ui/modal_runner.h"
#include "ui/month_year.h"
#include "ui/screen_fit.h"
#include "ui/wait_cursor.h"

namespace {

// The years the year box offers.
constexpr int FirstListedYear = 2015;

// The page of the charts: the reports' A4 landscape with their margins.
QPageLayout pageLayout() {
    return report::a4(QPageLayout::Landscape, 10);
}

// A figure as the screens write it: money with kopecks, other figures whole where they are.
QString figureText(const Decimal &v, bool money) {
    // A value equal to itself rounded to no decimals is whole: 12.00 is written without decimals,
    // 12.5 with two. Money always keeps two.
    const bool whole = v == v.round(0);
    return DataSetModel::localNumber(money ? v.toString(2) : v.toString(whole ? 0 : 2));
}

// Charts by day stack their series; charts of names lie on their side.
bool stacked(const overview::Month &m, const overview::Chart *c) {
    // Charts are told apart by address, so c must point into the very Month m, not into a copy of
    // it.
    return c == &m.outputPieces || c == &m.outputMoney || c == &m.hours;
}
bool lying(const overview::Month &m, const overview::Chart *c) {
    return c == &m.payByGroup || c == &m.payByType || c == &m.mostHours || c == &m.leastHours;
}

// The chart of the figures; on its side the first category is at the top.
QChart *buildChart(const overview::Month &m, const overview::Chart &c) {
    auto *chart = new QChart;
    chart->setTitle(c.title);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setVisible(c.series.size() > 1);
    chart->legend()->setAlignment(Qt::AlignBottom);
    const bool side = lying(m, &c);
    QAbstractBarSeries *series =
        stacked(m, &c) ? static_cast<QAbstractBarSeries *>(new QStackedBarSeries)
        : side         ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                       : static_cast<QAbstractBarSeries *>(new QBarSeries);
    // Reversed for lying charts so that the first category ends at the top. The values below are
    // read in the same reversed order.
    QStringList categories = c.categories;
    if (side)
        std::reverse(categories.begin(), categories.end());
    double top = 0;
    QVector<double> totals(c.categories.size());
    for (const overview::Series &s : c.series) {
        auto *set = new QBarSet(s.name);
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            // With three values on a lying chart, bar 0 takes value 2 and bar 2 takes value 0.
            const qsizetype at = side ? s.values.size() - 1 - i : i;
            set->append(s.values[at].toDouble());
            // totals adds up every series for each shown bar. For a stacked chart, top is
            // therefore the tallest stack; otherwise it is the tallest single bar.
            totals[i] += s.values[at].toDouble();
            top = std::max(top, stacked(m, &c) ? totals[i] : s.values[at].toDouble());
        }
        series->append(set);
    }
    chart->addSeries(series);
    if (stacked(m, &c)) {
        // Days off and holidays: their bars paler, beside the "*" of their day.
        QList<int> off;
        for (int d = 0; d < m.dayOff.size(); ++d)
            if (m.dayOff[d])
                off << d;
        for (QBarSet *set : series->barSets()) {
            set->setSelectedColor(set->color().lighter(150));
            set->selectBars(off);
        }
    }
    auto *names = new QBarCategoryAxis;
    names->append(categories);
    auto *values = new QValueAxis;
    // Five per cent of headroom above the highest bar. A chart of zeros still gets the range 0 to
    // 1. applyNiceNumbers may widen the range to round ticks.
    values->setRange(0, top > 0 ? top * 1.05 : 1);
    values->applyNiceNumbers();
    values->setLabelFormat(QStringLiteral("%.0f"));
    values->setTitleText(c.unit);
    chart->addAxis(names, side ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, side ? Qt::AlignBottom : Qt::AlignLeft);
    series->attachAxis(names);
    series->attachAxis(values);
    return chart;
}

// Object names of the chart views, in the same order as the chart list in chartName.
const char *const ChartNames[] = {"outputPieces", "outputMoney", "hours",     "payByGroup",
                                  "payByType",    "payByMonth",  "mostHours", "leastHours"};

QString chartName(const overview::Month &m, const overview::Chart *c) {
    const overview::Chart *all[] = {&m.outputPieces, &m.outputMoney, &m.hours,     &m.payByGroup,
                                    &m.payByType,    &m.payByMonth,  &m.mostHours, &m.leastHours};
    for (std::size_t i = 0; i < std::size(all); ++i)
        if (all[i] == c)
            return QString::fromLatin1(ChartNames[i]);
    return {};
}

}  // namespace

// The form's widgets are copied into named members. today and chooseFile are function members
// holding the clock and the file choice and can be set to other functions. For PDF the file choice
// goes to reportprint::choosePdfFile, and for PNG to a save dialog.
MonthOverviewWindow::MonthOverviewWindow(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::MonthOverview>()), m_dm(dm) {
    ui->setupUi(this);
    setWindowFlags(screenfit::LargeWindow);
    ComboBox1 = ui->ComboBox1;
    cb_year = ui->cb_year;
    ButtonRefresh = ui->ButtonRefresh;
    ButtonPrint = ui->ButtonPrint;
    ButtonPdf = ui->ButtonPdf;
    ButtonPng = ui->ButtonPng;
    ButtonClose = ui->ButtonClose;
    Tabs = ui->Tabs;
    LabelHint = ui->LabelHint;
    today = [] { return QDate::currentDate(); };
    chooseFile = [](QWidget *parent, const QString &suggested, bool png) {
        if (!png)
            return reportprint::choosePdfFile(parent, suggested);
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить в PNG"), suggested,
                                            QStringLiteral("PNG (*.png)"));
    };
    monthyear::fillMonths(ComboBox1);
    ButtonRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    ButtonPrint->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    ButtonPdf->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    ButtonPng->setShortcut(QKeySequence(QStringLiteral("Ctrl+G")));
    ButtonClose->setShortcut(QKeySequence(Qt::Key_Escape));
    // Month, year and refresh all reload, except while m_loading is set during prepare.
    const auto reload = [this] {
        if (!m_loading)
            guarded([this] { load(); });
    };
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, reload);
    connect(cb_year, &QComboBox::currentIndexChanged, this, reload);
    connect(ButtonRefresh, &QPushButton::clicked, this, reload);
    connect(ButtonPrint, &QPushButton::clicked, this, [this] { guarded([this] { onPrint(); }); });
    connect(ButtonPdf, &QPushButton::clicked, this, [this] { guarded([this] { onSavePdf(); }); });
    connect(ButtonPng, &QPushButton::clicked, this, [this] { guarded([this] { onSavePng(); }); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

MonthOverviewWindow::~MonthOverviewWindow() = default;

int MonthOverviewWindow::month() const {
    return monthyear::chosenMonth(ComboBox1);
}
int MonthOverviewWindow::year() const {
    return monthyear::chosenYear(cb_year);
}

// Years from FirstListedYear to today's year are offered, and yearList also receives the date's
// year. m_loading blocks the reloads the two boxes would signal while they are filled, and a
// single load follows.
void MonthOverviewWindow::prepare(const QDate &date) {
    m_loading = true;
    ComboBox1->setCurrentIndex(date.month() - 1);
    QList<int> years;
    for (int y = FirstListedYear; y <= today().year(); ++y) years << y;
    monthyear::fillYears(cb_year, monthyear::yearList(years, today().year(), date.year()),
                         date.year());
    m_loading = false;
    load();
}

void MonthOverviewWindow::open(const QDate &date) {
    prepare(date);
    runModal(this);
}

QString MonthOverviewWindow::title() const {
    return QStringLiteral("Обзор месяца: %1 %2").arg(monthyear::monthName(month())).arg(year());
}
// The month is padded to two digits, so March gives "03" before the year.
QString MonthOverviewWindow::fileName() const {
    return QStringLiteral("Обзор месяца %1.%2").arg(month(), 2, 10, QLatin1Char('0')).arg(year());
}

// Does nothing until a year is chosen. Office and Service roles get both read options set; any
// other role gets neither.
void MonthOverviewWindow::load() {
    if (year() <= 0)
        return;
    WaitCursor wait;
    const AccessRole role = currentRole();
    const bool full = role == AccessRole::Office || role == AccessRole::Service;
    m_month = overview::read(*m_dm, year(), month(), overview::Options{full, full});
    setWindowTitle(title());

    // The shown tab is remembered. Deleting each page also deletes the chart views laid out on it,
    // so m_views and the per-chart key positions in m_current are cleared first.
    const int shown = Tabs->currentIndex();
    m_views.clear();
    m_current.clear();
    while (Tabs->count()) {
        QWidget *page = Tabs->widget(0);
        Tabs->removeTab(0);
        delete page;
    }
    const auto all = overview::charts(m_month);
    // m_views[i] shows chart i of overview::charts; pages() and eventFilter index by the same
    // number.
    for (int i = 0; i < all.size(); ++i) m_views << makeView(i);
    for (const Page &page : pages()) {
        auto *tab = new QWidget;
        auto *grid = new QGridLayout(tab);
        grid->setContentsMargins(0, 0, 0, 0);
        for (const Cell &c : page.cells)
            grid->addWidget(m_views[c.chart], c.row, c.column, c.rows, 1);
        for (int r = 0; r < page.rows; ++r) grid->setRowStretch(r, 1);
        for (int c = 0; c < page.columns; ++c) grid->setColumnStretch(c, 1);
        Tabs->addTab(tab, page.name);
    }
    Tabs->setCurrentIndex(std::clamp(shown, 0, Tabs->count() - 1));
}

// Each Page gives a name, its grid rows and columns, and cells of chart index, row and column. Pay
// by type also has a row span of 2. Without pay, the output tab holds only pieces and the pay tab
// is left out, so there are 3 pages instead of 4.
QVector<MonthOverviewWindow::Page> MonthOverviewWindow::pages() const {
    const auto all = overview::charts(m_month);
    const auto at = [&all](const overview::Chart &c) { return int(all.indexOf(&c)); };
    const overview::Month &m = m_month;
    QVector<Page> list;
    // Output in pieces over output in money; pay by group over the months, pay by operation
    // type beside them at the full height (its names lie along its bars and want the room);
    // the workers over their norm beside those under it.
    if (m.withPay)
        list << Page{QStringLiteral("Выпуск"),
                     2,
                     1,
                     {{at(m.outputPieces), 0, 0}, {at(m.outputMoney), 1, 0}}};
    else
        list << Page{QStringLiteral("Выпуск"), 1, 1, {{at(m.outputPieces), 0, 0}}};
    list << Page{QStringLiteral("Часы"), 1, 1, {{at(m.hours), 0, 0}}};
    if (m.withPay)
        list << Page{
            QStringLiteral("Оплата"),
            2,
            2,
            {{at(m.payByGroup), 0, 0}, {at(m.payByMonth), 1, 0}, {at(m.payByType), 0, 1, 2}}};
    list << Page{
        QStringLiteral("Работники"), 1, 2, {{at(m.mostHours), 0, 0}, {at(m.leastHours), 0, 1}}};
    return list;
}

QList<QChartView *> MonthOverviewWindow::chartViews() const {
    return m_views;
}

// Bar signals report the shown bar index, and at() turns it back into the category index for lying
// charts: with five categories, shown bar 0 is category 4. Clicks open the records, and hovers
// show tipOf as a tooltip. The view takes focus and passes its keys and focus to eventFilter.
QChartView *MonthOverviewWindow::makeView(int index) {
    const overview::Chart &c = *overview::charts(m_month)[index];
    auto *view = new QChartView(buildChart(m_month, c));
    view->setObjectName(chartName(m_month, &c));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(160);
    view->setFocusPolicy(Qt::StrongFocus);
    view->installEventFilter(this);
    const bool side = lying(m_month, &c);
    const auto bars = static_cast<QAbstractBarSeries *>(view->chart()->series().first())->barSets();
    for (int s = 0; s < bars.size(); ++s) {
        const int n = int(c.categories.size());
        const auto at = [side, n](int i) { return side ? n - 1 - i : i; };
        MonthOverviewWindow *self = this;
        connect(bars[s], &QBarSet::clicked, self,
                [self, index, s, at](int i) { guarded([&] { self->openBar(index, s, at(i)); }); });
        connect(bars[s], &QBarSet::hovered, self, [self, index, s, at](bool on, int i) {
            if (on)
                QToolTip::showText(QCursor::pos(), self->tipOf(index, s, at(i)));
            else
                QToolTip::hideText();
        });
    }
    return view;
}

// Reads "series, category: figure unit", with a line about clicking when the bar has records
// behind it.
QString MonthOverviewWindow::tipOf(int chart, int series, int index) const {
    const overview::Chart &c = *overview::charts(m_month)[chart];
    const overview::Series &s = c.series[series];
    QString tip =
        QStringLiteral("%1, %2: %3 %4")
            .arg(s.name, c.categories[index], figureText(s.values[index], c.money), c.unit);
    if (s.hasRecords(index))
        tip += QStringLiteral("\nЩелчок: записи");
    return tip;
}

// Nothing happens for a bar without records or when openRecords is not set. When openRecords
// answers true, the month is read again.
void MonthOverviewWindow::openBar(int chart, int series, int index) {
    const overview::Chart &c = *overview::charts(m_month)[chart];
    const overview::Series &s = c.series[series];
    if (!s.hasRecords(index) || !openRecords)
        return;
    const drill::Source source = s.sources[index];
    const QString shown = DataSetModel::localNumber(drill::figureText(source, s.values[index]));
    // Read again once the click that opened the records is over: its bar goes with the charts.
    if (openRecords(source, shown))
        QTimer::singleShot(0, this, [this] { guarded([this] { load(); }); });
}

// Only key presses and focus on one of this window's chart views are handled, and only when the
// chart has categories and series. The current bar is kept per chart in m_current.
bool MonthOverviewWindow::eventFilter(QObject *watched, QEvent *event) {
    const int chart = int(m_views.indexOf(qobject_cast<QChartView *>(watched)));
    if (chart < 0 || (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn))
        return QDialog::eventFilter(watched, event);
    const overview::Chart &c = *overview::charts(m_month)[chart];
    if (c.categories.isEmpty() || c.series.isEmpty())
        return QDialog::eventFilter(watched, event);
    Current &at = m_current[chart];
    if (event->type() == QEvent::KeyPress) {
        const bool side = lying(m_month, &c);
        const int key = static_cast<QKeyEvent *>(event)->key();
        // along moves between categories and across moves between series. On an upright chart,
        // Right and Left step along and Up and Down step across; on a lying chart, Down and Up
        // step along and Right and Left step across. From category 2 of a five-category chart,
        // Right gives 3 and further steps stop at 4.
        const int along = side ? (key == Qt::Key_Down) - (key == Qt::Key_Up)
                               : (key == Qt::Key_Right) - (key == Qt::Key_Left);
        const int across = side ? (key == Qt::Key_Right) - (key == Qt::Key_Left)
                                : (key == Qt::Key_Up) - (key == Qt::Key_Down);
        // Enter opens the current bar's records, and the key goes no further.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([&] { openBar(chart, at.series, at.index); });
            return true;
        }
        if (!along && !across)
            return QDialog::eventFilter(watched, event);
        at.index = std::clamp(at.index + along, 0, int(c.categories.size()) - 1);
        at.series = std::clamp(at.series + across, 0, int(c.series.size()) - 1);
    }
    // Both focus and a move show the current bar in the hint label, with the click hint turned
    // into an Enter hint.
    LabelHint->setText(
        tipOf(chart, at.series, at.index)
            .replace(QStringLiteral("\nЩелчок: записи"), QStringLiteral(" (Enter: записи)")));
    // A handled key press is consumed; focus events still go on to the dialog's filter.
    return event->type() == QEvent::KeyPress || QDialog::eventFilter(watched, event);
}

int MonthOverviewWindow::pageCount() const {
    return int(pages().size());
}

// Paints one tab's page into target: a 28-unit title band, then each cell's chart rebuilt in a
// throwaway scene. With a target 2200 wide and 1500 high, scale is 2 and the page is laid out 1100
// by 750. On a two-row, one-column page, each cell is then 1100 by 361.
void MonthOverviewWindow::paintPage(int page, QPainter &p, const QRectF &target) const {
    const auto all = overview::charts(m_month);
    const Page shown = pages().value(page);
    // Laid out on a page of about a screen's width, then scaled to the target as a whole.
    const double width = 1100, scale = target.width() / width;
    const double height = target.height() / scale;
    p.save();
    p.translate(target.topLeft());
    p.scale(scale, scale);
    QFont font = p.font();
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    const double head = 28;
    p.drawText(QRectF(0, 0, width, head), Qt::AlignLeft | Qt::AlignVCenter,
               title() + QStringLiteral(". ") + shown.name);
    font.setPixelSize(11);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRectF(0, 0, width, head), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Лист %1 из %2").arg(page + 1).arg(pageCount()));
    // Every cell is one column wide and its row span high; its x is its column times that width.
    const double cellWidth = width / shown.columns, cellHeight = (height - head) / shown.rows;
    for (const Cell &cell : shown.cells) {
        const double w = cellWidth, h = cellHeight * cell.rows;
        QGraphicsScene scene;
        QChart *chart = buildChart(m_month, *all[cell.chart]);
        scene.addItem(chart);
        chart->setGeometry(QRectF(0, 0, w, h));
        // The layout is activated so the chart has placed its plot and axes before the render.
        if (chart->layout())
            chart->layout()->activate();
        scene.render(&p, QRectF(cell.column * w, head + cell.row * cellHeight, w, h),
                     QRectF(0, 0, w, h));
    }
    p.restore();
}

// The inner block ends the QPdfWriter before commit, so every page is in out when the file is put
// in place. Each early return leaves the QSaveFile uncommitted, and it discards its data when
// destroyed.
bool MonthOverviewWindow::writePdf(const QString &file) const {
    // Written aside and put in place when whole: a failed save leaves no partial file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter pdf(&out);
        pdf.setPageLayout(pageLayout());
        pdf.setTitle(title());
        pdf.setCreator(QStringLiteral("Tabel"));
        QPainter p;
        if (!p.begin(&pdf))
            return false;
        const QRectF area = pdf.pageLayout().paintRectPixels(pdf.resolution());
        for (int i = 0; i < pageCount(); ++i) {
            if (i && !pdf.newPage())
                return false;
            paintPage(i, p, QRectF(QPointF(0, 0), area.size()));
        }
        if (!p.end())
            return false;
    }
    return out.commit();
}

// The image covers the full page and is filled white. The page is painted inside the paint rect,
// so the margins stay white.
bool MonthOverviewWindow::writePng(int page, const QString &file) const {
    // The page at 150 dots per inch.
    const QPageLayout layout = pageLayout();
    const QSize size = layout.fullRectPixels(150).size();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paintPage(page, p, QRectF(layout.paintRectPixels(150)));
    p.end();
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && image.save(&out, "PNG") && out.commit();
}

// Without a printer, the user is offered the PDF save instead. After the print dialog is accepted,
// the orientation is set to landscape again, and each page is scaled with its aspect ratio kept.
void MonthOverviewWindow::onPrint() {
    report::Report page;
    page.layout = pageLayout();
    page.name = title();
    page.fileName = fileName();
    QPrinter printer(QPrinter::HighResolution);
    reportprint::setUp(printer, page);
    if (reportprint::noPrinter(printer)) {
        if (Prompter::current().askYesNo(
                QStringLiteral("Печать"),
                QStringLiteral("Принтер не найден: в системе не установлен ни один принтер или "
                               "не работает служба печати.\nСохранить отчет в файл PDF?"),
                Prompter::Icon::Warning))
            onSavePdf();
        return;
    }
    const auto dialog = reportprint::printDialog(page, printer, this);
    if (runModal(dialog.get()) != QDialog::Accepted)
        return;
    printer.setPageOrientation(QPageLayout::Landscape);
    QPainter p;
    if (!p.begin(&printer)) {
        Prompter::current().error(
            QStringLiteral("Печать"),
            QStringLiteral("Не удалось напечатать отчет: принтер не отвечает."));
        return;
    }
    // Another paper gets the page scaled to fit, never cut.
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    // Only the ratio of want counts, as it is scaled into the printer's area in pixels: 277 by 190
    // mm into 3000 by 2500 pixels gives 3000 by about 2058.
    const QSizeF want = pageLayout().paintRect(QPageLayout::Millimeter).size();
    QSizeF fit = want.scaled(area.size(), Qt::KeepAspectRatio);
    for (int i = 0; i < pageCount(); ++i) {
        if (i)
            printer.newPage();
        paintPage(i, p, QRectF(QPointF(0, 0), fit));
    }
    p.end();
}

// An empty answer means the choice was cancelled. The suggested name lies in the home folder, and
// ".pdf" is added when the chosen name lacks it in any case.
void MonthOverviewWindow::onSavePdf() {
    QString file =
        chooseFile(this, QDir::home().filePath(fileName() + QStringLiteral(".pdf")), false);
    if (file.isEmpty())
        return;
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    if (!writePdf(file))
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не удалось записать файл."));
}

// Saves only the current tab's page; with no tab, the index -1 becomes page 0. The suggested name
// carries the 1-based page number.
void MonthOverviewWindow::onSavePng() {
    const int page = std::max(0, Tabs->currentIndex());
    QString file = chooseFile(
        this, QDir::home().filePath(fileName() + QStringLiteral(" %1.png").arg(page + 1)), true);
    if (file.isEmpty())
        return;
    if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        file += QStringLiteral(".png");
    if (!writePng(page, file))
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не удалось записать файл."));
}
