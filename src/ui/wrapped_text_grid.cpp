#include "ui/wrapped_text_grid.h"

#include <QEvent>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace {

class RowsFollowWidth : public QObject {
public:
    explicit RowsFollowWidth(QTableView *view) : QObject(view), m_view(view) {
        m_viewport = view->viewport();
        m_viewport->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == m_viewport && e->type() == QEvent::Resize && m_viewport->width() != m_width) {
            m_width = m_viewport->width();
            // After the header has stretched its last section to the new width.
            QTimer::singleShot(0, m_view, [view = m_view] { view->resizeRowsToContents(); });
        }
        return false;
    }

private:
    QTableView *m_view;
    QWidget *m_viewport;
    int m_width = -1;
};

}  // namespace

void attachWrappedTextGrid(QTableView *view, QStandardItemModel *model) {
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view,
                     [view] { view->resizeRowsToContents(); });
    // The last column takes its width only when the grid is laid out in its window: rows
    // measured before that (in a window not shown yet) were many lines tall. They are measured
    // again whenever the grid's width changes.
    new RowsFollowWidth(view);
    QFont bold = view->horizontalHeader()->font();
    bold.setBold(true);
    view->horizontalHeader()->setFont(bold);
}
