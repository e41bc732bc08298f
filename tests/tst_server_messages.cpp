// Failures of the server and of the link in the program's words: the table from SQLSTATE or
// libpq's text to the sentence shown, the server's text kept as the detail; real refusals of
// the test server (a missing database, a wrong password, a missing login, a server away, the
// administrator ending a session, a lock not had in time) through the seams the screens use;
// the connection window naming the cause once, and "Отмена" ending without another message.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/connection_dialog.h"
#include "app/forms.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/server_messages.h"
#include "data/transaction.h"
#include "support/db_test.h"
#include "support/scripted.h"
#include "ui/message_box_prompter.h"

namespace {

// Each expected sentence is compared word for word with what the mapping returns. Idle is expected
// by both idle-in-transaction rows, one with 25P03 and one with no code, so the text alone must be
// enough to choose it.
const QString Idle = QStringLiteral(
    "Сохранение не записано: связь с сервером прервалась посреди него, и сервер его отменил. "
    "Повторите действие.");
// Admin is expected for 57P01, for the same FATAL text with no code on a plain statement, and
// again in administratorEndsSession from a backend that is really terminated.
const QString Admin = QStringLiteral(
    "Сервер базы данных закрыл подключение по команде администратора (остановка или перезапуск "
    "сервера). Действие не выполнено; повторите его.");
const QString Crash = QStringLiteral(
    "Сервер базы данных перезапускается после сбоя. Действие не выполнено; повторите его через "
    "минуту.");
// NotNow is reached two ways: the shutting-down text inside a connect failure, and the 57P03 code
// on a statement.
const QString NotNow = QStringLiteral(
    "Сервер базы данных запускается или останавливается и пока не принимает подключения. "
    "Повторите попытку позже.");
const QString DiskFull = QStringLiteral(
    "На сервере базы данных закончилось место на диске. Данные не записаны; сообщите "
    "администратору сервера.");
const QString Memory = QStringLiteral(
    "Серверу базы данных не хватило памяти. Данные не записаны; повторите действие позже.");
// TooMany is reached three ways: the 53300 code, the too-many-clients text while connecting, and
// the reserved-slots text with no code at all.
const QString TooMany =
    QStringLiteral("Сервер перегружен: слишком много подключений. Повторите попытку позже.");
// Login covers a wrong password, a missing password, a role not permitted to log in, and the bare
// 28P01 code.
const QString Login = QStringLiteral("Неверное имя пользователя или пароль, или вход запрещен.");
// Unreachable is expected only when where is "connect". The same closed-connection text under
// "lost" expects ConnectionLost::text() instead, so the sentence depends on where the failure
// happened, not on the text alone.
const QString Unreachable = QStringLiteral(
    "Нет связи с сервером базы данных: сервер не найден или не отвечает. Проверьте имя сервера, "
    "порт и сеть.");
// Both 57014 rows expect this sentence: a cancel by the user and a statement timeout.
const QString Cancelled =
    QStringLiteral("Сервер прервал выполнение действия. Данные не записаны; повторите действие.");
// General is the fallback for an unrecognised code. It is also expected for a unique violation
// whose key values contain phrases that appear elsewhere in the table.
const QString General = QStringLiteral("Сервер базы данных не выполнил действие.");

bool cyrillic(const QString &t) {
    // Goes by servermessages::inProgramWords, so table() asks the same question of every sentence.
    return servermessages::inProgramWords(t);
}

// The error the data module gives for a connection that could not be made.
QString connectFailure(const connection::Settings &s) {
    // A data module of its own, separate from the test's dm, so a failed connect happens apart
    // from it.
    TDataModule6 dm;
    try {
        dm.connectTo(connection::connectionStringFor(s));
    } catch (const DbError &e) {
        // The failure is the message of the DbError that connectTo throws.
        return e.message();
    }
    // An empty result means the connection was made; refusedConnections treats that as a failure
    // of the test.
    return QString();
}

}  // namespace

// table() tests the mapping on given text alone. The later slots cause real failures on the test
// server and read what the prompter was asked to show.
class TstServerMessages : public DbTest {
    Q_OBJECT

