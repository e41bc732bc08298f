#include "ui/grid_cell_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <cmath>

#include "ui/font_key.h"

namespace {

// Texts kept laid out per delegate; past this many the cache starts again.
constexpr int TextLimit = 20000;

}  // namespace

const QStaticText &GridCellDelegate::laidOut(const QString &text, const QFont &font) const {
    if (m_count >= TextLimit) {
        m_texts.clear();
        m_lastTexts = nullptr;
        m_count = 0;
    }
    if (!m_lastTexts || font != m_lastFont) {
        m_lastTexts = &m_texts[fontKey(font)];
        m_lastFont = font;
        const QFontMetricsF metrics(font);
        m_lastLineHeight = int(std::ceil(metrics.ascent() + metrics.descent()));
    }
    const TextKey key{text};
    auto it = m_lastTexts->find(key);
    if (it == m_lastTexts->end()) {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        st.prepare(QTransform(), font);
        it = m_lastTexts->insert(key, st);
        ++m_count;
    }
    return *it;
}

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Word wrap (the table's default) changes nothing for a text that fits on its line.
    const auto special =
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    if ((opt.features & special) || (opt.state & QStyle::State_HasFocus) ||
        opt.text.contains(QLatin1Char('\n')) || opt.text.contains(QChar::LineSeparator)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
    qreal natural = 0;
    const QStaticText *text = nullptr;
    if (!opt.text.isEmpty()) {
        text = &laidOut(opt.text, opt.font);
        natural = text->size().width();
        if (natural > room.width()) {
            QStyledItemDelegate::paint(painter, option, index);  // elided as the style does
            return;
        }
    }
    // The panel of a cell neither selected, nor hovered, nor of a background of its own is
    // nothing: the style is asked only for the others (it works out its colours on every call).
    if ((opt.state & (QStyle::State_Selected | QStyle::State_MouseOver)) ||
        opt.backgroundBrush.style() != Qt::NoBrush)
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!text)
        return;
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    // Placed as the styled delegate places its one line: the line's box aligned in the room,
    // the text in the line by its natural width, in the 64ths of a pixel text is laid out in.
    const int lineHeight = m_lastLineHeight;
    const QRect line = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                           QSize(room.width(), lineHeight), room);
    const Qt::Alignment h = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    qreal dx = 0;
    if (h & Qt::AlignRight)
        dx = room.width() - natural;
    else if (h & Qt::AlignHCenter)
        dx = (room.width() - natural) / 2;
    dx = std::round(dx * 64) / 64;
    painter->drawStaticText(QPointF(line.left() + dx, line.top()), *text);
    painter->restore();
}
