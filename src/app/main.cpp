// Tabel: the shop's shift journal, timesheets and pay.
#include <QApplication>
#include <QLocale>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "ui/message_box_prompter.h"
#include "ui/prompter.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    MessageBoxPrompter prompter;
    Prompter::install(&prompter);

    QStringList args = app.arguments();
    args.removeFirst();
    Forms forms;
    if (!startProgram(args, forms)) return 1;
    forms.Form23->show();
    const int rc = app.exec();
    Prompter::install(nullptr);
    return rc;
}
