#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

// The database's schema level. After the first release's schema (schema.sql) every change is a
// numbered file of db/migrations ("0003_timesheet_law.sql"), applied once, in order, each in
// one transaction, and recorded in accounts_dep.schema_migration with its checksum (SHA-256 of
// the file), when and by whom. A file whose text differs from the one recorded is refused.
namespace migrations {

// What went wrong, in the administrator's words (the server's own text follows where it has
// one).
struct Failure {
    QString text;
};

struct Migration {
    int number = 0;
    QString file;  // "0002_live.sql"
    QString checksum;
    QByteArray text;
};

struct Recorded {
    int number = 0;
    QString file;
    QString checksum;
};

// The migrations this program carries, in order. Throws Failure when one cannot be read.
QVector<Migration> available();
// The highest number among them: the level this program needs.
int programLevel();

// The database holds the program's tables (a first release's schema at least).
bool hasBase(QSqlDatabase &db);
// What the database has had (nothing where nothing was recorded yet).
QVector<Recorded> recorded(QSqlDatabase &db);
// The highest migration recorded, 0 where none is.
int databaseLevel(QSqlDatabase &db);

// What an upgrade would do: the migrations not yet recorded, and the refusals that stop it (a
// changed file, a migration the program does not know).
struct Plan {
    QVector<Migration> missing;
    QStringList refusals;
};
Plan plan(QSqlDatabase &db);

// The steps; each runs in one transaction and throws Failure, leaving nothing of itself.
void applyBase(QSqlDatabase &db);
void apply(QSqlDatabase &db, const Migration &m);
// The rights of roles.sql, then the program's triggers as they now stand are recorded as the
// ones the release expects (tabel db check compares with them).
void applyRights(QSqlDatabase &db);
void recordTriggers(QSqlDatabase &db);

// Statements one after another as a script (no bound values); throws Failure with what.
void runScript(QSqlDatabase &db, const QByteArray &text, const QString &what);

}  // namespace migrations
