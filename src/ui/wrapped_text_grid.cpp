#include "ui/wrapped_text_grid.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

void attachWrappedTextGrid(QTableView *view, QStandardItemModel *model) {
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, view,
                     [view] { view->resizeRowsToContents(); });
    QFont bold = view->horizontalHeader()->font();
    bold.setBold(true);
    view->horizontalHeader()->setFont(bold);
}
