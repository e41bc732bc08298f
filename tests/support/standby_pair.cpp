#include "support/standby_pair.h"

#include <pwd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVersionNumber>
#include <algorithm>

#include "data/connection.h"

namespace {

bool asRoot() {
    return geteuid() == 0;
}

// Runs a command, as the server's user where asked (PostgreSQL refuses to run as root); empty
// when it worked, otherwise what it said.
QString run(QStringList command, bool asServerUser) {
    if (asServerUser && asRoot())
        command = QStringList{QStringLiteral("runuser"), QStringLiteral("-u"),
                              QStringLiteral("postgres"), QStringLiteral("--")} +
                  command;
    QProcess p;
    p.setWorkingDirectory(QDir::tempPath());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(command.takeFirst(), command);
    const bool done = p.waitForFinished(90000);
    if (done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return QString();
    return QStringLiteral("%1 %2 failed: %3")
        .arg(p.program(), p.arguments().join(QLatin1Char(' ')),
             QString::fromLocal8Bit(p.readAll()));
}

bool append(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size();
}

// Writes a file anew.
bool writeFile(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size();
}

bool giveToServer(const QString &path) {
    if (!asRoot())
        return true;
    const passwd *pw = getpwnam("postgres");
    return pw && chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

// Asks until the answer is true or 20 seconds have passed.
template <typename F>
bool within20s(F asked) {
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (asked())
            return true;
        QThread::msleep(50);
    }
    return false;
}

}  // namespace

StandbyPair::StandbyPair(const QString &database, bool synchronous)
    : m_database(database), m_synchronous(synchronous) {
    // The newest server installed, as scripts/pg takes it.
    QVersionNumber newest;
    for (const QString &v :
         QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(v)))
            newest = std::max(newest, QVersionNumber::fromString(v));
    if (newest.isNull()) {
        error = QStringLiteral("PostgreSQL server not installed (scripts/deps)");
        return;
    }
    m_bin = QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(newest.toString());
    if (!m_dir.isValid() || !giveToServer(m_dir.path())) {
        error = QStringLiteral("no temporary folder");
        return;
    }
    // Sockets outside the data folders: pg_basebackup copies the primary's socket lock.
    for (const char *d : {"primary-socket", "standby-socket"}) {
        if (!QDir(m_dir.path()).mkdir(QString::fromLatin1(d)) || !giveToServer(dir(d))) {
            error = QStringLiteral("no socket folder");
            return;
        }
    }
    error = run({m_bin + "initdb", "-D", dir("primary"), "-U", "postgres", "-A", "trust", "-E",
                 "UTF8", "--locale=C.UTF-8", "-N"},
                true);
    if (!error.isEmpty())
        return;
    // The standby connects for replication through the socket; the workstations as everybody.
    QFile hba(dir("primary/pg_hba.conf"));
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        hba.write("local all all trust\nlocal replication all trust\n") < 0) {
        error = QStringLiteral("pg_hba.conf not written");
        return;
    }
    hba.close();
    // The server's own settings; the README's in conf.d, read in the order of their names after
    // them, as Debian reads /etc/postgresql/15/main/conf.d.
    if (!ownSettings(Primary) || !QDir(dir("primary")).mkpath(QStringLiteral("conf.d")) ||
        !giveToServer(dir("primary/conf.d")) || !primarySettings(Primary, false)) {
        error = QStringLiteral("postgresql.conf not written");
        return;
    }
    m_primaryMade = true;
    error = pgCtl({"-D", dir("primary"), "-l", dir("primary.log"), "-w", "-t", "60", "start"});
    if (!error.isEmpty())
        return;

    const QString source = QStringLiteral(TABEL_SOURCE_DIR);
    error = psql(Primary, QStringLiteral("postgres"),
                 {"-U", "postgres", "-c", "CREATE ROLE sys LOGIN SUPERUSER"});
    if (!error.isEmpty())
        return;
    // The database as a shop builds it (tabel db init), then the test's person logins.
    {
        QProcess init;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), host(Primary));
        env.insert(QStringLiteral("PGPORT"), QStringLiteral("5432"));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("sys"));
        init.setProcessEnvironment(env);
        init.start(QStringLiteral(TABEL_DB_COMMAND), {"db", "init", m_database});
        if (!init.waitForFinished(120000) || init.exitCode() != 0) {
            error = QStringLiteral("tabel-server db init: ") +
                    QString::fromUtf8(init.readAllStandardError());
            return;
        }
    }
    error = psql(Primary, QStringLiteral("postgres"),
                 {"-U", "sys", "-f", source + "/tests/sql/test_logins.sql"});
    if (!error.isEmpty())
        return;

    // The standby: a copy of the primary that follows it, named tabel_standby.
    error = run({m_bin + "pg_basebackup", "-h", dir("primary-socket"), "-p", "5432", "-U",
                 "postgres", "-D", dir("standby"), "-R", "-X", "stream", "-c", "fast", "-d",
                 "application_name=tabel_standby"},
                true);
    if (!error.isEmpty())
        return;
    if (!ownSettings(Standby) || !standbySettings(Standby)) {
        error = QStringLiteral("standby's postgresql.conf not written");
        return;
    }
    m_standbyMade = true;
    error = startStandby();
    if (!error.isEmpty())
        return;
    // Once the standby streams (not before: every commit would wait for it), a commit is
    // confirmed only when the standby named tabel_standby has it too.
    if (m_synchronous) {
        if (!streaming(false)) {
            error = QStringLiteral("the standby does not stream");
            return;
        }
        if (!primarySettings(Primary, true)) {
            error = QStringLiteral("postgresql.conf not written");
            return;
        }
        error = pgCtl({"-D", dataDir(Primary), "reload"});
        if (!error.isEmpty())
            return;
    }
    if (!streaming(m_synchronous))
        error = QStringLiteral("the standby does not stream");
}

