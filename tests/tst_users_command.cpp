// "tabel users": the real program, logged in as a person login of the service role, makes a
// login with its roles and a SCRAM password, changes its roles and password, turns its login off
// and on; what it refuses (another role, bad names, unknown roles, logins that are not persons')
// ends with the reason and leaves the server's roles as they were.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <optional>

class TstUsersCommand : public QObject {
    Q_OBJECT
    QString host = qEnvironmentVariable("TABEL_TEST_HOST");
    QString dbName = QStringLiteral("u_%1").arg(QCoreApplication::applicationPid());
    // Roles are cluster-wide: every login this run makes starts with this.
    QString prefix = QStringLiteral("u%1_").arg(QCoreApplication::applicationPid());
    // Names the program must never create; dropped at the end should a fault have made them.
    const QStringList badNames{"Ivan", "pg_x", "a; drop"};

    struct Run {
        int code = -1;
        QString out, err;
    };
    // The program as PGUSER=user; the new password, when given, typed as one line of input.
    Run run(const QString &user, const QStringList &args, const QString &typed = {},
            const std::optional<QString> &envPassword = std::nullopt) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");  // the program sets it itself
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("PGPASSWORD");
        env.insert("PGUSER", user);
        env.remove("TABEL_NEW_PASSWORD");
        if (envPassword)
            env.insert("TABEL_NEW_PASSWORD", *envPassword);
        p.setProcessEnvironment(env);
        p.start(TABEL_BINARY, QStringList{"users"} + args);
        if (!typed.isEmpty())
            p.write((typed + "\n").toUtf8());
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList where() const { return {dbName, host}; }

    QSqlDatabase sys(const QString &database) {
        const QString cn = "sys_" + database;
        if (QSqlDatabase::contains(cn))
            return QSqlDatabase::database(cn);
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", cn);
        db.setHostName(host);
        db.setDatabaseName(database);
        db.setUserName("sys");
        if (!db.open())
            qFatal("sys: %s", qPrintable(db.lastError().text()));
        QSqlQuery(db).exec("SET client_min_messages = warning");
        return db;
    }
    // Statements of this test's own text (names of this run), as sys.
    void sysExec(const QString &sql) {
        QSqlQuery q(sys("postgres"));
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    // What the server holds of a login: may it log in, its password verifier and its groups
    // among the program's; empty when there is no such role.
    QString state(const QString &login) {
        QSqlQuery q(sys("postgres"));
        q.prepare(R"(SELECT a.rolcanlogin::text || '|' || coalesce(a.rolpassword, '') || '|' ||
                       coalesce((SELECT string_agg(g.rolname, ',' ORDER BY g.rolname)
                                 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid
                                 WHERE m.member = a.oid AND g.rolname IN ('tabel_person',
                                       'tabel_office', 'tabel_foreman', 'tabel_storekeeper',
                                       'tabel_service')), '')
                     FROM pg_authid a WHERE a.rolname = ?)");
        q.addBindValue(login);
        if (!q.exec())
            qFatal("state: %s", qPrintable(q.lastError().text()));
        return q.next() ? q.value(0).toString() : QString();
    }
    QStringList field(const QString &st, int i) { return st.section('|', i, i).split(','); }
    // Logs in with the password over the socket: the login is put in the group that must give
    // its password there (scripts/pg), everybody else is trusted.
    bool logsIn(const QString &login, const QString &password) {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "as_person");
            db.setHostName(host);
            db.setDatabaseName(dbName);
            db.setUserName(login);
            db.setPassword(password);
            ok = db.open();
            db.close();
        }
        QSqlDatabase::removeDatabase("as_person");
        return ok;
    }

