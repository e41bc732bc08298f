// The administrator's database commands: a database of every earlier state kept here brought up
// to the schema of a new one, a second upgrade that changes nothing, a changed migration
// refused, a new migration file applied, the check finding each kind of difference, the first
// service login of a new database, the warning of unprotected rights on the commands' error
// stream, and the server's program managing person logins.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "data/db_error.h"
#include "data/server_rights.h"

namespace {

// The test server's host, taken from TABEL_TEST_HOST. initTestCase stops at once if it is empty.
// It is used for every connection and to build the pg_hba.conf path that init is expected to
// print.
QString host() {
    return qEnvironmentVariable("TABEL_TEST_HOST");
}

// TABEL_SOURCE_DIR is a compile-time macro, and path is relative to the source tree.
QString source(const QString &path) {
    return QStringLiteral(TABEL_SOURCE_DIR "/") + path;
}

// Names carry the test process's id, so runs sharing one server don't collide; with pid 4242,
// named("new") gives t_db_new_4242.
QString named(const char *what) {
    return QStringLiteral("t_db_%1_%2").arg(what).arg(QCoreApplication::applicationPid());
}

struct Run {
    // code stays -1 when the program did not finish within two minutes or did not exit normally;
    // out and err are then empty in the timeout case.
    int code = -1;
    QString out, err;
};

// A program with the test server's libpq environment as login (sys, the superuser, unless told).
Run run(const QString &program, const QStringList &args, const QString &login = "sys",
        const QMap<QString, QString> &extra = {}) {
    // Runs a program under the given login. PGPASSWORD is removed, so no password from the
    // caller's environment reaches it.
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PGHOST", host());
    e.insert("PGPORT", "5432");
    e.insert("PGUSER", login);
    e.remove("PGPASSWORD");
    // extra is applied last, so a test can override PGHOST, PGPORT or PGUSER as well as add its
    // own variables.
    for (auto it = extra.begin(); it != extra.end(); ++it) e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(program, args);
    // Closing standard input means a program that reads it sees end of input instead of waiting
    // until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        return {};
    // A crashed program counts as -1, and only a normal exit reports its own exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Prepends "db" to the arguments. Unlike run(), the extra environment comes before the login in
// the parameter list.
Run db(const QStringList &args, const QMap<QString, QString> &extra = {},
       const QString &login = "sys") {
    return run(QStringLiteral(TABEL_DB_COMMAND), QStringList{"db"} + args, login, extra);
}

// -X skips psqlrc and ON_ERROR_STOP makes a failing statement in a -f file end with a nonzero
// exit. PGOPTIONS hides notices below warning level.
QString psql(const QString &database, const QStringList &args) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("PGOPTIONS", "-c client_min_messages=warning");
    p.setProcessEnvironment(e);
    p.start("psql", QStringList{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", host(), "-p", "5432",
                                "-U", "sys", "-d", database} +
                        args);
    if (!p.waitForFinished(120000))
        return QStringLiteral("psql did not finish");
    // Success gives empty text, so a QCOMPARE against QString() shows psql's error output when it
    // fails.
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
}

// Runs against the postgres database, so that a database being created or dropped is never the one
// connected to.
QString admin(const QString &sql) {
    return psql(QStringLiteral("postgres"), {"-c", sql});
}

// WITH (FORCE) ends other sessions on the old copy before dropping it. Only the CREATE's error is
// returned; a failing drop is ignored.
QString fresh(const QString &name, const QString &templ) {
    admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    return admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templ));
}

// The schema as pg_dump writes it, object by object ("TABLE accounts_dep smena" -> its text),
// with comments, blank lines and the session's settings left out.
QMap<QString, QString> schemaOf(const QString &database) {
    // The dump is split at each "-- Name: ...; Type: ...; Schema: ...;" header. Each object's key
    // is "Type Schema Name", for example "TABLE accounts_dep smena", and lines before the first
    // header go under "(preamble)".
    QProcess p;
    p.start("pg_dump", {"--schema-only", "-h", host(), "-p", "5432", "-U", "sys", database});
    QMap<QString, QString> objects;
    // A failed dump yields a single entry holding pg_dump's error output. The comparison then
    // fails and shows that error.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        objects.insert("pg_dump failed", QString::fromUtf8(p.readAllStandardError()));
        return objects;
    }
    static const QRegularExpression header(
        QStringLiteral("^-- Name: (.*); Type: ([^;]*); Schema: ([^;]*);"));
    QString key = QStringLiteral("(preamble)");
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        const auto m = header.match(line);
        if (m.hasMatch()) {
            key = m.captured(2) + ' ' + m.captured(3) + ' ' + m.captured(1);
            continue;
        }
        // \restrict and \unrestrict carry a key of their own in every dump.
        if (line.isEmpty() || line.startsWith("--") || line.startsWith("SET ") ||
            line.startsWith("\\restrict ") || line.startsWith("\\unrestrict ") ||
            line.startsWith("SELECT pg_catalog.set_config"))
            continue;
        // Appends rather than replaces, so lines under a repeated header key accumulate in one
        // entry.
        objects[key] += line + '\n';
    }
    return objects;
}