StandbyPair::~StandbyPair() {
    if (m_standbyMade)
        pgCtl({"-D", dir("standby"), "-m", "immediate", "-w", "stop"});
    if (m_primaryMade)
        pgCtl({"-D", dir("primary"), "-m", "immediate", "-w", "stop"});
}

// The first server made is "primary" (its folder, socket and log), the second "standby", until
// they swap roles.
QString StandbyPair::name(Server s) const {
    return (s == Primary) != m_swapped ? QStringLiteral("primary") : QStringLiteral("standby");
}

QString StandbyPair::dataDir(Server s) const {
    return dir(name(s));
}

QString StandbyPair::host(Server s) const {
    return dir(name(s) + QStringLiteral("-socket"));
}

bool StandbyPair::ownSettings(Server s) const {
    // Sockets only (the README's listen_addresses = '*'), each server in a folder of its own.
    return append(dataDir(s) + QStringLiteral("/postgresql.conf"),
                  QStringLiteral("listen_addresses = ''\n"
                                 "unix_socket_directories = '%1'\n"
                                 "include_dir = 'conf.d'\n")
                      .arg(host(s)));
}

bool StandbyPair::primarySettings(Server s, bool synchronous) const {
    const QString path = dataDir(s) + QStringLiteral("/conf.d/tabel-primary.conf");
    QString text = QStringLiteral("wal_level = replica\nmax_wal_senders = 5\n");
    if (synchronous)
        text += QStringLiteral(
            "synchronous_standby_names = 'tabel_standby'\n"
            "synchronous_commit = on\n");
    return writeFile(path, text) && giveToServer(path);
}

bool StandbyPair::standbySettings(Server s) const {
    // A copy brings the conf.d of the server it was copied from; Debian keeps it in /etc,
    // outside the copy: the standby has its own file alone. Once promoted it confirms commits
    // alone, until a new standby follows it; its readers keep the rows they read from being
    // cleaned away under them.
    const QString confd = dataDir(s) + QStringLiteral("/conf.d");
    QFile::remove(confd + QStringLiteral("/tabel-primary.conf"));
    const QString path = confd + QStringLiteral("/tabel-standby.conf");
    return writeFile(path, QStringLiteral("synchronous_standby_names = ''\n"
                                          "hot_standby = on\n"
                                          "hot_standby_feedback = on\n")) &&
           giveToServer(path);
}

