/*
 * Lays two borderless table views over a grid's left and right edges, each showing only its frozen
 * columns, over the grid's own model and selection model. The constructor builds the panes with
 * makeView, and refresh then runs follow on each pane to copy the model, look and widths, and
 * place to set their geometry. From then on, header signals and the event filter keep the panes
 * current. A single column resize goes through resized, while a count change or the end of a
 * column batch goes through refresh. A resize, a show or a change in the scroll range goes through
 * place.
 */
#include "ui/frozen_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include "ui/column_batch.h"
#include "ui/grid_lines.h"

FrozenColumns::FrozenColumns(QTableView *view, QList<int> leading, QList<int> trailing)
    : QObject(view), m_view(view), m_leading(std::move(leading)), m_trailing(std::move(trailing)) {
    // Per-pixel scrolling lets the middle columns slide partly under the panes rather than
    // snapping to column edges.
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_left = makeView();
    m_right = makeView();
    m_left->setObjectName(m_view->objectName() + QStringLiteral("_frozenLeft"));
    m_right->setObjectName(m_view->objectName() + QStringLiteral("_frozenRight"));
    // The viewport is filtered as well, because its size sets the panes' height and the right
    // pane's position.
    m_view->installEventFilter(this);
    m_viewport = m_view->viewport();
    m_viewport->installEventFilter(this);
    QHeaderView *header = m_view->horizontalHeader();
    // sectionResized gives the logical index, the old size and the new size; the old size is not
    // needed.
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { resized(column, width); });
    connect(header, &QHeaderView::sectionCountChanged, this, [this] { refresh(); });
    connect(header, &QHeaderView::geometriesChanged, this, [this] { place(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { place(); });
    refresh();
}

QTableView *FrozenColumns::makeView() {
    auto *pane = new QTableView(m_view);
    // Keyboard focus and the current cell stay with the grid; the pane only takes clicks.
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setFrameStyle(QFrame::NoFrame);
    pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pane->verticalHeader()->hide();
    // Opaque, the pane hides what lies under it: the grid paints only the columns that show
    // between the panes, not again the names and totals the panes paint over.
    pane->setAutoFillBackground(true);
    pane->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    pane->horizontalHeader()->setMinimumSectionSize(0);
    pane->horizontalHeader()->setHighlightSections(false);
    // The panes scroll up and down with the grid, row for row.
    connect(pane->verticalScrollBar(), &QScrollBar::valueChanged, m_view->verticalScrollBar(),
            &QScrollBar::setValue);
    // The bars are linked both ways. setValue emits valueChanged only when the value differs, so
    // the echo stops after one round.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, pane->verticalScrollBar(),
            &QScrollBar::setValue);
    // Signal to signal: the grid emits clicked with the pane's index, which belongs to the same
    // model, so the grid's receivers handle it unchanged.
    connect(pane, &QAbstractItemView::clicked, m_view, &QAbstractItemView::clicked);
    connect(pane, &QAbstractItemView::doubleClicked, m_view, &QAbstractItemView::doubleClicked);
    pane->show();
    return pane;
}

void FrozenColumns::follow(QTableView *pane, const QList<int> &columns) {
    // The model is set first, because setModel gives the pane a fresh selection model of its own;
    // the grid's shared one must replace it afterwards.
    if (pane->model() != m_view->model())
        pane->setModel(m_view->model());
    if (m_view->selectionModel() && pane->selectionModel() != m_view->selectionModel())
        pane->setSelectionModel(m_view->selectionModel());
    pane->setItemDelegate(m_view->itemDelegate());
    pane->setFont(m_view->font());
    pane->setPalette(m_view->palette());
    pane->setSelectionBehavior(m_view->selectionBehavior());
    pane->setSelectionMode(m_view->selectionMode());
    pane->setShowGrid(m_view->showGrid());
    // install marks the pane with a property and returns early on later calls, so repeated
    // refreshes attach one GridLines.
    GridLines::install(pane);
    pane->setVerticalScrollMode(m_view->verticalScrollMode());
    pane->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    QHeaderView *own = pane->horizontalHeader();
    const QHeaderView *grid = m_view->horizontalHeader();
    own->setFont(grid->font());
    own->setDefaultAlignment(grid->defaultAlignment());
    own->setHidden(grid->isHidden());
    // A column outside this pane's list, or hidden in the grid, is hidden in the pane; the rest
    // take the grid's widths.
    const int count = m_view->model() ? m_view->model()->columnCount() : 0;
    for (int c = 0; c < count; ++c) {
        const bool shown = columns.contains(c) && !m_view->isColumnHidden(c);
        pane->setColumnHidden(c, !shown);
        if (shown)
            pane->setColumnWidth(c, m_view->columnWidth(c));
    }
    // Brings the pane to the grid's row position at once, for example after a model switch has
    // reset it.
    pane->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
}

