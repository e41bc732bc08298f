// "tabel export": the real program writes the month's papers without a window or display;
// the files open and hold the timesheets' figures; wrong arguments and an unreachable
// database end with a message and a non-zero exit, leaving no file.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/data_module.h"
#include "support/pay_month.h"
#include "support/pdf_text.h"
#include "support/test_db.h"
#include "support/workbook.h"

class TstExportCommand : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TDataModule6> dm;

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
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            if (it.value().isEmpty()) env.remove(it.key());
            else env.insert(it.key(), it.value());
        }
        p.setProcessEnvironment(env);
        p.start(TABEL_BINARY, QStringList{"export"} + args);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000)) return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    QStringList month(const QString &what, const QString &dir) {
        return {"--month", "11.2026", "--what", what, "--out", dir, db->name(), db->host()};
    }

private slots:
    void initTestCase() {
        db = std::make_unique<TestDb>();
        dm = db->connect();
        paymonth::build(*dm);
    }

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
    }

    void timesheetWorkbooks_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("value");
        // Астахов comes first: his month's piece work, his pay in the common group (the
        // groups come by name; both are "Группа"-like names, the common group first).
        QTest::newRow("piece-work") << "piece-work" << "AI3" << "86.6";
        QTest::newRow("payroll") << "payroll" << "B4" << "Астахов А. А.";
        QTest::newRow("shifts") << "shifts" << "AG3" << "37";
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
        QTest::newRow("foreman") << false << "t_foreman" << "" << QByteArray() << 1 << noRole;
        QTest::newRow("storekeeper") << false << "t_storekeeper" << "" << QByteArray() << 1
                                     << noRole;
        QTest::newRow("no role") << false << "t_nobody" << "" << QByteArray() << 1 << noRole;
        QTest::newRow("a word does not replace the role")
            << false << "t_foreman" << TABEL_SERVICE_CODE1 << QByteArray() << 1 << noRole;
        QTest::newRow("office") << false << "t_office" << "" << QByteArray() << 0 << "";
        QTest::newRow("shared, no word") << true << "sys" << "" << QByteArray() << 1 << noWord;
        QTest::newRow("shared, foreman's word")
            << true << "sys" << TABEL_ROLE_FOREMAN << QByteArray() << 1 << noWord;
        QTest::newRow("shared, office word") << true << "sys" << TABEL_ROLE_OFFICE << QByteArray()
                                             << 0 << "";
        QTest::newRow("shared, code on input")
            << true << "sys" << "" << QByteArray(TABEL_SERVICE_CODE2 "\n") << 0 << "";
    }
    void whoMayExport() {
        QFETCH(bool, shared);
        QFETCH(QString, login);
        QFETCH(QString, word);
        QFETCH(QByteArray, input);
        QFETCH(int, code);
        QFETCH(QString, message);
        std::unique_ptr<TestDb> other;
        if (shared) other = std::make_unique<TestDb>(TestDb::Shared);
        TestDb &target = shared ? *other : *db;
        QTemporaryDir dir;
        const QString out = dir.filePath("out");
        const Run r = run({"--month", "11.2026", "--what", "payroll", "--out", out, target.name(),
                           target.host()},
                          {{"PGUSER", login}, {"TABEL_LOGIN_WORD", word}}, input);
        QVERIFY2(r.code == code, qPrintable(r.err));
        if (code == 0) {
            QVERIFY(QFileInfo::exists(QDir(out).filePath("payroll-11-2026.xlsx")));
        } else {
            QVERIFY2(r.err.contains(message), qPrintable(r.err));
            QVERIFY(!QFileInfo::exists(out));  // not even the folder
        }
    }

    void failures_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("month") << QStringList{"--month", "13.2026", "--what", "payroll", "--out",
                                              "OUT", "db", "srv"}
                               << 2 << "ММ.ГГГГ";
        QTest::newRow("what") << QStringList{"--month", "11.2026", "--what", "all", "--out", "OUT",
                                             "db", "srv"}
                              << 2 << "что выгружать";
        QTest::newRow("database") << QStringList{"--month", "11.2026", "--what", "payroll", "--out",
                                                 "OUT", "no_such_db", "HOST"}
                                  << 1 << "нет подключения";
    }
    void failures() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        args.replaceInStrings("OUT", dir.path());
        args.replaceInStrings("HOST", db->host());
        const Run r = run(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TstExportCommand)
#include "tst_export_command.moc"
