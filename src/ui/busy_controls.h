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
        for (QWidget *w : controls) {
            if (!w) continue;
            m_controls.append({w, w->isEnabled()});
            w->setEnabled(false);
        }
    }
    ~BusyControls() {
        for (const auto &c : m_controls)
            if (c.widget) c.widget->setEnabled(c.wasEnabled);
    }
    BusyControls(const BusyControls &) = delete;
    BusyControls &operator=(const BusyControls &) = delete;

private:
    struct Control {
        QPointer<QWidget> widget;
        bool wasEnabled;
    };
    QList<Control> m_controls;
};
