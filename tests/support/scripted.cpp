/*
 * Fails the running test whenever a dialog is run inside an open transaction, then records the
 * dialog and answers from the step queue.
 */
#include "support/scripted.h"

#include <QDialog>
#include <QTest>

#include "data/transaction.h"

void failInsideTransaction(const QString &what) {
    if (!Transaction::anyOpen())
        return;
    const QByteArray text = ("shown inside an open transaction: " + what).toUtf8();
    QTest::qFail(text.constData(), __FILE__, __LINE__);
}

int ScriptedRunner::run(QDialog *dialog) {
    failInsideTransaction(dialog->objectName());
    ran.append(dialog);
    // An empty queue answers Rejected.
    if (steps.isEmpty())
        return QDialog::Rejected;
    return steps.takeFirst()(dialog);
}
