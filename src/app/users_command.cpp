/*
 * Runs one action on the database's person logins from the terminal, checking all arguments before
 * it connects. run first refuses a trailing --roles or --port that has no value.
 * QCommandLineParser then takes both options wherever they stand, and the positional words left
 * over are read as the action, the name (for every action but list), the database and an optional
 * server. Only then does it connect, quiet the server's notices and call one personlogins
 * function. Wrong arguments end with exit code 2 through usage, and failures or refusals end with
 * 1 through refused.
 */
#include "app/users_command.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <optional>
#include <string>

#include "admin/login_rules.h"
#include "admin/rights_warning.h"
#include "admin/terminal.h"
#include "app/app_setup.h"
#include "app/connection_dialog.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/person_logins.h"

namespace users_command {

namespace {

using personlogins::Role;

using terminal::err;
using terminal::out;

const char *const Usage =
    "Использование:\n"
    "  tabel users list БАЗА [СЕРВЕР]\n"
    "  tabel users add ИМЯ --roles РОЛИ БАЗА [СЕРВЕР]\n"
    "  tabel users roles ИМЯ --roles РОЛИ БАЗА [СЕРВЕР]\n"
    "  tabel users password ИМЯ БАЗА [СЕРВЕР]\n"
    "  tabel users disable ИМЯ БАЗА [СЕРВЕР]\n"
    "  tabel users enable ИМЯ БАЗА [СЕРВЕР]\n"
    "Серверов может быть несколько через запятую (основной и резервные); порт задает\n"
    "--port ПОРТ (один на все или по одному на сервер через запятую), иначе PGPORT.\n"
    "Пароль - не короче 8 знаков и не имя пользователя.\n"
    "РОЛИ через запятую: office (Офис), foreman (Мастер), storekeeper (Кладовщик), "
    "service (Служба),\n"
    "worker-page (вход сервера страницы рабочего, tabel serve; без других ролей).\n"
    "Пароль вводится дважды без отображения; без терминала берется одна строка со "
    "стандартного ввода или переменная TABEL_NEW_PASSWORD.";

// Prints the reason followed by the whole usage text; 2 keeps wrong arguments apart from the 1 of
// a refused or failed action.
int usage(const QString &why) {
    err() << "tabel users: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

// Prints only the reason: the arguments were right, but the server or the checks refused.
int refused(const QString &why) {
    err() << "tabel users: " << why << Qt::endl;
    return 1;
}

// An empty role list gives a dash, so the roles column or the confirmation never comes out blank.
QString titles(const QVector<Role> &roles) {
    QStringList t;
    for (Role r : roles) t << personlogins::title(r);
    return t.isEmpty() ? QStringLiteral("—") : t.join(QStringLiteral(", "));
}

// An empty result means no password was obtained; each caller then returns 1 before any change
// reaches the server.
std::optional<QString> newPassword(const QString &login) {
    return loginrules::askNewPassword(login, QStringLiteral("tabel users: "));
}

// Pads each column to its longest value or header plus two spaces; for example, a 12-character
// header and names of 5 and 9 characters make every name field 14 wide.
void printList(const QVector<personlogins::Login> &logins) {
    if (logins.isEmpty()) {
        out() << "пользователей нет" << Qt::endl;
        return;
    }
    const QString head = QStringLiteral("Пользователь");
    qsizetype width = head.size();
    for (const auto &l : logins) width = qMax(width, l.name.size());
    qsizetype entry = QStringLiteral("Вход").size();
    for (const auto &l : logins) entry = qMax(entry, personlogins::entryText(l).size());
    out() << head.leftJustified(width + 2) << QStringLiteral("Вход").leftJustified(entry + 2)
          << QStringLiteral("Роли") << Qt::endl;
    for (const auto &l : logins)
        out() << l.name.leftJustified(width + 2)
              << personlogins::entryText(l).leftJustified(entry + 2) << titles(l.roles) << Qt::endl;
}

}  // namespace

// The offscreen platform is set before QApplication is built, so the mode runs without a display;
// mid(2) drops the program's name and "users".
int start(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    return run(app.arguments().mid(2));
}

int run(const QStringList &args) {
    const QStringList commands{QStringLiteral("list"),    QStringLiteral("add"),
                               QStringLiteral("roles"),   QStringLiteral("password"),
                               QStringLiteral("disable"), QStringLiteral("enable")};
    if (args.isEmpty())
        return usage(QStringLiteral("не задано действие"));
    // "--roles РОЛИ" and "--port ПОРТ" wherever they stand; the rest is the action, the name and
    // the database (and server).
    for (const QString &key : {QStringLiteral("--roles"), QStringLiteral("--port")})
        if (args.last() == key)
            return usage(QStringLiteral("нет значения у ") + key);
    QCommandLineParser parser;
    // Options after positional words are still options, so "add ivanov --roles office БАЗА" parses
    // the same as with --roles first.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // The value name makes the option take a value; the description stays empty because the
    // parser's help text is never shown.
    const QCommandLineOption rolesKey(QStringLiteral("roles"), QString(), QStringLiteral("r"));
    const QCommandLineOption portKey(QStringLiteral("port"), QString(), QStringLiteral("p"));
    parser.addOption(rolesKey);
    parser.addOption(portKey);
    // The parser expects the program's name first, so a placeholder is put before the arguments.
    // An unknown key is reported by its name, and any other error uses the parser's own text.
    if (!parser.parse(QStringList{QStringLiteral("tabel-users")} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        return usage(unknown.isEmpty() ? parser.errorText()
                                       : QStringLiteral("неизвестный ключ --") + unknown.first());
    }
    QStringList rest = parser.positionalArguments();
    // With no positional word the action is empty, fails the contains check and is reported as
    // unknown.
    const QString command = rest.isEmpty() ? QString() : rest.takeFirst();
    if (!commands.contains(command))
        return usage(QStringLiteral("неизвестное действие ") + command);
    const bool needsRoles = command == QLatin1String("add") || command == QLatin1String("roles");
    std::optional<QString> rolesText, port;
    // When a key is given more than once, its last value wins.
    if (parser.isSet(rolesKey))
        rolesText = parser.values(rolesKey).constLast();
    if (parser.isSet(portKey))
        port = parser.values(portKey).constLast();
    if (needsRoles && !rolesText)
        return usage(QStringLiteral("не заданы роли --roles"));
    if (!needsRoles && rolesText)
        return usage(QStringLiteral("роли здесь не задаются"));
    QVector<Role> roles;
    // Empty parts are skipped, keys are trimmed and repeats are dropped, so "office,
    // ,office,service" gives office then service.
    for (const QString &k :
         rolesText.value_or(QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto r = personlogins::roleFromKey(k.trimmed());
        if (!r)
            return usage(QStringLiteral("неизвестная роль ") + k.trimmed());
        if (!roles.contains(*r))
            roles << *r;
    }
    // "--roles ," is set but yields no role, so it is caught here.
    if (needsRoles && roles.isEmpty())
        return usage(QStringLiteral("нужна хотя бы одна роль"));

    QString login;
    if (command != QLatin1String("list")) {
        if (rest.isEmpty())
            return usage(QStringLiteral("не задано имя пользователя"));
        login = rest.takeFirst();
    }
    // After the name, one or two words must be left: the database and the optional server.
    if (rest.isEmpty() || rest.size() > 2)
        return usage(QStringLiteral("нужна БАЗА (и СЕРВЕР)"));
    // A new name the server would refuse is refused before the password is typed.
    if (command == QLatin1String("add")) {
        // The name is checked before the password prompt, so a refused name never costs a typed
        // password.
        const QString why = personlogins::nameRefusal(login);
        if (!why.isEmpty())
            return refused(why);
    }

    // The login and password are libpq's (PGUSER, ~/.pgpass, PGSERVICE), the port too (PGPORT)
    // unless --port gives one, or one per server; the encryption at least the workstation's.
    connection::Settings s;
    s.database = rest.at(0);
    s.server = rest.value(1);
    s.port = port.value_or(QString());
    // With no server given, the list in PGHOST is checked instead, together with the port list.
    const QString wrongList = connection::serverListError(
        s.server.isEmpty() ? qEnvironmentVariable("PGHOST") : s.server, s.port);
    if (!wrongList.isEmpty())
        return usage(wrongList);
    s = withRememberedEncryption(s);
    TDataModule6 dm;
    // Only the database's name is reported; the exception's own text is not printed.
    try {
        dm.connectTo(connection::connectionStringFor(s));
    } catch (const std::exception &) {
        return refused(QStringLiteral("нет подключения к базе ") + rest.first());
    }
    // A warning about unprotected rights is printed, but the action still goes ahead.
    const QString unprotected = rightswarning::text(dm.ADO_DB);
    if (!unprotected.isEmpty())
        err() << unprotected << Qt::endl;
    try {
        // Notices of the grants (a role revoked that was not held) are not for the terminal.
        dm.SQL_exec->setSql(QStringLiteral("SET client_min_messages = error"));
        // This runs inside the try, so its failure reaches the same handlers as the action.
        dm.SQL_exec->ExecSQL();
        if (command == QLatin1String("list")) {
            printList(personlogins::list(dm.ADO_DB));
        } else if (command == QLatin1String("add")) {
            const auto password = newPassword(login);
            if (!password)
                return 1;
            personlogins::create(dm.ADO_DB, login, *password, roles);
            out() << "пользователь " << login << " добавлен: " << titles(roles) << Qt::endl;
        } else if (command == QLatin1String("roles")) {
            personlogins::setRoles(dm.ADO_DB, login, roles);
            out() << "роли " << login << ": " << titles(roles) << Qt::endl;
        } else if (command == QLatin1String("password")) {
            const auto password = newPassword(login);
            if (!password)
                return 1;
            personlogins::setPassword(dm.ADO_DB, login, *password);
            out() << "пароль " << login << " изменен" << Qt::endl;
        } else {
            // Only disable and enable reach this branch, because the action was checked against
            // the list of commands.
            const bool active = command == QLatin1String("enable");
            personlogins::setActive(dm.ADO_DB, login, active);
            out() << "вход " << login << (active ? " разрешен" : " отключен") << Qt::endl;
        }
    } catch (const NoRights &) {
        // Refused by the grants before the function itself could say so.
        return refused(QStringLiteral("Пользователями управляет только роль «Служба»."));
    } catch (const Refusal &e) {
        return refused(e.text());
    } catch (const DbError &e) {
        return refused(personlogins::failureText(e));
    }
    // Zero only when the action has completed.
    return 0;
}

}  // namespace users_command
