#include "app/commands.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>

#include "admin/db_command.h"
#include "app/export_command.h"
#include "app/import_command.h"
#include "app/users_command.h"
#include "serve/serve_command.h"

namespace commands {

namespace {

// The administrator's database commands: no window, no display.
int startDb(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    return db_command::run(app.arguments().mid(2));
}

// The worker page draws its PDFs without a display.
int startServe(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return serve_command::run(app.arguments().mid(2));
}

const Command Commands[] = {
    {"db", startDb},
    {"users", users_command::start},
    {"import", import_command::start},
    {"export", export_command::start},
    {"serve", startServe},
};

}  // namespace

std::optional<int> run(int argc, char *argv[]) {
    if (argc < 2)
        return std::nullopt;
    for (const Command &c : Commands)
        if (QByteArray(argv[1]) == c.word)
            return c.start(argc, argv);
    return std::nullopt;
}

}  // namespace commands
