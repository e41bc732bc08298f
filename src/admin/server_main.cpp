// tabel-server: the database and login commands of the shop's database server, without a
// window.
#include <QCoreApplication>
#include <QLocale>

#include "admin/db_command.h"
#include "admin/server_users.h"
#include "admin/terminal.h"

// Dispatches on the first argument: db and users pass the rest on and return its exit code.
// Anything else, including no arguments at all, prints both usages and exits with 2.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("db"))
        return db_command::run(args.mid(1));
    if (!args.isEmpty() && args.first() == QLatin1String("users"))
        return server_users::run(args.mid(1));
    terminal::err() << "Использование: tabel-server db init|upgrade|check БАЗА [СЕРВЕР] ...\n"
                       "               tabel-server users list|add|roles|password|disable|enable "
                       "... БАЗА [СЕРВЕР]"
                    << Qt::endl;
    return 2;
}