    connection::Settings settings(const QString &database, const QString &user) const {
        // The test server's host is used, with the database and user given; the caller fills in
        // the password and may replace the server.
        connection::Settings s;
        s.server = db->host();
        s.database = database;
        s.user = user;
        return s;
    }

private slots:
    // Every later slot uses db and dm, so the database is opened once before them.
    void initTestCase() { openDatabase(); }

    // Where the failure happens: a statement the server refused, a link lost under a statement,
    // a connection that could not be made. The text as libpq and Qt's driver give it.
    void table_data() {
        // where picks the path in table(). "connect" passes the raw text to loginFailureText;
        // "lost" wraps it in a ConnectionLost; anything else makes a plain DbError. state is the
        // SQLSTATE, or empty when there is none.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        // One case a line.
        // clang-format off
        const QString closed = QStringLiteral(
            "server closed the connection unexpectedly\n\tThis probably means the server "
            "terminated abnormally\n\tbefore or while processing the request.\n");

        // The link.
        QTest::newRow("idle in a save") << "lost" << "25P03"
            << "FATAL:  terminating connection due to idle-in-transaction timeout\n" + closed +
                  "(25P03)"
            << Idle;
        QTest::newRow("idle in a save, no code") << "lost" << ""
            << "FATAL:  terminating connection due to idle-in-transaction timeout\n" + closed
            << Idle;
        // This same closed text is expected to give Unreachable in the "cut while connecting" row;
        // here, under "lost", it gives the connection-lost sentence.
        QTest::newRow("server closed") << "lost" << "" << closed << ConnectionLost::text();
        QTest::newRow("tcp user timeout") << "lost" << ""
            << "could not receive data from server: Connection timed out\n"
            << ConnectionLost::text();
        QTest::newRow("reset") << "lost" << ""
            << "could not send data to server: Connection reset by peer\n"
            << ConnectionLost::text();
        QTest::newRow("gone before the statement") << "lost" << ""
            << "no connection to the server\n" << ConnectionLost::text();
        // A refused connect counts as a lost link when where is "lost", unlike the "refused" row,
        // which expects Unreachable. The trailing QPSQL line is the driver's addition, and table()
        // checks that the details drop it.
        QTest::newRow("not back after the loss") << "lost" << ""
            << "connection to server at \"10.0.0.5\", port 5432 failed: Connection refused\n"
               "\tIs the server running on that host and accepting TCP/IP connections?\n"
               " QPSQL: Unable to connect"
            << ConnectionLost::text();
        // The server.
        QTest::newRow("administrator") << "lost" << "57P01"
            << "FATAL:  terminating connection due to administrator command\n" + closed << Admin;
        // The text alone, with no code and on a plain statement, still has to yield Admin.
        QTest::newRow("administrator, no code") << "statement" << ""
            << "FATAL:  terminating connection due to administrator command\n" << Admin;
        QTest::newRow("crash") << "lost" << "57P02"
            << "WARNING:  terminating connection because of crash of another server process\n"
            << Crash;
        QTest::newRow("shutting down") << "connect" << ""
            << "connection to server on socket \"/run/.s.PGSQL.5432\" failed: FATAL:  the "
               "database system is shutting down\n"
            << NotNow;
        QTest::newRow("starting up") << "statement" << "57P03"
            << "FATAL:  the database system is starting up\n" << NotNow;
        QTest::newRow("disk full") << "statement" << "53100"
            << "ERROR:  could not extend file \"base/16384/2619\": No space left on device\n"
               "HINT:  Check free disk space.\n(53100)"
            << DiskFull;
        QTest::newRow("out of memory") << "statement" << "53200"
            << "ERROR:  out of memory\nDETAIL:  Failed on request of size 8192.\n(53200)" << Memory;
        QTest::newRow("too many, code") << "statement" << "53300"
            << "FATAL:  sorry, too many clients already\n" << TooMany;
        QTest::newRow("too many, connecting") << "connect" << ""
            << "connection to server on socket \"/run/.s.PGSQL.5432\" failed: FATAL:  sorry, too "
               "many clients already\n QPSQL: Unable to connect"
            << TooMany;
        QTest::newRow("reserved slots") << "connect" << ""
            << "FATAL:  remaining connection slots are reserved for non-replication superuser "
               "connections\n"
            << TooMany;
        // Lock timeout and deadlock both give DbError's busy text.
        QTest::newRow("lock timeout") << "statement" << "55P03"
            << "ERROR:  canceling statement due to lock timeout\n(55P03)" << DbError::busyText();
        QTest::newRow("deadlock") << "statement" << "40P01" << "ERROR:  deadlock detected\n(40P01)"
            << DbError::busyText();
        QTest::newRow("cancelled") << "statement" << "57014"
            << "ERROR:  canceling statement due to user request\n(57014)" << Cancelled;
        // A statement timeout shares 57014 with a cancel by the user, so both expect the same
        // sentence.
        QTest::newRow("statement timeout") << "statement" << "57014"
            << "ERROR:  canceling statement due to statement timeout\n(57014)" << Cancelled;
        // Logging in.
        QTest::newRow("wrong password") << "connect" << ""
            << "connection to server on socket \"/run/.s.PGSQL.5432\" failed: FATAL:  password "
               "authentication failed for user \"t_password\"\n QPSQL: Unable to connect"
            << Login;
        QTest::newRow("no password") << "connect" << ""
            << "connection to server on socket \"/run/.s.PGSQL.5432\" failed: fe_sendauth: no "
               "password supplied\n"
            << Login;
        QTest::newRow("login disabled") << "connect" << ""
            << "FATAL:  role \"petrov\" is not permitted to log in\n" << Login;
        // The text is only a placeholder here, so the 28P01 code alone must decide the sentence.
        QTest::newRow("auth code") << "statement" << "28P01" << "FATAL:  ...\n" << Login;
        // The role's name is taken from the quoted text into the sentence, Cyrillic names
        // included.
        QTest::newRow("missing role") << "connect" << ""
            << "FATAL:  role \"сидоров\" does not exist\n"
            << "Пользователя «сидоров» нет на сервере базы данных.";
        QTest::newRow("missing role, code") << "statement" << "28000"
            << "FATAL:  role \"petrov\" does not exist\n"
            << "Пользователя «petrov» нет на сервере базы данных.";
        QTest::newRow("not allowed here") << "connect" << ""
            << "FATAL:  no pg_hba.conf entry for host \"10.0.0.9\", user \"t\", database \"d\", "
               "no encryption\n"
            << "Сервер базы данных не принимает этого пользователя с этого рабочего места: вход "
               "не разрешен в настройках доступа сервера.";
        // The database name is carried into the sentence whole, including its semicolon.
        QTest::newRow("missing database") << "connect" << ""
            << "connection to server on socket \"/run/.s.PGSQL.5432\" failed: FATAL:  database "
               "\"цех;2\" does not exist\n QPSQL: Unable to connect"
            << "Базы данных «цех;2» нет на сервере.";
        // With only the 3D000 code no name is known, so the sentence names none.
        QTest::newRow("missing database, code only") << "statement" << "3D000" << "FATAL:  ...\n"
            << "Такой базы данных нет на сервере.";
        // Reaching the server.
        QTest::newRow("refused") << "connect" << ""
            << "connection to server at \"127.0.0.1\", port 1 failed: Connection refused\n\tIs "
               "the server running on that host and accepting TCP/IP connections?\n"
            << Unreachable;
        QTest::newRow("no socket") << "connect" << ""
            << "connection to server on socket \"/nowhere/.s.PGSQL.5432\" failed: No such file "
               "or directory\n\tIs the server running locally and accepting connections on that "
               "socket?\n"
            << Unreachable;
        QTest::newRow("no such host") << "connect" << ""
            << "could not translate host name \"db.shop\" to address: Name or service not known\n"
            << Unreachable;
        QTest::newRow("connect timeout") << "connect" << "" << "timeout expired\n" << Unreachable;
        QTest::newRow("cut while connecting") << "connect" << "" << closed << Unreachable;
        // Connect text that matches no known case falls back to a general sentence about
        // connecting.
        QTest::newRow("unknown while connecting") << "connect" << ""
            << "invalid connection option \"x\"\n"
            << "Не удалось подключиться к серверу базы данных.";
        // The link's encryption.
        QTest::newRow("no ssl on the server") << "connect" << ""
            << "server does not support SSL, but SSL was required\n"
            << "Сервер базы данных не поддерживает шифрованную связь, а для этого подключения она "
               "обязательна.";
        QTest::newRow("foreign certificate") << "connect" << ""
            << "connection to server at \"127.0.0.1\", port 5433 failed: SSL error: certificate "
               "verify failed\n"
            << "Сервер базы данных не подтвердил свою подлинность: его сертификат не заверен "
               "корневым сертификатом или выдан другому серверу.";
        // Two different certificate failures share one sentence.
        QTest::newRow("other host name") << "connect" << ""
            << "server certificate for \"db.shop\" does not match host name \"127.0.0.1\"\n"
            << "Сервер базы данных не подтвердил свою подлинность: его сертификат не заверен "
               "корневым сертификатом или выдан другому серверу.";
        // The certificate file's path is carried into the sentence.
        QTest::newRow("no root certificate") << "connect" << ""
            << "root certificate file \"/home/u/.postgresql/root.crt\" does not exist\nEither "
               "provide the file or change sslmode to disable server certificate verification.\n"
            << "Нет файла корневого сертификата сервера «/home/u/.postgresql/root.crt»: без него "
               "подлинность сервера не проверить.";
        // Anything else: the program's own words stay, the server's English never alone, and
        // a row's values (any words) never pass for a failure of the server.
        QTest::newRow("own words") << "statement" << "P0001"
            << "ERROR:  Сначала закройте смену.\nCONTEXT:  PL/pgSQL function x() line 3\n(P0001)"
            << "Сначала закройте смену.";
        // The DETAIL holds "out of memory" and "connection refused" as key values, yet the
        // expected result is General. Words inside a row's values must not be matched as a
        // failure.
        QTest::newRow("values are no failure") << "statement" << "23505"
            << "ERROR:  duplicate key value violates unique constraint \"u\"\nDETAIL:  Key "
               "(fio)=(out of memory, connection refused) already exists.\n(23505)"
            << General;
        QTest::newRow("other english") << "statement" << "XX000"
            << "ERROR:  could not open relation with OID 1\n(XX000)" << General;
        // clang-format on
    }
    void table() {
        QFETCH(QString, where);
        QFETCH(QString, state);
        QFETCH(QString, server);
        QFETCH(QString, shown);
        QString text, details;
        if (where == QLatin1String("connect")) {
            text = loginFailureText(server);
            details = servermessages::detail(server);
        } else {
            // The two constructors take the server text and the statement in different orders.
            // Both objects are built on every row, but only one is used.
            const DbError plain(server, QStringLiteral("select 1"), state);
            const ConnectionLost lost(QStringLiteral("select 1"), server, state);
            // Whichever object is chosen is seen through const DbError&, so userText and
            // userDetails are the same calls for both. Any difference comes from the object
            // itself.
            const DbError &e = where == QLatin1String("lost") ? lost : plain;
            text = userText(e);
            details = userDetails(e);
        }
        QCOMPARE(text, shown);
        // Every sentence in the table, including ones carrying an English name or path, must count
        // as the program's own words.
        QVERIFY(cyrillic(text));
        // The server's words go along, without the driver's additions; the program's own
        // words need none.
        if (state == QLatin1String("P0001")) {
            // P0001 carries the program's own words raised on the server, so no details go with
            // it.
            QCOMPARE(details, QString());
        } else {
            QVERIFY(!details.isEmpty());
            // The first line of the details must appear in the raw server text: the details are
            // the server's words, not rewritten ones.
            QVERIFY(server.contains(details.section(QLatin1Char('\n'), 0, 0)));
            QVERIFY(!details.contains(QLatin1String("QPSQL")));
            // The trailing "(code)" must be stripped. With an empty state the needle would be
            // "()", so this check is skipped then.
            QVERIFY(!details.contains(QLatin1Char('(') + state + QLatin1Char(')')) ||
                    state.isEmpty());
        }
    }

