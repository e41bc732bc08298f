#pragma once

#include <functional>

class QDialog;

// The one way screens show another window modally. The program runs the dialog's own event
// loop; tests install a runner that hands them the dialog to act on.
class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    virtual int run(QDialog *dialog) = 0;

    static ModalRunner &current();
    static void install(ModalRunner *runner);  // not owned; nullptr goes back to exec()
};

inline int runModal(QDialog *dialog) { return ModalRunner::current().run(dialog); }

// Runs a modal loop and gives the keyboard back to the window that was active before it: its
// shortcuts work again at once, also where no window manager hands the activation back.
int execKeepingActivation(const std::function<int()> &exec);