QString StandbyPair::switchBack() {
    // The new primary gets the primary's first settings and, read after them, no standby's
    // settings: its synchronous_standby_names = '' would keep every commit asynchronous.
    if (!primarySettings(Standby, false) ||
        !QFile::remove(dataDir(Standby) + QStringLiteral("/conf.d/tabel-standby.conf")))
        return QStringLiteral("the new primary's settings not written");
    QString e = pgCtl({"-D", dataDir(Standby), "-l", dir(name(Standby) + ".log"), "-w", "-t", "60",
                       "-m", "fast", "restart"});
    if (!e.isEmpty())
        return e;
    // The old primary, stopped, becomes a copy of the new one that follows it.
    pgCtl({"-D", dataDir(Primary), "-m", "immediate", "-w", "stop"});
    if (!QDir(dataDir(Primary)).removeRecursively())
        return QStringLiteral("the old primary's folder not removed");
    e = run({m_bin + "pg_basebackup", "-h", host(Standby), "-p", "5432", "-U", "postgres", "-D",
             dataDir(Primary), "-R", "-X", "stream", "-c", "fast", "-d",
             "application_name=tabel_standby"},
            true);
    if (!e.isEmpty())
        return e;
    if (!ownSettings(Primary) || !standbySettings(Primary))
        return QStringLiteral("the new standby's settings not written");
    m_swapped = !m_swapped;
    e = startStandby();
    if (!e.isEmpty())
        return e;
    // Once it streams, the new primary waits for it.
    if (!streaming(false))
        return QStringLiteral("the new standby does not stream");
    if (!primarySettings(Primary, true))
        return QStringLiteral("the new primary's settings not written");
    return pgCtl({"-D", dataDir(Primary), "reload"});
}

QString StandbyPair::connectionString(const QString &login) const {
    return connection::connectionStringFor(m_database,
                                           host(Standby) + QLatin1Char(',') + host(Primary), login);
}

QString StandbyPair::pgCtl(const QStringList &args) const {
    return run(QStringList{m_bin + QStringLiteral("pg_ctl")} + args, true);
}

QString StandbyPair::psql(Server s, const QString &database, const QStringList &args) const {
    return run(QStringList{m_bin + "psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", host(s), "-p",
                           "5432", "-d", database} +
                   args,
               false);
}

QString StandbyPair::stopPrimaryHard() {
    return pgCtl({"-D", dataDir(Primary), "-m", "immediate", "-w", "stop"});
}

QString StandbyPair::promoteStandby() {
    return pgCtl({"-D", dataDir(Standby), "-w", "-t", "60", "promote"});
}

QString StandbyPair::stopStandby() {
    return pgCtl({"-D", dataDir(Standby), "-m", "fast", "-w", "stop"});
}

QString StandbyPair::startStandby() {
    return pgCtl(
        {"-D", dataDir(Standby), "-l", dir(name(Standby) + ".log"), "-w", "-t", "60", "start"});
}

QString StandbyPair::confirmWithoutStandby() {
    return psql(Primary, QStringLiteral("postgres"),
                {"-U", "postgres", "-c", "ALTER SYSTEM SET synchronous_standby_names = ''", "-c",
                 "SELECT pg_reload_conf()"});
}

QVariant StandbyPair::value(Server s, const QString &sql) const {
    const QString name = QStringLiteral("standby_pair_admin");
    QVariant v;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(host(s));
        db.setPort(5432);
        db.setDatabaseName(m_database);
        db.setUserName(QStringLiteral("postgres"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                v = q.value(0);
        }
    }
    QSqlDatabase::removeDatabase(name);
    return v;
}

bool StandbyPair::standbyCaughtUp() const {
    const QString written =
        value(Primary, QStringLiteral("select pg_current_wal_lsn()::text")).toString();
    if (written.isEmpty())
        return false;
    return within20s([&] {
        return value(Standby,
                     QStringLiteral("select pg_last_wal_replay_lsn() >= '%1'::pg_lsn").arg(written))
            .toBool();
    });
}

bool StandbyPair::streaming(bool synchronously) const {
    const QString sql =
        QStringLiteral(
            "select count(*) from pg_stat_replication where application_name = 'tabel_standby' "
            "and state = 'streaming'%1")
            .arg(synchronously ? QStringLiteral(" and sync_state = 'sync'") : QString());
    return within20s([&] { return value(Primary, sql).toInt() == 1; });
}