    // Real refusals of the test server when connecting, as the connection window names them.
    void refusedConnections_data() {
        // An empty database means the test database. A non-empty server replaces the test host;
        // the "server away" row gives a socket directory that does not exist.
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("detail");
        // clang-format off
        QTest::newRow("missing database") << "нет_такой_базы" << "t_all" << "" << ""
            << "Базы данных «нет_такой_базы» нет на сервере."
            << "database \"нет_такой_базы\" does not exist";
        QTest::newRow("wrong password") << "" << "t_password" << "неверный" << "" << Login
            << "password authentication failed for user \"t_password\"";
        // With no password given and none from the environment, the server's detail is the "no
        // password supplied" text.
        QTest::newRow("no password") << "" << "t_password" << "" << "" << Login
            << "no password supplied";
        QTest::newRow("missing login") << "" << "нет_такого" << "" << ""
            << "Пользователя «нет_такого» нет на сервере базы данных."
            << "role \"нет_такого\" does not exist";
        QTest::newRow("server away") << "" << "t_all" << "" << "/nonexistent-socket-dir"
            << Unreachable << "No such file or directory";
        // clang-format on
    }
    void refusedConnections() {
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QFETCH(QString, shown);
        QFETCH(QString, detail);
        // PGPASSWORD and PGPASSFILE are libpq's environment variables. Removing the first and
        // pointing the second at a missing file leaves the password column as the only source of a
        // password.
        const QByteArray oldPassword = qgetenv("PGPASSWORD"), oldPassfile = qgetenv("PGPASSFILE");
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", "/nonexistent/pgpass");
        connection::Settings s = settings(database.isEmpty() ? db->name() : database, user);
        s.password = password;
        if (!server.isEmpty())
            s.server = server;
        // The connect must happen before the environment is put back.
        const QString failure = connectFailure(s);
        // qputenv with an empty value would leave the variable set but empty, so a variable that
        // was empty before is unset again. A variable that was set to an empty string ends up
        // unset.
        qputenv("PGPASSWORD", oldPassword);
        qputenv("PGPASSFILE", oldPassfile);
        if (oldPassword.isEmpty())
            qunsetenv("PGPASSWORD");
        if (oldPassfile.isEmpty())
            qunsetenv("PGPASSFILE");
        QVERIFY(!failure.isEmpty());
        QCOMPARE(loginFailureText(failure), shown);
        // QVERIFY2 prints the whole failure text when the expected detail is not found in it.
        QVERIFY2(servermessages::detail(failure).contains(detail), qPrintable(failure));
    }

