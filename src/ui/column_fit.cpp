#include "ui/column_fit.h"

#include <QAbstractItemDelegate>
#include <QHash>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "ui/dataset_model.h"

namespace {

// Room for the grid line at a column's right edge and for rounding of fractional fonts.
constexpr int Slack = 2;

int titleWidth(const QTableView *view, int column) {
    const QHeaderView *header = view->horizontalHeader();
    const QString title =
        view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title.isEmpty()) return 0;
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.section = column;
    opt.text = title;
    opt.fontMetrics = QFontMetrics(header->font());
    opt.textAlignment = header->defaultAlignment();
    const QSize size = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(),
                                                         header);
    return size.width() + Slack;
}

// The widest value of a column: the texts are measured in their own fonts, each distinct text
// once per font (a month's day cells repeat a few values), and only the widest is asked of the
// delegate for its full size (padding, margins), one style call per column.
int valuesWidth(const QTableView *view, int column) {
    const QAbstractItemModel *model = view->model();
    const QFont viewFont = view->font();
    const QFontMetrics plain(viewFont);
    struct Measured {
        QFontMetrics metrics;
        QHash<QString, int> widths;
        int width(const QString &text) {
            auto it = widths.constFind(text);
            if (it == widths.cend()) it = widths.insert(text, metrics.horizontalAdvance(text));
            return *it;
        }
    };
    Measured inPlain{plain, {}};
    QHash<QString, Measured> others;
    int widestText = -1;
    QModelIndex widest;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (view->isRowHidden(r) || view->columnSpan(r, column) > 1) continue;
        const QModelIndex index = model->index(r, column);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty()) continue;
        const QVariant font = index.data(Qt::FontRole);
        int w;
        if (font.isValid()) {
            const QFont f = font.value<QFont>();
            const QString key = f.key();
            auto it = others.find(key);
            if (it == others.end()) it = others.insert(key, Measured{QFontMetrics(f), {}});
            w = it->width(text);
        } else {
            w = inPlain.width(text);
        }
        if (w > widestText) {
            widestText = w;
            widest = index;
        }
    }
    if (!widest.isValid()) return 0;
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.font = viewFont;
    opt.fontMetrics = plain;
    opt.widget = view;
    return view->itemDelegateForIndex(widest)->sizeHint(opt, widest).width() + Slack;
}

}  // namespace

int neededColumnWidth(const QTableView *view, int column) {
    if (!view->model()) return 0;
    return std::max(titleWidth(view, column), valuesWidth(view, column));
}

void keepColumnsFitted(QTableView *view, const QVector<int> &widths) {
    QObject::disconnect(view->property("tabelFitConn").value<QMetaObject::Connection>());
    if (!view->model()) return;
    const auto conn = QObject::connect(view->model(), &QAbstractItemModel::modelReset, view,
                                       [view, widths] { fitColumns(view, widths); });
    view->setProperty("tabelFitConn", QVariant::fromValue(conn));
    fitColumns(view, widths);
}

void fitColumns(QTableView *view, const QVector<int> &widths) {
    QAbstractItemModel *model = view->model();
    if (!model) return;
    QHeaderView *header = view->horizontalHeader();
    // A narrow column (a day of the month) may be narrower than the style's usual minimum.
    header->setMinimumSectionSize(8);
    for (int c = 0; c < model->columnCount(); ++c) {
        if (view->isColumnHidden(c)) continue;
        const int given = c < widths.size() && widths[c] > 0 ? widths[c] : DefaultColumnWidth;
        const int width = std::max(given, neededColumnWidth(view, c));
        if (view->columnWidth(c) != width) view->setColumnWidth(c, width);
    }
}
