#include "reports/preview_dialog.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "core/prompter.h"
#include "reports/preview_size.h"
#include "reports/report_preview.h"
#include "ui/wait_cursor.h"

namespace {

// Room around the page in the window, screen pixels.
constexpr int Gap = 12;
// How long the layout of later pages may hold the window at a time.
constexpr int LayoutSliceMs = 25;

QAction *barAction(QToolBar *bar, const QString &icon, const QString &text, const char *name) {
    // The theme's icon, else the one Qt's own print preview carries.
    const QString own = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/");
    static const QHash<QString, QString> fallback{
        {QStringLiteral("go-first"), QStringLiteral("go-first-24.png")},
        {QStringLiteral("go-previous"), QStringLiteral("go-previous-24.png")},
        {QStringLiteral("go-next"), QStringLiteral("go-next-24.png")},
        {QStringLiteral("go-last"), QStringLiteral("go-last-24.png")},
        {QStringLiteral("zoom-fit-width"), QStringLiteral("zoom-fit-width-24.png")},
        {QStringLiteral("zoom-fit-best"), QStringLiteral("zoom-fit-page-24.png")},
        {QStringLiteral("zoom-in"), QStringLiteral("zoom-in-24.png")},
        {QStringLiteral("zoom-out"), QStringLiteral("zoom-out-24.png")},
        {QStringLiteral("document-print"), QStringLiteral("printer-24.png")},
    };
    const QString file = fallback.value(icon);
    QAction *a =
        bar->addAction(QIcon::fromTheme(icon, file.isEmpty() ? QIcon() : QIcon(own + file)), text);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(text);
    return a;
}

}  // namespace

ReportPreview::ReportPreview(const report::Report &report, QWidget *parent)
    : QDialog(parent), m_report(report), m_printer(QPrinter::HighResolution) {
    reportprint::setUp(m_printer, m_report);
    m_pages = std::make_unique<report::Pages>(m_report, m_printer);
    setWindowTitle(report.sourceNote.isEmpty()
                       ? QStringLiteral("Предварительный просмотр")
                       : QStringLiteral("Предварительный просмотр - ") + report.sourceNote);

    auto *bar = new QToolBar(this);
    m_first = barAction(bar, QStringLiteral("go-first"), QStringLiteral("Первая страница"),
                        "firstPageAction");
    m_previous = barAction(bar, QStringLiteral("go-previous"),
                           QStringLiteral("Предыдущая страница"), "previousPageAction");
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("pageBox"));
    m_pageBox->setKeyboardTracking(false);
    bar->addWidget(m_pageBox);
    m_count = new QLabel(bar);
    m_count->setObjectName(QStringLiteral("pageCount"));
    m_count->setContentsMargins(4, 0, 4, 0);
    bar->addWidget(m_count);
    m_next = barAction(bar, QStringLiteral("go-next"), QStringLiteral("Следующая страница"),
                       "nextPageAction");
    m_last = barAction(bar, QStringLiteral("go-last"), QStringLiteral("Последняя страница"),
                       "lastPageAction");
    bar->addSeparator();
    QAction *fitWidth = barAction(bar, QStringLiteral("zoom-fit-width"),
                                  QStringLiteral("По ширине"), "fitWidthAction");
    QAction *fitPage = barAction(bar, QStringLiteral("zoom-fit-best"),
                                 QStringLiteral("Страница целиком"), "fitPageAction");
    QAction *zoomIn =
        barAction(bar, QStringLiteral("zoom-in"), QStringLiteral("Увеличить"), "zoomInAction");
    QAction *zoomOut =
        barAction(bar, QStringLiteral("zoom-out"), QStringLiteral("Уменьшить"), "zoomOutAction");
    bar->addSeparator();
    QAction *printAction =
        barAction(bar, QStringLiteral("document-print"), QStringLiteral("Печать"), "printAction");
    QAction *pdf = barAction(bar, QStringLiteral("document-save"),
                             QStringLiteral("Сохранить в PDF"), "pdfAction");
    if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(pdf)))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    m_view = new reportpreview::PageView(this);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("pageArea"));
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setWidget(m_view);
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    m_layout = new QTimer(this);
    m_layout->setInterval(0);
    connect(m_layout, &QTimer::timeout, this, [this] { layOutMore(LayoutSliceMs); });
    connect(m_view, &reportpreview::PageView::painted, this, &ReportPreview::firstPainted);

    connect(m_first, &QAction::triggered, this, [this] { showPage(0); });
    connect(m_previous, &QAction::triggered, this, [this] { showPage(m_page - 1); });
    connect(m_next, &QAction::triggered, this, [this] { showPage(m_page + 1); });
    connect(m_last, &QAction::triggered, this, [this] {
        WaitCursor wait;
        guarded([this] {
            while (m_pages->layOutNext()) {
            }
        });
        updateControls();
        showPage(m_pages->count() - 1);
    });
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int n) { showPage(n - 1); });
    using Fit = reportpreview::PageView::Fit;
    connect(fitWidth, &QAction::triggered, this, [this] {
        m_view->setFit(Fit::Width);
        m_view->fitTo(m_scroll->viewport()->size());
    });
    connect(fitPage, &QAction::triggered, this, [this] {
        m_view->setFit(Fit::Page);
        m_view->fitTo(m_scroll->viewport()->size());
    });
    connect(zoomIn, &QAction::triggered, this, [this] {
        m_view->setFit(Fit::Factor, m_view->factor() * 1.25);
        m_view->fitTo(m_scroll->viewport()->size());
    });
    connect(zoomOut, &QAction::triggered, this, [this] {
        m_view->setFit(Fit::Factor, m_view->factor() / 1.25);
        m_view->fitTo(m_scroll->viewport()->size());
    });
    connect(printAction, &QAction::triggered, this, [this] {
        guarded([this] {
            if (reportprint::printWithDialog(m_report, m_printer, this))
                accept();
        });
    });
    connect(pdf, &QAction::triggered, this,
            [this] { guarded([this] { reportprint::saveAsPdf(m_report, this); }); });

    openPreviewLarge(*this, m_report.layout);
    m_view->fitTo(m_scroll->viewport()->size());
    updateControls();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::showPage(int page) {
    // A page not laid out yet is laid out now: the user asked for it.
    while (page >= m_pages->count() && m_pages->layOutNext()) {
    }
    page = std::clamp(page, 0, m_pages->count() - 1);
    if (page != m_page) {
        m_page = page;
        m_view->pageChanged();
        m_scroll->verticalScrollBar()->setValue(0);
    }
    updateControls();
}