    // The connection window opened after a failed start names the cause at its top; "Подключить"
    // with the same settings says it once more, with the server's words in the details; given
    // up, the program ends without another message.
    void connectionWindow() {
        // After startProgram, runner.ran counts the windows run and p.texts() lists the messages
        // shown.
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString atTop;
        // The only step reads the failure label at the top, then presses the connect button with
        // the same settings. It then rejects, which is giving up.
        runner.steps << [&](QDialog *d) {
            auto *w = static_cast<ConnectionDialog *>(d);
            auto *label = w->findChild<QLabel *>(QStringLiteral("LabelFailure"));
            atTop = label ? label->text() : QString();
            w->Button1Click();
            return int(QDialog::Rejected);
        };
        Forms forms;
        // The missing database makes startProgram fail and show the connection window.
        QVERIFY(!startProgram({QStringLiteral("нет_такой_базы"), db->host()}, forms));
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(atTop, QStringLiteral("Базы данных «нет_такой_базы» нет на сервере."));
        // Only one message: the one from the retry. The label's text is not a message, and giving
        // up adds none.
        QCOMPARE(p.texts(), QStringList{atTop});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка!"));
        QVERIFY(p.shown[0].details.contains(QLatin1String("does not exist")));
        // No main window was created after giving up.
        QVERIFY(!forms.Form1);
    }

