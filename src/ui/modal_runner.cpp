#include "ui/modal_runner.h"

#include <QDialog>

namespace {

class ExecRunner : public ModalRunner {
public:
    int run(QDialog *dialog) override { return dialog->exec(); }
};

ExecRunner execRunner;
ModalRunner *installed = nullptr;

}  // namespace

ModalRunner &ModalRunner::current() { return installed ? *installed : execRunner; }
void ModalRunner::install(ModalRunner *runner) { installed = runner; }
