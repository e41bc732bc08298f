/*
 * Turns a QDateEdit into a box that reports a settled date through one dateSettled signal, fed
 * from three paths: editingFinished for typing, stepBy for steps, and the hiding of the calendar
 * popup for picks. The popup is watched with an event filter that is installed lazily, because the
 * calendar window exists only once it is asked for. For that reason watchCalendar runs before
 * every mouse press and before showCalendar opens the popup from the keyboard.
 */
#include "ui/date_edit.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

DateEdit::DateEdit(QWidget *parent) : QDateEdit(parent) {
    // QAbstractSpinBox emits editingFinished on Return and on focus loss, so one typed date can be
    // reported twice; the receiver compares dates.
    connect(this, &QAbstractSpinBox::editingFinished, this,
            [this] { emit dateSettled(Settled::Typed); });
}

void DateEdit::stepBy(int steps) {
    QDateEdit::stepBy(steps);
    emit dateSettled(Settled::Step);
}

bool DateEdit::focusNextPrevChild(bool next) {
    // The window's focus chain, not the day, month and year sections.
    return QWidget::focusNextPrevChild(next);
}

void DateEdit::watchCalendar() {
    if (!calendarPopup())
        return;
    // The popup is the calendar's top-level window; a later call finds the same window and
    // installs no second filter.
    QWidget *popup = calendarWidget()->window();
    if (popup == m_popup)
        return;
    popup->installEventFilter(this);
    m_popup = popup;
}

bool DateEdit::eventFilter(QObject *o, QEvent *e) {
    // The calendar puts back the old date on Escape while it hides: the date is read after.
    if (o == m_popup && e->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this] { emit dateSettled(Settled::Calendar); });
    return QDateEdit::eventFilter(o, e);
}

void DateEdit::showCalendar() {
    if (!calendarPopup() || !isEnabled() || isReadOnly())
        return;
    watchCalendar();
    QStyleOptionComboBox opt;
    opt.initFrom(this);
    opt.editable = true;
    opt.frame = true;
    opt.subControls = QStyle::SC_All;
    // QDateEdit opens its calendar from a press on the arrow, so a press is synthesised at the
    // arrow's centre, or 4 pixels in from the right edge when the style gives no arrow rectangle.
    const QRect arrow =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
    const QPointF at =
        arrow.isValid() ? QPointF(arrow.center()) : QPointF(width() - 4, height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QDateEdit::mousePressEvent(&press);
}

void DateEdit::keyPressEvent(QKeyEvent *e) {
    const bool open =
        e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier));
    // Without a calendar popup, F4 and Alt+Down go to the base class as ordinary keys.
    if (open && calendarPopup()) {
        showCalendar();
        return;
    }
    QDateEdit::keyPressEvent(e);
}

void DateEdit::mousePressEvent(QMouseEvent *e) {
    watchCalendar();
    QDateEdit::mousePressEvent(e);
}