    // The administrator ends the program's session in the middle of an action: the action
    // ends with the program's sentence and the server's words as details; the next action
    // connects again.
    void administratorEndsSession() {
        ScriptedPrompter p;
        guarded([&] {
            // Within one transaction the session finds its own backend pid, ends that backend, and
            // then runs another statement.
            atomically(dm->ADO_DB, [&](Transaction &) {
                const int pid = dm->lookup(QStringLiteral("select pg_backend_pid() as pid"),
                                           QStringLiteral("pid"))
                                    .toInt();
                sqlExec(*dm, QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
                // This statement meets the connection the server has just closed.
                dm->lookup(QStringLiteral("select 1 as one"), QStringLiteral("one"));
            });
        });
        // Exactly one message, Admin, even though the failure happened inside atomically.
        QCOMPARE(p.texts(), QStringList{Admin});
        QVERIFY(p.shown[0].details.contains(
            QLatin1String("terminating connection due to administrator command")));
        // The next statement succeeds, so dm connects again after the loss.
        QCOMPARE(dm->lookup(QStringLiteral("select 2 as two"), QStringLiteral("two")).toInt(), 2);
    }

    // A lock not had within the session's lock timeout: the busy text, the server's words as
    // details, nothing of the action written.
    void lockTimeout() {
        const int worker = sqlValue(*dm, QStringLiteral("insert into accounts_dep.person(fio, "
                                                        "s_staffpos_hl) values ('Петров П.П.', "
                                                        "'Цех') returning id"))
                               .toInt();
        // The worker's advisory lock is held before the action, so tx.lock inside the action
        // cannot get it.
        const qint64 key = advisoryKey(lockscope::Worker, {worker});
        sqlExec(*dm, QStringLiteral("select pg_advisory_lock(%1)").arg(key));
        // A short lock timeout ends the wait quickly. Afterwards it is set to 10s, the test's
        // value, not the one read before.
        sessionExec(*dm, QStringLiteral("set lock_timeout = '100ms'"));
        ScriptedPrompter p;
        guarded([&] {
            atomically(dm->ADO_DB, [&](Transaction &tx) {
                // The update runs before the lock is tried. The final check shows it was not
                // written.
                dm->lookup(QStringLiteral("update accounts_dep.person set fio='Петров П.' where "
                                          "id=%1 returning id")
                               .arg(worker),
                           QStringLiteral("id"));
                tx.lock(lockscope::Worker, {worker});
            });
        });
        sessionExec(*dm, QStringLiteral("set lock_timeout = '10s'"));
        // The advisory lock is released only after the timeout is set back.
        sqlExec(*dm, QStringLiteral("select pg_advisory_unlock(%1)").arg(key));
        QCOMPARE(p.texts(), QStringList{DbError::busyText()});
        QVERIFY(p.shown[0].details.contains(QLatin1String("lock timeout")));
        // fio still reads 'Петров П.П.', so the update inside the failed action was not written.
        QCOMPARE(
            sqlValue(*dm,
                     QStringLiteral("select fio from accounts_dep.person where id=%1").arg(worker))
                .toString(),
            QStringLiteral("Петров П.П."));
    }

    // The program's message box shows the server's words under "Показать подробности...".
    void messageBoxDetails() {
        MessageBoxPrompter boxes;
        QString text, details;
        // The zero-delay timer fires inside the modal box's own event loop: it reads the box and
        // accepts it. If no QMessageBox is the active modal widget, text stays empty and the
        // comparison below fails.
        QTimer::singleShot(0, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                text = box->text();
                details = box->detailedText();
                box->accept();
            }
        });
        // The fourth argument is the server's words, which the box is expected to show as its
        // detailed text.
        boxes.message(QStringLiteral("Ошибка"), DiskFull, Prompter::Icon::Error,
                      QStringLiteral("ERROR:  could not extend file: No space left on device"));
        QCOMPARE(text, DiskFull);
        QCOMPARE(details, QStringLiteral("ERROR:  could not extend file: No space left on device"));
    }
};

QTEST_MAIN(TstServerMessages)
#include "tst_server_messages.moc"
