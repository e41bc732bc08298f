#pragma once

#include <QList>
#include <QObject>

class QTableView;

// Keeps a grid's first and last columns in view while the columns between them scroll, as a
// spreadsheet freezes panes: the names stay at the left and the totals at the right whatever
// day is scrolled to. Two narrow views over the same model and selection lie on the grid's
// left and right edges and scroll up and down with it; clicks and double clicks on them act
// on the grid. The frozen columns must be the grid's first and last shown columns.
class FrozenColumns : public QObject {
    Q_OBJECT
public:
    FrozenColumns(QTableView *view, QList<int> leading, QList<int> trailing);

    QTableView *leadingView() const { return m_left; }
    QTableView *trailingView() const { return m_right; }

    // Follows the grid's model, hidden columns and widths again (the grid calls it through its
    // header's signals; screens call it after they switched the model or hid columns).
    void refresh();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QTableView *makeView();
    void follow(QTableView *pane, const QList<int> &columns);
    // One column of the grid resized (or hidden, or shown): the pane showing it follows, and the
    // panes are placed again. Within a batch of columns resized together (a fit) nothing: the
    // grid is followed whole once when the batch ends.
    void resized(int column, int width);
    void place();
    int widthOf(const QList<int> &columns) const;

    QTableView *m_view;
    QObject *m_viewport = nullptr;  // the grid's viewport as it was when the columns were frozen
    QList<int> m_leading, m_trailing;
    QTableView *m_left = nullptr;  // children of the grid: they go with it
    QTableView *m_right = nullptr;
};
