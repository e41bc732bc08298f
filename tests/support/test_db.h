#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class TDataModule6;

// A database of this test executable's own, copied from the template that scripts/test builds
// from db/schema.sql; dropped when the object goes. Fails the test run (never skips) when the
// server cannot be reached.
//
// The program's connection logs in as a person login (made by tests/sql/test_logins.sql), not as
// a superuser: t_all holds the four roles, and a login word narrows the connection to its role as
// the program does. Fixture rows are written by the administrator (sqlExec, sqlValue) on a
// connection of their own.
class TestDb {
public:
    // Shared: a copy of the database without the server's roles (the shared user, the words).
    enum Template { Roles, Shared };
    explicit TestDb(Template t = Roles);
    ~TestDb();

    QString name() const { return m_name; }
    QString host() const;
    // Connection string of this database in the program's own form, as login.
    QString connectionString(const QString &login = defaultLogin()) const;
    // A data module connected to this database as login; it becomes the program's DataModule6.
    std::unique_ptr<TDataModule6> connect(const QString &login = defaultLogin()) const;
    // Loads the demo shop (db/demo.sql) into this database as the administrator; true when
    // psql ran it to its end.
    bool loadDemoShop() const;
    // The person login of the tests (sys where the database holds no roles).
    static QString defaultLogin() { return QStringLiteral("t_all"); }

private:
    QString m_name;
    Template m_template;
};

// Fixture helpers: run a statement, read one value, as the administrator (sys) on the database
// of the program's connection.
void sqlExec(TDataModule6 &dm, const QString &sql);
QVariant sqlValue(TDataModule6 &dm, const QString &sql);
// The same on the program's own connection (its session: backend, settings, role).
void sessionExec(TDataModule6 &dm, const QString &sql);
QVariant sessionValue(TDataModule6 &dm, const QString &sql);
