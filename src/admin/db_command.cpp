/*
 * Parses "tabel db" arguments, runs one of init, upgrade or check, and maps the outcome to an exit
 * code: 0 done, 1 refused, 2 wrong usage. Every database session goes through Connection under the
 * fixed name "tabel_db", so only one may be open at a time. init therefore closes its connection
 * to the postgres database before opening the target database. A Failure thrown at any depth is
 * caught in run and printed as a refusal. init and upgrade share bringUpToDate after taking the
 * same advisory lock.
 */
#include "admin/db_command.h"

#include <QCommandLineParser>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <optional>

#include "admin/db_check.h"
#include "admin/login_rules.h"
#include "admin/migrations.h"
#include "admin/pg_hba_hint.h"
#include "admin/sql_files.h"
#include "admin/terminal.h"

namespace db_command {

namespace {

using migrations::Failure;
using terminal::err;
using terminal::out;

// Printed with the reason on wrong arguments, and on its own for -h.
const char *const Usage =
    "Использование:\n"
    "  tabel db init БАЗА [СЕРВЕР] [--service-login ИМЯ]   новая база: схема, миграции, роли\n"
    "  tabel db upgrade БАЗА [СЕРВЕР] [--dry-run] [--legacy]  недостающие миграции и права\n"
    "  tabel db check БАЗА [СЕРВЕР]                        сверка владельцев, прав и триггеров\n"
    "Порт: --port ПОРТ, иначе PGPORT. Пользователь - как у psql (PGUSER, ~/.pgpass).\n"
    "init и upgrade выполняет администратор сервера (суперпользователь или postgres).\n"
    "--legacy: обновить базу старой установки с общим пользователем, не включая роли.\n"
    "Пароль первого пользователя вводится дважды без отображения; без терминала - одна строка\n"
    "стандартного ввода или переменная TABEL_NEW_PASSWORD.";

int usage(const QString &why) {
    err() << "tabel db: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

int refused(const QString &why) {
    err() << "tabel db: " << why << Qt::endl;
    return 1;
}

// An empty server or port is left unset on the connection, so the libpq defaults and PGPORT apply.
struct Target {
    QString database;
    QString server;
    QString port;
};

// One connection of the command, closed with it.
class Connection {
public:
    // Throws a Failure when the connection cannot open. Because the name is fixed, two Connection
    // objects must never be alive at once.
    Connection(const Target &t, const QString &database) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tabel_db"));
        m_db.setDatabaseName(database);
        if (!t.server.isEmpty())
            m_db.setHostName(t.server);
        if (!t.port.isEmpty())
            m_db.setPort(t.port.toInt());
        if (!m_db.open())
            throw Failure{QStringLiteral("нет подключения к базе %1: %2")
                              .arg(database, m_db.lastError().databaseText().trimmed())};
        // Hides server NOTICE messages for the rest of the session. The result of this statement
        // is not checked.
        QSqlQuery(m_db).exec(QStringLiteral("SET client_min_messages = warning"));
    }
    ~Connection() {
        m_db.close();
        // The handle is released before removeDatabase because Qt wants no QSqlDatabase still
        // referring to the name when it is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("tabel_db"));
    }
    QSqlDatabase &db() { return m_db; }

private:
    QSqlDatabase m_db;
};

// Binds are positional ("?" in order). It throws a Failure on error and returns the first column
// of the first row, or a null QVariant when there is no row, which toBool reads as false.
QVariant value(QSqlDatabase &db, const QString &sql, const QVariantList &binds = {}) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec())
        throw Failure{q.lastError().databaseText().trimmed()};
    return q.next() ? q.value(0) : QVariant();
}

bool superuser(QSqlDatabase &db) {
    // If session_user has no row in pg_roles, value returns null and the answer is false.
    return value(db, QStringLiteral("SELECT rolsuper FROM pg_roles WHERE rolname = session_user"))
        .toBool();
}

// Two administrators never apply migrations to one database at once: the second waits.
void lockUpgrades(QSqlDatabase &db) {
    // A session-level advisory lock on one fixed key. It is held until the Connection closes, so
    // the second caller blocks here until the first one's command ends.
    value(db, QStringLiteral("SELECT pg_advisory_lock(hashtext('tabel db upgrade'))"));
}

