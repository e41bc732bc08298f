// The link's encryption: a server of the test's own with a certificate signed by the test's CA,
// reached through the program's data layer in each mode, and the connection window's choice.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVersionNumber>
#include <algorithm>

#include "app/connection_dialog.h"
#include "app/export_command.h"
#include "app/users_command.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "support/scripted.h"

namespace {

const QString Database = QStringLiteral("tabel_tls");

bool asRoot() {
    return geteuid() == 0;
}

// A port nobody listens on now, on every address.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(fd);
    return port;
}

// Runs a command, as the server's user where asked (PostgreSQL refuses to run as root);
// empty when it worked, otherwise what it said.
QString run(const QString &dir, QStringList command, bool asServerUser = false) {
    if (asServerUser && asRoot())
        command = QStringList{"runuser", "-u", "postgres", "--"} + command;
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.takeFirst(), command);
    const bool done = p.waitForFinished(60000);
    if (done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QStringLiteral("%1 failed: %2").arg(p.program(), QString::fromLocal8Bit(p.readAll()));
}

bool writeFile(const QString &path, const QByteArray &text, bool append = false) {
    QFile f(path);
    if (!f.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(text) == text.size();
}

// Hands a file or folder to the server's user when the test runs as root.
bool giveToServer(const QString &path) {
    if (!asRoot())
        return true;
    const passwd *pw = getpwnam("postgres");
    return pw && chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

// A PostgreSQL cluster in a temporary folder with ssl = on and a certificate for "localhost"
// and 127.0.0.1 signed by the test's CA, listening on 127.0.0.1 and 127.0.0.2 (a name the
// certificate does not hold). Stopped when the object goes, whatever the test did.
class TlsCluster {
public:
    QTemporaryDir dir;
    int port = 0;
    QString error;  // why the cluster could not be made

    QString path(const QString &name) const { return dir.filePath(name); }
    QString ca() const { return path(QStringLiteral("ca.crt")); }
    QString otherCa() const { return path(QStringLiteral("other.crt")); }

    TlsCluster() {
        // The newest server installed, as scripts/pg takes it.
        QVersionNumber newest;
        for (const QString &v : QDir(QStringLiteral("/usr/lib/postgresql"))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)))
                newest = std::max(newest, QVersionNumber::fromString(v));
        if (newest.isNull()) {
            error = QStringLiteral("PostgreSQL server not installed (scripts/deps)");
            return;
        }
        m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(newest.toString());
        port = freePort();
        if (!dir.isValid() || !giveToServer(dir.path()) || port == 0) {
            error = QStringLiteral("no temporary folder or port");
            return;
        }
        error = certificates();
        if (error.isEmpty())
            error = initCluster();
        m_made = error.isEmpty();
        if (m_made)
            error = start();
    }
    ~TlsCluster() {
        if (m_made)
            run(dir.path(), {pgCtl(), "-D", path("data"), "-m", "immediate", "-w", "stop"}, true);
    }

    QString start() {
        return run(
            dir.path(),
            {pgCtl(), "-D", path("data"), "-l", path("server.log"), "-w", "-t", "60", "start"},
            true);
    }
    QString restart() {
        return run(dir.path(),
                   {pgCtl(), "-D", path("data"), "-l", path("server.log"), "-m", "fast", "-w", "-t",
                    "60", "restart"},
                   true);
    }

private:
    QString m_bin;
    bool m_made = false;  // a cluster to stop, even where its start was not confirmed

    QString pgCtl() const { return m_bin + QStringLiteral("pg_ctl"); }

    // A CA, a server certificate it signs, and a second CA of the same name but its own key.
    QString certificates() {
        const QStringList ec{"-newkey", "ec",    "-pkeyopt", "ec_paramgen_curve:prime256v1",
                             "-nodes",  "-days", "2"};
        if (!writeFile(path("san.cnf"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n"))
            return QStringLiteral("san.cnf not written");
        for (const QStringList &c :
             {QStringList{"openssl", "req", "-x509"} + ec +
                  QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-subj", "/CN=Tabel test CA"},
              QStringList{"openssl", "req", "-x509"} + ec +
                  QStringList{"-keyout", "other.key", "-out", "other.crt", "-subj",
                              "/CN=Tabel test CA"},
              QStringList{"openssl", "req", "-new"} + ec +
                  QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                              "/CN=localhost"},
              QStringList{"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey",
                          "ca.key", "-CAcreateserial", "-days", "2", "-extfile", "san.cnf", "-out",
                          "server.crt"}}) {
            const QString e = run(dir.path(), c);
            if (!e.isEmpty())
                return e;
        }
        // The server reads its key only when nobody else may.
        if (chmod(QFile::encodeName(path("server.key")).constData(), 0600) != 0 ||
            !giveToServer(path("server.key")) || !giveToServer(path("server.crt")))
            return QStringLiteral("server key not handed to the server's user");
        return QString();
    }

    QString initCluster() {
        const QString e = run(dir.path(),
                              {m_bin + "initdb", "-D", path("data"), "-U", "postgres", "-A",
                               "trust", "-E", "UTF8", "--locale=C.UTF-8", "-N"},
                              true);
        if (!e.isEmpty())
            return e;
        const QByteArray hba =
            "hostssl all all 127.0.0.1/32 trust\n"
            "host all all 127.0.0.1/32 trust\n"
            "hostssl all all 127.0.0.2/32 trust\n"
            "host all all 127.0.0.2/32 trust\n";
        // In postgresql.conf, not on the command line, so that ALTER SYSTEM can turn ssl off.
        const QByteArray conf = QStringLiteral(
                                    "listen_addresses = '127.0.0.1,127.0.0.2'\n"
                                    "port = %1\n"
                                    "unix_socket_directories = '%2'\n"
                                    "ssl = on\n"
                                    "ssl_cert_file = '%3'\n"
                                    "ssl_key_file = '%4'\n"
                                    "fsync = off\n")
                                    .arg(port)
                                    .arg(dir.path(), path("server.crt"), path("server.key"))
                                    .toUtf8();
        if (!writeFile(path("data/pg_hba.conf"), hba) ||
            !writeFile(path("data/postgresql.conf"), conf, true))
            return QStringLiteral("server configuration not written");
        return QString();
    }
};

// The server's own statement on a connection of the test (not the program's), as postgres.
QString adminExec(int port, const QString &sql) {
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "tls_admin");
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port);
        db.setDatabaseName(QStringLiteral("postgres"));
        db.setUserName(QStringLiteral("postgres"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(sql))
                error = q.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tls_admin"));
    return error;
}

const char *const LibpqVariables[] = {"PGHOST",    "PGHOSTADDR",    "PGPORT",    "PGDATABASE",
                                      "PGUSER",    "PGPASSWORD",    "PGSERVICE", "PGSERVICEFILE",
                                      "PGSSLMODE", "PGSSLROOTCERT", "PGSSLCERT", "PGSSLKEY"};

// "NAME=VALUE" pairs set for the life of the object; CA and OTHER stand for the CA files.
class Environment {
public:
    Environment(const QStringList &pairs, const TlsCluster &c) {
        for (const QString &pair : pairs) {
            const QString name = pair.section('=', 0, 0);
            const QString value = pair.section('=', 1);
            qputenv(name.toLatin1(), (value == "CA"      ? c.ca()
                                      : value == "OTHER" ? c.otherCa()
                                                         : value)
                                         .toUtf8());
            m_names << name;
        }
    }
    ~Environment() {
        for (const QString &n : m_names) qunsetenv(n.toLatin1());
    }

private:
    QStringList m_names;
};

bool sessionEncrypted(TDataModule6 &dm) {
    QSqlQuery q(dm.ADO_DB);
    return q.exec(QStringLiteral("select ssl from pg_stat_ssl where pid = pg_backend_pid()")) &&
           q.next() && q.value(0).toBool();
}

}  // namespace

