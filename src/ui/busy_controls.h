#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

// Disables the controls of a long action (an export, a print, a rebuild) while it runs, so a
// second click cannot start the same work inside the first one while the window still repaints
// and takes input; each control gets back the enabled state it had when the guard goes.
class BusyControls {
public:
    BusyControls(std::initializer_list<QWidget *> controls) {
        ++s_running;
        for (QWidget *w : controls) {
            if (!w)
                continue;
            m_controls.append({w, w->isEnabled()});
            w->setEnabled(false);
        }
    }
    ~BusyControls() {
        --s_running;
        for (const auto &c : m_controls)
            if (c.widget)
                c.widget->setEnabled(c.wasEnabled);
    }
    BusyControls(const BusyControls &) = delete;
    BusyControls &operator=(const BusyControls &) = delete;

    // Long actions running now: screens read nothing again under them.
    static int running() { return s_running; }

private:
    struct Control {
        QPointer<QWidget> widget;
        bool wasEnabled;
    };
    QList<Control> m_controls;
    static inline int s_running = 0;
};