// The migrations missing, the rights, the triggers recorded: what init and upgrade share.
// Answers the exit code.
int bringUpToDate(QSqlDatabase &db, bool dryRun, bool legacy) {
    // Any refusal stops everything before a single migration is applied, with exit 1.
    const migrations::Plan plan = migrations::plan(db);
    if (!plan.refusals.isEmpty()) {
        for (const QString &r : plan.refusals) err() << "tabel db: " << r << Qt::endl;
        return refused(QStringLiteral("ничего не применено."));
    }
    // The dry run only prints what would be done and changes nothing. The rights line appears only
    // when legacy mode is off.
    if (dryRun) {
        if (plan.missing.isEmpty())
            out() << "миграций к применению нет" << Qt::endl;
        for (const auto &m : plan.missing) out() << "применить " << m.file << Qt::endl;
        if (!legacy)
            out() << "применить права roles.sql" << Qt::endl;
        return 0;
    }
    // Migrations apply in plan order and each is reported after it succeeds. A Failure stops the
    // rest and reaches run.
    for (const auto &m : plan.missing) {
        migrations::apply(db, m);
        out() << "применена миграция " << m.file << Qt::endl;
    }
    if (!legacy) {
        migrations::applyRights(db);
        out() << "права roles.sql применены" << Qt::endl;
    }
    // Triggers are recorded even in legacy mode, where rights are skipped.
    migrations::recordTriggers(db);
    out() << "уровень базы: " << migrations::databaseLevel(db) << Qt::endl;
    return 0;
}

int upgrade(const Target &t, bool dryRun, bool legacy) {
    Connection c(t, t.database);
    // Upgrade refuses a database without the program's tables and points to init instead.
    if (!migrations::hasBase(c.db()))
        return refused(QStringLiteral("в базе %1 нет таблиц программы: новую базу создает "
                                      "tabel db init %1")
                           .arg(t.database));
    // Superuser is required only when rights will be applied for real. A dry run or a legacy
    // upgrade goes ahead with any login.
    if (!dryRun && !legacy && !superuser(c.db()))
        return refused(
            QStringLiteral("обновление с правами выполняет суперпользователь "
                           "(или системный пользователь postgres на сервере)"));
    // The lock is taken before planning, so an administrator who waited plans only from what the
    // first one left behind.
    lockUpgrades(c.db());
    return bringUpToDate(c.db(), dryRun, legacy);
}

// A new login of the service role (nothing when it is there already).
void createServiceLogin(QSqlDatabase &db, const QString &login, const QString &password) {
    // quote_ident makes to_regrole look up the exact name, without case folding. An existing role
    // is left as it is, and this is not an error.
    if (value(db, QStringLiteral("SELECT to_regrole(quote_ident(?)) IS NOT NULL"), {login})
            .toBool()) {
        out() << "пользователь " << login << " уже есть: роли не изменены" << Qt::endl;
        return;
    }
    // An empty verifier stops init with a Failure before any role is created.
    const QString verifier = loginrules::verifier(db, login, password);
    if (verifier.isEmpty())
        throw Failure{QStringLiteral("не удалось зашифровать пароль")};
    value(db, QStringLiteral("SELECT accounts_dep.admin_create_login(?, ?, ARRAY['service'])"),
          {login, verifier});
    out() << "пользователь " << login << " добавлен: Служба" << Qt::endl;
}

