/*
 * Routes modal dialogs through a replaceable runner and keeps a stack of the open ones. runModal
 * fits the dialog to its screen, pushes it, runs it, then pops it and emits ModalStack::closed,
 * whether run() returns or throws. covers() consults the topmost dialog still alive.
 */
#include "ui/modal_runner.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QVector>

#include "data/transaction.h"
#include "ui/screen_fit.h"

namespace {

class ExecRunner : public ModalRunner {
public:
    int run(QDialog *dialog) override {
        return execKeepingActivation([dialog] { return dialog->exec(); });
    }
};

ExecRunner execRunner;
ModalRunner *installed = nullptr;
// An entry turns null when its dialog is deleted while still listed; covers() skips such entries.
QVector<QPointer<QDialog>> openDialogs;

}  // namespace

int execKeepingActivation(const std::function<int()> &exec) {
    QPointer<QWidget> before = QApplication::activeWindow();
    const int result = exec();
    // Only a window that is still alive and visible, and that lost activation, is reactivated and
    // raised.
    if (before && before->isVisible() && QApplication::activeWindow() != before) {
        before->activateWindow();
        before->raise();
    }
    return result;
}

ModalRunner &ModalRunner::current() {
    Q_ASSERT_X(!Transaction::anyOpen(), "ModalRunner::current",
               "a window shown modally while a transaction is open");
    return installed ? *installed : execRunner;
}
void ModalRunner::install(ModalRunner *runner) {
    installed = runner;
}

ModalStack &ModalStack::instance() {
    static ModalStack s;
    return s;
}

bool ModalStack::covers(const QWidget *w) {
    for (int i = openDialogs.size() - 1; i >= 0; --i) {
        if (!openDialogs[i])
            continue;
        // Only the topmost living dialog decides: w is covered unless that dialog is w's own
        // window.
        return openDialogs[i] != w->window();
    }
    return false;
}

int runModal(QDialog *dialog) {
    ModalRunner &runner = ModalRunner::current();
    // Every window opens inside the screen it opens on, where it was left when it remembers.
    screenfit::fitBeforeShow(dialog);
    openDialogs.push_back(dialog);
    // The pop runs in a destructor, so it also happens when run() throws.
    struct Pop {
        ~Pop() {
            openDialogs.pop_back();
            emit ModalStack::instance().closed();
        }
    } pop;
    return runner.run(dialog);
}