void FrozenColumns::resized(int column, int width) {
    // A batch (a fit) is followed whole when it ends.
    if (!m_left || !m_right || ColumnBatch::running(m_view))
        return;
    for (const auto &[pane, columns] : {std::pair{m_left, &m_leading}, {m_right, &m_trailing}}) {
        // A model switch noticed here hands over to refresh, which follows both panes whole and
        // places them.
        if (pane->model() != m_view->model()) {
            refresh();
            return;
        }
        if (!columns->contains(column))
            continue;
        // Hiding a column resizes it to nothing.
        const bool hidden = m_view->isColumnHidden(column);
        if (pane->isColumnHidden(column) != hidden)
            pane->setColumnHidden(column, hidden);
        if (!hidden)
            pane->setColumnWidth(column, width);
    }
    place();
}

void FrozenColumns::refresh() {
    if (!m_left || !m_right)
        return;
    follow(m_left, m_leading);
    follow(m_right, m_trailing);
    place();
}

int FrozenColumns::widthOf(const QList<int> &columns) const {
    int w = 0;
    for (int c : columns)
        if (m_view->model() && c < m_view->model()->columnCount() && !m_view->isColumnHidden(c))
            w += m_view->columnWidth(c);
    return w;
}

void FrozenColumns::place() {
    if (!m_left || !m_right)
        return;
    const QHeaderView *header = m_view->horizontalHeader();
    const int top = m_view->frameWidth();
    // With a frame 1 wide and a vertical header 30 wide, the panes start at x = 31, where the
    // viewport starts.
    const int x0 = m_view->frameWidth() +
                   (m_view->verticalHeader()->isVisible() ? m_view->verticalHeader()->width() : 0);
    const int headerH = header->isHidden() ? 0 : header->height();
    const int height = headerH + m_view->viewport()->height();
    // The pane headers take the grid header's height, or 0 when it is hidden, so that rows line up
    // across grid and panes.
    for (QTableView *pane : {m_left, m_right}) pane->horizontalHeader()->setFixedHeight(headerH);
    const int leftW = widthOf(m_leading);
    m_left->setGeometry(x0, top, leftW, height);
    // The totals sit right after the days when everything fits, else at the grid's right edge,
    // where the days scroll in under them.
    const int rightW = widthOf(m_trailing);
    // With a viewport 800 wide: if the columns total 600, the right pane ends at x0 + 600, right
    // after the last column; if they total 2000, it ends at the viewport's right edge.
    const int shown = std::min(m_view->viewport()->width(), header->length());
    m_right->setGeometry(x0 + shown - rightW, top, rightW, height);
    // A pane with no shown frozen column is hidden rather than left as an empty strip.
    m_left->setVisible(leftW > 0);
    m_right->setVisible(rightW > 0);
}

bool FrozenColumns::eventFilter(QObject *o, QEvent *e) {
    // Compared by address only: events also arrive while the grid is being destroyed, when it
    // is no longer a scroll area whose viewport could be asked for.
    if ((e->type() == QEvent::Resize || e->type() == QEvent::Show) &&
        (o == m_view || o == m_viewport))
        place();
    else if (o == m_view && e->type() == ColumnBatch::endedType())
        refresh();
    return QObject::eventFilter(o, e);
}