int init(const Target &t, const QString &serviceLogin) {
    std::optional<QString> password;
    if (!serviceLogin.isEmpty()) {
        // The name is checked before any connection is made, so a bad name is refused at once.
        const QString why = loginrules::nameRefusal(serviceLogin);
        if (!why.isEmpty())
            return refused(why);
    }
    {
        // The first connection goes to the postgres maintenance database, because the target
        // database may not exist yet.
        Connection server(t, QStringLiteral("postgres"));
        if (!superuser(server.db()))
            return refused(
                QStringLiteral("базу создает администратор сервера: войдите "
                               "суперпользователем или запустите от пользователя "
                               "postgres (sudo -u postgres tabel db init ...)"));
        if (!serviceLogin.isEmpty()) {
            // The password is asked for only once the login is known to be a superuser. A
            // cancelled entry returns 1 before anything is created.
            password = loginrules::askNewPassword(serviceLogin, QStringLiteral("tabel db: "));
            if (!password)
                return 1;
        }
        const bool exists =
            value(server.db(), QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = ?"),
                  {t.database})
                .toInt() > 0;
        if (!exists) {
            // Names and marks are compared in upper case on the server: the database stores
            // UTF-8 and folds Cyrillic letters (schema.sql checks both).
            const bool utf8 =
                value(server.db(), QStringLiteral("SELECT pg_encoding_to_char(encoding) = 'UTF8' "
                                                  "FROM pg_database WHERE datname = 'template1'"))
                    .toBool();
            // CREATE DATABASE cannot take a bound name, so the server quotes the name as an
            // identifier first.
            const QString name =
                value(server.db(), QStringLiteral("SELECT quote_ident(?)"), {t.database})
                    .toString();
            QSqlQuery q(server.db());
            if (!q.exec(QStringLiteral("CREATE DATABASE ") + name +
                        (utf8 ? QString()
                              : QStringLiteral(" TEMPLATE template0 ENCODING 'UTF8' "
                                               "LOCALE 'C.UTF-8'"))))
                throw Failure{QStringLiteral("база %1 не создана: %2")
                                  .arg(t.database, q.lastError().databaseText().trimmed())};
            out() << "база " << t.database << " создана" << Qt::endl;
        }
        // An empty hint is not printed.
        const QString hint = pghba::hint(server.db());
        if (!hint.isEmpty())
            out() << hint << Qt::endl;
    }
    // The inner block has closed the server connection, so the name "tabel_db" is free for this
    // one.
    Connection c(t, t.database);
    // Locking before the base check keeps two simultaneous inits from both running schema.sql.
    lockUpgrades(c.db());
    // On a database that already has the program's tables, init only brings it up to date.
    if (!migrations::hasBase(c.db())) {
        migrations::applyBase(c.db());
        out() << "схема schema.sql создана" << Qt::endl;
    }
    // A refused plan also skips the service login.
    const int rc = bringUpToDate(c.db(), false, false);
    if (rc != 0)
        return rc;
    // password is set only when --service-login was given and entered.
    if (password)
        createServiceLogin(c.db(), serviceLogin, *password);
    return 0;
}

int check(const Target &t) {
    Connection c(t, t.database);
    // Each difference goes to standard output and the count goes to standard error. The exit code
    // is 1 when anything differs.
    const QStringList found = dbcheck::differences(c.db());
    for (const QString &d : found) out() << d << Qt::endl;
    if (found.isEmpty()) {
        out() << "расхождений нет" << Qt::endl;
        return 0;
    }
    err() << "tabel db: расхождений: " << found.size() << Qt::endl;
    return 1;
}

}  // namespace

int run(const QStringList &args) {
    QCommandLineParser p;
    // Lets single-dash words such as "-port" count as long options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringLiteral("port"), QString(), QStringLiteral("port"));
    const QCommandLineOption login(QStringLiteral("service-login"), QString(),
                                   QStringLiteral("login"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption legacy(QStringLiteral("legacy"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    p.addOptions({port, login, dryRun, legacy, help});
    // parse treats its first item as the program name, so one is put in front of args.
    if (!p.parse(QStringList{QStringLiteral("tabel db")} + args))
        return usage(p.errorText());
    if (p.isSet(help)) {
        out() << QString::fromUtf8(Usage) << Qt::endl;
        return 0;
    }
    QStringList rest = p.positionalArguments();
    if (rest.isEmpty())
        return usage(QStringLiteral("не задано действие"));
    const QString command = rest.takeFirst();
    if (command != QLatin1String("init") && command != QLatin1String("upgrade") &&
        command != QLatin1String("check"))
        return usage(QStringLiteral("неизвестное действие ") + command);
    // One or two positional arguments are allowed: the database and an optional server.
    if (rest.isEmpty() || rest.size() > 2)
        return usage(QStringLiteral("нужна БАЗА (и СЕРВЕР)"));
    if (p.isSet(login) && command != QLatin1String("init"))
        return usage(QStringLiteral("--service-login только у init"));
    if ((p.isSet(dryRun) || p.isSet(legacy)) && command != QLatin1String("upgrade"))
        return usage(QStringLiteral("--dry-run и --legacy только у upgrade"));
    const Target t{rest.value(0), rest.value(1), p.value(port)};
    // A port that does not read as a positive number, such as "abc" (toInt gives 0), is refused as
    // a usage error.
    if (!t.port.isEmpty() && t.port.toInt() <= 0)
        return usage(QStringLiteral("неверный порт ") + t.port);
    // A Failure from any command becomes exit 1 with its text. Connection destructors run as the
    // stack unwinds, closing the session and releasing the advisory lock.
    try {
        if (command == QLatin1String("init"))
            return init(t, p.value(login));
        if (command == QLatin1String("upgrade"))
            return upgrade(t, p.isSet(dryRun), p.isSet(legacy));
        return check(t);
    } catch (const Failure &f) {
        return refused(f.text);
    }
}

}  // namespace db_command
