#include "ui/modal_runner.h"

#include <QDialog>

#include "data/transaction.h"

namespace {

class ExecRunner : public ModalRunner {
public:
    int run(QDialog *dialog) override { return dialog->exec(); }
};

ExecRunner execRunner;
ModalRunner *installed = nullptr;

}  // namespace

ModalRunner &ModalRunner::current() {
    Q_ASSERT_X(!Transaction::anyOpen(), "ModalRunner::current",
               "a window shown modally while a transaction is open");
    return installed ? *installed : execRunner;
}
void ModalRunner::install(ModalRunner *runner) { installed = runner; }
