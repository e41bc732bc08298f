// Tabel: the shop's shift journal, timesheets and pay.
#include <QApplication>
#include <QDateTime>
#include <QDir>

#include "app/app_setup.h"
#include "app/commands.h"
#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/program_end.h"
#include "core/prompter.h"
#include "core/time_zone.h"
#include "output/spreadsheet_export.h"
#include "ui/message_box_prompter.h"
#include "ui/screen_fit.h"

int main(int argc, char *argv[]) {
    settleTimeZone();
    if (const std::optional<int> code = commands::run(argc, argv))
        return *code;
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
