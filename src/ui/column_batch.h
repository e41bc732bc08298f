#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTableView>
#include <QVariant>

// Columns of a grid resized together, as a fit resizes them: whoever follows the grid's column
// widths to place something (the frozen panes) follows each width as it changes but places
// itself once, when the batch ends, instead of after every column.
class ColumnBatch {
public:
    explicit ColumnBatch(QTableView *view) : m_view(view), m_outer(!running(view)) {
        if (m_outer)
            m_view->setProperty(Property, true);
    }
    ~ColumnBatch() {
        if (!m_outer)
            return;
        m_view->setProperty(Property, QVariant());
        QEvent ended(endedType());
        QCoreApplication::sendEvent(m_view, &ended);
    }
    ColumnBatch(const ColumnBatch &) = delete;
    ColumnBatch &operator=(const ColumnBatch &) = delete;

    static bool running(const QTableView *view) { return view->property(Property).toBool(); }
    // The event the grid gets when a batch of its columns has been resized.
    static QEvent::Type endedType() {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

private:
    static constexpr const char *Property = "tabelColumnBatch";
    QTableView *m_view;
    bool m_outer;
};
