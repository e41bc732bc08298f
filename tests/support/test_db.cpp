#include "support/test_db.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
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

void adminExec(const QString &sql) {
    const QString cn = QStringLiteral("tabel_test_admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), cn);
        connection::configure(db, connection::connectionStringFor(
                                      QStringLiteral("postgres"), env("TABEL_TEST_HOST", "")));
        if (!db.open()) fail(QStringLiteral("cannot connect: ") + db.lastError().text());
        QSqlQuery q(db);
        if (!q.exec(sql)) fail(sql + QStringLiteral(": ") + q.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(cn);
}

}  // namespace

TestDb::TestDb() {
    if (qEnvironmentVariableIsEmpty("TABEL_TEST_HOST"))
        fail(QStringLiteral("TABEL_TEST_HOST is not set; run the tests through scripts/test"));
    QString app = QCoreApplication::applicationName().toLower();
    app.remove(QLatin1Char('-'));
    m_name = QStringLiteral("t_%1_%2").arg(app).arg(QCoreApplication::applicationPid());
    adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name);
    adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2")
                  .arg(m_name, env("TABEL_TEST_TEMPLATE", "tabel_template")));
}

TestDb::~TestDb() { adminExec(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + " WITH (FORCE)"); }

QString TestDb::host() const { return env("TABEL_TEST_HOST", ""); }

QString TestDb::connectionString() const {
    return connection::connectionStringFor(m_name, host());
}

std::unique_ptr<TDataModule6> TestDb::connect() const {
    auto dm = std::make_unique<TDataModule6>();
    dm->connectTo(connectionString());
    DataModule6 = dm.get();
    return dm;
}

void sqlExec(TDataModule6 &dm, const QString &sql) {
    QSqlQuery q(dm.ADO_DB);
    if (!q.exec(sql)) throw DbError(q.lastError().databaseText(), sql);
}

QVariant sqlValue(TDataModule6 &dm, const QString &sql) {
    QSqlQuery q(dm.ADO_DB);
    if (!q.exec(sql)) throw DbError(q.lastError().databaseText(), sql);
    return q.next() ? q.value(0) : QVariant();
}
