#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

// A primary server and a streaming standby of the test's own, set up as the README tells a shop:
// the standby copied from the primary by pg_basebackup -R, named tabel_standby, and (when
// synchronous) the primary confirming a commit only once the standby has it. Both listen on
// sockets of their own in a temporary folder (port 5432 in each, no TCP). The database is made
// from db/schema.sql and db/roles.sql with the test logins of tests/sql/test_logins.sql. Both
// servers are stopped when the object goes, whatever the test did.
class StandbyPair {
public:
    enum Server { Primary, Standby };

    // database: the database's name, different for each pair of one test run.
    StandbyPair(const QString &database, bool synchronous);
    ~StandbyPair();
    StandbyPair(const StandbyPair &) = delete;
    StandbyPair &operator=(const StandbyPair &) = delete;

    QString error;  // why the pair could not be made (empty: it runs)

    QString database() const { return m_database; }
    // The socket folder of a server: its host name for libpq.
    QString host(Server s) const;
    // The program's connection string to the database with the servers listed standby first,
    // so that only the choice of the primary by the connection puts it there.
    QString connectionString(const QString &login = QStringLiteral("t_all")) const;

    // What was done to a server; empty when it worked, otherwise what went wrong.
    QString stopPrimaryHard();  // pg_ctl stop -m immediate: as if the machine died
    QString promoteStandby();   // pg_ctl promote
    QString stopStandby();      // pg_ctl stop -m fast
    QString startStandby();
    // The old primary made the new standby, as the README says after a failover: the promoted
    // standby gets the primary's settings (and loses the standby's) and a restart, the old
    // primary is copied from it afresh with the standby's settings and follows it, and once it
    // streams the new primary waits for it. From here on Primary and Standby name the servers
    // in their new roles.
    QString switchBack();
    // The primary confirms commits without a standby (the administrator's step while the
    // standby is away): synchronous_standby_names emptied and the configuration reloaded.
    QString confirmWithoutStandby();

    // A value read on a server, as the administrator (postgres); null after an error.
    QVariant value(Server s, const QString &sql) const;
    // The standby has applied everything the primary wrote until now (false: not within 20 s).
    bool standbyCaughtUp() const;
    // The standby streams from the primary and, when asked, is its synchronous standby (false:
    // not within 20 s).
    bool streaming(bool synchronously) const;

private:
    QString pgCtl(const QStringList &args) const;
    QString name(Server s) const;
    QString dataDir(Server s) const;
    // The settings of the README, each server's in files of their own in its conf.d.
    bool ownSettings(Server s) const;
    bool primarySettings(Server s, bool synchronous) const;
    bool standbySettings(Server s) const;
    QString dir(const QString &name) const { return m_dir.filePath(name); }
    QString psql(Server s, const QString &database, const QStringList &args) const;

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_database;
    bool m_synchronous;
    bool m_primaryMade = false, m_standbyMade = false;
    bool m_swapped = false;
};
