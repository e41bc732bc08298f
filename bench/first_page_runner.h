#pragma once

// The modal runner of the benchmarks that open a report: shows the preview as the program does,
// paints what the window shows (its first page) and closes it, the user's wait before he sees
// the report. BENCH_SHOT names a PNG file for the first preview shown, to be looked at.
#include <QCoreApplication>
#include <QDialog>
#include <QPixmap>
#include <QString>

#include "ui/modal_runner.h"

namespace bench {

class FirstPageRunner : public ModalRunner {
    bool shotTaken = false;

public:
    int run(QDialog *dialog) override {
        dialog->show();
        QCoreApplication::processEvents();
        const QPixmap shown = dialog->grab();
        if (const QString shot = qEnvironmentVariable("BENCH_SHOT"); !shot.isEmpty() && !shotTaken)
            shotTaken = shown.save(shot);
        dialog->hide();
        return QDialog::Rejected;
    }
};

}  // namespace bench
