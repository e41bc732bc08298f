#include "ui/modal_runner.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

#include "data/transaction.h"

namespace {

class ExecRunner : public ModalRunner {
public:
    int run(QDialog *dialog) override {
        return execKeepingActivation([dialog] { return dialog->exec(); });
    }
};

ExecRunner execRunner;
ModalRunner *installed = nullptr;

}  // namespace

int execKeepingActivation(const std::function<int()> &exec) {
    QPointer<QWidget> before = QApplication::activeWindow();
    const int result = exec();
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
void ModalRunner::install(ModalRunner *runner) { installed = runner; }
