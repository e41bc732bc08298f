#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// How the grids paint a cell: as the styled delegate does (background, selection, the text in
// the cell's font, colour and alignment), with the text laid out once per text and font and
// drawn from that layout. A grid repaints the same few hundred texts (names, day hours, money)
// on every scroll and reload; laying each out afresh was most of its painting. A cell whose text
// does not fit, runs over lines, has an icon or a check box, or holds the focus is painted by
// the styled delegate itself (eliding, focus frame).
class GridCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    const QStaticText &laidOut(const QString &text, const QFont &font) const;

    mutable QHash<QString, QStaticText> m_texts;
};
