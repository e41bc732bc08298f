#pragma once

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
