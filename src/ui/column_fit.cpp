#include "ui/column_fit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QHash>
#include <QHeaderView>
#include <QSet>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>

#include "core/text_key.h"
#include "ui/column_batch.h"
#include "ui/dataset_model.h"
#include "ui/font_key.h"
#include "ui/shown_keys.h"

namespace {

// Room for the grid line at a column's right edge and for rounding of fractional fonts.
constexpr int Slack = 2;

int titleWidth(const QTableView *view, int column) {
    const QHeaderView *header = view->horizontalHeader();
    const QString title =
        view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    if (title.isEmpty())
        return 0;
    // A grid's titles stay the same from one load to the next: each is measured once per style,
    // font and alignment (the style's measure lays the title out, as costly as all the values
    // of a short column). The grids' thread alone uses it.
    static QHash<QString, int> measured;
    const QString key = QString::number(quintptr(header->style()), 16) + QLatin1Char('|') +
                        fontKey(header->font()) + QLatin1Char('|') +
                        QString::number(int(header->defaultAlignment())) + QLatin1Char('|') + title;
    if (const auto it = measured.constFind(key); it != measured.cend())
        return *it;
    if (measured.size() > 10000)
        measured.clear();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.section = column;
    opt.text = title;
    opt.fontMetrics = QFontMetrics(header->font());
    opt.textAlignment = header->defaultAlignment();
    const QSize size =
        header->style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), header);
    return measured.insert(key, size.width() + Slack).value();
}

// Widths of texts as measured in a font, kept across fits: a grid loaded again (another month)
// shows mostly the same names and figures, measured once. The grid's thread alone uses it.
class TextWidths {
public:
    explicit TextWidths(const QFont &font) : m_metrics(font), m_widths(&cache()[fontKey(font)]) {
        if (m_widths->size() > Limit)
            m_widths->clear();
    }
    int width(const QString &text) {
        const TextKey key{text};
        auto it = m_widths->constFind(key);
        if (it == m_widths->cend())
            it = m_widths->insert(key, m_metrics.horizontalAdvance(text));
        return *it;
    }

private:
    static constexpr int Limit = 200000;
    static QHash<QString, QHash<TextKey, int>> &cache() {
        static QHash<QString, QHash<TextKey, int>> widths;
        return widths;
    }
    QFontMetrics m_metrics;
    QHash<TextKey, int> *m_widths;
};

