/*
 * Compares a live database with what the release expects and returns each difference as a Russian
 * sentence. differences first stops at a missing base, then lists unapplied migrations, then
 * checks that tabel_owner exists and owns accounts_dep.smena, stopping there if not. Only after
 * that does it compare owners, grants, and (at database level above zero) the recorded triggers.
 * Grants are compared as sets of strings "role privilege object": one set is parsed from the
 * matrix text, the other is read from the catalogue. Any failed catalogue read throws
 * migrations::Failure.
 */
#include "admin/db_check.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "admin/migrations.h"
#include "admin/sql_files.h"

namespace dbcheck {

namespace {

using migrations::Failure;

// The matrix's columns in order; the worker page's column may be left out of a row.
const QStringList Roles = {"tabel_office", "tabel_foreman", "tabel_storekeeper", "tabel_service",
                           "tabel_worker_page"};

// A grant: role, privilege and object ("tabel_office SELECT accounts_dep.smena"; a column grant
// names its column: "accounts_dep.smena(ok)").
using Grants = QSet<QString>;

// Single spaces separate the three parts so that grantText can split them back into role,
// privilege and object.
QString grant(const QString &role, const QString &privilege, const QString &object) {
    return role + QLatin1Char(' ') + privilege + QLatin1Char(' ') + object;
}

// The grants the matrix between "-- rights:begin" and "-- rights:end" asks for, and its objects.
Grants expected(const QByteArray &matrix, QStringList &objects) {
    // Each matrix row is one object with a cell of letters per role. A role's grants depend only
    // on which letters its cell holds, so order and repeats do not matter and unknown letters are
    // ignored.
    Grants out;
    const QString text = QString::fromUtf8(matrix);
    const qsizetype from = text.indexOf(QStringLiteral("-- rights:begin"));
    const qsizetype to = text.indexOf(QStringLiteral("-- rights:end"));
    // The matrix is refused when either marker is missing or the end marker comes before the begin
    // marker.
    if (from < 0 || to < from)
        throw Failure{QStringLiteral("в roles.sql нет таблицы прав")};
    // Matches a tuple of the object and four quoted cells, with an optional fifth for
    // tabel_worker_page. A row without it leaves captured(6) empty, so that role gets no grants on
    // the object.
    static const QRegularExpression row(QStringLiteral(
        R"(\('([^']+)',\s*'([^']*)',\s*'([^']*)',\s*'([^']*)',\s*'([^']*)'(?:,\s*'([^']*)')?\))"));
    static const QRegularExpression column(QStringLiteral(R"(U\(([^)]*)\))"));
    // Only the text between the markers is scanned, so tuples elsewhere in roles.sql are not
    // counted.
    auto it = row.globalMatch(text.mid(from, to - from));
    while (it.hasNext()) {
        const auto m = it.next();
        const QString object = m.captured(1);
        objects << object;
        for (int i = 0; i < Roles.size(); ++i) {
            QString letters = m.captured(2 + i);
            // A column form yields a column grant. For "SU(ok)" it adds UPDATE on "object(ok)" and
            // is then cut out, leaving "S" for SELECT, so its U does not also become a table-wide
            // UPDATE.
            const auto c = column.match(letters);
            if (c.hasMatch()) {
                out << grant(Roles[i], QStringLiteral("UPDATE"),
                             object + QLatin1Char('(') + c.captured(1) + QLatin1Char(')'));
                letters.remove(c.capturedStart(), c.capturedLength());
            }
            const std::pair<QChar, const char *> names[] = {{'S', "SELECT"},
                                                            {'I', "INSERT"},
                                                            {'U', "UPDATE"},
                                                            {'D', "DELETE"},
                                                            {'X', "EXECUTE"}};
            for (const auto &[letter, name] : names) {
                if (letters.contains(letter))
                    out << grant(Roles[i], QString::fromLatin1(name), object);
            }
        }
    }
    return out;
}

// Runs the statement and returns it positioned before the first row. An error becomes a Failure
// carrying the server's text.
QSqlQuery read(QSqlDatabase &db, const QString &sql) {
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw Failure{QStringLiteral("не прочитан каталог базы: ") + q.lastError().databaseText()};
    return q;
}

// Grants of the program's roles and of PUBLIC on the program's objects as the catalogue holds
// them: tables and views of every program schema, their columns, accounts_dep's functions.
// PUBLIC counts on accounts_dep only (other programs' grants on the shared directories are
// theirs); the read-only helpers every statement's triggers call are open to it on purpose.
const char *const ActualGrants = R"(
WITH program AS (
    SELECT oid, nspname FROM pg_namespace
    WHERE nspname IN ('accounts_dep', 'worker_page') OR nspname LIKE 'cmn\_%'
       OR nspname IN ('hrms_staffpos', 'adm_role')),
who AS (
    SELECT oid, rolname FROM pg_roles
    WHERE rolname IN ('tabel_office', 'tabel_foreman', 'tabel_storekeeper', 'tabel_service',
                      'tabel_worker_page')
    UNION ALL SELECT 0::oid, 'PUBLIC')
SELECT w.rolname, a.privilege_type, p.nspname || '.' || c.relname
FROM pg_class c JOIN program p ON p.oid = c.relnamespace, aclexplode(c.relacl) a
JOIN who w ON w.oid = a.grantee
WHERE c.relkind IN ('r', 'v', 'm', 'p')
  AND (a.grantee <> 0 OR p.nspname IN ('accounts_dep', 'worker_page'))
UNION ALL
SELECT w.rolname, a.privilege_type, p.nspname || '.' || c.relname || '(' || t.attname || ')'
FROM pg_attribute t JOIN pg_class c ON c.oid = t.attrelid
JOIN program p ON p.oid = c.relnamespace, aclexplode(t.attacl) a
JOIN who w ON w.oid = a.grantee
WHERE t.attnum > 0 AND NOT t.attisdropped AND (a.grantee <> 0 OR p.nspname = 'accounts_dep')
UNION ALL
SELECT w.rolname, a.privilege_type, regexp_replace(f.oid::regprocedure::text, ', ', ',', 'g')
FROM pg_proc f, aclexplode(coalesce(f.proacl, acldefault('f', f.proowner))) a
JOIN who w ON w.oid = a.grantee
WHERE f.pronamespace IN (SELECT oid FROM pg_namespace
                        WHERE nspname IN ('accounts_dep', 'worker_page'))
  AND f.proname NOT IN ('tabel_holds', 'tabel_roles_held', 'refuse_closed_month')
)";

// Privileges not in the map, such as TRUNCATE read from the catalogue, are shown under their own
// name.
QString privilegeName(const QString &p) {
    static const QMap<QString, QString> names{{"SELECT", "чтение (SELECT)"},
                                              {"INSERT", "добавление (INSERT)"},
                                              {"UPDATE", "изменение (UPDATE)"},
                                              {"DELETE", "удаление (DELETE)"},
                                              {"EXECUTE", "вызов (EXECUTE)"}};
    return names.value(p, p);
}

// "tabel_office SELECT accounts_dep.smena" in words.
QString grantText(const QString &g, bool extra) {
    const QStringList p = g.split(QLatin1Char(' '));
    // For a missing grant the format first gives "нет права: право чтение (SELECT) на X у R". The
    // replace then shortens it to "нет права чтение (SELECT) на X у R", while extra grants keep
    // "лишнее право …".
    return QStringLiteral("%1 право %2 на %3 у %4")
        .arg(extra ? QStringLiteral("лишнее") : QStringLiteral("нет права:"), privilegeName(p[1]),
             p[2], p[0])
        .replace(QStringLiteral("нет права: право"), QStringLiteral("нет права"));
}

// Extra grants come from have minus want, and missing ones from want minus have. The lines are
// sorted because QSet iteration order is unspecified, and sorting keeps the output stable from run
// to run.
void checkGrants(QSqlDatabase &db, const QByteArray &matrix, QStringList &out) {
    QStringList objects;
    const Grants want = expected(matrix, objects);
    Grants have;
    QSqlQuery q = read(db, QString::fromUtf8(ActualGrants));
    while (q.next())
        have << grant(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    QStringList lines;
    for (const QString &g : have - want) lines << grantText(g, true);
    for (const QString &g : want - have) lines << grantText(g, false);
    lines.sort();
    out << lines;
}

// The query returns only objects whose owner is wrong, ordered by name. Functions named admin_…
// are expected to belong to tabel_admin, and every other table, view, sequence and function of
// accounts_dep to tabel_owner.
void checkOwners(QSqlDatabase &db, QStringList &out) {
    QSqlQuery q = read(db, QStringLiteral(R"(
SELECT CASE c.relkind WHEN 'v' THEN 'представление' WHEN 'S' THEN 'последовательность'
                      ELSE 'таблица' END,
       'accounts_dep.' || c.relname, pg_get_userbyid(c.relowner), 'tabel_owner'
FROM pg_class c
WHERE c.relnamespace = 'accounts_dep'::regnamespace AND c.relkind IN ('r', 'v', 'm', 'p', 'S')
  AND pg_get_userbyid(c.relowner) <> 'tabel_owner'
UNION ALL
SELECT 'функция', f.oid::regprocedure::text, pg_get_userbyid(f.proowner),
       CASE WHEN f.proname LIKE 'admin\_%' THEN 'tabel_admin' ELSE 'tabel_owner' END
FROM pg_proc f
WHERE f.pronamespace = 'accounts_dep'::regnamespace
  AND pg_get_userbyid(f.proowner)
      <> CASE WHEN f.proname LIKE 'admin\_%' THEN 'tabel_admin' ELSE 'tabel_owner' END
ORDER BY 2)"));
    // Each row gives the kind, the name, the actual owner and the expected owner.
    while (q.next())
        out << QStringLiteral("%1 %2 принадлежит %3, а не %4")
                   .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                        q.value(3).toString());
}

// What a trigger is for, by its name: {nominative, genitive}.
std::pair<QString, QString> triggerKind(const QString &name) {
    // The tests run in this order, so a name ending in "_history" counts as history even if it
    // also contains "closed" or "_rights".
    if (name.endsWith(QLatin1String("_history")))
        return {QStringLiteral("триггер истории"), QStringLiteral("триггера истории")};
    if (name.contains(QLatin1String("_rights")))
        return {QStringLiteral("правило строк"), QStringLiteral("правила строк")};
    if (name.contains(QLatin1String("closed")))
        return {QStringLiteral("триггер закрытых месяцев"),
                QStringLiteral("триггера закрытых месяцев")};
    if (name.startsWith(QLatin1String("tabel_live")))
        return {QStringLiteral("триггер живых экранов"), QStringLiteral("триггера живых экранов")};
    return {QStringLiteral("триггер"), QStringLiteral("триггера")};
}

void checkTriggers(QSqlDatabase &db, QStringList &out) {
    // The LEFT JOIN keeps recorded triggers that no longer exist, with a null tgenabled. IS
    // DISTINCT FROM 'O' keeps those rows and any trigger not in the ordinary enabled state.
    QSqlQuery q = read(db, QStringLiteral(R"(
SELECT e.table_name, e.trigger_name, t.tgenabled
FROM accounts_dep.schema_trigger e
LEFT JOIN pg_trigger t ON t.tgrelid = to_regclass(e.table_name) AND t.tgname = e.trigger_name
WHERE t.tgenabled IS DISTINCT FROM 'O'
ORDER BY 1, 2)"));
    while (q.next()) {
        const QString table = q.value(0).toString(), name = q.value(1).toString();
        // A null state means the trigger is absent, which uses the genitive form. Any other state
        // counts as disabled.
        if (q.value(2).isNull())
            out << QStringLiteral("нет %1 %2 на %3").arg(triggerKind(name).second, name, table);
        else
            out << QStringLiteral("%1 %2 отключен на %3").arg(triggerKind(name).first, name, table);
    }
}

}  // namespace

QStringList differences(QSqlDatabase &db, const QByteArray &matrix) {
    QStringList out;
    // Without the program's tables nothing else can be compared, so this one line is the whole
    // answer.
    if (!migrations::hasBase(db))
        return {QStringLiteral("в базе нет таблиц программы (tabel db init)")};
    // The level is read before any check, and it alone decides whether triggers are compared.
    const int level = migrations::databaseLevel(db);
    for (const auto &m : migrations::plan(db).missing)
        out << QStringLiteral("не применена миграция ") + m.file;
    QSqlQuery q = read(db, QStringLiteral("SELECT to_regrole('tabel_owner') IS NOT NULL AND "
                                          "(SELECT relowner FROM pg_class "
                                          "WHERE oid = 'accounts_dep.smena'::regclass) = "
                                          "to_regrole('tabel_owner')"));
    // If the query returns no row or false, the lines found so far are returned with this one, and
    // owners and grants are not checked.
    if (!q.next() || !q.value(0).toBool()) {
        out << QStringLiteral("права не защищены сервером: роли не включены (tabel db upgrade)");
        return out;
    }
    checkOwners(db, out);
    checkGrants(db, matrix, out);
    if (level > 0)
        checkTriggers(db, out);
    return out;
}

QStringList differences(QSqlDatabase &db) {
    // A roles.sql that cannot be read is reported as a Failure rather than an empty difference
    // list.
    const auto matrix = sqlfiles::read(QStringLiteral("roles.sql"));
    if (!matrix)
        throw Failure{QStringLiteral("не прочитан файл roles.sql")};
    return differences(db, *matrix);
}

}  // namespace dbcheck
