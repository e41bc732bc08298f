#include "ui/column_fit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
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
    if (title.isEmpty())
        return 0;
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.section = column;
    opt.text = title;
    opt.fontMetrics = QFontMetrics(header->font());
    opt.textAlignment = header->defaultAlignment();
    const QSize size =
        header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header);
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
            if (it == widths.cend())
                it = widths.insert(text, metrics.horizontalAdvance(text));
            return *it;
        }
    };
    Measured inPlain{plain, {}};
    QHash<QString, Measured> others;
    int widestText = -1;
    QModelIndex widest;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (view->isRowHidden(r) || view->columnSpan(r, column) > 1)
            continue;
        const QModelIndex index = model->index(r, column);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        const QVariant font = index.data(Qt::FontRole);
        int w;
        if (font.isValid()) {
            const QFont f = font.value<QFont>();
            const QString key = f.key();
            auto it = others.find(key);
            if (it == others.end())
                it = others.insert(key, Measured{QFontMetrics(f), {}});
            w = it->width(text);
        } else {
            w = inPlain.width(text);
        }
        if (w > widestText) {
            widestText = w;
            widest = index;
        }
    }
    if (!widest.isValid())
        return 0;
    QStyleOptionViewItem opt;
    opt.initFrom(view);
    opt.font = viewFont;
    opt.fontMetrics = plain;
    opt.widget = view;
    return view->itemDelegateForIndex(widest)->sizeHint(opt, widest).width() + Slack;
}

}  // namespace

int neededColumnWidth(const QTableView *view, int column) {
    if (!view->model())
        return 0;
    return std::max(titleWidth(view, column), valuesWidth(view, column));
}

int lackingWidth(const QTableView *view, const QVector<int> &widths) {
    if (!view->model())
        return 0;
    int total = 0;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        const int given = c < widths.size() && widths[c] > 0 ? widths[c] : DefaultColumnWidth;
        total += std::max(given, neededColumnWidth(view, c));
    }
    return std::max(0, total - view->viewport()->width());
}

namespace {

// Fits a grid's columns again when its viewport changes width (the window resized or maximised,
// a vertical scroll bar shown or hidden).
class WidthWatch : public QObject {
public:
    WidthWatch(QTableView *view, QVector<int> widths, QVector<int> stretching)
        : QObject(view),
          m_view(view),
          m_widths(std::move(widths)),
          m_stretching(std::move(stretching)) {
        m_viewport = view->viewport();
        m_viewport->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == m_viewport && e->type() == QEvent::Resize && m_width != m_viewport->width()) {
            m_width = m_viewport->width();
            fitColumns(m_view, m_widths, m_stretching);
        }
        return false;
    }

private:
    QTableView *m_view;
    QWidget *m_viewport;
    QVector<int> m_widths, m_stretching;
    int m_width = -1;
};

}  // namespace

void keepColumnsFitted(QTableView *view, const QVector<int> &widths,
                       const QVector<int> &stretching) {
    QObject::disconnect(view->property("tabelFitConn").value<QMetaObject::Connection>());
    delete view->property("tabelFitWatch").value<QObject *>();
    view->setProperty("tabelFitWatch", QVariant());
    if (!view->model())
        return;
    const auto conn =
        QObject::connect(view->model(), &QAbstractItemModel::modelReset, view,
                         [view, widths, stretching] { fitColumns(view, widths, stretching); });
    view->setProperty("tabelFitConn", QVariant::fromValue(conn));
    if (!stretching.isEmpty())
        view->setProperty("tabelFitWatch",
                          QVariant::fromValue<QObject *>(new WidthWatch(view, widths, stretching)));
    fitColumns(view, widths, stretching);
}

void fitColumns(QTableView *view, const QVector<int> &widths, const QVector<int> &stretching) {
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    QHeaderView *header = view->horizontalHeader();
    // A narrow column (a day of the month) may be narrower than the style's usual minimum.
    header->setMinimumSectionSize(8);
    const int columns = model->columnCount();
    QVector<int> width(columns, 0), needed(columns, 0), given(columns, 0);
    int total = 0;
    for (int c = 0; c < columns; ++c) {
        if (view->isColumnHidden(c))
            continue;
        given[c] = c < widths.size() && widths[c] > 0 ? widths[c] : DefaultColumnWidth;
        needed[c] = neededColumnWidth(view, c);
        width[c] = std::max(given[c], needed[c]);
        total += width[c];
    }
    QVector<int> flex;
    for (int c : stretching)
        if (c >= 0 && c < columns && !view->isColumnHidden(c))
            flex << c;
    // A grid not shown yet has no width of its own: its columns keep their widths until it is.
    const int room = view->isVisible() ? view->viewport()->width() : 0;
    if (!flex.isEmpty() && room > 0 && total != room) {
        if (total < room) {
            // The spare width, shared in proportion to the given widths; the last column of
            // the share takes the rounding.
            int spare = room - total, weight = 0;
            for (int c : flex) weight += given[c];
            for (int i = 0; i < flex.size() && weight > 0; ++i) {
                const int add = i + 1 == flex.size()
                                    ? spare
                                    : int(qint64(room - total) * given[flex[i]] / weight);
                width[flex[i]] += add;
                spare -= add;
            }
        } else {
            // Width given up where values need less than the given width, in proportion to
            // what each column can give, never below what its values and title need.
            int give = 0;
            for (int c : flex) give += width[c] - needed[c];
            const int excess = std::min(total - room, give);
            int left = excess;
            for (int c : flex) {
                const int take = give > 0 ? int(qint64(excess) * (width[c] - needed[c]) / give) : 0;
                width[c] -= take;
                left -= take;
            }
            // What the rounding left over, from whichever column still can give.
            for (int c : flex) {
                const int take = std::min(left, width[c] - needed[c]);
                width[c] -= take;
                left -= take;
            }
        }
    }
    for (int c = 0; c < columns; ++c)
        if (!view->isColumnHidden(c) && view->columnWidth(c) != width[c])
            view->setColumnWidth(c, width[c]);
}
