// A grid's lines drawn as rectangles after its cells: the same pixels as the grid's own lines,
// whatever rows and columns are shown, scrolled, spanned, selected or repainted in part.
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <functional>

#include "ui/grid_lines.h"

// Compares a view with GridLines installed against an identical view drawing its own grid, case by
// case.
class TstGridLines : public QObject {
    Q_OBJECT

    // The viewport as painted for an update of the given area (all of it when empty).
    static QImage shot(QTableView &view, const QRect &area = QRect()) {
        QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // Magenta shows wherever the view paints nothing, and this happens the same way in both
        // views, so only painted pixels can differ.
        image.fill(Qt::magenta);
        QPainter p(&image);
        // A null rectangle stands for the whole viewport; any other rectangle limits painting to
        // that part, as a partial update would.
        const QRegion region = area.isNull() ? QRegion(view.viewport()->rect()) : QRegion(area);
        // Only DrawChildren is passed, so no window background is filled beneath the view's own
        // painting.
        view.viewport()->render(&p, QPoint(), region, QWidget::DrawChildren);
        return image;
    }

private slots:
    // Each row gives a setup applied to both views and the area to repaint.
    void sameAsTheGridsOwnLines_data() {
        QTest::addColumn<std::function<void(QTableView &)>>("setup");
        QTest::addColumn<QRect>("area");
        const auto none = [](QTableView &) {};
        QTest::newRow("plain") << std::function<void(QTableView &)>(none) << QRect();
        QTest::newRow("hidden rows and columns")
            << std::function<void(QTableView &)>([](QTableView &v) {
                   v.setRowHidden(2, true);
                   // Row 39 and column 7 are the last ones, so hidden edges are covered as well as
                   // hidden inner rows and columns.
                   v.setRowHidden(39, true);
                   v.setColumnHidden(1, true);
                   v.setColumnHidden(7, true);
               })
            << QRect();
        QTest::newRow("scrolled, a row selected")
            << std::function<void(QTableView &)>([](QTableView &v) {
                   v.verticalScrollBar()->setValue(7);
                   v.horizontalScrollBar()->setValue(90);
                   v.selectRow(9);
               })
            << QRect();
        QTest::newRow("part repainted")
            << std::function<void(QTableView &)>(none) << QRect(37, 15, 101, 63);
        QTest::newRow("spans") << std::function<void(QTableView &)>([](QTableView &v) {
            v.setSpan(1, 1, 2, 3);
            // The second span covers all 8 columns of row 5, leaving no inner vertical line in
            // that row.
            v.setSpan(5, 0, 1, 8);
        }) << QRect();
        QTest::newRow("headers hidden") << std::function<void(QTableView &)>([](QTableView &v) {
            v.horizontalHeader()->hide();
            v.verticalHeader()->hide();
        }) << QRect();
        QTest::newRow("right to left") << std::function<void(QTableView &)>([](QTableView &v) {
            v.setLayoutDirection(Qt::RightToLeft);
        }) << QRect();
        QTest::newRow("short of the viewport")
            << std::function<void(QTableView &)>([](QTableView &v) {
                   // Eight 20-pixel columns take 160 of the 420 pixels, and 3 rows stay, so the
                   // viewport beyond the cells is left empty.
                   for (int c = 0; c < 8; ++c) v.setColumnWidth(c, 20);
                   v.model()->removeRows(3, 37);
               })
            << QRect();
    }
    void sameAsTheGridsOwnLines() {
        QFETCH(std::function<void(QTableView &)>, setup);
        QFETCH(QRect, area);
        // Builds one model and view; called for both, so the views differ only by GridLines.
        const auto make = [&](QStandardItemModel &model, QTableView &view) {
            model.setRowCount(40);
            model.setColumnCount(8);
            for (int r = 0; r < 40; ++r)
                for (int c = 0; c < 8; ++c)
                    model.setItem(r, c, new QStandardItem(QString::number(r * 8 + c)));
            view.setModel(&model);
            view.resize(420, 260);
            // Widths 40 to 89 add up to 516 pixels, wider than the 420-pixel view, so a horizontal
            // scroll bar is present.
            for (int c = 0; c < 8; ++c) view.setColumnWidth(c, 40 + 7 * c);
            view.show();
            // The setup runs after show(), and processEvents lets the changes it queues take
            // effect before the shots.
            setup(view);
            QCoreApplication::processEvents();
        };
        QStandardItemModel ownModel, drawnModel;
        QTableView own, drawn;
        make(ownModel, own);
        make(drawnModel, drawn);
        GridLines::install(&drawn);
        // install() turns the view's own grid pen off, so any lines in the drawn view come from
        // GridLines alone.
        QCOMPARE(drawn.gridStyle(), Qt::NoPen);
        QCOMPARE(own.gridStyle(), Qt::SolidLine);
        const QImage expected = shot(own, area);
        const QImage got = shot(drawn, area);
        QCOMPARE(got, expected);
        // Without lines, the grid is left as it is.
        drawn.setShowGrid(false);
        // With the grid turned off, the two views must again match, so GridLines draws nothing
        // more.
        own.setShowGrid(false);
        QCOMPARE(shot(drawn, area), shot(own, area));
    }
};

QTEST_MAIN(TstGridLines)
#include "tst_grid_lines.moc"
