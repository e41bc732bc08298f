/*
 * Replaces a table's solid grid lines with lines drawn over the viewport after each paint. install
 * is done once per table, guarded by a property, and only for a table that shows a solid grid. It
 * switches the table to NoPen and filters its viewport with a GridLines object. The filter lets
 * each paint event reach the table first by sending it again, then draws the lines for every
 * rectangle of the dirty region, skipping the inside of spans.
 */
#include "ui/grid_lines.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

void GridLines::install(QTableView *view) {
    if (view->property("tabelGridLines").toBool() || !view->showGrid() ||
        view->gridStyle() != Qt::SolidLine)
        return;
    view->setProperty("tabelGridLines", true);
    auto *lines = new GridLines(view);
    // NoPen stops the table drawing its own lines. The filter acts only while the style stays
    // NoPen and showGrid is on, so a screen that turns the grid off or picks another style gets
    // the table's own behaviour back.
    view->setGridStyle(Qt::NoPen);
    lines->m_viewport->installEventFilter(lines);
}

GridLines::GridLines(QTableView *view)
    : QObject(view), m_view(view), m_viewport(view->viewport()) {}

bool GridLines::eventFilter(QObject *o, QEvent *e) {
    // Compared by address only, and only a paint asks the grid anything: other events also
    // arrive while the grid is being destroyed.
    if (e->type() != QEvent::Paint || m_inside || o != m_viewport || !m_view->showGrid() ||
        m_view->gridStyle() != Qt::NoPen || !m_view->model())
        return false;
    // The grid paints its cells (the event sent on through the viewport's other filters, the
    // grid's among them), then the lines go over them as the grid's own would.
    m_inside = true;
    // m_inside lets the resent event pass this filter untouched; returning true afterwards keeps
    // the original from being delivered a second time.
    QCoreApplication::sendEvent(o, e);
    m_inside = false;
    paint(static_cast<QPaintEvent *>(e)->region());
    return true;
}

// The lines where the grid draws them: below every shown row and beside every shown column
// the dirty area reaches, within the rows' and columns' extent, and not across a span.
void GridLines::paint(const QRegion &region) {
    const QTableView *v = m_view;
    const QHeaderView *vh = v->verticalHeader();
    const QHeaderView *hh = v->horizontalHeader();
    if (vh->count() == 0 || hh->count() == 0)
        return;
    QStyleOptionViewItem option;
    option.initFrom(v);
    const QColor color =
        QColor::fromRgba(QRgb(v->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, v)));
    const bool rtl = v->isRightToLeft();
    // y is the last pixel of the last row in viewport coordinates: rows 500 high in all, scrolled
    // by 120, give y = 379, and nothing is drawn below it.
    const int y = vh->length() - vh->offset() - 1;
    // In right-to-left layout x is measured from the right edge, which is why the dirty
    // rectangle's left is later clipped to the viewport width minus x.
    const int x = hh->length() - hh->offset() - (rtl ? 0 : 1);

    // visualIndexAt gives -1 past the last section, so a missing first index becomes 0 and a
    // missing last becomes the final section.
    int firstRow = std::max(vh->visualIndexAt(0), 0);
    int lastRow = vh->visualIndexAt(vh->height());
    if (lastRow == -1)
        lastRow = vh->count() - 1;
    int firstColumn = hh->visualIndexAt(0);
    int lastColumn = hh->visualIndexAt(hh->width());
    // Right to left, position 0 holds the visually last column, so the two ends are swapped before
    // the fallbacks are applied.
    if (rtl)
        std::swap(firstColumn, lastColumn);
    if (firstColumn == -1)
        firstColumn = 0;
    if (lastColumn == -1)
        lastColumn = hh->count() - 1;

    // Spans keep their inner lines out.
    QRegion clip = v->viewport()->rect();
    // Every cell of the visible range that belongs to a span is cut from the clip, so no line
    // crosses a span.
    for (int vr = firstRow; vr <= lastRow; ++vr) {
        const int row = vh->logicalIndex(vr);
        for (int vc = firstColumn; vc <= lastColumn; ++vc) {
            const int column = hh->logicalIndex(vc);
            if (v->rowSpan(row, column) == 1 && v->columnSpan(row, column) == 1)
                continue;
            clip -= v->visualRect(v->model()->index(row, column));
        }
    }

    const bool whenHidden =
        v->style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, v);
    QPainter painter(v->viewport());
    painter.setClipRegion(clip);
    const auto fill = [&](int x1, int y1, int x2, int y2) {
        painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2, y2)), color);
    };
    for (QRect dirty : region) {
        // The dirty rectangle is cropped to the rows' and columns' extent, so no lines run past
        // the last row or column.
        dirty.setBottom(std::min(dirty.bottom(), y));
        if (rtl)
            dirty.setLeft(std::max(dirty.left(), v->viewport()->width() - x));
        else
            dirty.setRight(std::min(dirty.right(), x));
        if (!dirty.isValid())
            continue;
        int left = hh->visualIndexAt(dirty.left());
        int right = hh->visualIndexAt(dirty.right());
        if (rtl)
            std::swap(left, right);
        if (left == -1)
            left = 0;
        if (right == -1)
            right = hh->count() - 1;
        int bottom = vh->visualIndexAt(dirty.bottom());
        if (bottom == -1)
            bottom = vh->count() - 1;
        const int top = vh->visualIndexAt(dirty.top());
        if (top == -1 || top > bottom)
            continue;
        while (bottom > 0 && vh->isSectionHidden(vh->logicalIndex(bottom))) --bottom;
        // Each row gets a line on its last pixel: a row at 40 that is 20 high gets its line at y =
        // 59.
        for (int vr = top; vr <= bottom; ++vr) {
            const int row = vh->logicalIndex(vr);
            if (vh->isSectionHidden(row))
                continue;
            const int at = v->rowViewportPosition(row) + v->rowHeight(row) - 1;
            fill(dirty.left(), at, dirty.right(), at);
        }
        for (int vc = left; vc <= right; ++vc) {
            const int column = hh->logicalIndex(vc);
            if (hh->isSectionHidden(column))
                continue;
            int at = v->columnViewportPosition(column);
            // Left to right, the line goes on the column's right pixel; right to left, the
            // column's position is already its trailing side.
            if (!rtl)
                at += v->columnWidth(column) - 1;
            fill(at, dirty.top(), at, dirty.bottom());
        }
        // With the horizontal header hidden and the style asking for it, the top row also gets a
        // line on its top edge, drawn only when this dirty rectangle starts exactly there.
        if (whenHidden && hh->isHidden()) {
            const int row = vh->logicalIndex(top);
            if (!vh->isSectionHidden(row)) {
                const int at = v->rowViewportPosition(row);
                if (at == dirty.top())
                    fill(dirty.left(), at, dirty.right(), at);
            }
        }
        // Likewise, with the vertical header hidden, the first column gets a line on its leading
        // edge when the rectangle starts on it.
        if (whenHidden && vh->isHidden()) {
            const int column = hh->logicalIndex(left);
            if (!hh->isSectionHidden(column)) {
                int at = v->columnViewportPosition(column);
                if (rtl)
                    at += v->columnWidth(column) - 1;
                if (at == dirty.left())
                    fill(at, dirty.top(), at, dirty.bottom());
            }
        }
    }
}
