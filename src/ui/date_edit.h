#pragma once

#include <QDateEdit>

// A date box with a drop-down calendar as the screens use it. It takes one Tab stop (Tab leaves
// it rather than walking day, month and year), opens its calendar with F4 or Alt+Down as well as
// with the mouse, and tells once a date has been settled on: the calendar closed (by mouse or by
// keyboard), a step by the arrow keys, Page Up/Down or the wheel, or typing finished.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    void stepBy(int steps) override;
    // Opens the drop-down calendar on the shown date, as a click on the arrow does.
    void showCalendar();

    // How a date was settled on: the calendar closed, a step (arrow keys, Page Up/Down, the
    // wheel) that keeps the focus in the box, or typing finished.
    enum class Settled { Calendar, Step, Typed };

signals:
    // The shown date may have changed; the receiver compares it with the date it works on.
    void dateSettled(DateEdit::Settled how);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void watchCalendar();
    QObject *m_popup = nullptr;
};
