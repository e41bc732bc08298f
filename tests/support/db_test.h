#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "support/test_db.h"

struct Forms;

// The base of a test against a database of its own. It owns the test's database, the data
// module on it and, for a test of the whole program, the program's windows, and tears them down
// when the test object goes, in order: first what the test class itself holds (its windows,
// destroyed with its members), then the program's windows, the data module, the database.
class DbTest : public QObject {
    Q_OBJECT

public:
    DbTest();
    ~DbTest() override;

protected:
    // Makes the test's database and connects a data module of the test's own to it as the
    // tests' person login; it becomes the program's DataModule6. Called from initTestCase,
    // after whatever must come first (environment, locale).
    void openDatabase(TestDb::Template t = TestDb::Roles);
    // Makes the test's database and starts the program on it as the program starts (its
    // windows and their data module); false when it did not start.
    bool openProgram();
    // Makes the test's database alone.
    void createDatabase(TestDb::Template t = TestDb::Roles);
    // Deletes every row of each table, in the order given, as the administrator; a name without
    // a schema is one of accounts_dep.
    void emptyTables(const QStringList &tables);

    std::unique_ptr<TestDb> db;
    std::unique_ptr<Forms> forms;  // the program's windows, once started
    TDataModule6 *dm = nullptr;    // the test's own data module, or the program's

private:
    std::unique_ptr<TDataModule6> m_module;
};
