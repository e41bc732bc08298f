/*
 * Filters a list's data set by a line edit's text and moves the list's cursor from that edit. The
 * constructor ties each text change to apply and puts the event filter on the edit, so both work
 * for as long as the edit lives.
 */
#include "ui/search_box.h"

#include <QKeyEvent>
#include <QLineEdit>

// The search box is parented to the edit and is destroyed with it. The data set is held through a
// guarded pointer, so apply and the filter do nothing once it is gone.
SearchBox::SearchBox(QLineEdit *edit, DataSet *ds, const QString &field, Match match)
    : QObject(edit), m_edit(edit), m_ds(ds), m_field(field), m_match(match) {
    connect(edit, &QLineEdit::textChanged, this, [this] { apply(); });
    edit->installEventFilter(this);
}

void SearchBox::apply() {
    if (!m_ds)
        return;
    const QString text = m_edit->text();
    // Empty text clears the filter instead of filtering on an empty string.
    if (text.isEmpty())
        m_ds->clearFilter();
    else if (m_match == Match::StartsWith)
        m_ds->setFilterStartsWith(m_field, text);
    else
        m_ds->setFilterContains(m_field, text);
}

bool SearchBox::eventFilter(QObject *o, QEvent *e) {
    if (o == m_edit && e->type() == QEvent::KeyPress && m_ds) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Up and Down move the cursor and are consumed, so the edit's caret stays where it is.
        if (key == Qt::Key_Up) {
            m_ds->Prior();
            return true;
        }
        if (key == Qt::Key_Down) {
            m_ds->Next();
            return true;
        }
        if (m_typingOnly) {
            switch (key) {
                case Qt::Key_Delete:
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Home:
                case Qt::Key_End:
                case Qt::Key_PageUp:
                case Qt::Key_PageDown:
                    return true;
                default:
                    break;
            }
        }
    }
    return QObject::eventFilter(o, e);
}
