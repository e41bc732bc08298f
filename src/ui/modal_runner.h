#pragma once

#include <QObject>
#include <functional>

class QDialog;
class QWidget;

// The one way screens show another window modally. The program runs the dialog's own event
// loop; tests install a runner that hands them the dialog to act on.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual int run(QDialog *dialog) = 0;

    static ModalRunner &current();
    static void install(ModalRunner *runner);  // not owned; nullptr goes back to exec()
};

// The windows shown through runModal that are open now, the last on top. A screen under
// another one is not the one the user works in.
class ModalStack : public QObject {
    Q_OBJECT
public:
    static ModalStack &instance();
    // Another window shown modally lies over the window of w.
    static bool covers(const QWidget *w);
signals:
    // A window shown modally was closed.
    void closed();
};

// Shows a window modally through the installed runner, fitted to its screen first
// (screen_fit.h).
int runModal(QDialog *dialog);

// Runs a modal loop and gives the keyboard back to the window that was active before it: its
// shortcuts work again at once, also where no window manager hands the activation back.
int execKeepingActivation(const std::function<int()> &exec);
