#pragma once

#include <QObject>

class QTableView;
class QRegion;

// A grid's lines drawn as one-pixel rectangles once the grid has painted its cells, in the
// places and colour the grid draws its own and pixel for pixel the same. The grid's own pen
// draws a line pixel by pixel through the painter's general path: on a day's journal the lines
// took a quarter of all the painting, filled as rectangles a tenth of that. The grid keeps its
// room for the lines and draws none itself (its line style is Qt::NoPen); a grid without lines
// or with another line style is left as it is.
class GridLines : public QObject {
public:
    static void install(QTableView *view);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    explicit GridLines(QTableView *view);
    void paint(const QRegion &region);

    QTableView *m_view;
    QObject *m_viewport;  // the grid's viewport when the lines were taken over
    bool m_inside = false;
};
