/*
 * Brings a PostgreSQL database's schema to the program's level. It reads the numbered migration
 * files the program carries, compares them with the rows of accounts_dep.schema_migration, and
 * applies the base schema, each missing migration, the rights script and the trigger snapshot. A
 * migration runs together with the insert of its record between BEGIN and COMMIT, which are sent
 * as plain statements on the same connection. schema.sql and roles.sql run as scripts that hold
 * their own transaction. apply, applyRights and recordTriggers create the record tables when they
 * are absent, and every error reaches the caller as a Failure that ends with the server's text.
 */
#include "admin/migrations.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "admin/sql_files.h"

namespace migrations {

namespace {

// The record of the migrations and of the triggers the release expects; made by the first
// upgrade of a database that has none.
const char *const RecordTables = R"(
CREATE TABLE IF NOT EXISTS accounts_dep.schema_migration (
    number      integer PRIMARY KEY,
    name        text NOT NULL,
    checksum    text NOT NULL,
    applied_at  timestamptz NOT NULL DEFAULT now(),
    applied_by  text NOT NULL DEFAULT session_user
);
CREATE TABLE IF NOT EXISTS accounts_dep.schema_trigger (
    table_name   text NOT NULL,
    trigger_name text NOT NULL,
    PRIMARY KEY (table_name, trigger_name)
);
)";

const char *const RecordOne = R"(
INSERT INTO accounts_dep.schema_migration (number, name, checksum)
VALUES (:number::integer, :name, :checksum)
)";

// Every trigger of the program's schemas but the ones PostgreSQL makes for itself.
const char *const RecordTriggers = R"(
DELETE FROM accounts_dep.schema_trigger;
INSERT INTO accounts_dep.schema_trigger (table_name, trigger_name)
SELECT n.nspname || '.' || c.relname, t.tgname
FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid
JOIN pg_namespace n ON n.oid = c.relnamespace
WHERE NOT t.tgisinternal
  AND (n.nspname = 'accounts_dep' OR n.nspname LIKE 'cmn\_%'
       OR n.nspname IN ('hrms_staffpos', 'adm_role'));
)";

// The server's own message comes first; when the driver has none, as on a lost connection, Qt's
// combined text is used.
QString serverText(const QSqlError &e) {
    const QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.text().trimmed() : t;
}

// Runs unprepared SQL, which may hold several statements, as runScript needs. A failure becomes,
// for example, "0003_x.sql: <server text>".
void exec(QSqlDatabase &db, const QString &sql, const QString &what) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Failure{what + QStringLiteral(": ") + serverText(q.lastError())};
}

