// Tabel: the shop's shift journal, timesheets and pay.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>

#include "admin/db_command.h"
#include "app/app_setup.h"
#include "app/export_command.h"
#include "app/forms.h"
#include "app/import_command.h"
#include "app/login_dialog.h"
#include "app/program_end.h"
#include "app/users_command.h"
#include "core/prompter.h"
#include "serve/serve_command.h"
#include "output/spreadsheet_export.h"
#include "ui/message_box_prompter.h"
#include "ui/screen_fit.h"

int main(int argc, char *argv[]) {
    if (argc > 1 && qstrcmp(argv[1], "db") == 0) {
        // The administrator's database commands: no window, no display.
        QCoreApplication app(argc, argv);
        return db_command::run(app.arguments().mid(2));
    }
    if (users_command::wanted(argc, argv))
        return users_command::start(argc, argv);
    if (import_command::wanted(argc, argv))
        return import_command::start(argc, argv);
    if (serve_command::wanted(argc, argv)) {
        // The worker page draws its PDFs without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return serve_command::run(app.arguments().mid(2));
    }
    if (export_command::wanted(argc, argv)) {
        // The month's papers without a window: no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        setUpApplication(app);
        return export_command::run(app.arguments().mid(2));
    }
    QApplication app(argc, argv);
    setUpApplication(app);
    MessageBoxPrompter prompter;
    Prompter::install(&prompter);
    // The large windows come back where the user left them.
    screenfit::rememberPlaces(true);
    // Workbooks handed to the spreadsheet program days ago are no longer needed.
    spreadsheet::removeOldWorkbookFolders(QDir::tempPath(), QDateTime::currentDateTime());

    QStringList args = app.arguments();
    args.removeFirst();
    Forms forms;
    if (!startProgram(args, forms))
        return 1;
    forms.Form23->show();
    // A build refused by the version check as the login dialog appeared has already ended: its
    // message box ran (and was ended within 5 seconds) before the event loop could start.
    const int rc = programEndRequests() > 0 ? 0 : app.exec();
    Prompter::install(nullptr);
    return rc;
}
