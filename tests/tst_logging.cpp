// The log of refused statements: the statement's name, SQLSTATE and role, never a bound value
// or the server's text; the category of each kind of failure; the file TABEL_LOG_FILE names.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/access_role.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/logging.h"
#include "support/db_test.h"

namespace {

// The lines logged while it lives, with their categories.
struct CapturedLog {
    static inline QStringList lines;
    QtMessageHandler previous;
    CapturedLog() {
        lines.clear();
        previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &c, const QString &text) {
                lines << QString::fromLatin1(c.category) + QStringLiteral(": ") + text;
            });
    }
    ~CapturedLog() { qInstallMessageHandler(previous); }
    QString all() const { return lines.join(QLatin1Char('\n')); }
};

}  // namespace

class TstLogging : public DbTest {
    Q_OBJECT

    // Runs the statement with the value bound; true when the server refused it.
    bool refused(const QString &name, const QString &sql, const QVariant &value) {
        DataSet q(name);
        q.setDatabase(dm->ADO_DB);
        q.setSql(sql);
        q.setParam(QStringLiteral("v"), value);
        try {
            q.Open();
        } catch (const std::exception &) {
            return true;
        }
        return false;
    }

private slots:
    void initTestCase() { openDatabase(); }
    void cleanup() { setCurrentRole(AccessRole::None); }

    // A pay amount the server cannot read: the line names the statement, SQLSTATE and role; the
    // amount (which the server's own text repeats) is nowhere in the log.
    void failedStatementLeavesNameStateAndRole() {
        setCurrentRole(AccessRole::Foreman);
        CapturedLog log;
        QVERIFY(refused(QStringLiteral("pay_probe"), QStringLiteral("select :v::numeric as pay"),
                        QStringLiteral("98765,43 руб")));
        QCOMPARE(log.lines.size(), 1);
        const QString line = log.lines.first();
        QVERIFY2(line.startsWith(QLatin1String("tabel.sql: ")), qPrintable(line));
        for (const char *part : {"pay_probe", "22P02", "tabel_foreman"})
            QVERIFY2(line.contains(QLatin1String(part)), qPrintable(line));
        QVERIFY2(!log.all().contains(QLatin1String("98765")), qPrintable(log.all()));
    }

    // What the role may not read is logged under tabel.rights.
    void refusalOfRightsHasItsCategory() {
        CapturedLog log;
        QVERIFY(refused(QStringLiteral("secrets"),
                        QStringLiteral("select rolpassword from pg_authid where rolname = :v"),
                        QStringLiteral("t_all")));
        QVERIFY2(log.all().startsWith(QLatin1String("tabel.rights: ")), qPrintable(log.all()));
        QVERIFY2(log.all().contains(QLatin1String("42501")), qPrintable(log.all()));
    }

    // A statement without a name is logged under its verb and first table: identifiers only.
    void nameOfAnUnnamedStatement_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("name");
        QTest::newRow("insert") << "insert into accounts_dep.smena(w_id, summa) values (7, 1234.5)"
                                << "insert accounts_dep.smena";
        QTest::newRow("update") << "  UPDATE accounts_dep.h_tabel SET d3 = 8 WHERE id = 12"
                                << "update accounts_dep.h_tabel";
        QTest::newRow("select with a join")
            << "select p.fio from accounts_dep.person p where p.fio = 'Иванов'"
            << "select accounts_dep.person";
        QTest::newRow("no table") << "SET plan_cache_mode = force_generic_plan"
                                  << "set";
        QTest::newRow("a value first") << "'secret'"
                                       << "statement";
    }
    void nameOfAnUnnamedStatement() {
        QFETCH(QString, sql);
        QFETCH(QString, name);
        QCOMPARE(tabellog::statementName(sql), name);
    }

    // With TABEL_LOG_FILE the lines go to that file, with their category.
    void logFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tabel.log"));
        qputenv("TABEL_LOG_FILE", path.toUtf8());
        tabellog::install();
        QVERIFY(refused(QStringLiteral("file_probe"), QStringLiteral("select :v::integer"),
                        QStringLiteral("12x")));
        qInstallMessageHandler(nullptr);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QLatin1String("warning tabel.sql: failed: statement \"file_probe\", "
                                             "SQLSTATE 22P02, role none")),
                 qPrintable(text));
        QVERIFY(!text.contains(QLatin1String("12x")));
    }
};

QTEST_MAIN(TstLogging)
#include "tst_logging.moc"
