// Tabel: the shop's shift journal, timesheets and pay.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLocale>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "timesheets/spreadsheet_export.h"
#include "ui/message_box_prompter.h"
#include "ui/prompter.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    MessageBoxPrompter prompter;
    Prompter::install(&prompter);
    // Workbooks handed to the spreadsheet program days ago are no longer needed.
    spreadsheet::removeOldWorkbookFolders(QDir::tempPath(), QDateTime::currentDateTime());

    QStringList args = app.arguments();
    args.removeFirst();
    Forms forms;
    if (!startProgram(args, forms)) return 1;
    forms.Form23->show();
    const int rc = app.exec();
    Prompter::install(nullptr);
    return rc;
}
