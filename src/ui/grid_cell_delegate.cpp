#include "ui/grid_cell_delegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <array>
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
    const auto marked = QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus;
    if (!(option.state & marked) && paintPlain(painter, option, index))
        return;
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
    const QRect room = roomOf(opt.rect, widget);
    const QStaticText *text = nullptr;
    if (!opt.text.isEmpty()) {
        text = &laidOut(opt.text, opt.font);
        if (text->size().width() > room.width()) {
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
    const bool selected = opt.state & QStyle::State_Selected;
    drawText(painter, opt, room, *text,
             opt.palette.color(colorGroup(opt.state),
                               selected ? QPalette::HighlightedText : QPalette::Text));
}

// A cell neither selected, nor hovered, nor holding the focus, read from its model in one call
// and drawn as the styled delegate draws it: its background, as the style fills it, and its
// text in its font, colour and alignment. False, and nothing drawn, for a cell with a check box
// or an icon, a text of several lines or one too wide for the cell.
bool GridCellDelegate::paintPlain(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const {
    std::array<QModelRoleData, 7> roles{
        {QModelRoleData(Qt::FontRole), QModelRoleData(Qt::TextAlignmentRole),
         QModelRoleData(Qt::ForegroundRole), QModelRoleData(Qt::CheckStateRole),
         QModelRoleData(Qt::DecorationRole), QModelRoleData(Qt::DisplayRole),
         QModelRoleData(Qt::BackgroundRole)}};
    index.multiData(roles);
    const QVariant &fontValue = roles[0].data();
    const QVariant &alignValue = roles[1].data();
    const QVariant &foreground = roles[2].data();
    const QVariant &display = roles[5].data();
    if (roles[3].data().isValid() || roles[4].data().isValid())
        return false;
    QString shown;
    if (display.isValid() && !display.isNull())
        shown = displayText(display, option.locale);
    if (shown.contains(QLatin1Char('\n')) || shown.contains(QChar::LineSeparator))
        return false;
    const QRect room = roomOf(option.rect, option.widget);
    const QStaticText *text = nullptr;
    QStyleOptionViewItem opt = option;
    if (!shown.isEmpty()) {
        if (fontValue.isValid())
            opt.font = qvariant_cast<QFont>(fontValue).resolve(option.font);
        text = &laidOut(shown, opt.font);
        if (text->size().width() > room.width())
            return false;
    }
    const QBrush background = qvariant_cast<QBrush>(roles[6].data());
    if (background.style() != Qt::NoBrush) {
        const QPointF origin = painter->brushOrigin();
        painter->setBrushOrigin(option.rect.topLeft());
        painter->fillRect(option.rect, background);
        painter->setBrushOrigin(origin);
    }
    if (!text)
        return true;
    if (alignValue.isValid())
        opt.displayAlignment = alignValue.metaType() == QMetaType::fromType<Qt::Alignment>()
                                   ? alignValue.value<Qt::Alignment>()
                                   : Qt::Alignment::fromInt(alignValue.toInt());
    const QColor color = foreground.canConvert<QBrush>()
                             ? qvariant_cast<QBrush>(foreground).color()
                             : option.palette.color(colorGroup(option.state), QPalette::Text);
    drawText(painter, opt, room, *text, color);
    return true;
}

QPalette::ColorGroup GridCellDelegate::colorGroup(QStyle::State state) {
    return !(state & QStyle::State_Enabled) ? QPalette::Disabled
           : (state & QStyle::State_Active) ? QPalette::Normal
                                            : QPalette::Inactive;
}

QRect GridCellDelegate::roomOf(const QRect &cell, const QWidget *widget) {
    QStyle *style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return cell.adjusted(margin, 0, -margin, 0);
}

// Placed as the styled delegate places its one line: the line's box aligned in the room, the
// text in the line by its natural width, in the 64ths of a pixel text is laid out in. The text
// was laid out last, in opt's font.
void GridCellDelegate::drawText(QPainter *painter, const QStyleOptionViewItem &opt,
                                const QRect &room, const QStaticText &text,
                                const QColor &color) const {
    const qreal natural = text.size().width();
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(color);
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    const QRect line = QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                           QSize(room.width(), m_lastLineHeight), room);
    const Qt::Alignment h = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
    qreal dx = 0;
    if (h & Qt::AlignRight)
        dx = room.width() - natural;
    else if (h & Qt::AlignHCenter)
        dx = (room.width() - natural) / 2;
    dx = std::round(dx * 64) / 64;
    painter->drawStaticText(QPointF(line.left() + dx, line.top()), text);
    painter->restore();
}