// Every object that differs, with both texts; empty when the two schemas are the same.
QStringList schemaDifferences(const QMap<QString, QString> &want,
                              const QMap<QString, QString> &have) {
    QStringList out;
    // Takes the union of both key sets, sorted, so objects missing on either side are reported
    // too, in a stable order. A missing side prints as "(none)".
    QStringList keys = want.keys() + have.keys();
    keys.removeDuplicates();
    keys.sort();
    for (const QString &k : keys) {
        if (want.value(k) != have.value(k))
            out << QStringLiteral("%1\n  new database:\n%2  upgraded:\n%3")
                       .arg(k, want.value(k, "(none)\n"), have.value(k, "(none)\n"));
    }
    return out;
}

// -tA prints bare unaligned values, so a boolean reads "t" or "f" and a count reads "0". The exit
// code is not checked; a failed query shows as empty or unexpected text.
QString value(const QString &database, const QString &sql) {
    QProcess p;
    p.start("psql",
            {"-X", "-tAq", "-h", host(), "-p", "5432", "-U", "sys", "-d", database, "-c", sql});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first release's schema.sql with its live screens section (and its include) taken out:
// a site that never had either.
QString firstReleaseBase(const QTemporaryDir &tmp) {
    // Returns an empty path if the first release's schema can't be read or the copy can't be
    // written.
    QFile in(source("tests/sql/release_1_0/schema.sql"));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QString s = QString::fromUtf8(in.readAll());
    const qsizetype a = s.indexOf("-- live:begin"), b = s.indexOf("-- live:end");
    // Removes the text from "-- live:begin" up to the "-- live:end" marker; the end marker itself
    // stays, as a comment line.
    s.remove(a, b - a);
    // Removes every psql \ir include line, so the trimmed file pulls in no other file.
    s.remove(QRegularExpression(QStringLiteral("\\\\ir [^\n]*")));
    const QString path = tmp.filePath("release_1_0_base.sql");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(s.toUtf8());
    return path;
}

}  // namespace

// newDb is made once by db init in initTestCase. Its dumped schema is the reference for the
// upgrade tests, and it serves as the template for the tamper and check databases. tmp holds the
// trimmed base file and the copied SQL directory.
class TstDbCommand : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    const QString newDb = named("new");
    QMap<QString, QString> newSchema;

