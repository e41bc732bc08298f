// "tabel export": the real program writes the month's papers without a window or display;
// the files open and hold the timesheets' figures; it connects as every PostgreSQL tool does
// (command line, then the libpq environment, the service file and ~/.pgpass); wrong arguments,
// an unreachable database, a failure part way and an empty month end with a message and a
// non-zero exit, leaving nothing the run made.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/data_module.h"
#include "support/db_test.h"
#include "support/pay_month.h"
#include "support/pdf_text.h"
#include "support/workbook.h"

// One hourly entry in November 2026: a month with something to write.
const char *const kOneEntry =
    "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price) "
    "values (1, 7778, 1, '02.11.2026', 11, 2026, 4, 640)";

class TstExportCommand : public DbTest {
    Q_OBJECT
    paymonth::Shop shop;
    // A login of the office role that must give its password (the test's own: other tests set
    // the passwords of theirs), a home whose ~/.pgpass gives it, a home without one, and a
    // service file naming the test database.
    const QString login = QStringLiteral("t_export_pw_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("пароль;{x}:y");
    QTemporaryDir withPgpass, withoutPgpass, services;

    struct Run {
        int code = -1;
        QString out, err;
    };
    // extra: environment set for the run (an empty value removes the variable); input: what
    // standard input gives.
    Run run(const QStringList &args, const QMap<QString, QString> &extra = {},
            const QByteArray &input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");  // the program sets it itself
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("TABEL_LOGIN_WORD");
        // The connection is only what the run is given.
        for (const char *v : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGDATABASE", "PGSERVICE",
                              "PGSERVICEFILE", "PGPASSWORD", "PGPASSFILE"})
            env.remove(v);
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isEmpty())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        p.setProcessEnvironment(env);
        p.start(TABEL_BINARY, QStringList{"export"} + args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList month(const QString &what, const QString &dir) {
        return {"--month", "11.2026", "--what", what, "--out", dir, db->name(), db->host()};
    }
    // The test's names in a table's text: @db, @host, @login, @pgpass and @nopgpass (homes),
    // @services (the service file).
    QString expand(QString text) const {
        return text.replace("@db", db->name())
            .replace("@host", db->host())
            .replace("@login", login)
            .replace("@nopgpass", withoutPgpass.path())
            .replace("@pgpass", withPgpass.path())
            .replace("@services", services.filePath("pg_service.conf"));
    }
    // "NAME=value" pairs as the environment of a run.
    QMap<QString, QString> environment(const QStringList &pairs) const {
        QMap<QString, QString> env;
        for (const QString &p : pairs) env.insert(p.section('=', 0, 0), expand(p.section('=', 1)));
        return env;
    }
    static void writeFile(const QString &path, const QByteArray &text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

private slots:
    void initTestCase() {
        openDatabase();
        shop = paymonth::build(*dm);
        // January 2027 holds one hourly entry, February one timesheet row, and nothing else.
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                             "i_year, cnt, price) values (1, 7778, %1, '01.01.2027', 1, 2027, 4, "
                             "640)")
                         .arg(shop.astakhov));
        sqlExec(*dm, QString("insert into accounts_dep.h_tabel(w_id, month, year, smena, d3) "
                             "values (%1, 2, 2027, 1, 8)")
                         .arg(shop.astakhov));

        sqlExec(*dm, "drop role if exists " + login);
        sqlExec(*dm, QString("create role %1 login password '%2' in role tabel_person, "
                             "tabel_office, tabel_t_password")
                         .arg(login, QString(password).replace("'", "''")));
        QString escaped = password;
        escaped.replace("\\", "\\\\").replace(":", "\\:");
        const QString pgpass = withPgpass.filePath(".pgpass");
        writeFile(
            pgpass,
            QString("%1:5432:%2:%3:%4\n").arg(db->host(), db->name(), login, escaped).toUtf8());
        QVERIFY(QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner));
        writeFile(services.filePath("pg_service.conf"),
                  QString("[tabel_export]\nhost=%1\nport=5432\ndbname=%2\n")
                      .arg(db->host(), db->name())
                      .toUtf8());
    }
    void cleanupTestCase() { sqlExec(*dm, "drop role if exists " + login); }

    void payslips() {
        QTemporaryDir dir;
        const Run r = run(month("payslips", dir.path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains("работников: 2"));
        const QStringList pages =
            pdftext::pages(pdftext::layoutText(dir.filePath("payslips-11-2026.pdf")));
        QCOMPARE(pages.size(), 2);
        QVERIFY(pdftext::lines(pages[0]).contains("Итого начислено 5226,60"));
        const SheetContent sheet = readSheet(dir.filePath("payslips-11-2026.xlsx"));
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.value("B1"), QString("Астахов А. А."));
        const QString pdf = dir.filePath("payslips-11-2026.pdf");
        QVERIFY(
            pdftext::tool("pdfinfo", pdf).contains("Title:           Расчетные листки за 11.2026"));
        // For archiving: the same slips as PDF/A-1b.
        const auto metadata = [&pdf] {
            QProcess p;
            p.start("pdfinfo", {"-meta", pdf});
            p.waitForFinished(30000);
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        QVERIFY(!metadata().contains("pdfaid:part"));
        const Run archival = run(month("payslips", dir.path()) << "--pdfa");
        QVERIFY2(archival.code == 0, qPrintable(archival.err));
        QVERIFY(metadata().contains("<pdfaid:part>1</pdfaid:part>"));
        QCOMPARE(pdftext::pages(pdftext::layoutText(pdf)), pages);
    }

    // The unified timesheet form: a PDF and a workbook of the month, its hours the timesheet's.
    void t13Form() {
        QTemporaryDir dir;
        const Run r = run(month("t13", dir.path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains("табель Т-13: работников 2"), qPrintable(r.out));
        const QString text = pdftext::layoutText(dir.filePath("t13-11-2026.pdf"));
        QVERIFY2(text.contains("ТАБЕЛЬ УЧЕТА РАБОЧЕГО ВРЕМЕНИ (форма Т-13) за Ноябрь 2026 г."),
                 qPrintable(text));
        const SheetContent sheet = readSheet(dir.filePath("t13-11-2026.xlsx"));
        QVERIFY(sheet.ok);
        const qint64 hours =
            sqlValue(*dm, QString("select sum(coalesce(d1,0)+coalesce(d2,0)+"
                                  "coalesce(d3,0)+coalesce(d4,0)+coalesce(d5,0)+"
                                  "coalesce(d6,0)+coalesce(d7,0)+coalesce(d8,0)+"
                                  "coalesce(d9,0)+coalesce(d10,0)+coalesce(d11,0)+"
                                  "coalesce(d12,0)+coalesce(d13,0)+coalesce(d14,0)+"
                                  "coalesce(d15,0)+coalesce(d16,0)+coalesce(d17,0)+"
                                  "coalesce(d18,0)+coalesce(d19,0)+coalesce(d20,0)+"
                                  "coalesce(d21,0)+coalesce(d22,0)+coalesce(d23,0)+"
                                  "coalesce(d24,0)+coalesce(d25,0)+coalesce(d26,0)+"
                                  "coalesce(d27,0)+coalesce(d28,0)+coalesce(d29,0)+"
                                  "coalesce(d30,0)+coalesce(d31,0)) from "
                                  "accounts_dep.h_tabel where year=2026 and "
                                  "month=11"))
                .toLongLong();
        QCOMPARE(sheet.value("X7").toLongLong() + sheet.value("X11").toLongLong(), hours);
    }

    void timesheetWorkbooks_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("value");
        // Астахов comes first: his month's piece work, his pay in the common group (the
        // groups come by name; both are "Группа"-like names, the common group first).
        QTest::newRow("piece-work") << "piece-work"
                                    << "AI3"
                                    << "86.6";
        QTest::newRow("payroll") << "payroll"
                                 << "B4"
                                 << "Астахов А. А.";
        QTest::newRow("shifts") << "shifts"
                                << "AG3"
                                << "37";
    }
    void timesheetWorkbooks() {
        QFETCH(QString, what);
        QFETCH(QString, cell);
        QFETCH(QString, value);
        QTemporaryDir dir;
        const Run r = run(month(what, dir.path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const SheetContent sheet = readSheet(dir.filePath(what + "-11-2026.xlsx"));
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.value("A1"), QString("Ноябрь 2026"));
        bool number = false;
        const double v = value.toDouble(&number);
        if (number)
            QVERIFY2(qFuzzyCompare(sheet.value(cell).toDouble(), v), qPrintable(sheet.value(cell)));
        else
            QCOMPARE(sheet.value(cell), value);
    }

    // The printed forms as the PDFs their previews save: the hours timesheet and the four
    // reports of the month, each named by its title and period.
    void printedPdfs() {
        QTemporaryDir dir;
        Run r = run(month("hours", dir.path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString hours = dir.filePath("hours-11-2026.pdf");
        const QStringList lines = pdftext::lines(pdftext::layoutText(hours));
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith("Ноябрь 2026 г. 1 2 3"),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.join('\n').contains("Астахов А. А."));
        QVERIFY(pdftext::tool("pdfinfo", hours).contains("Табель по времени за Ноябрь 2026 г."));
        r = run(month("reports", dir.path()));
        QVERIFY2(r.code == 0, qPrintable(r.err));
        for (const QString name : {"workers", "products", "worker-detail", "product-detail"}) {
            const QString file = dir.filePath(name + "-11-2026.pdf");
            const QString text = pdftext::layoutText(file);
            QVERIFY2(text.contains("за период с 01.11.2026 по 01.12.2026"), qPrintable(name));
            QVERIFY2(
                pdftext::tool("pdfinfo", file).contains("за период с 01.11.2026 по 01.12.2026"),
                qPrintable(name));
        }
        QVERIFY(pdftext::layoutText(dir.filePath("workers-11-2026.pdf")).contains("Астахов А. А."));
    }

    // The papers name every worker's pay: only a login of the office or the service role writes
    // them. Where the server holds the roles, it decides by the login; on a database without
    // them (the shared user) the login word decides, from TABEL_LOGIN_WORD or standard input.
    void whoMayExport_data() {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString noRole = "не дана роль «Офис» или «Служба»";
        const QString noWord = "нужно слово входа роли «Офис» или «Служба»";
        QTest::newRow("foreman") << false << "t_foreman"
                                 << "" << QByteArray() << 1 << noRole;
        QTest::newRow("storekeeper") << false << "t_storekeeper"
                                     << "" << QByteArray() << 1 << noRole;
        QTest::newRow("no role") << false << "t_nobody"
                                 << "" << QByteArray() << 1 << noRole;
        QTest::newRow("a word does not replace the role")
            << false << "t_foreman" << TABEL_SERVICE_CODE1 << QByteArray() << 1 << noRole;
        QTest::newRow("office") << false << "t_office"
                                << "" << QByteArray() << 0 << "";
        QTest::newRow("shared, no word") << true << "sys"
                                         << "" << QByteArray() << 1 << noWord;
        QTest::newRow("shared, foreman's word")
            << true << "sys" << TABEL_ROLE_FOREMAN << QByteArray() << 1 << noWord;
        QTest::newRow("shared, office word")
            << true << "sys" << TABEL_ROLE_OFFICE << QByteArray() << 0 << "";
        QTest::newRow("shared, code on input")
            << true << "sys"
            << "" << QByteArray(TABEL_SERVICE_CODE2 "\n") << 0 << "";
    }
    void whoMayExport() {
        QFETCH(bool, shared);
        QFETCH(QString, login);
        QFETCH(QString, word);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, message);
        std::unique_ptr<TestDb> other;
        if (shared) {
            // The month holds something to write: one hourly entry.
            other = std::make_unique<TestDb>(TestDb::Shared);
            sqlExec(*other->connect(), kOneEntry);
        }
        TestDb &target = shared ? *other : *db;
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        const Run r = run(
            {"--month", "11.2026", "--what", "payroll", "--out", out, target.name(), target.host()},
            {{"PGUSER", login}, {"TABEL_LOGIN_WORD", word}}, input);
        QVERIFY2(r.code == code, qPrintable(r.err));
        if (code == 0) {
            QVERIFY(QFileInfo::exists(QDir(out).filePath("payroll-11-2026.xlsx")));
        } else {
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(out));  // not even the folder
        }
    }

    // Wrong arguments are refused before anything is tried (code 2, with the usage); a database
    // that cannot be reached ends with code 1. No folder is made.
    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QStringList payroll{"--month", "11.2026", "--what", "payroll", "--out", "OUT"};
        QTest::newRow("month") << QStringList{"--month", "13.2026", "--what", "payroll",
                                              "--out",   "OUT",     "db",     "srv"}
                               << 2 << "ММ.ГГГГ";
        QTest::newRow("what") << QStringList{"--month", "11.2026", "--what", "all",
                                             "--out",   "OUT",     "db",     "srv"}
                              << 2 << "что выгружать";
        QTest::newRow("no arguments") << QStringList{} << 2 << "ММ.ГГГГ";
        QTest::newRow("no folder") << QStringList{"--month", "11.2026", "--what", "payroll", "db"}
                                   << 2 << "не задана папка --out";
        QTest::newRow("unknown key")
            << payroll + QStringList{"--verbose", "db"} << 2 << "неизвестный ключ --verbose";
        // psql's "-h host" is not taken for anything: refused, never a quiet success.
        QTest::newRow("-h as psql's host")
            << payroll + QStringList{"-h", "srv", "db"} << 2 << "неизвестный ключ -h";
        QTest::newRow("key without value")
            << payroll + QStringList{"db", "--host"} << 2 << "нет значения у --host";
        QTest::newRow("key before a key") << payroll + QStringList{"--user", "--host", "srv", "db"}
                                          << 2 << "нет значения у --user";
        QTest::newRow("empty value")
            << payroll + QStringList{"--user=", "db"} << 2 << "пустое значение у --user";
        QTest::newRow("key twice") << payroll + QStringList{"--month", "12.2026", "db"} << 2
                                   << "ключ задан дважды: --month";
        QTest::newRow("port not a number") << payroll + QStringList{"--port", "5432x", "db"} << 2
                                           << "порт задается числом от 1 до 65535: 5432x";
        QTest::newRow("port out of range") << payroll + QStringList{"--port=65536", "db"} << 2
                                           << "порт задается числом от 1 до 65535: 65536";
        QTest::newRow("server twice")
            << payroll + QStringList{"--host", "HOST", "db", "HOST"} << 2 << "сервер задан дважды";
        QTest::newRow("three names")
            << payroll + QStringList{"db", "HOST", "more"} << 2 << "лишние аргументы: more";
        QTest::newRow("empty database")
            << payroll + QStringList{"", "HOST"} << 2 << "пустое имя базы или сервера";
        QTest::newRow("database") << QStringList{"--month", "11.2026", "--what",     "payroll",
                                                 "--out",   "OUT",     "no_such_db", "HOST"}
                                  << 1 << "нет подключения к базе no_such_db на сервере HOST";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        args.replaceInStrings("OUT", out);
        args.replaceInStrings("HOST", db->host());
        message.replace("HOST", db->host());
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(r.err.contains("Использование: tabel export"), code == 2);
        QVERIFY(!QFileInfo::exists(out));
    }

    // --help, wherever it stands, prints the usage on standard output and does nothing.
    void help_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("among wrong arguments") << QStringList{"--month", "13.2026", "--help", "x"};
    }
    void help() {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QCOMPARE(r.code, 0);
        QVERIFY2(!r.err.contains("tabel export"), qPrintable(r.err));
        for (const char *part : {"Использование: tabel export", "--host", "--port", "--user",
                                 "PGSERVICE", "~/.pgpass", "3 - за месяц нет записей"})
            QVERIFY2(r.out.contains(QString::fromUtf8(part)), qPrintable(r.out));
    }

    // Where the connection comes from: the command line first, then libpq's environment, the
    // service file and ~/.pgpass; nothing falls back to a built-in database or server. A run
    // that connects writes the payroll of the test database (the only one with November's
    // records); one that does not names what it tried.
    void connects_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QStringList noPort{"нет подключения к базе @db на сервере @host, порт 5499"};
        QTest::newRow("PGHOST and PGDATABASE only")
            << QStringList{} << QStringList{"PGHOST=@host", "PGDATABASE=@db"} << 0 << "";
        QTest::newRow("database given, server from PGHOST")
            << QStringList{"@db"} << QStringList{"PGHOST=@host"} << 0 << "";
        QTest::newRow("PGPORT") << QStringList{"@db", "@host"} << QStringList{"PGPORT=5432"} << 0
                                << "";
        QTest::newRow("wrong PGPORT")
            << QStringList{"@db", "@host"} << QStringList{"PGPORT=5499"} << 1 << noPort[0];
        QTest::newRow("--port") << QStringList{"--port", "5432", "@db", "@host"} << QStringList{}
                                << 0 << "";
        QTest::newRow("wrong --port")
            << QStringList{"--port=5499", "@db", "@host"} << QStringList{} << 1 << noPort[0];
        QTest::newRow("--port before PGPORT") << QStringList{"--port", "5432", "@db", "@host"}
                                              << QStringList{"PGPORT=5499"} << 0 << "";
        // t_nobody would be refused the papers; /nonexistent would not connect.
        QTest::newRow("--host and --user before PGHOST and PGUSER")
            << QStringList{"--host", "@host", "--user", "t_office"}
            << QStringList{"PGHOST=/nonexistent", "PGUSER=t_nobody", "PGDATABASE=@db"} << 0 << "";
        QTest::newRow("DATABASE SERVER before the environment")
            << QStringList{"@db", "@host"}
            << QStringList{"PGHOST=/nonexistent", "PGDATABASE=no_such_db"} << 0 << "";
        QTest::newRow("service file")
            << QStringList{} << QStringList{"PGSERVICEFILE=@services", "PGSERVICE=tabel_export"}
            << 0 << "";
        QTest::newRow("password from ~/.pgpass")
            << QStringList{"@db", "@host"} << QStringList{"PGUSER=@login", "HOME=@pgpass"} << 0
            << "";
        QTest::newRow("password from PGPASSFILE")
            << QStringList{"--user", "@login", "@db", "@host"}
            << QStringList{"HOME=@nopgpass", "PGPASSFILE=@pgpass/.pgpass"} << 0 << "";
        QTest::newRow("no password anywhere")
            << QStringList{"@db", "@host"} << QStringList{"PGUSER=@login", "HOME=@nopgpass"} << 1
            << "нет подключения к базе @db на сервере @host";
    }
    void connects() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        for (QString &a : args) a = expand(a);
        const Run r =
            run(QStringList{"--month", "11.2026", "--what", "payroll", "--out", out} + args,
                environment(env));
        QVERIFY2(r.code == code, qPrintable(r.err));
        if (code == 0) {
            const SheetContent sheet = readSheet(QDir(out).filePath("payroll-11-2026.xlsx"));
            QVERIFY(sheet.ok);
            QCOMPARE(sheet.value("B4"), QString("Астахов А. А."));
        } else {
            QVERIFY2(r.err.contains(expand(message)), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(out));
        }
    }

    // A name with ';' or braces stays one name, given on the command line or by PGDATABASE.
    // Each such database is an empty copy next to the test database, whose name it begins with:
    // the run that reaches it finds nothing in November (code 3); a name cut at the ';' or the
    // brace would reach the test database and write its papers, or reach none.
    void strangeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromEnvironment");
        QTest::newRow("';'") << "@db;y" << false;
        QTest::newRow("';' in PGDATABASE") << "@db;y" << true;
        QTest::newRow("braces") << "{@db}" << false;
        QTest::newRow("'}' then ';'") << "@db};{y=1" << false;
    }
    void strangeNames() {
        QFETCH(QString, name);
        QFETCH(bool, fromEnvironment);
        name = expand(name);
        const QString quoted = '"' + name + '"';
        sqlExec(*dm, "drop database if exists " + quoted);
        sqlExec(*dm, "create database " + quoted + " template " +
                         qEnvironmentVariable("TABEL_TEST_TEMPLATE", "tabel_template"));
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        const QStringList args{"--month", "11.2026", "--what", "payroll", "--out", out};
        const Run r = fromEnvironment ? run(args, {{"PGDATABASE", name}, {"PGHOST", db->host()}})
                                      : run(args + QStringList{name, db->host()});
        sqlExec(*dm, "drop database " + quoted + " with (force)");
        QVERIFY2(r.code == 3, qPrintable(r.err));
        QVERIFY2(r.err.contains("За 11.2026 нет записей"), qPrintable(r.err));
        QVERIFY(!QFileInfo::exists(out));
    }

    // A month with nothing recorded says so and writes nothing (code 3); one journal row, one
    // hourly entry or one timesheet row at the month's edge is enough to write the papers.
    void emptyMonth_data() {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("code");
        QTest::newRow("nothing recorded") << "01.2030"
                                          << "payroll" << 3;
        QTest::newRow("nothing recorded, pay slips") << "09.2026"
                                                     << "payslips" << 3;
        QTest::newRow("one journal row, on the last day") << "10.2026"
                                                          << "shifts" << 0;
        QTest::newRow("one hourly entry, on the first day") << "01.2027"
                                                            << "piece-work" << 0;
        QTest::newRow("one timesheet row") << "02.2027"
                                           << "payroll" << 0;
    }
    void emptyMonth() {
        QFETCH(QString, month);
        QFETCH(QString, what);
        QFETCH(int, code);
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        const Run r = run({"--month", month, "--what", what, "--out", out, db->name(), db->host()});
        QVERIFY2(r.code == code, qPrintable(r.err));
        if (code == 0) {
            QVERIFY(!QDir(out).entryList(QDir::Files).isEmpty());
        } else {
            QVERIFY2(r.err.contains("За " + month + " нет записей: ничего не записано."),
                     qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(out));
        }
    }

    // A run that fails after the folder was made (here the server cannot read the month: a
    // table the pay slips need is gone) takes away the folders it made and the files it wrote,
    // and leaves what was there before; a file in the folder's place stays as it was.
    void failureLeavesNothing_data() {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("before");  // files there before the run
        QTest::newRow("new folders") << "new/deeper" << QStringList{};
        QTest::newRow("a folder with a file") << "kept" << QStringList{"kept/note.txt"};
        QTest::newRow("a file in the folder's place") << "kept" << QStringList{"kept"};
    }
    void failureLeavesNothing() {
        QFETCH(QString, out);
        QFETCH(QStringList, before);
        TestDb broken;
        auto bdm = broken.connect();
        sqlExec(*bdm, kOneEntry);
        sqlExec(*bdm, "alter table accounts_dep.vid_oper rename to vid_oper_gone");
        QTemporaryDir dir;
        for (const QString &f : before) {
            QDir(dir.path()).mkpath(QFileInfo(dir.filePath(f)).path());
            writeFile(dir.filePath(f), "было");
        }
        const Run r = run({"--month", "11.2026", "--what", "payslips", "--out", dir.filePath(out),
                           broken.name(), broken.host()});
        QVERIFY2(r.code == 1, qPrintable(r.err));
        QStringList left;
        QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) left << QDir(dir.path()).relativeFilePath(it.next());
        QStringList expected = before;
        for (const QString &f : before)
            if (f.contains('/'))
                expected << f.section('/', 0, 0);
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        for (const QString &f : before) {
            QFile kept(dir.filePath(f));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), QByteArray("было"));
        }
    }
};

QTEST_MAIN(TstExportCommand)
#include "tst_export_command.moc"
