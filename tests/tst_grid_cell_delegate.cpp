// The grids' cell painting: the kept layouts of texts draw every cell as the styled delegate
// draws it (fonts, colours, alignment, selection, elided values), pixel for pixel.
#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include "ui/grid_cell_delegate.h"

// Checks that GridCellDelegate paints a table exactly as QStyledItemDelegate does, on its first
// paint and again once its layouts are kept.
class TstGridCellDelegate : public QObject {
    Q_OBJECT

    static QImage shot(QTableView &view) {
        // repaint() paints the viewport at once, before grab() renders it again, so every shot
        // passes through the current delegate's paint more than once.
        view.viewport()->repaint();
        return view.viewport()->grab().toImage();
    }

private slots:
    void paintsAsTheStyledDelegate() {
        QStandardItemModel model(5, 4);
        const char *const texts[5][4] = {
            {"Андреев А.А.", "8", "12,50", "Цех 1"},
            {"Борисов Б.Б.", "", "0", "Очень длинное название, которое не помещается"},
            {"Ёлкин Ё.Ё.", "11", "1 234,56", ""},
            {"Щукин Щ.Щ.", "7", "-3,40", "дн."},
            {"Юрьев Ю.Ю.", "24", "100,00", "ноч."},
        };
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c) {
                auto *item = new QStandardItem(QString::fromUtf8(texts[r][c]));
                // Column 1 is centred and column 2 right-aligned, while columns 0 and 3 keep the
                // default, so the comparison covers three alignments.
                if (c == 1 || c == 2)
                    item->setTextAlignment(c == 1 ? Qt::AlignCenter
                                                  : Qt::AlignRight | Qt::AlignVCenter);
                model.setItem(r, c, item);
            }
        // Each of the next changes touches a different cell (bold, red text in the row selected
        // below, a background, grey text), so each item role the delegate reads is compared.
        QFont bold = QApplication::font();
        bold.setBold(true);
        model.item(2, 1)->setFont(bold);
        model.item(3, 0)->setForeground(QBrush(Qt::red));
        model.item(4, 1)->setBackground(QBrush(QColor(192, 220, 192)));
        model.item(0, 3)->setForeground(QBrush(QColor(192, 192, 192)));

        QTableView view;
        view.setModel(&model);
        view.resize(520, 200);
        view.setColumnWidth(0, 150);
        // Only 30 pixels wide, so the bold value in row 2 and the other short values sit in a
        // cramped column.
        view.setColumnWidth(1, 30);
        view.setColumnWidth(2, 80);
        view.setColumnWidth(3, 120);  // row 2's place is elided
        // Whole-row selection of row 3 puts the selection colours over its red text.
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.selectRow(3);
        // Clearing focus keeps focus from being drawn differently between the reference shot and
        // the later ones.
        view.clearFocus();

        // Both delegates are parented to the view, which deletes them; the styled one only
        // produces the reference image.
        auto *styled = new QStyledItemDelegate(&view);
        view.setItemDelegate(styled);
        const QImage expected = shot(view);
        auto *kept = new GridCellDelegate(&view);
        view.setItemDelegate(kept);
        const QImage first = shot(view);
        // The second shot after setting the kept delegate is drawn from the layouts kept by the
        // first.
        const QImage again = shot(view);  // drawn from the kept layouts
        QCOMPARE(first, expected);
        QCOMPARE(again, expected);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and fonts need.
QTEST_MAIN(TstGridCellDelegate)
#include "tst_grid_cell_delegate.moc"