private slots:
    void initTestCase() {
        QVERIFY2(!host().isEmpty(), "TABEL_TEST_HOST is not set");
        QVERIFY(tmp.isValid());
        // Dropped first, so a leftover database of the same name does not make init fail.
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(newDb));
        const Run init = db({"init", newDb});
        QVERIFY2(init.code == 0, qPrintable(init.err));
        QVERIFY(init.out.contains("применена миграция 0001_history.sql"));
        // The test server lets everybody in through its socket and has no network road: the
        // line for the workstations is printed, with the file to add it to.
        QVERIFY2(init.out.contains(QString("Добавьте в %1/data/pg_hba.conf перед другими "
                                           "строками:\nhost    all   +tabel_person   samenet"
                                           "       scram-sha-256\n")
                                       .arg(host())),
                 qPrintable(init.out));
        // Only the network line for the person group is printed, not a local socket line.
        QVERIFY(!init.out.contains("local   all   +tabel_person"));
        // The reference schema must at least contain the smena table, so a nearly empty dump can't
        // pass as the reference.
        newSchema = schemaOf(newDb);
        QVERIFY(newSchema.contains("TABLE accounts_dep smena"));
    }

    void cleanupTestCase() {
        // Drops every database named with named(). Logins made in the tests are dropped inside
        // those tests.
        for (const char *d : {"new", "old", "check", "tamper", "login", "shared"})
            admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(named(d)));
    }

    // Every earlier state kept here upgrades to the schema of a new database, and a second
    // upgrade applies nothing and changes nothing.
    void upgradesToTheNewSchema_data() {
        QTest::addColumn<QStringList>("files");
        const QString base = firstReleaseBase(tmp);
        // Four starting points: the trimmed first release alone, the trimmed release plus its
        // history migration, the full first release, and the previous release with its roles.
        QTest::newRow("first release, without history or live screens") << QStringList{base};
        QTest::newRow("first release with history, without live screens")
            << QStringList{base, source("tests/sql/release_1_0/migrate_history.sql")};
        QTest::newRow("first release") << QStringList{source("tests/sql/release_1_0/schema.sql")};
        QTest::newRow("previous release with roles") << QStringList{
            source("tests/sql/release_1_1/schema.sql"), source("tests/sql/release_1_1/roles.sql")};
    }
    void upgradesToTheNewSchema() {
        QFETCH(QStringList, files);
        const QString old = named("old");
        // template0 gives an empty database with nothing inherited from template1.
        QCOMPARE(fresh(old, "template0"), QString());
        for (const QString &f : files) QCOMPARE(psql(old, {"-f", f}), QString());

        const Run first = db({"upgrade", old});
        QVERIFY2(first.code == 0, qPrintable(first.err));
        const QStringList differ = schemaDifferences(newSchema, schemaOf(old));
        QVERIFY2(differ.isEmpty(), qPrintable(differ.join('\n')));
        // Besides the schema, the list of recorded migration names, in number order, must equal
        // the new database's list.
        QCOMPARE(value(old,
                       "select string_agg(name, ',' order by number) "
                       "from accounts_dep.schema_migration"),
                 value(newDb,
                       "select string_agg(name, ',' order by number) "
                       "from accounts_dep.schema_migration"));

        // Records each migration's applied_at before the second upgrade. Unchanged timestamps
        // afterwards, and no "applied migration" line in the output, show that nothing ran again.
        const QString applied = value(
            old, "select string_agg(applied_at::text, ',') from accounts_dep.schema_migration");
        const Run second = db({"upgrade", old});
        QVERIFY2(second.code == 0, qPrintable(second.err));
        QVERIFY(!second.out.contains("применена миграция"));
        QVERIFY(schemaDifferences(newSchema, schemaOf(old)).isEmpty());
        QCOMPARE(value(old,
                       "select string_agg(applied_at::text, ',') "
                       "from accounts_dep.schema_migration"),
                 applied);
    }

    // The calendar, the norms, the unified timesheet's cells and the month's findings are kept
    // planned by the session (PL/pgSQL), not planned afresh at every call.
    void monthFunctionsPlannedOnce() {
        // Ordered by name, so the aggregated text is fixed, and each of the five functions must be
        // written in plpgsql.
        QCOMPARE(value(newDb,
                       "select string_agg(p.proname || ' ' || l.lanname, ',' order by p.proname) "
                       "from pg_proc p join pg_language l on l.oid = p.prolang "
                       "join pg_namespace n on n.oid = p.pronamespace "
                       "where n.nspname = 'accounts_dep' and p.proname in ('calendar', "
                       "'norm_hours', 't13_cells', 'month_findings_rows', 'month_findings')"),
                 QStringLiteral("calendar plpgsql,month_findings plpgsql,month_findings_rows "
                                "plpgsql,norm_hours plpgsql,t13_cells plpgsql"));
    }

    // A migration changed after it was applied stops the upgrade before anything is applied;
    // a new numbered file is listed by the dry run, then applied and recorded.
    void changedMigrationRefusedNewOneApplied() {
        const QString d = named("tamper");
        // A copy of the new database, and a copy of the db directory in tmp, so migrations can be
        // changed without touching the source tree. TABEL_SQL_DIR points the command at the copy.
        QCOMPARE(fresh(d, newDb), QString());
        const QString sql = tmp.filePath("sql");
        QCOMPARE(QProcess::execute("cp", {"-r", source("db"), sql}), 0);
        QFile added(sql + "/migrations/0999_marker.sql");
        QVERIFY(added.open(QIODevice::WriteOnly));
        added.write("CREATE TABLE accounts_dep.upgrade_marker (id integer);\n");
        added.close();
        const QMap<QString, QString> dir{{"TABEL_SQL_DIR", sql}};

        const Run dry = db({"upgrade", "--dry-run", d}, dir);
        QCOMPARE(dry.code, 0);
        QCOMPARE(dry.out, QString("применить 0999_marker.sql\nприменить права roles.sql\n"));
        // The dry run lists the new file and the reapplied rights, but creates nothing:
        // to_regclass stays null, which reads "t".
        QCOMPARE(value(d, "select to_regclass('accounts_dep.upgrade_marker') is null"), "t");

        QFile live(sql + "/migrations/0002_live.sql");
        QVERIFY(live.open(QIODevice::Append));
        live.write("-- changed after the release\n");
        live.close();
        // An appended comment line is enough to count 0002_live.sql as changed. The upgrade fails
        // with code 1, and 0999's table, which comes later and is itself unchanged, is not created
        // either.
        const Run refused = db({"upgrade", d}, dir);
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("файл 0002_live.sql изменен после применения"),
                 qPrintable(refused.err));
        QVERIFY(refused.err.contains("ничего не применено"));
        QCOMPARE(value(d, "select to_regclass('accounts_dep.upgrade_marker') is null"), "t");

        // The original 0002_live.sql is put back, so the next step meets only the BEGIN/COMMIT
        // problem.
        QCOMPARE(QProcess::execute("cp", {source("db/migrations/0002_live.sql"),
                                          sql + "/migrations/0002_live.sql"}),
                 0);
        // A file that commits by itself is refused too: it would leave a migration half done.
        QVERIFY(added.open(QIODevice::WriteOnly));
        added.write("BEGIN;\nCREATE TABLE accounts_dep.upgrade_marker (id integer);\nCOMMIT;\n");
        added.close();
        const Run ownTransaction = db({"upgrade", d}, dir);
        QCOMPARE(ownTransaction.code, 1);
        QVERIFY2(ownTransaction.err.contains("файл 0999_marker.sql сам начинает или завершает "
                                             "транзакцию"),
                 qPrintable(ownTransaction.err));
        QVERIFY(added.open(QIODevice::WriteOnly));
        added.write("CREATE TABLE accounts_dep.upgrade_marker (id integer);\n");
        added.close();
        // With a plain file the migration applies. The new table is owned by tabel_owner, and the
        // record under number 999 names the file and the applying login, sys.
        const Run applied = db({"upgrade", d}, dir);
        QVERIFY2(applied.code == 0, qPrintable(applied.err));
        QVERIFY(applied.out.contains("применена миграция 0999_marker.sql"));
        QCOMPARE(value(d,
                       "select owner from (select pg_get_userbyid(relowner) as owner "
                       "from pg_class where oid = 'accounts_dep.upgrade_marker'::regclass) o"),
                 "tabel_owner");
        QCOMPARE(value(d,
                       "select name || ' ' || applied_by from accounts_dep.schema_migration "
                       "where number = 999"),
                 "0999_marker.sql sys");
        // The database is now ahead of the program: an upgrade by the program refuses.
        const Run behind = db({"upgrade", d});
        QCOMPARE(behind.code, 1);
        QVERIFY(behind.err.contains("база новее программы"));
    }

    // The check finds each kind of difference, and nothing on a new database.
    void checkFindsEachDifference_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("found");
        // An unchanged copy must exit 0 with the single no-differences line; every other row makes
        // one change and expects exactly the listed lines.
        QTest::newRow("nothing changed") << QString() << QStringList{"расхождений нет"};
        QTest::newRow("history trigger disabled")
            << "alter table accounts_dep.smena disable trigger smena_history"
            << QStringList{"триггер истории smena_history отключен на accounts_dep.smena"};
        QTest::newRow("extra grant")
            << "grant delete on accounts_dep.person to tabel_foreman"
            << QStringList{"лишнее право удаление (DELETE) на accounts_dep.person у tabel_foreman"};
        QTest::newRow("grant taken")
            << "revoke update on accounts_dep.smena from tabel_storekeeper"
            << QStringList{
                   "нет права изменение (UPDATE) на accounts_dep.smena(ok) у "
                   "tabel_storekeeper"};
        QTest::newRow("function open to everybody")
            << "grant execute on function accounts_dep.open_month(integer,integer,text) to public"
            << QStringList{
                   "лишнее право вызов (EXECUTE) на "
                   "accounts_dep.open_month(integer,integer,text) у PUBLIC"};
        // Changing the table's owner also shows up on its sequence norm_id_seq, so two lines are
        // expected.
        QTest::newRow("wrong owner")
            << "alter table accounts_dep.norm owner to sys"
            << QStringList{"таблица accounts_dep.norm принадлежит sys, а не tabel_owner",
                           "последовательность accounts_dep.norm_id_seq принадлежит sys, а не "
                           "tabel_owner"};
        QTest::newRow("row rule missing")
            << "drop trigger smena_rights on accounts_dep.smena"
            << QStringList{"нет правила строк smena_rights на accounts_dep.smena"};
        QTest::newRow("migration missing")
            << "delete from accounts_dep.schema_migration where number = 4"
            << QStringList{"не применена миграция 0004_calendar_data.sql"};
    }
    void checkFindsEachDifference() {
        QFETCH(QString, change);
        QFETCH(QStringList, found);
        const QString d = named("check");
        // Each data row starts from a fresh copy of newDb, so one row's change never reaches the
        // next row.
        QCOMPARE(fresh(d, newDb), QString());
        if (!change.isEmpty())
            QCOMPARE(psql(d, {"-c", change}), QString());
        const Run r = db({"check", d});
        QCOMPARE(r.code, change.isEmpty() ? 0 : 1);
        // The comparison is exact and in order; only empty lines are dropped.
        QCOMPARE(r.out.split('\n', Qt::SkipEmptyParts), found);
    }

    // A database without roles (a legacy site): the check and the workstation's commands say
    // that the rights are not protected, with what to run; a person login on a database with
    // roles hears nothing of it.
    void unprotectedRightsSaid() {
        const QString d = named("shared");
        // The database is copied from a template without roles. Its name comes from
        // TABEL_TEST_TEMPLATE_SHARED, or "tabel_template_shared" if that is unset.
        QCOMPARE(
            fresh(d, qEnvironmentVariable("TABEL_TEST_TEMPLATE_SHARED", "tabel_template_shared")),
            QString());
        const Run check = db({"check", d});
        QCOMPARE(check.code, 1);
        QVERIFY2(check.out.contains("права не защищены сервером"), qPrintable(check.out));

        // The workstation program, run as the superuser sys on that database, must print on its
        // error stream both causes and the commands to run for each.
        const Run shared = run(QStringLiteral(TABEL_BINARY), {"users", "list", d, host()});
        QVERIFY2(shared.err.contains(QString("Права не защищены сервером: вход под "
                                             "суперпользователем sys (войдите личным "
                                             "пользователем, tabel users add); в базе %1 не "
                                             "включены роли (tabel db upgrade %1).")
                                         .arg(d)),
                 qPrintable(shared.err));
        // The person login t_office on the new database gets exit code 0 and no such warning.
        const Run person =
            run(QStringLiteral(TABEL_BINARY), {"users", "list", newDb, host()}, "t_office");
        QCOMPARE(person.code, 0);
        QVERIFY2(!person.err.contains("Права не защищены"), qPrintable(person.err));
    }

    // init makes the first service login with its password: it connects with that password
    // only, acts in the service role as the program's login does, and writes a reference row.
    void initMakesTheServiceLogin() {
        const QString d = named("login");
        const QString login = QStringLiteral("t_svc_%1").arg(QCoreApplication::applicationPid());
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(d));
        admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(login));
        // A password shorter than 8 characters is refused with code 1, and no database of that
        // name is left behind.
        const Run weak =
            db({"init", d, "--service-login", login}, {{"TABEL_NEW_PASSWORD", "short"}});
        QCOMPARE(weak.code, 1);
        QVERIFY(weak.err.contains("Пароль должен быть не короче 8 знаков."));
        QCOMPARE(value("postgres",
                       QString("select count(*) from pg_database where datname = '%1'").arg(d)),
                 "0");
        // A login name with quotes and SQL text is refused with code 1 by the name rule.
        const Run bad = db({"init", d, "--service-login", "Robert'); drop table x; --"});
        QCOMPARE(bad.code, 1);
        QVERIFY(bad.err.contains("Имя пользователя: латинские строчные буквы"));

        const Run init =
            db({"init", d, "--service-login", login}, {{"TABEL_NEW_PASSWORD", "Служба-2026"}});
        QVERIFY2(init.code == 0, qPrintable(init.err));
        QVERIFY(init.out.contains(QString("пользователь %1 добавлен: Служба").arg(login)));
        // On the test server only this group must give its password through the socket.
        QCOMPARE(admin("GRANT tabel_t_password TO " + login), QString());

        // The wrong password must fail to open or to insert, and the right one must insert. wrote
        // is true only for the right one.
        for (const QString &password : {QString("не тот пароль"), QString("Служба-2026")}) {
            bool wrote = false;
            {
                QSqlDatabase c = QSqlDatabase::addDatabase("QPSQL", "service_login");
                c.setHostName(host());
                c.setPort(5432);
                c.setDatabaseName(d);
                c.setUserName(login);
                c.setPassword(password);
                if (c.open()) {
                    serverrights::actAs(c, "tabel_service", "Служба");
                    wrote = QSqlQuery(c).exec(
                        "insert into accounts_dep.vid_oper (id, vid) values (10001, 'Сборка')");
                }
                c.close();
            }
            QSqlDatabase::removeDatabase("service_login");
            QCOMPARE(wrote, password == "Служба-2026");
        }
        // The database and the login are dropped here, since cleanupTestCase drops no logins.
        admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(d));
        admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(login));
    }

    // The server's program manages person logins as the workstation's "tabel users" does:
    // through the database's functions, for the service role only.
    void serverManagesLogins() {
        const QString login = QStringLiteral("t_srv_%1").arg(QCoreApplication::applicationPid());
        const QString server = QStringLiteral(TABEL_DB_COMMAND);
        admin("DROP ROLE IF EXISTS " + login);
        // sys adds the login with two roles. The output names the roles' display names in the
        // order given.
        const Run added = run(server, {"users", "add", login, "--roles", "office,foreman", newDb},
                              "sys", {{"TABEL_NEW_PASSWORD", "Пароль-2026"}});
        QVERIFY2(added.code == 0, qPrintable(added.err));
        QCOMPARE(added.out, QString("пользователь %1 добавлен: Офис, Мастер\n").arg(login));
        // t_office may list logins, and the new login shows as allowed with both roles.
        const Run listed = run(server, {"users", "list", newDb}, "t_office");
        QCOMPARE(listed.code, 0);
        QVERIFY2(listed.out.contains(QRegularExpression(login + " +разрешен +Офис, Мастер\n")),
                 qPrintable(listed.out));
        // t_office may not disable a login (exit code 1); t_service may, after which the login's
        // rolcanlogin reads "f".
        const Run byOffice = run(server, {"users", "disable", login, newDb}, "t_office");
        QCOMPARE(byOffice.code, 1);
        QVERIFY(byOffice.err.contains("Пользователями управляет только роль «Служба»."));
        const Run byService = run(server, {"users", "disable", login, newDb}, "t_service");
        QVERIFY2(byService.code == 0, qPrintable(byService.err));
        QCOMPARE(value("postgres",
                       QString("select rolcanlogin from pg_roles where rolname = '%1'").arg(login)),
                 "f");
        // A login name carrying quotes and SQL text is refused, and the t_office role still exists
        // afterwards.
        const Run quoted =
            run(server, {"users", "add", "x'; drop role t_office; --", "--roles", "office", newDb},
                "sys", {{"TABEL_NEW_PASSWORD", "Пароль-2026"}});
        QCOMPARE(quoted.code, 1);
        QCOMPARE(value("postgres", "select count(*) from pg_roles where rolname = 't_office'"),
                 "1");
        admin("DROP ROLE IF EXISTS " + login);
    }

    void wrongArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no action") << QStringList{};
        QTest::newRow("unknown action") << QStringList{"drop", "x"};
        QTest::newRow("no database") << QStringList{"check"};
        QTest::newRow("dry run of init") << QStringList{"init", "x", "--dry-run"};
        QTest::newRow("login of upgrade") << QStringList{"upgrade", "x", "--service-login", "a"};
        QTest::newRow("unknown option") << QStringList{"check", "x", "--force"};
    }
    void wrongArguments() {
        QFETCH(QStringList, args);
        // Bad arguments end with exit code 2 and the usage text, apart from the code 1 that the
        // refusals above give.
        const Run r = db(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains("Использование:"));
    }
};

// QTEST_MAIN runs the test class's slots in declaration order, the _data slots feeding their
// tests.
QTEST_MAIN(TstDbCommand)
#include "tst_db_command.moc"
