/*
 * Holds a database test's resources and releases them in a fixed order. A test calls exactly one
 * of openDatabase, openProgram or createDatabase. The first two also set dm, to the test's own
 * data module or to the program's.
 */
#include "support/db_test.h"

#include "app/forms.h"
#include "data/data_module.h"

DbTest::DbTest() = default;

// The windows go first, while their data module still exists. The global DataModule6 is cleared
// only when it still points at this test's module, so it is never left pointing at a destroyed
// one.
DbTest::~DbTest() {
    forms.reset();
    if (DataModule6 == m_module.get())
        DataModule6 = nullptr;
    m_module.reset();
    db.reset();
}

void DbTest::createDatabase(TestDb::Template t) {
    db = std::make_unique<TestDb>(t);
}

void DbTest::openDatabase(TestDb::Template t) {
    createDatabase(t);
    m_module = db->connect();
    dm = m_module.get();
}

bool DbTest::openProgram() {
    createDatabase();
    forms = std::make_unique<Forms>();
    const bool started = startProgram({db->name(), db->host()}, *forms);
    dm = forms->DataModule6.get();
    return started;
}

void DbTest::emptyTables(const QStringList &tables) {
    QStringList statements;
    for (const QString &table : tables)
        statements << QStringLiteral("delete from ") +
                          (table.contains(QLatin1Char('.'))
                               ? table
                               : QStringLiteral("accounts_dep.") + table);
    // All the deletes go to the database as one statement, in the order the tables were given.
    sqlExec(*dm, statements.join(QStringLiteral("; ")));
}
