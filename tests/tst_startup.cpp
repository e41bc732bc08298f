// Start-up: the connection string, the build stamp, the version guard and an unreachable server.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/app_setup.h"
#include "app/connection_dialog.h"
#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/program_end.h"
#include "data/change_history.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/version_check.h"
#include "support/db_test.h"
#include "support/main_menu.h"
#include "support/scripted.h"

// Each private slot is a Qt Test case, run in declaration order, and a slot ending in _data
// supplies the rows for the slot of the same name. Several cases share state through the process
// environment, the remembered QSettings and the accounts_dep.ver row, so each case either restores
// what it changed or sets the row itself before relying on it.
class TstStartup : public DbTest {
    Q_OBJECT
    QTemporaryDir config;  // remembered connection settings stay out of the user's own

private slots:
    // Runs once before every case: the configuration home is pointed at the temporary directory
    // before any QSettings object is built, so every remembered connection the tests write lands
    // there, and only then is the test database created.
    void initTestCase() {
        QVERIFY(config.isValid());
        // QSettings on Unix reads XDG_CONFIG_HOME for its native file, so setting it here keeps
        // the "tabel" settings used by later cases apart from the real user's.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        createDatabase();
    }

    // Each row gives the command-line arguments and the DATABASE and SERVER values expected in the
    // built string; rows with fewer than two usable arguments fall back to "mirel_erp" and the
    // build's default server.
    void connectionString_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("server");
        QTest::newRow("two arguments") << QStringList{"shop", "db.example"} << "shop"
                                       << "db.example";
        // One argument is not enough to choose the database: the expected values are the same
        // defaults as for no arguments at all.
        QTest::newRow("one argument") << QStringList{"shop"} << "mirel_erp" << TABEL_DEFAULT_SERVER;
        // An empty second argument counts as missing, so the database argument before it is
        // dropped as well.
        QTest::newRow("empty second")
            << QStringList{"shop", ""} << "mirel_erp" << TABEL_DEFAULT_SERVER;
        QTest::newRow("none") << QStringList{} << "mirel_erp" << TABEL_DEFAULT_SERVER;
        QTest::newRow("socket directory") << QStringList{"demo", "/tmp/pg"} << "demo"
                                          << "/tmp/pg";
        // A name with ';' stays one value: braced, as the parser reads it back.
        QTest::newRow("name with ;") << QStringList{"a;b", "/tmp/pg"} << "{a;b}"
                                     << "/tmp/pg";
        // The primary and its standby: one value, libpq's host list.
        QTest::newRow("servers") << QStringList{"shop", "db1,db2"} << "shop"
                                 << "db1,db2";
    }
    // Checks the whole connection string character for character, then parses it back and checks
    // that the key values survive the round trip.
    void connectionString() {
        QFETCH(QStringList, args);
        QFETCH(QString, database);
        QFETCH(QString, server);
        // Without PGUSER the login is the shared user; no password is built in.
        const QByteArray user = qgetenv("PGUSER");
        // PGUSER is removed only for the build and put back right after, so the expected UID=sys
        // does not depend on the runner's environment and later cases see their own user.
        qunsetenv("PGUSER");
        const QString cs = connection::buildConnectionString(args);
        // qputenv with the saved bytes also covers the case where PGUSER was unset: it then
        // becomes an empty variable rather than staying absent.
        qputenv("PGUSER", user);
        QCOMPARE(cs, QStringLiteral("DRIVER={PostgreSQL UNICODE};DATABASE=") + database +
                         ";SERVER=" + server +
                         ";PORT=5432;UID=sys;PWD="
                         ";SSLmode=prefer;ReadOnly=0;Protocol=7.4;FakeOidIndex=0;ShowOidColumn=0;"
                         "RowVersioning=0;ShowSystemTables=0;Fetch=100;UnknownSizes=0;"
                         "MaxVarcharSize=255;MaxLongVarcharSize=8190;Debug=0;CommLog=0;"
                         "UseDeclareFetch=0;TextAsLongVarchar=1;UnknownsAsLongVarchar=0;"
                         "BoolsAsChar=1;Parse=0;ExtraSysTablePrefixes=;LFConversion=1;"
                         "UpdatableCursors=1;TrueIsMinus1=0;BI=0;ByteaAsLongVarBinary=1;"
                         "UseServerSidePrepare=1;LowerCaseIdentifier=0;D6=-101;"
                         "OptionalErrors=0;XaOpt=1");
        // parse is the reader of the same format, so what buildConnectionString wraps in braces
        // must come back without them.
        const auto p = connection::parse(cs);
        // Strips the braces that the row itself expects, for example "{a;b}" has size 5 and mid(1,
        // 3) gives "a;b", which is what the parser returns for DATABASE.
        const QString plain =
            database.startsWith('{') ? database.mid(1, database.size() - 2) : database;
        QCOMPARE(p.value("DATABASE"), plain);
        QCOMPARE(p.value("SERVER"), server);
        QCOMPARE(p.value("PORT"), QStringLiteral("5432"));
        QCOMPARE(p.value("UID"), QStringLiteral("sys"));
        // The key is looked up as SSLMODE although the string writes SSLmode, so parse is expected
        // to give back upper-case keys.
        QCOMPARE(p.value("SSLMODE"), QStringLiteral("prefer"));
        QCOMPARE(p.value("DRIVER"), QStringLiteral("PostgreSQL UNICODE"));
    }

    // Lists of servers and ports as typed: what libpq cannot take is refused in the user's
    // words; a list of ports reaches libpq among the options (the driver takes one number);
    // the program's connection is made only to the primary, the reading one prefers a standby.
    void serverLists_data() {
        // Each row gives a server list and a port list as typed, plus the exact message
        // serverListError should return; an empty message means the pair is accepted.
        QTest::addColumn<QString>("servers");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<QString>("error");
        // Shared by every row whose fault is a single bad port: out of range, not a number, or an
        // empty slot in a list.
        const QString port = "Порт - число от 1 до 65535.";
        // Shared by rows where the port count is neither one nor the server count, for example
        // three ports for two servers or two ports for three.
        const QString count =
            "Портов через запятую должно быть столько же, сколько серверов, или один на все.";
        QTest::newRow("one") << "db1"
                             << "5432"
                             << "";
        QTest::newRow("two, one port") << "db1,db2"
                                       << "5433"
                                       << "";
        QTest::newRow("two, two ports") << "db1,db2"
                                        << "5432,5433"
                                        << "";
        // Socket directories are accepted as servers, and an empty port list is valid with any
        // number of servers.
        QTest::newRow("two, no port") << "/tmp/a,/tmp/b"
                                      << ""
                                      << "";
        // Two commas in a row leave an empty name between them, which is refused even though no
        // port is given.
        QTest::newRow("empty name") << "db1,,db2"
                                    << ""
                                    << "В списке серверов пустое имя: серверы разделяются запятой.";
        QTest::newRow("port out of range") << "db1,db2"
                                           << "5432,70000" << port;
        QTest::newRow("port not a number") << "db1"
                                           << "54x" << port;
        QTest::newRow("empty port in list") << "db1,db2"
                                            << "5432," << port;
        QTest::newRow("more ports") << "db1,db2"
                                    << "5432,5433,5434" << count;
        QTest::newRow("fewer ports") << "db1,db2,db3"
                                     << "5432,5433" << count;
    }
    // Accepted lists go on to configure a QPSQL handle; a rejected row stops after the message
    // check.
    void serverLists() {
        QFETCH(QString, servers);
        QFETCH(QString, ports);
        QFETCH(QString, error);
        QCOMPARE(connection::serverListError(servers, ports), error);
        if (!error.isEmpty())
            return;
        connection::Settings s;
        s.server = servers;
        s.port = ports;
        s.database = "shop";
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "server_lists");
        connection::configure(db, connection::connectionStringFor(s));
        // The whole comma-separated server list is handed to the driver as one host name, for
        // libpq to try in turn.
        QCOMPARE(db.hostName(), servers);
        const bool list = ports.contains(',');
        // A single port is set as the handle's port, while a list or no port leaves it at -1:
        // "5433" gives 5433, "5432,5433" and "" both give -1.
        QCOMPARE(db.port(), list || ports.isEmpty() ? -1 : ports.toInt());
        // Only a list travels as a port option, since the driver's own port takes one number; with
        // "5433" the options must not hold port='5433'.
        QCOMPARE(db.connectOptions().contains("port='" + ports + "'"), list);
        // The program's own connection asks libpq for the writable server, so with a primary and a
        // standby it lands on the primary.
        QVERIFY(db.connectOptions().contains("target_session_attrs='read-write'"));
        // forReading rewrites the same string for the reading connection, which must swap the
        // target to prefer-standby and drop read-write completely.
        connection::configure(db, connection::forReading(connection::connectionStringFor(s)));
        QVERIFY(db.connectOptions().contains("target_session_attrs='prefer-standby'"));
        QVERIFY(!db.connectOptions().contains("read-write"));
        // The handle is released before removeDatabase, because Qt warns and keeps the connection
        // when a QSqlDatabase copy still refers to it.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("server_lists");
    }

    // Dates follow the compiler's __DATE__ layout, with the day padded by a space, and times
    // follow __TIME__; a stamp date is yyyymmdd and a stamp time is seconds since midnight.
    void buildStamp_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("stampDate");
        QTest::addColumn<int>("stampTime");
        QTest::newRow("Jan padded day") << "Jan  5 2026"
                                        << "00:00:00" << 20260105 << 0;
        QTest::newRow("Feb") << "Feb 28 2025"
                             << "23:59:59" << 20250228 << 86399;
        // The time is 12*3600 + 34*60 + 56 = 45296 seconds.
        QTest::newRow("Mar") << "Mar 10 2024"
                             << "12:34:56" << 20240310 << 45296;
        QTest::newRow("Apr") << "Apr 30 2024"
                             << "01:02:03" << 20240430 << 3723;
        QTest::newRow("May") << "May  1 2024"
                             << "10:00:00" << 20240501 << 36000;
        QTest::newRow("Jun") << "Jun 15 2024"
                             << "00:00:10" << 20240615 << 10;
        QTest::newRow("Jul") << "Jul  4 2024"
                             << "00:01:00" << 20240704 << 60;
        QTest::newRow("Aug") << "Aug 31 2024"
                             << "00:00:00" << 20240831 << 0;
        QTest::newRow("Sep") << "Sep  9 2024"
                             << "00:00:00" << 20240909 << 0;
        QTest::newRow("Oct") << "Oct 10 2024"
                             << "00:00:00" << 20241010 << 0;
        QTest::newRow("Nov") << "Nov 11 2024"
                             << "00:00:00" << 20241111 << 0;
        QTest::newRow("Dec") << "Dec 12 2026"
                             << "13:05:09" << 20261212 << 47109;
        QTest::newRow("unknown month") << "??? 12 2026"
                                       << "00:00:00" << 20260112 << 0;
        QTest::newRow("unknown day") << "Dec ?? 2026"
                                     << "00:00:00" << 20261201 << 0;
        QTest::newRow("unknown year") << "Dec 12 ????"
                                      << "00:00:00" << 19001212 << 0;
        // With every field unreadable the stamp is 19000101 and the time falls back to 0.
        QTest::newRow("all unknown") << "??? ?? ????"
                                     << "??:??:??" << 19000101 << 0;
    }
    void buildStamp() {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, stampDate);
        QFETCH(int, stampTime);
        const BuildStamp s = buildStampFromTexts(date, time);
        QCOMPARE(s.date, stampDate);
        QCOMPARE(s.time, stampTime);
        // The build's own stamp must come from real texts, so its date is later than the 20200101
        // bound checked below.
        const BuildStamp now = currentBuildStamp();
        QVERIFY(now.date > 20200101);
    }

    // The version row: inserted when missing, moved forward by a newer build, untouched by an
    // equal one; an older build is refused. The delimiter follows the row.
    void versionRow() {
        // Steps share one connection and one row, each built on the state the previous step left
        // behind.
        auto dm = db->connect();
        const BuildStamp build{20261212, 47109};
        // With the table empty, the call must create the row from the build's stamp and report the
        // build as not older.
        sqlExec(*dm, "delete from accounts_dep.ver");
        QVERIFY(!buildIsOlderThanStamp(*dm, build));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.ver").toInt(), 1);
        QCOMPARE(sqlValue(*dm, "select d from accounts_dep.ver").toInt(), 20261212);
        QCOMPARE(sqlValue(*dm, "select t from accounts_dep.ver").toInt(), 47109);
        // The inserted row carries no delimiter, so DecimalDelim stays empty and ToDbDecimal still
        // turns the comma in "12,5" into the point the database expects.
        QCOMPARE(dm->DecimalDelim, QString());
        QCOMPARE(dm->ToDbDecimal("12,5"), QStringLiteral("12.5"));

        // An older stamp, and a stored delimiter for the next call to pick up.
        sqlExec(*dm, "update accounts_dep.ver set d=20250101, t=99999, delim=','");
        // 20250101 is before 20261212, so the row is moved forward to the build's stamp and the
        // delimiter is read from it.
        QVERIFY(!buildIsOlderThanStamp(*dm, build));
        QCOMPARE(sqlValue(*dm, "select d::text || '/' || t::text from accounts_dep.ver").toString(),
                 QStringLiteral("20261212/47109"));
        QCOMPARE(dm->DecimalDelim, QStringLiteral(","));

        // Equal stamp: nothing is written (xmin of the row stays).
        const QString xmin = sqlValue(*dm, "select xmin::text from accounts_dep.ver").toString();
        QVERIFY(!buildIsOlderThanStamp(*dm, build));
        QCOMPARE(sqlValue(*dm, "select xmin::text from accounts_dep.ver").toString(), xmin);

        // A later date in the row makes the build older whatever the time is.
        sqlExec(*dm, "update accounts_dep.ver set d=20261213, t=0");
        QVERIFY(buildIsOlderThanStamp(*dm, build));
        // Same date but 47110 is one second after 47109, so the build is still older, and the row
        // keeps the newer stamp.
        sqlExec(*dm, "update accounts_dep.ver set d=20261212, t=47110");
        QVERIFY(buildIsOlderThanStamp(*dm, build));
        QCOMPARE(sqlValue(*dm, "select t from accounts_dep.ver").toInt(), 47110);
    }

    // Where the server holds the rights the stamp moves only through the owner's function, which
    // refuses a build stamped ahead of the server's clock and leaves the row as it was; the
    // shared user's database takes the stamp as the program always wrote it.
    void versionStampAheadOfTheClock() {
        // The date is encoded as year*10000 + month*100 + day, the same layout as the stamps used
        // above, and three days ahead is later than the server's clock whatever today is.
        const QDate ahead = QDate::currentDate().addDays(3);
        const BuildStamp build{ahead.year() * 10000 + ahead.month() * 100 + ahead.day(), 0};
        auto dm = db->connect();
        sqlExec(*dm, "update accounts_dep.ver set d=20000101, t=0");
        // The stamp ahead of the server's clock is refused with a DbError, and the next line
        // checks that the row was not touched.
        QVERIFY_THROWS_EXCEPTION(DbError, buildIsOlderThanStamp(*dm, build));
        QCOMPARE(sqlValue(*dm, "select d from accounts_dep.ver").toInt(), 20000101);
        // An ordinary stamp still moves the same row on the same connection after the refusal.
        QVERIFY(!buildIsOlderThanStamp(*dm, BuildStamp{20261212, 47109}));
        QCOMPARE(sqlValue(*dm, "select d from accounts_dep.ver").toInt(), 20261212);

        // A second database in the shared-user setup, where the program writes the row itself and
        // takes the future stamp unchanged.
        TestDb shared(TestDb::Shared);
        auto plain = shared.connect();
        QVERIFY(!buildIsOlderThanStamp(*plain, build));
        QCOMPARE(sqlValue(*plain, "select d from accounts_dep.ver").toInt(), build.date);
    }

    // A stamp put ahead of every build is set back by the service role with a reason, which the
    // change log shows with the stamps before and after.
    void versionSetBackInTheLog() {
        auto dm = db->connect();
        // 99991231 is ahead of every build date, so without a set-back every build would be
        // refused.
        sqlExec(*dm, "update accounts_dep.ver set d=99991231, t=0");
        // The set-back goes through the service function with a reason, which is what the change
        // log records.
        sessionExec(*dm, "select accounts_dep.version_set_back(20261212, 47109, 'подделка')");
        // After the set-back the build's own stamp passes again.
        QVERIFY(!buildIsOlderThanStamp(*dm, BuildStamp{20261212, 47109}));
        // The version table is looked up by the key "ver", and exactly one change is expected for
        // it.
        const QList<history::Change> log =
            history::rowHistory(*dm, history::table::Version, QVariant("ver"));
        QCOMPARE(log.size(), 1);
        // The description gives the old and new stamps as date.time, followed by the reason passed
        // to the function.
        QCOMPARE(history::describe(log.first(), history::Names{}),
                 QStringLiteral("Отметка версии возвращена: 99991231.0 → 20261212.47109, "
                                "причина: подделка"));
        QCOMPARE(history::kindCaption(history::table::Version), QStringLiteral("Версия программы"));
    }

    // An older build is told to restart and ends within 5 seconds, even with the message open.
    void olderBuildRefused() {
        // The scripted prompter collects the messages in place of real boxes, and Forms holds the
        // program's windows for this case only.
        ScriptedPrompter p;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        // 20991231 is after any build date this test can produce, and the stamp source below is
        // replaced so the refused build is a known one.
        sqlExec(*forms.DataModule6, "update accounts_dep.ver set d=20991231, t=0");
        forms.Form1->stampSource = [] { return BuildStamp{20261212, 100}; };
        // The count is read before activation so the check below sees whether this activation
        // asked the program to end.
        const int ends = programEndRequests();
        // Activating the login window runs the version check, which must refuse the build, start
        // the 5-second timer and request the end at once.
        forms.Form23->onActivate();
        QCOMPARE(
            p.texts(),
            QStringList{"Версия программы не соответсвует БД! Запустите программу через 5 мин."});
        QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
        QVERIFY(forms.Form23->Timer1->isActive());
        QCOMPARE(forms.Form23->Timer1->interval(), 5000);
        // The end request is already counted here, even though the message is still open, so
        // ending does not wait for the user to close the box.
        QVERIFY(programEndRequests() > ends);
        // The title shows the stamp from stampSource as date.time, here 20261212.100.
        QCOMPARE(forms.Form23->windowTitle(), QStringLiteral("Авторизация (build: 20261212.100)"));
        // A refused build leaves the row as it was.
        QCOMPARE(sqlValue(*forms.DataModule6, "select d from accounts_dep.ver").toInt(), 20991231);
        // The main window's timer re-runs the check every 30 seconds.
        QVERIFY(forms.Form1->Timer1->isActive());
        QCOMPARE(forms.Form1->Timer1->interval(), 30000);
    }

    void currentBuildPasses() {
        ScriptedPrompter p;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        // 20000101 is before any build, so the build from this test binary passes.
        sqlExec(*forms.DataModule6, "update accounts_dep.ver set d=20000101, t=0");
        forms.Form23->onActivate();
        QVERIFY(p.shown.isEmpty());
        // The 5-second end timer only starts on refusal.
        QVERIFY(!forms.Form23->Timer1->isActive());
        const BuildStamp s = currentBuildStamp();
        // The title uses the same date.time layout as in the refused case, filled from the real
        // build's stamp.
        QCOMPARE(forms.Form23->windowTitle(),
                 QStringLiteral("Авторизация (build: %1.%2)").arg(s.date).arg(s.time));
        // After a passing check the main window's current query is the data module's Smena1.
        QCOMPARE(forms.Form1->CurrentQuery, forms.DataModule6->Smena1);
    }

    // The real program, refused as its login dialog appears (before its event loop runs), ends
    // within about 5 seconds with the message box left open.
    void olderBuildEndsAtStart() {
        auto dm = db->connect();
        // The row is reset to 20991231 so any real build is older, and the delimiter is given so
        // the row is complete.
        sqlExec(*dm,
                "delete from accounts_dep.ver; "
                "insert into accounts_dep.ver(d, t, delim) values (20991231, 0, '')");
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the real program show its windows without a display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(TABEL_BINARY, {db->name(), db->host()});
        QVERIFY(program.waitForStarted());
        // 30 seconds is well past the expected end, so a program that never ends fails here rather
        // than hanging the run.
        const bool ended = program.waitForFinished(30000);
        const qint64 ms = clock.elapsed();
        if (!ended)
            program.kill();
        // The row is removed before the checks, because a failing QVERIFY returns at once and
        // would leave the refusing row for the cases that follow.
        sqlExec(*dm, "delete from accounts_dep.ver");
        QVERIFY(ended);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // The 6500 ms limit is the 5-second end timer plus about 1.5 seconds for starting the
        // process and connecting.
        QVERIFY2(ms < 6500, qPrintable(QString("ended after %1 ms").arg(ms)));
        // The table is left empty for later cases, which start from whatever row they insert.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.ver").toInt(), 0);
    }

    // Every window carries the program's icon; Qt's own texts are Russian.
    // A server or a list of them typed on the command line takes its ports from "--port" (one
    // for all, or one per server, before or after the names), else from PGPORT, else 5432.
    void commandLinePorts_data() {
        // Each row gives the arguments, the PGPORT value and the PORT expected in the built
        // string; an empty PGPORT behaves as if none were set.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("pgport");
        QTest::addColumn<QString>("port");
        QTest::newRow("none") << QStringList{"shop", "db1"} << ""
                              << "5432";
        QTest::newRow("PGPORT, a list of servers") << QStringList{"shop", "db1,db2"} << "5433"
                                                   << "5433";
        // --port given as a list wins over PGPORT and is kept as typed, one per server.
        QTest::newRow("--port list over PGPORT")
            << QStringList{"shop", "db1,db2", "--port", "5433,5434"} << "5440"
            << "5433,5434";
        // The --port=value form is read even when it comes before the database and server.
        QTest::newRow("--port= before the names") << QStringList{"--port=5435", "shop", "db1"} << ""
                                                  << "5435";
    }
    void commandLinePorts() {
        QFETCH(QStringList, args);
        QFETCH(QString, pgport);
        QFETCH(QString, port);
        // PGPORT is saved and restored around the build only, since the build is the one step that
        // reads it.
        const QByteArray before = qgetenv("PGPORT");
        qputenv("PGPORT", pgport.toUtf8());
        const QString cs = connection::buildConnectionString(args);
        qputenv("PGPORT", before);
        const auto p = connection::parse(cs);
        QCOMPARE(p.value("PORT"), port);
        QCOMPARE(p.value("DATABASE"), QStringLiteral("shop"));
        // Only the start of SERVER is checked, because the server list rows hold "db1,db2".
        QVERIFY(p.value("SERVER").startsWith("db1"));
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "command_line_ports");
        connection::configure(db, cs);
        // As in serverLists, a single port becomes the handle's port and a list travels as a port
        // option instead.
        QCOMPARE(db.port(), port.contains(',') ? -1 : port.toInt());
        QCOMPARE(db.connectOptions().contains("port='" + port + "'"), port.contains(','));
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("command_line_ports");
    }

    // The program started with "--port": connected on that port; ports libpq cannot take are
    // said in the connection window.
    void commandLinePortAtStart() {
        // The prompter and runner outlive both starts, so the runner's list of dialogs covers the
        // whole case.
        ScriptedPrompter p;
        ScriptedRunner runner;
        {
            Forms forms;
            QVERIFY(startProgram({db->name(), db->host(), "--port", "5432"}, forms));
            // A single --port on a reachable server connects without showing the connection
            // window.
            QVERIFY(runner.ran.isEmpty());
        }
        QString cause;
        // The step records the failure text shown in the connection window and rejects it, which
        // makes the start fail.
        runner.steps << [&](QDialog *d) {
            cause = d->findChild<QLabel *>("LabelFailure")->text();
            return int(QDialog::Rejected);
        };
        Forms forms;
        // Two servers and three ports, so the count message is expected in the window instead of a
        // connection attempt.
        QVERIFY(!startProgram({db->name(), db->host() + "," + db->host(), "--port=5432,5432,5432"},
                              forms));
        QCOMPARE(cause, QStringLiteral("Портов через запятую должно быть столько же, сколько "
                                       "серверов, или один на все."));
    }

    // "Сервис → Подключение…" in every role: the window shows where the program is connected,
    // keeps what is typed for the next connection without touching the one in use, and the
    // next start connects with it.
    void connectionSettingsMenu() {
        // Settings are cleared first so the only remembered connection at the end is the one saved
        // through the menu.
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        // The backend process id identifies the connection in use, so comparing it after saving
        // shows the session was kept.
        const int pid = sessionValue(*forms.DataModule6, "select pg_backend_pid()").toInt();
        QStringList seen;
        // The first dialog handled comes after the office login; its step reaches the main
        // window's menu and queues the step for the connection window before triggering the item,
        // since the window runs as soon as the item fires.
        runner.steps << [&](QDialog *) {
            // The main window, shown after the office's word.
            QAction *item = mainmenu::item(*forms.Form1, {"Сервис", "Подключение…"});
            // A missing or disabled item rejects the dialog, which leaves "seen" short and fails
            // the comparison below.
            if (!item || !item->isEnabled())
                return int(QDialog::Rejected);
            runner.steps << [&](QDialog *w) {
                auto *c = static_cast<ConnectionDialog *>(w);
                seen << c->windowTitle() << c->EditServer->text() << c->EditDatabase->text()
                     << c->Button1->text();
                // 70000 is above 65535, so the first save is refused with the port message and the
                // window stays open.
                c->EditPort->setText("70000");
                c->Button1Click();  // refused: the window stays
                c->EditPort->setText("5432");
                c->CBoxStandby->setChecked(true);
                c->Button1Click();
                // The dialog's own result is returned, so the second save decides whether it
                // counts as accepted.
                return c->result();
            };
            item->trigger();
            // "1" in seen means the backend pid did not change, so saving did not reconnect the
            // program.
            seen << QString::number(
                sessionValue(*forms.DataModule6, "select pg_backend_pid()").toInt() == pid);
            return int(QDialog::Accepted);
        };
        // The login is made in the office role, and onLogIn shows the dialog that the first step
        // handles.
        forms.Form23->Edit1->setText(TABEL_ROLE_OFFICE);
        forms.Form23->onLogIn();
        QCOMPARE(seen,
                 (QStringList{"Настройки подключения", db->host(), db->name(), "Сохранить", "1"}));
        QCOMPARE(p.texts(), QStringList{"Порт - число от 1 до 65535."});
        // The standby choice reaches the running data module as well as the stored settings.
        QVERIFY(forms.DataModule6->reportsFromStandby);
        const connection::Settings s = rememberedSettings();
        QCOMPARE(s.server, db->host());
        QCOMPARE(s.port, QStringLiteral("5432"));
        QCOMPARE(s.database, db->name());
        QVERIFY(s.reportsFromStandby);
        // The next start connects with them, without a window.
        Forms again;
        // Without arguments the next start uses the remembered settings, and runner.ran stays at
        // the two dialogs from the first start.
        QVERIFY(startProgram({}, again));
        QCOMPARE(runner.ran.size(), 2);
        QVERIFY(again.DataModule6->reportsFromStandby);
        QCOMPARE(sessionValue(*again.DataModule6, "select current_database()").toString(),
                 db->name());
        // Cleared again so the following cases do not start from these settings.
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
    }

    // A person login that holds none of the program's roles hears so at start, in the program's
    // words, with who gives roles; the program ends and nothing is said in English.
    void loginWithoutRoles() {
        // The handler is a lambda without captures, so it can become the plain function pointer Qt
        // expects; the list it fills must therefore be static.
        static QStringList logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });
        const QByteArray user = qgetenv("PGUSER");
        // t_nobody is expected to log in but hold none of the program's roles.
        qputenv("PGUSER", "t_nobody");
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        const bool started = startProgram({db->name(), db->host()}, forms);
        // PGUSER and the message handler are restored before any check, since a failing check
        // returns at once and would leave them changed.
        qputenv("PGUSER", user);
        qInstallMessageHandler(previous);
        QVERIFY(!started);
        QCOMPARE(p.texts(),
                 QStringList{"Пользователю базы данных «t_nobody» не дана ни одна роль программы "
                             "(«Офис», «Мастер», «Кладовщик», «Служба»): работать в программе "
                             "ему нельзя. Роли дает служба (Справочники → Пользователи… или "
                             "tabel users roles)."});
        // Missing roles produce one message, not the connection window.
        QVERIFY(runner.ran.isEmpty());
        // Any Qt log line counts as a failure and is printed with it, so none of the program's
        // English log messages may appear.
        QVERIFY2(logged.isEmpty(), qPrintable(logged.join('\n')));
        // The login window is never created when the roles check fails.
        QVERIFY(!forms.Form23);
    }

    void iconAndQtTexts() {
        // setUpApplication is what sets the icon and installs the Russian translations checked
        // below.
        QVERIFY(setUpApplication(*qApp));
        QVERIFY(!QApplication::windowIcon().pixmap(32, 32).isNull());
        ScriptedPrompter p;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        // Equal cache keys mean both windows carry the very icon set on the application.
        QCOMPARE(forms.Form1->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        QCOMPARE(forms.Form23->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        // A string from Qt's own platform theme, translated only when Qt's Russian catalog is
        // loaded.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QFile desktop(TABEL_SOURCE_DIR "/src/app/tabel.desktop");
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        // The desktop file names the icon by the same name, in a line of its own.
        QVERIFY(desktop.readAll().contains("\nIcon=tabel\n"));
    }

    // An unreachable server: the connection window, which names the cause; given up, no window
    // left and no second message.
    void unreachableServer() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString title, server, cause;
        // The step reads the connection window's title, the server field and the cause label, then
        // gives up.
        runner.steps << [&](QDialog *d) {
            title = d->windowTitle();
            server = d->findChild<QLineEdit *>("EditServer")->text();
            cause = d->findChild<QLabel *>("LabelFailure")->text();
            return int(QDialog::Rejected);
        };
        Forms forms;
        // A socket directory that does not exist makes the server unreachable without waiting on a
        // network.
        QVERIFY(!startProgram({"nowhere", "/nonexistent-socket-dir"}, forms));
        QCOMPARE(title, QStringLiteral("Подключение к базе данных"));
        QCOMPARE(server, QStringLiteral("/nonexistent-socket-dir"));
        QCOMPARE(cause, QStringLiteral("Нет связи с сервером базы данных: сервер не найден или не "
                                       "отвечает. Проверьте имя сервера, порт и сеть."));
        // The cause is shown only in the window, so giving up produces no second message.
        QCOMPARE(p.shown.size(), 0);
        QVERIFY(!forms.Form23);
        QVERIFY(!forms.Form1);
    }

    // Without a server argument the libpq environment chooses the database.
    void libpqEnvironment() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        // The libpq variables point at the test database while the single argument gives no
        // server.
        qputenv("PGHOST", db->host().toUtf8());
        qputenv("PGDATABASE", db->name().toUtf8());
        qputenv("PGUSER", "sys");
        Forms forms;
        const bool started = startProgram({"ignored"}, forms);
        // Cleared before the checks, so a failure here does not leave the variables for later
        // cases.
        qunsetenv("PGHOST");
        qunsetenv("PGDATABASE");
        qunsetenv("PGUSER");
        QVERIFY(started);
        // A working environment connects at once, without the connection window.
        QVERIFY(runner.ran.isEmpty());
        QCOMPARE(sessionValue(*forms.DataModule6, "select current_database()").toString(),
                 db->name());
    }

    // The connection window: a bad port is refused, a wrong database keeps the window open, the
    // right one connects and is remembered without the password; the next start without
    // arguments uses it.
    void connectionWindow() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        // One step drives the whole window: a bad port, then a missing database, then the right
        // one; it returns the window's result only if the missing database kept the window open
        // and exactly the two expected messages were shown.
        runner.steps << [this, &p](QDialog *d) {
            auto *w = static_cast<ConnectionDialog *>(d);
            w->EditServer->setText(db->host());
            w->EditPort->setText("70000");
            w->Button1Click();
            // An empty port is accepted, so the next save gets as far as the server and fails on
            // the database.
            w->EditPort->setText("");
            w->EditDatabase->setText("no_such_database");
            w->EditUser->setText("sys");
            w->EditPassword->setText("секрет;1");
            w->Button1Click();
            const bool stayed = w->result() != QDialog::Accepted;
            w->EditDatabase->setText(db->name());
            w->CBoxStandby->setChecked(true);
            w->Button1Click();
            // Any other sequence of events rejects the window, which makes the start fail.
            return stayed && p.shown.size() == 2 ? w->result() : int(QDialog::Rejected);
        };
        {
            Forms forms;
            QVERIFY(startProgram({}, forms));
        }
        QCOMPARE(p.texts(), QStringList({"Порт - число от 1 до 65535.",
                                         "Базы данных «no_such_database» нет на сервере."}));
        const connection::Settings s = rememberedSettings();
        QCOMPARE(s.database, db->name());
        QCOMPARE(s.server, db->host());
        QCOMPARE(s.user, QStringLiteral("sys"));
        // The typed password was used to connect but is not stored in the remembered settings.
        QVERIFY(s.password.isEmpty());
        QVERIFY(s.reportsFromStandby);
        Forms again;
        QVERIFY(startProgram({}, again));
        // The one queued step was used by the first start, and the second start needed none.
        QVERIFY(runner.steps.isEmpty());
        QCOMPARE(runner.ran.size(), 1);  // the window was not shown again
        // The heavy reports look for a standby; with none among the servers they read on the
        // program's own connection.
        QVERIFY(again.DataModule6->reportsFromStandby);
        // With no standby among the servers, the report source falls back to the program's own
        // connection.
        QCOMPARE(again.DataModule6->reportSource().db.connectionName(),
                 again.DataModule6->ADO_DB.connectionName());
        QCOMPARE(sessionValue(*again.DataModule6, "select current_database()").toString(),
                 db->name());
        // Cleared so the next case starts without these remembered settings.
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
    }

    // "Запомнить пароль" writes ~/.pgpass the way libpq reads it (':' and '\' escaped, mode
    // 600), never the settings file; the next start logs in with it without asking.
    void rememberedPassword() {
        // The password holds ':', '\' and a space, all of which must survive .pgpass escaping.
        const QString password = QStringLiteral("п:а\\с с");
        const auto admin = db->connect();
        // Single quotes are doubled so the password can be placed inside the SQL literal.
        sqlExec(*admin,
                "alter role t_password password '" + QString(password).replace("'", "''") + "'");
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME"), oldUser = qgetenv("PGUSER");
        // HOME is pointed at a temporary directory so .pgpass is written there and read back from
        // there.
        qputenv("HOME", home.path().toUtf8());
        qputenv("PGUSER", "t_password");
        // Without PGPASSWORD, the second start can only get the password from .pgpass.
        qunsetenv("PGPASSWORD");
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
        ScriptedPrompter p;
        ScriptedRunner runner;
        runner.steps << [this, &password](QDialog *d) {
            auto *w = static_cast<ConnectionDialog *>(d);
            w->EditServer->setText(db->host());
            w->EditDatabase->setText(db->name());
            w->EditUser->setText("t_password");
            w->EditPassword->setText("неверный");
            // The wrong password brings the login message, and the window stays open for the next
            // try.
            w->Button1Click();  // refused: the window stays
            w->EditPassword->setText(password);
            // CBoxPassword asks for the password to be kept, which goes to .pgpass.
            w->CBoxPassword->setChecked(true);
            w->Button1Click();
            return w->result();
        };
        {
            Forms forms;
            QVERIFY(startProgram({}, forms));
            QCOMPARE(sessionValue(*forms.DataModule6, "select 1").toInt(), 1);
        }
        QCOMPARE(p.texts(),
                 QStringList{"Неверное имя пользователя или пароль, или вход запрещен."});
        QFile pgpass(home.filePath(".pgpass"));
        QVERIFY(pgpass.open(QIODevice::ReadOnly));
        // Each ':' becomes "\:" and each '\' becomes "\\", so the stored field differs from the
        // typed password only by those escapes.
        QCOMPARE(QString::fromUtf8(pgpass.readAll()),
                 db->host() + ":5432:" + db->name() + ":t_password:п\\:а\\\\с с\n");
        struct stat st {};
        QCOMPARE(stat(QFile::encodeName(pgpass.fileName()).constData(), &st), 0);
        // Only the permission bits are compared; libpq ignores a .pgpass that others can read.
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QFile settings(QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).fileName());
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // Neither the raw file bytes nor the connection/password key may hold the password.
        QVERIFY(!settings.readAll().contains(password.toUtf8()));
        QVERIFY(!QSettings(QStringLiteral("tabel"), QStringLiteral("tabel"))
                     .contains(QStringLiteral("connection/password")));
        {
            // The next start: libpq finds the password itself, no window is shown.
            Forms again;
            QVERIFY(startProgram({}, again));
            // Still one dialog in total: the second start logged in through .pgpass without
            // showing the window.
            QCOMPARE(runner.ran.size(), 1);
            QCOMPARE(sessionValue(*again.DataModule6, "select session_user").toString(),
                     QStringLiteral("t_password"));
        }
        // HOME and PGUSER are restored only after the second start has read .pgpass from the
        // temporary home.
        qputenv("HOME", oldHome);
        qputenv("PGUSER", oldUser);
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
    }
};

// QTEST_MAIN builds the QApplication the widget cases need and runs every slot above.
QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
