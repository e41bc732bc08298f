#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyle>
#include <QStyledItemDelegate>

#include "core/text_key.h"

// How the grids paint a cell: as the styled delegate does (background, selection, the text in
// the cell's font, colour and alignment), with the text laid out once per text and font and
// drawn from that layout. A grid repaints the same few hundred texts (names, day hours, money)
// on every scroll and reload; laying each out afresh was most of its painting. A cell whose text
// does not fit, runs over lines, has an icon or a check box, or holds the focus is painted by
// the styled delegate itself (eliding, focus frame). A cell neither selected, nor hovered, nor
// holding the focus reads its roles from the model in one call and is drawn without building
// the styled delegate's option: a subclass's initStyleOption counts for the others alone.
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    bool paintPlain(QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;
    void drawText(QPainter *painter, const QStyleOptionViewItem &opt, const QRect &room,
                  const QStaticText &text, const QColor &color) const;
    static QPalette::ColorGroup colorGroup(QStyle::State state);
    static QRect roomOf(const QRect &cell, const QWidget *widget);
    const QStaticText &laidOut(const QString &text, const QFont &font) const;

    // Per font (by its key, found again without spelling it out while the font stays the
    // same), the texts laid out.
    mutable QHash<QString, QHash<TextKey, QStaticText>> m_texts;
    mutable QFont m_lastFont;
    mutable QHash<TextKey, QStaticText> *m_lastTexts = nullptr;
    mutable int m_lastLineHeight = 0;  // of the last font: its line's height in whole pixels
    mutable int m_count = 0;
};
