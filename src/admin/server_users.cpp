/*
 * Implements tabel-server users. run checks the command line, opens a QPSQL connection named
 * tabel_users, prints the rights warning and hands over to act. act either lists logins with
 * loginsql::ListSql or calls one of the database's administration functions, binding the login, a
 * verifier made locally and the role keys joined by commas. Exit codes come from usage (2, wrong
 * arguments), refused (1, refusals and failures) or 0 when the work is done.
 */
#include "admin/server_users.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <optional>

#include "admin/login_rules.h"
#include "admin/login_sql.h"
#include "admin/rights_warning.h"
#include "admin/terminal.h"

namespace server_users {

namespace {

using terminal::err;
using terminal::out;

const char *const Usage =
    "Использование:\n"
    "  tabel-server users list БАЗА [СЕРВЕР]\n"
    "  tabel-server users add ИМЯ --roles РОЛИ БАЗА [СЕРВЕР]\n"
    "  tabel-server users roles ИМЯ --roles РОЛИ БАЗА [СЕРВЕР]\n"
    "  tabel-server users password|disable|enable ИМЯ БАЗА [СЕРВЕР]\n"
    "Порт: --port ПОРТ, иначе PGPORT.\n"
    "РОЛИ через запятую: office (Офис), foreman (Мастер), storekeeper (Кладовщик), "
    "service (Служба), worker-page (Страница рабочего: только для tabel serve).\n"
    "Пароль вводится дважды без отображения; без терминала берется одна строка со "
    "стандартного ввода или переменная TABEL_NEW_PASSWORD.";

// The roles' keys and the names the user knows, in the program's order.
const std::pair<const char *, const char *> Roles[] = {{"office", "Офис"},
                                                       {"foreman", "Мастер"},
                                                       {"storekeeper", "Кладовщик"},
                                                       {"service", "Служба"},
                                                       {"worker-page", "Страница рабочего"}};

// Wrong arguments print the reason and then the full usage.
int usage(const QString &why) {
    err() << "tabel-server users: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

// A refusal by the rules or by the server prints only the reason.
int refused(const QString &why) {
    err() << "tabel-server users: " << why << Qt::endl;
    return 1;
}

// Titles follow the order of Roles, not the order of groups: {"tabel_service", "tabel_office"}
// gives "Офис, Служба", and no match gives a dash.
QString titles(const QStringList &groups) {
    QStringList t;
    for (const auto &[key, title] : Roles)
        if (groups.contains(QStringLiteral("tabel_") + QLatin1String(key)))
            t << QString::fromUtf8(title);
    return t.isEmpty() ? QStringLiteral("—") : t.join(QStringLiteral(", "));
}

// The server's refusal in the user's words: the administration functions' own texts, the
// grants' refusal, otherwise the code.
QString failureText(const QSqlError &e) {
    // The text is chosen by SQLSTATE: 42501 is PostgreSQL's insufficient privilege, 42883 an
    // undefined function and 3F000 an invalid schema name; TBA01 carries its own message.
    const QString state = e.nativeErrorCode();
    if (state == QLatin1String("42501"))
        return QStringLiteral("Пользователями управляет только роль «Служба».");
    if (state == QLatin1String("TBA01")) {
        // Only the first line is kept, with an English or Russian error prefix stripped, so
        // "ERROR:  text" followed by a DETAIL line becomes "text".
        QString t = e.databaseText().section(QLatin1Char('\n'), 0, 0).trimmed();
        t.remove(QRegularExpression(QStringLiteral("^(ERROR|ОШИБКА):\\s*")));
        return t;
    }
    if (state == QLatin1String("42883") || state == QLatin1String("3F000"))
        return QStringLiteral(
            "В базе нет функций управления пользователями: права на сервере "
            "не заданы (tabel-server db upgrade).");
    return QStringLiteral("Сервер не выполнил действие (код %1).").arg(state);
}

// Expects the columns of ListSql in order: login, active, expired, valid_until, roles.
void printList(QSqlQuery &q) {
    struct Row {
        QString name, entry, roles;
    };
    QVector<Row> rows;
    while (q.next()) {
        // A disabled login shows as disabled even when its validity has also run out; an expired
        // one shows its DD.MM.YYYY date.
        const QString entry = !q.value(1).toBool() ? QStringLiteral("отключен")
                              : q.value(2).toBool()
                                  ? QStringLiteral("срок истек ") + q.value(3).toString()
                                  : QStringLiteral("разрешен");
        rows << Row{q.value(0).toString(), entry,
                    titles(q.value(4).toString().split(QLatin1Char(',')))};
    }
    if (rows.isEmpty()) {
        out() << "пользователей нет" << Qt::endl;
        return;
    }
    // Each column is as wide as its longest value or heading, plus two spaces: 4-letter names
    // under the 12-letter heading give a column 14 wide.
    qsizetype width = QStringLiteral("Пользователь").size(), entry = QStringLiteral("Вход").size();
    for (const Row &r : rows) {
        width = qMax(width, r.name.size());
        entry = qMax(entry, r.entry.size());
    }
    out() << QStringLiteral("Пользователь").leftJustified(width + 2)
          << QStringLiteral("Вход").leftJustified(entry + 2) << QStringLiteral("Роли") << Qt::endl;
    for (const Row &r : rows)
        out() << r.name.leftJustified(width + 2) << r.entry.leftJustified(entry + 2) << r.roles
              << Qt::endl;
}

int act(QSqlDatabase &db, const QString &command, const QString &login, const QString &keys) {
    QSqlQuery q(db);
    if (command == QLatin1String("list")) {
        if (!q.exec(QString::fromUtf8(loginsql::ListSql)))
            return refused(failureText(q.lastError()));
        printList(q);
        return 0;
    }
    // Only add and password make a verifier; for the other commands :verifier stays unbound.
    std::optional<QString> verifier;
    if (command == QLatin1String("add") || command == QLatin1String("password")) {
        const auto password =
            loginrules::askNewPassword(login, QStringLiteral("tabel-server users: "));
        if (!password)
            return 1;
        // The password goes no further than this point, and an empty verifier means no libpq
        // handle could be reached.
        verifier = loginrules::verifier(db, login, *password);
        if (verifier->isEmpty())
            return refused(QStringLiteral("Не удалось зашифровать пароль."));
    }
    // Any command not named here is enable or disable, because run has already limited the set to
    // six.
    const char *sql = command == QLatin1String("add")        ? loginsql::CreateSql
                      : command == QLatin1String("roles")    ? loginsql::SetRolesSql
                      : command == QLatin1String("password") ? loginsql::SetPasswordSql
                                                             : loginsql::SetActiveSql;
    q.prepare(QString::fromUtf8(sql));
    q.bindValue(QStringLiteral(":login"), login);
    if (verifier)
        q.bindValue(QStringLiteral(":verifier"), *verifier);
    if (command == QLatin1String("add") || command == QLatin1String("roles"))
        q.bindValue(QStringLiteral(":roles"), keys);
    // enable binds true and disable binds false.
    if (command == QLatin1String("enable") || command == QLatin1String("disable"))
        q.bindValue(QStringLiteral(":active"), command == QLatin1String("enable"));
    if (!q.exec())
        return refused(failureText(q.lastError()));
    // The roles printed are the ones requested, not read back from the server.
    QStringList groups;
    for (const QString &k : keys.split(QLatin1Char(','), Qt::SkipEmptyParts))
        groups << QStringLiteral("tabel_") + k;
    if (command == QLatin1String("add"))
        out() << "пользователь " << login << " добавлен: " << titles(groups) << Qt::endl;
    else if (command == QLatin1String("roles"))
        out() << "роли " << login << ": " << titles(groups) << Qt::endl;
    else if (command == QLatin1String("password"))
        out() << "пароль " << login << " изменен" << Qt::endl;
    else
        out() << "вход " << login
              << (command == QLatin1String("enable") ? " разрешен" : " отключен") << Qt::endl;
    return 0;
}

}  // namespace

int run(const QStringList &args) {
    QCommandLineParser p;
    // Both options take a value; their help texts are empty because Usage carries the help.
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("port"));
    const QCommandLineOption roles(QStringLiteral("roles"), QString(), QStringLiteral("roles"));
    p.addOptions({port, roles});
    // A program name is put in front because the parser treats the first element as the program's
    // name, not as an argument.
    if (!p.parse(QStringList{QStringLiteral("tabel-server users")} + args))
        return usage(p.errorText());
    QStringList rest = p.positionalArguments();
    const QStringList commands{"list", "add", "roles", "password", "disable", "enable"};
    if (rest.isEmpty())
        return usage(QStringLiteral("не задано действие"));
    const QString command = rest.takeFirst();
    if (!commands.contains(command))
        return usage(QStringLiteral("неизвестное действие ") + command);
    const bool needsRoles = command == QLatin1String("add") || command == QLatin1String("roles");
    // --roles is required for add and roles and refused for every other command.
    if (needsRoles != p.isSet(roles))
        return usage(needsRoles ? QStringLiteral("не заданы роли --roles")
                                : QStringLiteral("роли здесь не задаются"));
    QStringList keys;
    // Keys are trimmed, checked against Roles, and repeats are dropped, so "office,
    // office,foreman" becomes office,foreman.
    for (const QString &k : p.value(roles).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = k.trimmed();
        if (std::none_of(std::begin(Roles), std::end(Roles),
                         [&](const auto &r) { return key == QLatin1String(r.first); }))
            return usage(QStringLiteral("неизвестная роль ") + key);
        if (!keys.contains(key))
            keys << key;
    }
    // --roles "," passes the presence check above but yields no keys, and is caught here.
    if (needsRoles && keys.isEmpty())
        return usage(QStringLiteral("нужна хотя бы одна роль"));
    QString login;
    if (command != QLatin1String("list")) {
        if (rest.isEmpty())
            return usage(QStringLiteral("не задано имя пользователя"));
        login = rest.takeFirst();
    }
    // One or two positional arguments must remain: the database, then an optional host.
    if (rest.isEmpty() || rest.size() > 2)
        return usage(QStringLiteral("нужна БАЗА (и СЕРВЕР)"));
    // Only add checks the name locally; the other commands leave existing names to the server.
    if (command == QLatin1String("add")) {
        const QString why = loginrules::nameRefusal(login);
        if (!why.isEmpty())
            return refused(why);
    }

    // The QSqlDatabase lives in an inner block, so no copy of the connection is alive when
    // removeDatabase runs.
    int rc = 1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tabel_users"));
        db.setDatabaseName(rest.at(0));
        if (rest.size() > 1)
            db.setHostName(rest.at(1));
        if (p.isSet(port))
            db.setPort(p.value(port).toInt());
        if (!db.open()) {
            rc = refused(QStringLiteral("нет подключения к базе ") + rest.at(0));
        } else {
            // The result is ignored; the setting keeps the server's notices and warnings below
            // error level from being sent to this client.
            QSqlQuery(db).exec(QStringLiteral("SET client_min_messages = error"));
            const QString unprotected = rightswarning::text(db);
            // The warning goes to the error stream and does not stop the command.
            if (!unprotected.isEmpty())
                err() << unprotected << Qt::endl;
            rc = act(db, command, login, keys.join(QLatin1Char(',')));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tabel_users"));
    return rc;
}

}  // namespace server_users