// One step in one transaction: nothing of it stays when it fails.
template <typename F>
void inTransaction(QSqlDatabase &db, const QString &what, F &&step) {
    // Every query that step makes on the same db joins this transaction, because BEGIN is sent on
    // that connection.
    exec(db, QStringLiteral("BEGIN"), what);
    try {
        step();
        exec(db, QStringLiteral("COMMIT"), what);
    } catch (...) {
        // The result of ROLLBACK is ignored, so the step's own Failure is the one that reaches the
        // caller.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

}  // namespace

void runScript(QSqlDatabase &db, const QByteArray &text, const QString &what) {
    exec(db, QString::fromUtf8(text), what);
}

// The order follows sqlfiles::migrations(), and the number is the first four characters of the
// name: "0002_live.sql" gives 2, and a name without digits there gives 0.
QVector<Migration> available() {
    QVector<Migration> out;
    for (const QString &file : sqlfiles::migrations()) {
        const auto text = sqlfiles::read(QStringLiteral("migrations/") + file);
        if (!text)
            throw Failure{QStringLiteral("не прочитан файл миграции ") + file};
        Migration m;
        m.number = file.left(4).toInt();
        m.file = file;
        m.text = *text;
        m.checksum = QString::fromLatin1(
            QCryptographicHash::hash(*text, QCryptographicHash::Sha256).toHex());
        // The runner holds each migration and its record in one transaction: a file that
        // commits by itself would leave a half-applied, unrecorded migration behind.
        static const QRegularExpression ownTransaction(
            QStringLiteral("^\\s*(BEGIN|COMMIT|ROLLBACK|START TRANSACTION)\\s*;"),
            QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
        // Matches at the start of any line, without regard to case, with only whitespace before
        // the keyword and a semicolon after it: a line "  commit;" refuses the file.
        if (ownTransaction.match(QString::fromUtf8(*text)).hasMatch())
            throw Failure{QStringLiteral("файл %1 сам начинает или завершает транзакцию "
                                         "(BEGIN/COMMIT): транзакцией миграции управляет "
                                         "tabel db, уберите эти строки")
                              .arg(file)};
        // Only the previous file is compared, so equal numbers are caught when they come next to
        // each other, as 0003_a.sql followed by 0003_b.sql.
        if (!out.isEmpty() && out.last().number == m.number)
            throw Failure{QStringLiteral("два файла миграции с номером ") + file.left(4)};
        out << m;
    }
    return out;
}

// Reads only the file names, not the files, so no Failure can come from here.
int programLevel() {
    const QStringList files = sqlfiles::migrations();
    return files.isEmpty() ? 0 : files.last().left(4).toInt();
}

// A failed query counts as no base, the same as a missing accounts_dep.smena.
bool hasBase(QSqlDatabase &db) {
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SELECT to_regclass('accounts_dep.smena') IS NOT NULL")) &&
           q.next() && q.value(0).toBool();
}

QVector<Recorded> recorded(QSqlDatabase &db) {
    QVector<Recorded> out;
    QSqlQuery q(db);
    // The table is checked first, so a database that was never upgraded reads as an empty history
    // and not as an error.
    if (!q.exec(QStringLiteral("SELECT to_regclass('accounts_dep.schema_migration') IS NOT NULL")))
        throw Failure{QStringLiteral("не прочитан список миграций: ") + serverText(q.lastError())};
    if (!q.next() || !q.value(0).toBool())
        return out;
    if (!q.exec(QStringLiteral("SELECT number, name, checksum FROM accounts_dep.schema_migration "
                               "ORDER BY number")))
        throw Failure{QStringLiteral("не прочитан список миграций: ") + serverText(q.lastError())};
    while (q.next())
        out << Recorded{q.value(0).toInt(), q.value(1).toString(), q.value(2).toString()};
    return out;
}

int databaseLevel(QSqlDatabase &db) {
    const auto r = recorded(db);
    // The rows come ordered by number, so the last one is the highest.
    return r.isEmpty() ? 0 : r.last().number;
}

// Two passes: each recorded row must match a carried file by number and checksum, or it becomes a
// refusal; each carried file with no row becomes missing, in file order. With rows 1 and 2
// recorded and files 1, 2 and 3 carried, all sums equal, the result is missing {3} and no
// refusals.
Plan plan(QSqlDatabase &db) {
    Plan p;
    const QVector<Migration> all = available();
    const QVector<Recorded> done = recorded(db);
    for (const Recorded &r : done) {
        auto known = std::find_if(all.begin(), all.end(),
                                  [&](const Migration &m) { return m.number == r.number; });
        if (known == all.end()) {
            // The number is padded to four digits, so 7 prints as 0007.
            p.refusals << QStringLiteral(
                              "миграция %1 (%2) в базе есть, а в программе нет: "
                              "база новее программы")
                              .arg(r.number, 4, 10, QLatin1Char('0'))
                              .arg(r.file);
        } else if (known->checksum != r.checksum) {
            // A changed file is refused but does not count as missing, so it is never run again.
            p.refusals << QStringLiteral(
                              "файл %1 изменен после применения: контрольная сумма "
                              "%2, в базе записана %3")
                              .arg(known->file, known->checksum, r.checksum);
        }
    }
    for (const Migration &m : all) {
        const bool had = std::any_of(done.begin(), done.end(),
                                     [&](const Recorded &r) { return r.number == m.number; });
        if (!had)
            p.missing << m;
    }
    return p;
}

void applyBase(QSqlDatabase &db) {
    const auto text = sqlfiles::read(QStringLiteral("schema.sql"));
    if (!text)
        throw Failure{QStringLiteral("не прочитан файл schema.sql")};
    // The file is one transaction of its own.
    runScript(db, *text, QStringLiteral("schema.sql"));
}

// The record tables, the migration's text and its row share one transaction, so if the insert
// fails, for example on a number already recorded, the migration's changes roll back with it.
void apply(QSqlDatabase &db, const Migration &m) {
    inTransaction(db, m.file, [&] {
        exec(db, QString::fromUtf8(RecordTables), m.file);
        runScript(db, m.text, m.file);
        QSqlQuery q(db);
        q.prepare(QString::fromUtf8(RecordOne));
        q.bindValue(QStringLiteral(":number"), m.number);
        q.bindValue(QStringLiteral(":name"), m.file);
        q.bindValue(QStringLiteral(":checksum"), m.checksum);
        if (!q.exec())
            throw Failure{m.file + QStringLiteral(": ") + serverText(q.lastError())};
    });
}

void applyRights(QSqlDatabase &db) {
    const auto text = sqlfiles::read(QStringLiteral("roles.sql"));
    if (!text)
        throw Failure{QStringLiteral("не прочитан файл roles.sql")};
    // Made in a statement of their own before the script, so the record tables exist while
    // roles.sql runs.
    exec(db, QString::fromUtf8(RecordTables), QStringLiteral("roles.sql"));
    // The file is one transaction of its own.
    runScript(db, *text, QStringLiteral("roles.sql"));
}

void recordTriggers(QSqlDatabase &db) {
    // The delete and the refill share one transaction, so a failure keeps the previous list and
    // never leaves an empty one.
    inTransaction(db, QStringLiteral("schema_trigger"), [&] {
        exec(db, QString::fromUtf8(RecordTables), QStringLiteral("schema_trigger"));
        exec(db, QString::fromUtf8(RecordTriggers), QStringLiteral("schema_trigger"));
    });
}

}  // namespace migrations
