#pragma once

#include <QString>
#include <QVariant>
#include <memory>

class TDataModule6;

// A database of this test executable's own, copied from the template that scripts/test builds
// from db/schema.sql; dropped when the object goes. Fails the test run (never skips) when the
// server cannot be reached.
class TestDb {
public:
    TestDb();
    ~TestDb();

    QString name() const { return m_name; }
    QString host() const;
    // Connection string of this database in the program's own form.
    QString connectionString() const;
    // A data module connected to this database; it becomes the program's DataModule6.
    std::unique_ptr<TDataModule6> connect() const;

private:
    QString m_name;
};

// Fixture helpers on the program's connection: run a statement, read one value.
void sqlExec(TDataModule6 &dm, const QString &sql);
QVariant sqlValue(TDataModule6 &dm, const QString &sql);