int ReportPreview::print(QPrinter *printer) {
    return reportprint::print(m_report, *printer);
}

void ReportPreview::layOutMore(int ms) {
    m_pages->layOutFor(ms);
    if (m_pages->complete())
        m_layout->stop();
    updateControls();
}

void ReportPreview::firstPainted() {
    // The later pages are laid out once the first is on the screen, a slice at a time.
    if (!m_pages->complete() && !m_layout->isActive())
        m_layout->start();
}

void ReportPreview::updateControls() {
    const int count = m_pages->count();
    const bool complete = m_pages->complete();
    {
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setRange(1, count);
        m_pageBox->setValue(m_page + 1);
    }
    m_count->setText(complete ? QStringLiteral("из %1").arg(count)
                              : QStringLiteral("из %1…").arg(count));
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < count || !complete);
    m_last->setEnabled(m_page + 1 < count || !complete);
    emit pagesChanged(count, complete);
}

void ReportPreview::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_PageDown) {
        showPage(m_page + 1);
        return;
    }
    if (event->key() == Qt::Key_PageUp) {
        showPage(m_page - 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        m_view->fitTo(m_scroll->viewport()->size());
    return QDialog::eventFilter(watched, event);
}

namespace reportpreview {

PageView::PageView(ReportPreview *preview) : QWidget(nullptr), m_preview(preview) {
    setObjectName(QStringLiteral("pageView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSizeF PageView::pageMm() const {
    return m_preview->printer()->pageLayout().fullRect(QPageLayout::Millimeter).size();
}

void PageView::setFit(Fit fit, double factor) {
    m_fit = fit;
    m_factor = std::clamp(factor, 0.1, 8.0);
}

void PageView::fitTo(const QSize &viewport) {
    const double dpmm = logicalDpiX() / 25.4;
    const QSizeF page = pageMm() * dpmm;
    if (page.isEmpty())
        return;
    const double byWidth = (viewport.width() - 2 * Gap) / page.width();
    const double byHeight = (viewport.height() - 2 * Gap) / page.height();
    if (m_fit == Fit::Width)
        m_factor = std::max(0.1, byWidth);
    else if (m_fit == Fit::Page)
        m_factor = std::max(0.1, std::min(byWidth, byHeight));
    const QSize size(qRound(page.width() * m_factor) + 2 * Gap,
                     qRound(page.height() * m_factor) + 2 * Gap);
    if (size != this->size()) {
        resize(size);
        update();
    }
}

void PageView::pageChanged() {
    update();
}

void PageView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Dark));
    const QRect paper(Gap, Gap, width() - 2 * Gap, height() - 2 * Gap);
    p.fillRect(paper.translated(3, 3), palette().color(QPalette::Shadow));
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(paper.size()) * dpr).toSize();
    const int page = m_preview->currentPage();
    if (m_pictured != page || m_picture.size() != pixels) {
        // Only the page shown is kept as a picture; another page is painted anew.
        m_picture = QImage(pixels, QImage::Format_RGB32);
        m_picture.fill(Qt::white);
        const double dpmm = pixels.width() / pageMm().width();
        m_picture.setDotsPerMeterX(qRound(dpmm * 1000));
        m_picture.setDotsPerMeterY(qRound(dpmm * 1000));
        QPainter ip(&m_picture);
        ip.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        const report::Report &r = m_preview->report();
        const QPageLayout layout =
            r.layout.isValid() ? r.layout : m_preview->printer()->pageLayout();
        const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
        ip.translate(margins.left() * dpmm, margins.top() * dpmm);
        try {
            m_preview->pages().paint(page, ip, dpmm);
        } catch (const std::exception &e) {
            ip.resetTransform();
            ip.drawText(m_picture.rect(), Qt::AlignCenter, QString::fromLocal8Bit(e.what()));
        }
        m_pictured = page;
    }
    m_picture.setDevicePixelRatio(dpr);
    p.drawImage(paper.topLeft(), m_picture);
    emit painted();
}

}  // namespace reportpreview