private slots:
    void initTestCase() {
        QVERIFY2(!host.isEmpty(), "TABEL_TEST_HOST is not set");
        sysExec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
        sysExec("CREATE DATABASE " + dbName + " TEMPLATE " +
                qEnvironmentVariable("TABEL_TEST_TEMPLATE", "tabel_template"));
    }

    void cleanupTestCase() {
        if (host.isEmpty())
            return;
        QSqlQuery q(sys("postgres"));
        q.prepare("SELECT rolname FROM pg_roles WHERE starts_with(rolname, ?)");
        q.addBindValue(prefix);
        QStringList roles = badNames;
        if (q.exec())
            while (q.next()) roles << q.value(0).toString();
        for (const QString &r : roles) sysExec("DROP ROLE IF EXISTS \"" + r + "\"");
        sysExec("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
    }

    // One login through its whole life, each step checked on the server.
    void lifecycle() {
        const QString login = prefix + "ivanov";
        Run r = run("t_service", QStringList{"add", login, "--roles", "office,foreman"} + where(),
                    "Первый пароль 1");
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QString st = state(login);
        QCOMPARE(field(st, 0), QStringList{"true"});
        QVERIFY2(st.section('|', 1, 1).startsWith("SCRAM-SHA-256$"), qPrintable(st));
        QCOMPARE(field(st, 2), (QStringList{"tabel_foreman", "tabel_office", "tabel_person"}));
        sysExec("GRANT tabel_t_password TO " + login);
        QVERIFY(logsIn(login, "Первый пароль 1"));
        QVERIFY(!logsIn(login, "Первый пароль"));

        // Anybody who can connect reads the list.
        r = run("t_office", QStringList{"list"} + where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QRegularExpression("\\n" + login + " +разрешен +Офис, Мастер\\n")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QRegularExpression("\\nt_service +разрешен +Служба\\n")));

        r = run("t_service",
                QStringList{"roles", login, "--roles", "service,storekeeper"} + where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(field(state(login), 2),
                 (QStringList{"tabel_person", "tabel_service", "tabel_storekeeper"}));

        const QString before = state(login).section('|', 1, 1);
        r = run("t_service", QStringList{"password", login} + where(), {},
                QString("второй пароль"));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(state(login).section('|', 1, 1) != before);
        QVERIFY(logsIn(login, "второй пароль"));
        QVERIFY(!logsIn(login, "Первый пароль 1"));

        r = run("t_service", QStringList{"disable", login} + where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(field(state(login), 0), QStringList{"false"});
        QVERIFY(!logsIn(login, "второй пароль"));
        r = run("t_office", QStringList{"list"} + where());
        QVERIFY2(
            r.out.contains(QRegularExpression("\\n" + login + " +отключен +Кладовщик, Служба\\n")),
            qPrintable(r.out));

        r = run("t_service", QStringList{"enable", login} + where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(field(state(login), 0), QStringList{"true"});
        QVERIFY(logsIn(login, "второй пароль"));
    }

    void refusals_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("args");  // NEW: a name of this run not yet taken
        QTest::addColumn<QString>("target");    // the login whose state must stay as it was
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QStringList r1{"--roles", "office"};
        QTest::newRow("add, not the service role")
            << "t_foreman" << QStringList{"add", "NEW"} + r1 << "NEW" << 1 << "«Служба»";
        QTest::newRow("disable, not the service role")
            << "t_office" << QStringList{"disable", "t_storekeeper"} << "t_storekeeper" << 1
            << "«Служба»";
        for (const QString &bad : badNames)
            QTest::newRow(qPrintable("add " + bad))
                << "t_service" << QStringList{"add", bad} + r1 << bad << 1 << "Имя пользователя";
        QTest::newRow("roles of a name with a semicolon")
            << "t_service" << QStringList{"roles", "a; drop"} + r1 << "a; drop" << 1 << "не найден";
        QTest::newRow("add an existing login")
            << "t_service" << QStringList{"add", "t_office", "--roles", "service"} << "t_office"
            << 1 << "уже есть";
        QTest::newRow("unknown role")
            << "t_service" << QStringList{"add", "NEW", "--roles", "office,boss"} << "NEW" << 2
            << "неизвестная роль boss";
        QTest::newRow("no roles") << "t_service" << QStringList{"roles", "t_office", "--roles", ","}
                                  << "t_office" << 2 << "хотя бы одна роль";
        for (const char *cmd : {"roles", "password", "disable"})
            QTest::newRow(qPrintable(QString(cmd) + " of sys"))
                << "t_service"
                << (QString(cmd) == "roles" ? QStringList{cmd, "sys", "--roles", "service"}
                                            : QStringList{cmd, "sys"})
                << "sys" << 1 << "Пользователь «sys» не найден.";
        QTest::newRow("disable a group role")
            << "t_service" << QStringList{"disable", "tabel_admin"} << "tabel_admin" << 1
            << "не найден";
        QTest::newRow("empty password")
            << "t_service" << QStringList{"add", "NEW"} + r1 << "NEW" << 1 << "пустой пароль";
        // A new password is at least 8 characters and not the login's name: for a new login and
        // for one that is there alike.
        QTest::newRow("password of 7 characters")
            << "t_service" << QStringList{"add", "NEW"} + r1 << "NEW" << 1
            << "Пароль должен быть не короче 8 знаков.";
        QTest::newRow("one character, changed")
            << "t_service" << QStringList{"password", "t_office"} << "t_office" << 1
            << "Пароль должен быть не короче 8 знаков.";
        QTest::newRow("the login's name")
            << "t_service" << QStringList{"add", "NEW"} + r1 << "NEW" << 1
            << "Пароль не должен совпадать с именем пользователя.";
    }
    void refusals() {
        QFETCH(QString, user);
        QFETCH(QStringList, args);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QString fresh = prefix + "new";
        args.replaceInStrings(QRegularExpression("^NEW$"), fresh);
        target.replace(QRegularExpression("^NEW$"), fresh);
        const QString before = state(target);
        // Names that must never come to exist are not there to begin with.
        if (target == fresh || badNames.contains(target))
            QCOMPARE(before, QString());
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString password = tag == "empty password"             ? QString()
                                 : tag == "password of 7 characters" ? QString("пароль7")
                                 : tag == "one character, changed"   ? QString("1")
                                 : tag == "the login's name"         ? fresh.toUpper()
                                                                     : QString("пароль12");
        const Run r = run(user, args + where(), {}, password);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY2(!r.err.contains("ERROR") && !r.err.contains("permission"), qPrintable(r.err));
        QCOMPARE(state(target), before);
    }

    // A login whose password was given until a day now past cannot log in: the list says so,
    // with the day, not "разрешен".
    void expiredLogin() {
        const QString login = prefix + "expired";
        sysExec("CREATE ROLE " + login +
                " LOGIN IN ROLE tabel_person, tabel_office VALID UNTIL '2020-01-31 12:00'");
        const Run r = run("t_office", QStringList{"list"} + where());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(
                     QRegularExpression("\\n" + login + " +срок истек 31\\.01\\.2020 +Офис\\n")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QRegularExpression("\\nt_office +разрешен +Офис\\n")));
    }

    void unreachableDatabase() {
        const Run r = run("t_service", {"list", "no_such_db", host});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("нет подключения к базе no_such_db"), qPrintable(r.err));
    }
};

QTEST_MAIN(TstUsersCommand)
#include "tst_users_command.moc"