// The widest value of a column: the texts are measured in their own fonts, each distinct text
// once per font (a month's day cells repeat a few values), and only the widest is asked of the
// delegate for its full size (padding, margins), one style call per column. A model that tells
// which cells show the same text (ShownKeys) has one cell of each text and font formatted and
// measured, the others passed over.
int valuesWidth(const QTableView *view, int column) {
    const QAbstractItemModel *model = view->model();
    const auto *keys = dynamic_cast<const ShownKeys *>(model);
    const QFont viewFont = view->font();
    const QFontMetrics plain(viewFont);
    TextWidths inPlain(viewFont);
    QHash<QString, TextWidths> others;
    QFont lastFont;
    TextWidths *lastWidths = nullptr;
    // The keys met, with the font they were met in: 0 the grid's own, then the others in the
    // order met.
    QSet<std::pair<quint64, int>> met;
    QList<QFont> fonts;
    int widestText = -1;
    QModelIndex widest;
    const bool keyedFonts = keys && keys->keyedFonts(column);
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        if (view->isRowHidden(r) || view->columnSpan(r, column) > 1)
            continue;
        const quint64 key = keys ? keys->shownKey(r, column) : ShownKeys::NoKey;
        QModelIndex index;
        QVariant font;
        if (key != ShownKeys::NoKey) {
            int slot = 0;
            if (keyedFonts) {
                index = model->index(r, column);
                font = index.data(Qt::FontRole);
            }
            if (font.isValid()) {
                const QFont f = font.value<QFont>();
                slot = int(fonts.indexOf(f)) + 1;
                if (slot == 0) {
                    fonts.append(f);
                    slot = int(fonts.size());
                }
            }
            if (met.contains({key, slot}))
                continue;
            met.insert({key, slot});
        }
        if (!index.isValid())
            index = model->index(r, column);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        if (key == ShownKeys::NoKey)
            font = index.data(Qt::FontRole);
        int w;
        if (font.isValid()) {
            // Cells of a column mostly share one other font (bold day cells): its widths are
            // found again without spelling out the font's key for every cell.
            const QFont f = font.value<QFont>();
            if (!lastWidths || f != lastFont) {
                const QString key = fontKey(f);
                auto it = others.find(key);
                if (it == others.end())
                    it = others.insert(key, TextWidths(f));
                lastFont = f;
                lastWidths = &*it;
            }
            w = lastWidths->width(text);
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

namespace {

// What a grid's columns were last fitted to and what its values needed then. A fit asked again
// of a grid whose model has not changed since, with the same widths, stretching, shown columns,
// font and room, is the fit it has already: it is not measured again (a screen that reloads
// fits once when its rows come, not again when it asks for the fit after loading).
class FitState : public QObject {
public:
    explicit FitState(QTableView *view) : QObject(view), m_view(view) {}
    struct Inputs {
        QVector<int> widths, stretching;
        QVector<bool> hidden;
        int room = 0;
        QString font;
        bool operator==(const Inputs &) const = default;
    };
    static FitState *of(QTableView *view) {
        return dynamic_cast<FitState *>(view->property("tabelFitState").value<QObject *>());
    }
    static Inputs inputsOf(const QTableView *view, const QVector<int> &widths,
                           const QVector<int> &stretching) {
        Inputs in{widths,
                  stretching,
                  {},
                  view->isVisible() ? view->viewport()->width() : 0,
                  fontKey(view->font())};
        for (int c = 0; c < view->model()->columnCount(); ++c) in.hidden << view->isColumnHidden(c);
        return in;
    }
    // Follows the model: a change of its rows or of what its cells show or how (text, font)
    // makes the fit stale; a change of colours alone does not. Titles change with the columns
    // (a reset), their colours alone otherwise.
    void watch(QAbstractItemModel *model) {
        if (model == m_model && !m_conns.isEmpty())
            return;
        for (const auto &c : m_conns) disconnect(c);
        m_conns.clear();
        m_current = false;
        m_model = model;
        const auto stale = [this] { m_current = false; };
        m_conns << connect(model, &QAbstractItemModel::modelReset, this, stale)
                << connect(
                       model, &QAbstractItemModel::dataChanged, this,
                       [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                           if (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                               roles.contains(Qt::FontRole))
                               m_current = false;
                       })
                << connect(model, &QAbstractItemModel::layoutChanged, this, stale)
                << connect(model, &QAbstractItemModel::rowsInserted, this, stale)
                << connect(model, &QAbstractItemModel::rowsRemoved, this, stale)
                << connect(model, &QAbstractItemModel::columnsInserted, this, stale)
                << connect(model, &QAbstractItemModel::columnsRemoved, this, stale);
    }
    bool fitted(const Inputs &in) const {
        return m_current && m_model == m_view->model() && m_inputs == in;
    }
    void setFitted(const Inputs &in) {
        m_inputs = in;
        m_current = m_model == m_view->model();
    }
    // A grid on a tab not in view, in a window shown, is fitted when its tab comes into view:
    // the tab the user looks at is painted without waiting for the others' rows to be measured.
    void defer(const QVector<int> &widths, const QVector<int> &stretching) {
        m_deferred = {widths, stretching};
        m_hasDeferred = true;
        if (!m_filtering) {
            m_view->installEventFilter(this);
            m_filtering = true;
        }
    }
    void undefer() { m_hasDeferred = false; }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o == m_view && e->type() == QEvent::Show && m_hasDeferred) {
            m_hasDeferred = false;
            const auto deferred = m_deferred;
            fitColumns(m_view, deferred.first, deferred.second);
        }
        return false;
    }

private:
    QTableView *m_view;
    QAbstractItemModel *m_model = nullptr;
    QList<QMetaObject::Connection> m_conns;
    Inputs m_inputs;
    bool m_current = false;
    std::pair<QVector<int>, QVector<int>> m_deferred;
    bool m_hasDeferred = false, m_filtering = false;
};

}  // namespace

void keepColumnsFitted(QTableView *view, const QVector<int> &widths,
                       const QVector<int> &stretching) {
    QObject::disconnect(view->property("tabelFitConn").value<QMetaObject::Connection>());
    delete view->property("tabelFitWatch").value<QObject *>();
    view->setProperty("tabelFitWatch", QVariant());
    if (!view->model())
        return;
    FitState *state = FitState::of(view);
    if (!state) {
        state = new FitState(view);
        view->setProperty("tabelFitState", QVariant::fromValue<QObject *>(state));
    }
    // Told of a change before the fit below follows it.
    state->watch(view->model());
    const auto conn =
        QObject::connect(view->model(), &QAbstractItemModel::modelReset, view,
                         [view, widths, stretching] { fitColumns(view, widths, stretching); });
    view->setProperty("tabelFitConn", QVariant::fromValue(conn));
    if (!stretching.isEmpty())
        view->setProperty("tabelFitWatch",
                          QVariant::fromValue<QObject *>(new WidthWatch(view, widths, stretching)));
    if (!state->fitted(FitState::inputsOf(view, widths, stretching)))
        fitColumns(view, widths, stretching);
}

void fitColumns(QTableView *view, const QVector<int> &widths, const QVector<int> &stretching) {
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    if (FitState *state = FitState::of(view)) {
        if (!view->isVisible() && view->window()->isVisible()) {
            state->defer(widths, stretching);
            return;
        }
        state->undefer();
    }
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
    {
        const ColumnBatch batch(view);
        for (int c = 0; c < columns; ++c)
            if (!view->isColumnHidden(c) && view->columnWidth(c) != width[c])
                view->setColumnWidth(c, width[c]);
    }
    if (FitState *state = FitState::of(view))
        state->setFitted(FitState::inputsOf(view, widths, stretching));
}
