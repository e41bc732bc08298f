#include "support/test_db.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_error.h"

namespace {

QString env(const char *name, const char *fallback) {
    const QByteArray v = qgetenv(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(v);
}

[[noreturn]] void fail(const QString &what) {
    std::fprintf(stderr, "test database: %s\n", qPrintable(what));
    std::exit(2);
}

// A connection string of the program's form as the administrator (sys), whatever PGUSER says.
QString asSys(const QString &database, const QString &host) {
    return connection::connectionStringFor(database, host, QStringLiteral("sys"));
}

void adminExec(const QString &sql) {
    const QString cn = QStringLiteral("tabel_test_admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), cn);
        connection::configure(db, asSys(QStringLiteral("postgres"), env("TABEL_TEST_HOST", "")));
        if (!db.open())
            fail(QStringLiteral("cannot connect: ") + db.lastError().text());
        QSqlQuery q(db);
        if (!q.exec(sql))
            fail(sql + QStringLiteral(": ") + q.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(cn);
}

QString fixtureName(const QString &database) {
    return QStringLiteral("tabel_test_fixture_%1_%2")
        .arg(database)
        .arg(quintptr(QThread::currentThread()), 0, 16);
}

// The administrator's connection to one test database, one per thread (race tests write from
// a second thread), kept open for the test's run.
QSqlDatabase fixtureConnection(const QString &host, const QString &database) {
    const QString cn = fixtureName(database);
    if (QSqlDatabase::contains(cn)) {
        QSqlDatabase db = QSqlDatabase::database(cn);
        if (db.isOpen())
            return db;
    }
    QSqlDatabase db = QSqlDatabase::contains(cn)
                          ? QSqlDatabase::database(cn, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), cn);
    connection::configure(db, asSys(database, host));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open())
        fail(QStringLiteral("cannot connect as sys: ") + db.lastError().text());
    QSqlQuery q(db);
    q.exec(QStringLiteral("SET datestyle = 'ISO, DMY'"));
    return db;
}

QSqlDatabase fixtureFor(TDataModule6 &dm) {
    // A connection made from the libpq environment names neither.
    const QString host = dm.ADO_DB.hostName(), database = dm.ADO_DB.databaseName();
    return fixtureConnection(host.isEmpty() ? env("TABEL_TEST_HOST", "") : host,
                             database.isEmpty() ? qEnvironmentVariable("PGDATABASE") : database);
}

// Runs a fixture statement; a fixture connection the test itself cut (a server restart, a
// terminated backend) is made again once.
QSqlQuery fixtureRun(TDataModule6 &dm, const QString &sql) {
    for (int attempt = 0;; ++attempt) {
        QSqlDatabase db = fixtureFor(dm);
        QSqlQuery q(db);
        if (q.exec(sql))
            return q;
        const QString err = q.lastError().databaseText();
        const bool cut = q.lastError().type() == QSqlError::ConnectionError ||
                         err.contains(QLatin1String("terminating connection")) ||
                         err.contains(QLatin1String("server closed the connection")) ||
                         err.contains(QLatin1String("no connection to the server"));
        if (!cut || attempt > 0)
            throw DbError(err, sql);
        q = QSqlQuery();
        db.close();
    }
}

}  // namespace

TestDb::TestDb(Template t) : m_template(t) {
    if (qEnvironmentVariableIsEmpty("TABEL_TEST_HOST"))
        fail(QStringLiteral("TABEL_TEST_HOST is not set; run the tests through scripts/test"));
    QString app = QCoreApplication::applicationName().toLower();
    app.remove(QLatin1Char('-'));
    // A second database of the same test gets a number of its own.
    static int made = 0;
    m_name = QStringLiteral("t_%1_%2").arg(app).arg(QCoreApplication::applicationPid());
    if (made++ > 0)
        m_name += QStringLiteral("_%1").arg(made);
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name);
    adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                  .arg(m_name, t == Shared
                                   ? env("TABEL_TEST_TEMPLATE_SHARED", "tabel_template_shared")
                                   : env("TABEL_TEST_TEMPLATE", "tabel_template")));
}

TestDb::~TestDb() {
    const QString cn = fixtureName(m_name);
    if (QSqlDatabase::contains(cn)) {
        QSqlDatabase::database(cn, false).close();
        QSqlDatabase::removeDatabase(cn);
    }
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + " WITH (FORCE)");
}

QString TestDb::host() const {
    return env("TABEL_TEST_HOST", "");
}

QString TestDb::connectionString(const QString &login) const {
    // A database without the server's roles is the shared user's.
    const QString user = m_template == Shared ? QStringLiteral("sys") : login;
    return connection::connectionStringFor(m_name, host(), user);
}

std::unique_ptr<TDataModule6> TestDb::connect(const QString &login) const {
    auto dm = std::make_unique<TDataModule6>();
    dm->connectTo(connectionString(login));
    DataModule6 = dm.get();
    return dm;
}

bool TestDb::loadDemoShop() const {
    return QProcess::execute(
               QStringLiteral("bash"),
               {QStringLiteral(TABEL_SOURCE_DIR "/scripts/pg"), QStringLiteral("psql"), host(),
                QStringLiteral("-d"), m_name, QStringLiteral("-q"), QStringLiteral("-f"),
                QStringLiteral(TABEL_SOURCE_DIR "/db/demo.sql")}) == 0;
}

void sqlExec(TDataModule6 &dm, const QString &sql) {
    fixtureRun(dm, sql);
}

QVariant sqlValue(TDataModule6 &dm, const QString &sql) {
    QSqlQuery q = fixtureRun(dm, sql);
    return q.next() ? q.value(0) : QVariant();
}

void sessionExec(TDataModule6 &dm, const QString &sql) {
    QSqlQuery q(dm.ADO_DB);
    if (!q.exec(sql))
        throw DbError(q.lastError().databaseText(), sql);
}

QVariant sessionValue(TDataModule6 &dm, const QString &sql) {
    QSqlQuery q(dm.ADO_DB);
    if (!q.exec(sql))
        throw DbError(q.lastError().databaseText(), sql);
    return q.next() ? q.value(0) : QVariant();
}