class TstTls : public QObject {
    Q_OBJECT
    std::unique_ptr<TlsCluster> cluster;
    QTemporaryDir home;  // ~/.postgresql, ~/.pg_service.conf and the remembered settings

    // The test's server as typed into the window; no host: all from the libpq environment.
    connection::Settings settings(const QString &sslmode, const QString &rootcert,
                                  const QString &host = QStringLiteral("127.0.0.1")) const {
        connection::Settings s;
        s.sslmode = sslmode;
        if (host.isEmpty())
            return s;
        s.server = host;
        s.port = QString::number(cluster->port);
        s.database = Database;
        s.user = QStringLiteral("postgres");
        s.sslrootcert = rootcert == "CA"      ? cluster->ca()
                        : rootcert == "OTHER" ? cluster->otherCa()
                                              : rootcert;
        return s;
    }

    // ~/.postgresql/root.crt: the CA, another CA's or none.
    bool homeRootCert(const QString &which) const {
        const QString file = home.filePath(".postgresql/root.crt");
        QFile::remove(file);
        if (which.isEmpty())
            return true;
        return QDir().mkpath(home.filePath(".postgresql")) &&
               QFile::copy(which == "CA" ? cluster->ca() : cluster->otherCa(), file);
    }

private slots:
    void initTestCase() {
        QVERIFY(home.isValid());
        // The test's database is empty: no notes on the closing and history it lacks.
        QLoggingCategory::setFilterRules(QStringLiteral("default.info=false"));
        for (const char *v : LibpqVariables) qunsetenv(v);
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(".config").toUtf8());
        cluster = std::make_unique<TlsCluster>();
        QVERIFY2(cluster->error.isEmpty(), qPrintable(cluster->error));
        const QString e = adminExec(cluster->port, "create database " + Database);
        QVERIFY2(e.isEmpty(), qPrintable(e));
        // Two services of the same server: one checked against the CA, one against another CA.
        QVERIFY(writeFile(home.filePath(".pg_service.conf"),
                          QStringLiteral("[tls_ca]\nhost=127.0.0.1\nport=%1\ndbname=%2\n"
                                         "user=postgres\nsslmode=verify-full\nsslrootcert=%3\n"
                                         "[tls_other]\nhost=127.0.0.1\nport=%1\ndbname=%2\n"
                                         "user=postgres\nsslmode=verify-full\nsslrootcert=%4\n")
                              .arg(cluster->port)
                              .arg(Database, cluster->ca(), cluster->otherCa())
                              .toUtf8()));
    }
    void cleanupTestCase() { cluster.reset(); }

    // Each mode through the program's own connection string and data layer. Where the server's
    // certificate is not the one asked for, the connection is refused and says why; it never
    // goes on unencrypted. The window's default leaves the choice to PGSSLMODE and the service
    // file; a mode chosen in the window is the one used.
    void modes_data() {
        QTest::addColumn<QString>("sslmode");
        QTest::addColumn<QString>("rootcert");  // CA, OTHER, a path, or empty
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("homeRootCert");
        QTest::addColumn<QString>("refusal");  // what the failure says; empty: connects encrypted

        const QString local = QStringLiteral("127.0.0.1");
        QTest::newRow("verify-full, the CA") << "verify-full"
                                             << "CA" << local << QStringList() << ""
                                             << "";
        QTest::newRow("verify-full, the CA, by name") << "verify-full"
                                                      << "CA"
                                                      << "localhost" << QStringList() << ""
                                                      << "";
        QTest::newRow("verify-full, another CA of the same name")
            << "verify-full"
            << "OTHER" << local << QStringList() << ""
            << "certificate verify failed";
        QTest::newRow("verify-full, an address the certificate does not name")
            << "verify-full"
            << "CA"
            << "127.0.0.2" << QStringList() << ""
            << "does not match host name";
        QTest::newRow("verify-full, no root certificate") << "verify-full"
                                                          << "" << local << QStringList() << ""
                                                          << "root certificate file";
        QTest::newRow("verify-full, ~/.postgresql/root.crt") << "verify-full"
                                                             << "" << local << QStringList() << "CA"
                                                             << "";
        QTest::newRow("verify-full, PGSSLROOTCERT before ~/.postgresql/root.crt")
            << "verify-full"
            << "" << local << QStringList{"PGSSLROOTCERT=OTHER"} << "CA"
            << "certificate verify failed";
        QTest::newRow("require") << "require"
                                 << "" << local << QStringList() << ""
                                 << "";
        QTest::newRow("prefer") << "prefer"
                                << "" << local << QStringList() << ""
                                << "";
        QTest::newRow("default") << ""
                                 << "" << local << QStringList() << ""
                                 << "";
        QTest::newRow("window's default, PGSSLMODE verify-full against another CA")
            << "prefer"
            << "" << local << QStringList{"PGSSLMODE=verify-full", "PGSSLROOTCERT=OTHER"} << ""
            << "certificate verify failed";
        QTest::newRow("window's default, PGSSLMODE verify-full against the CA")
            << "prefer"
            << "" << local << QStringList{"PGSSLMODE=verify-full", "PGSSLROOTCERT=CA"} << ""
            << "";
        // (A root certificate at hand would make libpq check require's server against it.)
        QTest::newRow("window's require over PGSSLMODE")
            << "require"
            << "" << local << QStringList{"PGSSLMODE=verify-full"} << ""
            << "";
        QTest::newRow("window's default, service verify-full against another CA")
            << "prefer"
            << ""
            << "" << QStringList{"PGSERVICE=tls_other"} << ""
            << "certificate verify failed";
        QTest::newRow("window's default, service verify-full against the CA")
            << "prefer"
            << ""
            << "" << QStringList{"PGSERVICE=tls_ca"} << ""
            << "";
    }
    void modes() {
        QFETCH(QString, sslmode);
        QFETCH(QString, rootcert);
        QFETCH(QString, host);
        QFETCH(QStringList, environment);
        QFETCH(QString, homeRootCert);
        QFETCH(QString, refusal);
        QVERIFY(this->homeRootCert(homeRootCert));
        Environment env(environment, *cluster);
        TDataModule6 dm;
        QString failure;
        try {
            dm.connectTo(connection::connectionStringFor(settings(sslmode, rootcert, host)));
        } catch (const DbError &e) {
            failure = e.message();
        }
        if (refusal.isEmpty()) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(sessionEncrypted(dm));
        } else {
            QVERIFY2(failure.contains(refusal), qPrintable(failure));
            QVERIFY(!dm.ADO_DB.isOpen());
        }
    }

    // The window: the mode chosen is the one connected with, remembered, and shown again at the
    // next start. At first the window shows what PGSSLMODE asks for; the root certificate is
    // asked for only with verify-full, and "~/" in its path is the home folder.
    void connectionWindow() {
        QVERIFY(homeRootCert(""));
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
        QVERIFY(QDir().mkpath(home.filePath("certs")));
        const QString shopCa = home.filePath("certs/shop-ca.crt");
        QFile::remove(shopCa);
        QVERIFY(QFile::copy(cluster->ca(), shopCa));
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList seen;
        // The environment of the first start asks for verify-full against another CA: refused.
        runner.steps << [&](QDialog *d) {
            auto *w = static_cast<ConnectionDialog *>(d);
            QStringList items;
            for (int i = 0; i < w->CBoxSsl->count(); ++i) items << w->CBoxSsl->itemText(i);
            if (items != QStringList{"если сервер умеет (prefer)", "обязательно (require)",
                                     "с проверкой сервера (verify-full)"})
                seen << "items: " + items.join('|');
            seen << w->CBoxSsl->currentData().toString() << w->EditRootCert->text()
                 << QString::number(w->EditRootCert->isEnabled())
                 << QString::number(!w->lastFailure.isEmpty());  // the refusal is named
            w->EditRootCert->setText("~/certs/shop-ca.crt");
            w->Button1Click();
            return w->result();
        };
        {
            Environment env({"PGHOST=127.0.0.1", "PGPORT=" + QString::number(cluster->port),
                             "PGDATABASE=" + Database, "PGUSER=postgres", "PGSSLMODE=verify-full",
                             "PGSSLROOTCERT=OTHER"},
                            *cluster);
            TDataModule6 dm;
            QVERIFY(connectAtStart(dm, {}));
            QVERIFY(sessionEncrypted(dm));
        }
        QCOMPARE(seen, QStringList({"verify-full", "", "1", "1"}));
        connection::Settings r = rememberedSettings();
        QCOMPARE(r.sslmode, QStringLiteral("verify-full"));
        QCOMPARE(r.sslrootcert, shopCa);
        QCOMPARE(r.port, QString::number(cluster->port));

        // Remembered: the next start connects with it and shows no window.
        {
            TDataModule6 dm;
            QVERIFY(connectAtStart(dm, {}));
            QVERIFY(sessionEncrypted(dm));
            QCOMPARE(runner.ran.size(), 1);
        }

        // The server's certificate no longer matches the remembered file: refused, and the
        // window shows the remembered choice. require, with the file's field still filled in,
        // gives libpq no root certificate (it would check the server against it).
        QVERIFY(QFile::remove(shopCa) && QFile::copy(cluster->otherCa(), shopCa));
        seen.clear();
        runner.steps << [&](QDialog *d) {
            auto *w = static_cast<ConnectionDialog *>(d);
            seen << w->CBoxSsl->currentData().toString() << w->EditRootCert->text()
                 << QString::number(w->EditRootCert->isEnabled());
            w->CBoxSsl->setCurrentIndex(w->CBoxSsl->findData("require"));
            seen << QString::number(w->EditRootCert->isEnabled());
            const connection::Settings s = w->settings();
            seen << s.sslmode << s.sslrootcert;
            w->Button1Click();
            return w->result();
        };
        {
            TDataModule6 dm;
            QVERIFY(connectAtStart(dm, {}));
            QVERIFY(sessionEncrypted(dm));
            QCOMPARE(runner.ran.size(), 2);
        }
        QCOMPARE(seen, QStringList({"verify-full", shopCa, "1", "0", "require", ""}));
        r = rememberedSettings();
        QCOMPARE(r.sslmode, QStringLiteral("require"));
        QVERIFY(r.sslrootcert.isEmpty());

        // A mode the window does not offer, written into the settings by hand, is the default.
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel"))
            .setValue("connection/sslmode", "disable");
        QVERIFY(rememberedSettings().sslmode.isEmpty());
        ConnectionDialog shown(rememberedSettings());
        QCOMPARE(shown.CBoxSsl->currentData().toString(), QStringLiteral("prefer"));
        QVERIFY(!shown.EditRootCert->isEnabled());
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
    }

    // The encryption remembered from the window holds on every road to a server: verify-full
    // against a root certificate the server's does not chain to is refused on the command line
    // of the program, of "tabel users" and of "tabel export" as at a plain start (the window
    // then shows the remembered mode); against the right one each connects encrypted.
    void rememberedEncryptionOnEveryRoad() {
        QVERIFY(homeRootCert(""));
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
        rememberSettings(settings("verify-full", "OTHER"), false);
        Environment env({"PGPORT=" + QString::number(cluster->port), "PGUSER=postgres"}, *cluster);
        const QStringList where{Database, QStringLiteral("127.0.0.1")};
        ScriptedPrompter p;
        ScriptedRunner runner;
        QStringList seen;
        runner.steps << [&](QDialog *d) {
            auto *w = static_cast<ConnectionDialog *>(d);
            seen << w->CBoxSsl->currentData().toString() << w->EditRootCert->text()
                 << w->lastFailure;
            return int(QDialog::Rejected);
        };
        {
            TDataModule6 dm;
            QVERIFY(!connectAtStart(dm, where));
        }
        QCOMPARE(seen, (QStringList{"verify-full", cluster->otherCa(),
                                    "Сервер базы данных не подтвердил свою подлинность: его "
                                    "сертификат не заверен корневым сертификатом или выдан "
                                    "другому серверу."}));
        QCOMPARE(users_command::run(QStringList{"list"} + where), 1);
        QTemporaryDir out;
        QCOMPARE(export_command::run(QStringList{"--month", "11.2026", "--what", "hours", "--out",
                                                 out.filePath("papers")} +
                                     where),
                 1);

        rememberSettings(settings("verify-full", "CA"), false);
        {
            TDataModule6 dm;
            QVERIFY(connectAtStart(dm, where));
            QVERIFY(sessionEncrypted(dm));
        }
        QCOMPARE(users_command::run(QStringList{"list"} + where), 0);
        QCOMPARE(runner.ran.size(), 1);

        // A stronger mode the road has of its own stays: the service's verify-full (against
        // another CA: refused) over a remembered require.
        rememberSettings(settings("require", ""), false);
        {
            Environment service({"PGSERVICE=tls_other"}, *cluster);
            QCOMPARE(withRememberedEncryption({}).sslmode, QString());
            QCOMPARE(users_command::run({"list", Database}), 1);
        }
        QCOMPARE(withRememberedEncryption({}).sslmode, QStringLiteral("require"));
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
    }

    // A server that does not encrypt (ssl turned off): require and verify-full refuse it,
    // where prefer goes on in clear text. Runs last: the server stays so.
    void serverWithoutEncryption() {
        QString e = adminExec(cluster->port, "alter system set ssl = off");
        QVERIFY2(e.isEmpty(), qPrintable(e));
        e = cluster->restart();
        QVERIFY2(e.isEmpty(), qPrintable(e));
        struct Case {
            QString sslmode, rootcert, refusal;
        };
        for (const Case &c :
             {Case{"require", "", "server does not support SSL"},
              Case{"verify-full", "CA", "server does not support SSL"}, Case{"prefer", "", ""}}) {
            TDataModule6 dm;
            QString failure;
            try {
                dm.connectTo(connection::connectionStringFor(settings(c.sslmode, c.rootcert)));
            } catch (const DbError &err) {
                failure = err.message();
            }
            if (c.refusal.isEmpty()) {
                QVERIFY2(failure.isEmpty(), qPrintable(failure));
                QVERIFY(!sessionEncrypted(dm));
            } else {
                QVERIFY2(failure.contains(c.refusal), qPrintable(c.sslmode + ": " + failure));
                QVERIFY(!dm.ADO_DB.isOpen());
            }
        }
        // Remembered "require": the command line never goes on in clear text either.
        rememberSettings(settings("require", ""), false);
        Environment env({"PGPORT=" + QString::number(cluster->port), "PGUSER=postgres"}, *cluster);
        ScriptedPrompter p;
        ScriptedRunner runner;
        QString failure;
        runner.steps << [&](QDialog *d) {
            failure = static_cast<ConnectionDialog *>(d)->lastFailure;
            return int(QDialog::Rejected);
        };
        TDataModule6 dm;
        QVERIFY(!connectAtStart(dm, {Database, QStringLiteral("127.0.0.1")}));
        QCOMPARE(failure, QStringLiteral("Сервер базы данных не поддерживает шифрованную связь, а "
                                         "для этого подключения она обязательна."));
        QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")).clear();
    }
};

QTEST_MAIN(TstTls)
#include "tst_tls.moc"
