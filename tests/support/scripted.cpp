#include "support/scripted.h"

#include <QDialog>

int ScriptedRunner::run(QDialog *dialog) {
    ran.append(dialog);
    if (steps.isEmpty()) return QDialog::Rejected;
    return steps.takeFirst()(dialog);
}
