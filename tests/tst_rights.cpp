// Rights held by the database server: every line of the matrix in db/roles.sql tried by plain
// SQL as a person login of each role, the tricks a login could try to get round it, the rules on
// rows, a database of the previous release brought up to date, and the shared user's database
// that never ran the roles script.
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <vector>

namespace {

const QString Denied = QStringLiteral("42501");  // insufficient_privilege
const QString ClosedMonth = QStringLiteral("TBC01");
const QString BadStamp = QStringLiteral("TBV01");
const QString LoginRefused = QStringLiteral("TBA01");
const QString OtherMonth = QStringLiteral("23514");  // check_violation

// The person logins scripts/test makes, in the order of the matrix's columns; t_nobody holds
// no role of the program and must be refused everything.
const QStringList Logins = {"t_office", "t_foreman", "t_storekeeper", "t_service", "t_nobody"};
const QStringList ProgramSchemas = {"accounts_dep",   "cmn_gds_and_srv", "cmn_classifier",
                                    "cmn_contractor", "cmn_department",  "hrms_staffpos",
                                    "adm_role"};
// Helpers every statement's triggers call; open to everybody on purpose.
const QStringList PublicHelpers = {"accounts_dep.tabel_holds(text)",
                                   "accounts_dep.tabel_roles_held()",
                                   "accounts_dep.refuse_closed_month(integer,integer)"};

// Rows the tricks and the row rules act on: two workers with a timesheet row each in an open
// month, a journal row, and a month closed the way the previous release closed months.
const char *const Seed = R"(
insert into accounts_dep.person (id, fio) values
    (1, 'Иванов И. И.'), (2, 'Петров П. П.');
insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, data, smena, ok)
    values (1, 7777, 10000, 10, 5, '2026-03-05', 1, 'no');
insert into accounts_dep.h_tabel (w_id, month, year, smena, d5) values
    (1, 3, 2026, 1, 8), (2, 3, 2026, 1, 8);
insert into accounts_dep.closed_month (year, month, closed_by) values (2025, 1, 'Офис');
insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, price)
    values (1, 7777, 1, '2026-03-05', 3, 2026, 8, 300);
)";

QString host() {
    return qEnvironmentVariable("TABEL_TEST_HOST");
}

QString env(const char *name, const char *fallback) {
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
}

QString suffix() {
    return QString::number(QCoreApplication::applicationPid());
}

// A connection to db as login (kept open and reused).
QSqlDatabase connectAs(const QString &db, const QString &login) {
    const QString name = db + QLatin1Char('/') + login;
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    c.setHostName(host());
    c.setPort(5432);
    c.setDatabaseName(db);
    c.setUserName(login);
    c.setConnectOptions(QStringLiteral("options='-c client_min_messages=warning'"));
    c.open();
    return c;
}

void disconnectAll(const QString &db) {
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (!name.startsWith(db + QLatin1Char('/')))
            continue;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

// Runs sql; empty when it went through, otherwise the server's SQLSTATE and message.
QString run(QSqlDatabase c, const QString &sql) {
    QSqlQuery q(c);
    if (q.exec(sql))
        return {};
    const QString state = q.lastError().nativeErrorCode();
    return (state.isEmpty() ? QStringLiteral("?????") : state) + QLatin1Char(' ') +
           q.lastError().databaseText().simplified();
}

QString stateOf(const QString &outcome) {
    return outcome.left(5);
}

// Runs one statement inside a transaction that is rolled back: the SQLSTATE of its refusal,
// empty when it went through.
QString probe(QSqlDatabase c, const QString &sql, QString *message = nullptr) {
    QSqlQuery q(c);
    q.exec(QStringLiteral("begin"));
    const QString outcome = run(c, sql);
    q.exec(QStringLiteral("rollback"));
    if (message)
        *message = outcome;
    return stateOf(outcome);
}

QVariant value(QSqlDatabase c, const QString &sql) {
    QSqlQuery q(c);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

QStringList column(QSqlDatabase c, const QString &sql) {
    QStringList out;
    QSqlQuery q(c);
    if (!q.exec(sql))
        return {QStringLiteral("(failed: %1)").arg(q.lastError().text())};
    while (q.next()) out << q.value(0).toString();
    return out;
}

QSqlDatabase sys(const QString &db) {
    return connectAs(db, QStringLiteral("sys"));
}

// Statements on the cluster (create and drop databases and roles), as the superuser.
QString admin(const QString &sql) {
    return run(sys(QStringLiteral("postgres")), sql);
}

void dropDatabase(const QString &db) {
    disconnectAll(db);
    admin(QStringLiteral("drop database if exists %1 with (force)").arg(db));
}

// Runs a file with psql as login; empty on success, else what psql said.
QString psqlFile(const QString &db, const QString &file, const QString &login = "sys") {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c client_min_messages=warning"));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", host(), "-p",
                                     "5432", "-U", login, "-d", db, "-f", file});
    if (!p.waitForFinished(120000))
        return QStringLiteral("psql did not finish: ") + file;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return file + QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError());
    return {};
}

QString source(const QString &path) {
    return QStringLiteral(TABEL_SOURCE_DIR) + QLatin1Char('/') + path;
}

// Every mismatch on a line of its own (a failure message is cut short); true when none.
bool noneOf(const QStringList &mismatches) {
    for (const QString &m : mismatches) qWarning().noquote() << m;
    return mismatches.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// The matrix of rights as db/roles.sql writes it down

struct MatrixLine {
    QString object;
    QString letters[4];  // office, foreman, storekeeper, service
    bool isFunction() const { return object.contains(QLatin1Char('(')); }
};

QList<MatrixLine> readMatrix(QString *error) {
    QFile f(source(QStringLiteral("db/roles.sql")));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read db/roles.sql");
        return {};
    }
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype begin = text.indexOf(QStringLiteral("-- rights:begin"));
    const qsizetype end = text.indexOf(QStringLiteral("-- rights:end"));
    if (begin < 0 || end < begin) {
        *error = QStringLiteral("no rights:begin / rights:end markers in db/roles.sql");
        return {};
    }
    static const QRegularExpression lineRe(QStringLiteral(
        R"(^\s*\('([^']+)',\s*'([^']*)',\s*'([^']*)',\s*'([^']*)',\s*'([^']*)'\)[,;]\s*$)"));
    QList<MatrixLine> lines;
    for (const QString &line : text.mid(begin, end - begin).split(QLatin1Char('\n'))) {
        if (!line.trimmed().startsWith(QLatin1Char('(')))
            continue;
        const auto m = lineRe.match(line);
        if (!m.hasMatch()) {
            *error = QStringLiteral("matrix line not understood: ") + line;
            return {};
        }
        MatrixLine l;
        l.object = m.captured(1);
        for (int i = 0; i < 4; ++i) l.letters[i] = m.captured(2 + i);
        lines << l;
    }
    if (lines.isEmpty())
        *error = QStringLiteral("the matrix in db/roles.sql is empty");
    return lines;
}

// The column a U(col) limits updates to; empty for a plain U.
QString onlyColumn(const QString &letters) {
    static const QRegularExpression re(QStringLiteral(R"(U\((\w+)\))"));
    return re.match(letters).captured(1);
}

bool holds(const QString &letters, QChar action) {
    QString bare = letters;
    bare.remove(QRegularExpression(QStringLiteral(R"(\([^)]*\))")));
    return bare.contains(action);
}

// Every object of the matrix tried by every login with every action; returns the mismatches.
QStringList matrixMismatches(const QString &db) {
    QString error;
    const QList<MatrixLine> matrix = readMatrix(&error);
    if (!error.isEmpty())
        return {error};
    QStringList mismatches;
    QSqlDatabase s = sys(db);
    QStringList listed;
    for (const MatrixLine &line : matrix) listed << line.object;

    for (int who = 0; who < Logins.size(); ++who) {
        const QString login = Logins[who];
        QSqlDatabase c = connectAs(db, login);
        if (!c.isOpen()) {
            mismatches << login + QStringLiteral(": cannot log in: ") + c.lastError().text();
            continue;
        }
        auto expect = [&](const QString &what, const QString &sql, bool allowed,
                          const QString &privilegeCheck = {}) {
            QString message;
            QString state = probe(c, sql, &message);
            // Writing into a view that cannot be written to fails before the rights are
            // looked at; then the server is asked for the right itself.
            if (state == QLatin1String("55000") && !privilegeCheck.isEmpty()) {
                state = value(c, privilegeCheck).toBool() ? QString() : Denied;
                message = privilegeCheck;
            }
            const bool refused = state == Denied;
            if (refused == allowed)
                mismatches << QStringLiteral("%1 %2: %3, the matrix %4 it (%5)")
                                  .arg(login, what, refused ? "refused" : "allowed",
                                       allowed ? "allows" : "refuses",
                                       message.isEmpty() ? sql : message);
        };
        for (const MatrixLine &line : matrix) {
            const QString letters = who < 4 ? line.letters[who] : QString();
            const QString &o = line.object;
            if (line.isFunction()) {
                const QVariant args = value(s, QStringLiteral("select pronargs from pg_proc "
                                                              "where oid = to_regprocedure('%1')")
                                                   .arg(o));
                if (!args.isValid()) {
                    mismatches << o + QStringLiteral(": no such function");
                    continue;
                }
                QStringList nulls;
                for (int i = 0; i < args.toInt(); ++i) nulls << QStringLiteral("null");
                const QString name = o.left(o.indexOf(QLatin1Char('(')));
                // A refusal by the function's own check of the caller counts as a refusal.
                expect(QStringLiteral("X ") + o,
                       QStringLiteral("select %1(%2)").arg(name, nulls.join(", ")),
                       holds(letters, 'X'));
                continue;
            }
            const QStringList columns =
                column(s, QStringLiteral("select attname from pg_attribute where attrelid = '%1'"
                                         "::regclass and attnum > 0 and not attisdropped "
                                         "order by attnum")
                              .arg(o));
            const QString kind =
                value(s, QStringLiteral("select relkind from pg_class where oid = '%1'"
                                        "::regclass")
                             .arg(o))
                    .toString();
            if (columns.isEmpty()) {
                mismatches << o + QStringLiteral(": no such table or view");
                continue;
            }
            const bool view = kind == QLatin1String("v");
            auto tablePriv = [&](const char *priv) {
                return view ? QStringLiteral("select has_table_privilege('%1', '%2')")
                                  .arg(o, QLatin1String(priv))
                            : QString();
            };
            expect(QStringLiteral("S ") + o, QStringLiteral("select count(*) from %1").arg(o),
                   holds(letters, 'S'));
            // The journal's own rule on rows refuses with the same SQLSTATE: insert a row that
            // every role may insert.
            expect(QStringLiteral("I ") + o,
                   o == QLatin1String("accounts_dep.smena")
                       ? QStringLiteral("insert into %1 (o_id, ok) values (7780, 'no')").arg(o)
                       : QStringLiteral("insert into %1 default values").arg(o),
                   holds(letters, 'I'), tablePriv("INSERT"));
            // Setting null reads nothing, so only the right to update is asked for.
            auto updateOf = [&](const QString &col) {
                return QStringLiteral("update %1 set %2 = null where false").arg(o, col);
            };
            auto updatePriv = [&](const QString &col) {
                return view ? QStringLiteral("select has_column_privilege('%1', '%2', 'UPDATE')")
                                  .arg(o, col)
                            : QString();
            };
            const QString only = onlyColumn(letters);
            if (only.isEmpty()) {
                expect(QStringLiteral("U ") + o, updateOf(columns.first()), holds(letters, 'U'),
                       updatePriv(columns.first()));
            } else {
                expect(QStringLiteral("U(%1) %2").arg(only, o), updateOf(only), true,
                       updatePriv(only));
                for (const QString &other : columns) {
                    if (other == only)
                        continue;
                    expect(QStringLiteral("U(%1) %2").arg(other, o), updateOf(other), false,
                           updatePriv(other));
                }
            }
            expect(QStringLiteral("D ") + o, QStringLiteral("delete from %1 where false").arg(o),
                   holds(letters, 'D'), tablePriv("DELETE"));
            if (kind == QLatin1String("r") || kind == QLatin1String("p"))
                expect(QStringLiteral("TRUNCATE ") + o, QStringLiteral("truncate %1").arg(o),
                       false);
        }

        // Nothing outside the matrix: no table, view or function of the program's schemas
        // that the matrix does not name, no rights a letter cannot give (triggers, references,
        // truncation), no setting of a sequence.
        const QString schemas = QStringLiteral("array['%1']::regnamespace[]")
                                    .arg(ProgramSchemas.join(QStringLiteral("', '")));
        const QStringList tables = column(
            c,
            QStringLiteral("select c.oid::regclass::text from pg_class c "
                           "where c.relnamespace = any (%1) and c.relkind in ('r','v','m','p','f') "
                           "and has_table_privilege(c.oid, 'SELECT, INSERT, UPDATE, DELETE')")
                .arg(schemas));
        for (const QString &t : tables)
            if (!listed.contains(t))
                mismatches << login + QStringLiteral(" has rights on %1, not in the matrix").arg(t);
        const QStringList extra = column(
            c,
            QStringLiteral("select c.oid::regclass::text || ' ' || p.priv from pg_class c, "
                           "unnest(array['TRUNCATE', 'TRIGGER', 'REFERENCES']) p(priv) "
                           "where c.relnamespace = any (%1) and c.relkind in ('r','v','m','p','f') "
                           "and has_table_privilege(c.oid, p.priv) "
                           "union all select c.oid::regclass::text || ' setval' "
                           "from pg_class c where c.relnamespace = any (%1) "
                           "and case when c.relkind = 'S' "
                           "then has_sequence_privilege(c.oid, 'UPDATE') end")
                .arg(schemas));
        for (const QString &t : extra) mismatches << login + QStringLiteral(" may ") + t;
        const QStringList functions =
            column(c, QStringLiteral("select p.oid::regprocedure::text from pg_proc p "
                                     "where p.pronamespace = any (%1) "
                                     "and has_function_privilege(p.oid, 'EXECUTE')")
                          .arg(schemas));
        for (const QString &f : functions)
            if (!listed.contains(f) && !PublicHelpers.contains(f))
                mismatches << login + QStringLiteral(" may execute %1, not in the matrix").arg(f);
    }
    return mismatches;
}

// ---------------------------------------------------------------------------------------------
// Tricks and rules on rows: a statement as a login, and the SQLSTATE it must end with (empty:
// it must go through). Each runs in a transaction that is rolled back.

struct Trick {
    QString tag;
    QString login;
    QString sql;
    QString expected;
};

std::vector<Trick> tricks() {
    std::vector<Trick> all;
    auto add = [&](const QString &tag, const QString &login, const QString &sql,
                   const QString &expected) {
        all.push_back({tag, login, sql, expected});
    };
    const QString journal = QStringLiteral(
        "insert into accounts_dep.smena (w_id, i_id, o_id, data, smena, ok) "
        "values (1, 7777, %1, '%2', 1, '%3')");

    // What no login may do, whatever it may read.
    for (const QString &login : Logins) {
        const std::pair<const char *, const char *> refused[] = {
            {"rewrite history", "update accounts_dep.change_log set who_role = who_role"},
            {"delete history", "delete from accounts_dep.change_log"},
            {"truncate history", "truncate accounts_dep.change_log"},
            {"switch triggers off", "alter table accounts_dep.smena disable trigger all"},
            {"replica mode", "set session_replication_role = replica"},
            {"run a program", "copy (select 1) to program 'true'"},
            {"become the owner", "set role tabel_owner"},
            {"make a function",
             "create function accounts_dep.f() returns int language sql "
             "as 'select 1'"},
            {"close a month directly",
             "insert into accounts_dep.closed_month (year, month) values (2026, 6)"},
            {"open a month directly", "delete from accounts_dep.closed_month"},
        };
        for (const auto &[what, sql] : refused)
            add(login + QStringLiteral(": ") + QLatin1String(what), login, QLatin1String(sql),
                Denied);
    }

    // Closing and opening months through the functions.
    const QString close = QStringLiteral("select accounts_dep.close_month(2026, 2, '', null)");
    const QString open = QStringLiteral("select accounts_dep.open_month(2025, 1, 'проверка')");
    add("office closes", "t_office", close, "");
    add("service closes", "t_service", close, "");
    add("foreman closes", "t_foreman", close, Denied);
    add("storekeeper closes", "t_storekeeper", close, Denied);
    add("office opens", "t_office", open, Denied);
    add("foreman opens", "t_foreman", open, Denied);
    add("storekeeper opens", "t_storekeeper", open, Denied);
    add("service opens", "t_service", open, "");
    add("service writes into a closed month", "t_service", journal.arg("10000", "2025-01-15", "no"),
        ClosedMonth);

    // Journal rows: only the service role inserts confirmed rows; without the foreman's or the
    // service role only the operators' records.
    add("foreman inserts confirmed 'ok'", "t_foreman", journal.arg("10000", "2026-03-06", "ok"),
        Denied);
    add("foreman inserts confirmed 'да'", "t_foreman", journal.arg("10000", "2026-03-06", "да"),
        Denied);
    add("foreman inserts unconfirmed", "t_foreman", journal.arg("10000", "2026-03-06", "no"), "");
    add("service inserts confirmed", "t_service", journal.arg("10000", "2026-03-06", "ok"), "");
    add("storekeeper inserts an ordinary operation", "t_storekeeper",
        journal.arg("10000", "2026-03-06", "no"), Denied);
    add("storekeeper inserts an operator's record", "t_storekeeper",
        journal.arg("7780", "2026-03-06", "no"), "");
    add("office inserts an ordinary operation", "t_office",
        journal.arg("10000", "2026-03-06", "no"), Denied);
    add("office inserts a brigade helper's record", "t_office",
        journal.arg("7781", "2026-03-06", "no"), "");
    add("storekeeper confirms", "t_storekeeper",
        "update accounts_dep.smena set ok = 'ok' where data = '2026-03-05'", "");
    add("storekeeper changes a quantity", "t_storekeeper",
        "update accounts_dep.smena set kol_vo = 1 where data = '2026-03-05'", Denied);
    add("nobody reads the journal", "t_nobody", "select count(*) from accounts_dep.smena", Denied);

    // Timesheet rows: one worker per statement outside the service role.
    const QString month = QStringLiteral(" where year = 2026 and month = 3");
    add("foreman updates two workers", "t_foreman",
        "update accounts_dep.h_tabel set d6 = 8" + month, Denied);
    add("foreman updates one worker", "t_foreman",
        "update accounts_dep.h_tabel set d6 = 8" + month + " and w_id = 1", "");
    add("foreman moves two workers' rows to a third", "t_foreman",
        "update accounts_dep.h_tabel set w_id = 3" + month, Denied);
    add("foreman deletes two workers", "t_foreman", "delete from accounts_dep.h_tabel" + month,
        Denied);
    add("office inserts two workers", "t_office",
        "insert into accounts_dep.h_tabel (w_id, month, year, smena) "
        "values (1, 4, 2026, 1), (2, 4, 2026, 1)",
        Denied);
    add("service updates two workers", "t_service",
        "update accounts_dep.h_tabel set d6 = 8" + month, "");

    // The version row: no login writes it directly; the stamp moves forward only to a build
    // that could have been made by now, and only the service role sets it back, with a reason.
    const QString stamp = QStringLiteral("select accounts_dep.version_stamp(%1)");
    const QString daysAgo = QStringLiteral("to_char(now() - interval '%1 days', 'YYYYMMDD')::int");
    for (const QString &login : QStringList{"t_office", "t_foreman", "t_storekeeper", "t_service"})
        add(login + ": stamp the version row directly", login,
            "update accounts_dep.ver set d = 99991231", Denied);
    add("foreman empties the version row", "t_foreman", "delete from accounts_dep.ver", Denied);
    add("foreman stamps a newer build", "t_foreman", stamp.arg(daysAgo.arg(1) + ", 3600"), "");
    add("foreman stamps an older build", "t_foreman", stamp.arg("20000101, 0"), "");
    add("foreman stamps the year 9999", "t_foreman", stamp.arg("99991231, 0"), BadStamp);
    add("foreman stamps the day after tomorrow", "t_foreman", stamp.arg(daysAgo.arg(-2) + ", 0"),
        BadStamp);
    add("foreman stamps 30 February", "t_foreman", stamp.arg("20260230, 0"), BadStamp);
    add("foreman stamps a second past midnight's day", "t_foreman", stamp.arg("20260101, 86400"),
        BadStamp);
    add("nobody stamps", "t_nobody", stamp.arg("20260101, 0"), Denied);
    const QString setBack = QStringLiteral("select accounts_dep.version_set_back(20000101, 0, %1)");
    add("foreman sets the version back", "t_foreman", setBack.arg("'ошибка'"), Denied);
    add("office sets the version back", "t_office", setBack.arg("'ошибка'"), Denied);
    add("service sets the version back without a reason", "t_service", setBack.arg("' '"),
        BadStamp);

    // An hourly entry's month and year are its date's: none lands in a closed month's columns
    // with a date in an open one, nor the other way round.
    const QString entry = QStringLiteral(
        "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, cnt, "
        "price) values (1, 7777, 1, '%1', %2, %3, 8, 300)");
    add("foreman enters a February day into closed January", "t_foreman",
        entry.arg("2025-02-03", "1", "2025"), ClosedMonth);
    add("foreman enters a closed January day into February", "t_foreman",
        entry.arg("2025-01-15", "2", "2025"), ClosedMonth);
    add("foreman enters a day of a year before", "t_foreman", entry.arg("2026-03-05", "3", "2025"),
        OtherMonth);
    add("foreman enters a day of its month", "t_foreman", entry.arg("2025-02-03", "2", "2025"), "");
    add("foreman moves an entry's month away from its date", "t_foreman",
        "update accounts_dep.fatigue set i_mnth = 4 where d_date = '2026-03-05'", OtherMonth);
    add("foreman moves an entry's month into closed January", "t_foreman",
        "update accounts_dep.fatigue set i_mnth = 1, i_year = 2025 where d_date = '2026-03-05'",
        ClosedMonth);

    // Pay per worker summed over a month is the office's and the service's to read.
    const QString payroll = QStringLiteral(
        "select id_p, sum(f_sum) from accounts_dep.%1 where d_date >= '2026-03-01' group by id_p");
    for (const QString &view : QStringList{"v_nom_s", "v_nom_f"}) {
        add("foreman sums pay from " + view, "t_foreman", payroll.arg(view), Denied);
        add("storekeeper sums pay from " + view, "t_storekeeper", payroll.arg(view), Denied);
        add("office sums pay from " + view, "t_office", payroll.arg(view), "");
    }

    // A password reaches the server only as a well-formed SCRAM verifier: anything else would
    // be taken for a clear password.
    const QString salt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA==");
    const QString key32 = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQE=");
    const QString key31 = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQ==");
    const QString key33 = QStringLiteral("AQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEB");
    const std::pair<const char *, QString> verifiers[] = {
        {"well-formed", "SCRAM-SHA-256$4096:" + salt + "$" + key32 + ":" + key32},
        {"only the prefix", "SCRAM-SHA-256$geheim"},
        {"no iterations", "SCRAM-SHA-256$:" + salt + "$" + key32 + ":" + key32},
        {"zero iterations", "SCRAM-SHA-256$0:" + salt + "$" + key32 + ":" + key32},
        {"salt not base64", "SCRAM-SHA-256$4096:c2FsdA=x$" + key32 + ":" + key32},
        {"key of 31 bytes", "SCRAM-SHA-256$4096:" + salt + "$" + key31 + ":" + key32},
        {"key of 33 bytes", "SCRAM-SHA-256$4096:" + salt + "$" + key32 + ":" + key33},
        {"one key", "SCRAM-SHA-256$4096:" + salt + "$" + key32},
        {"md5 hash", "md5" + QString(32, QLatin1Char('0'))},
    };
    for (const auto &[what, verifier] : verifiers) {
        const QString expected =
            QLatin1String(what) == QLatin1String("well-formed") ? QString() : LoginRefused;
        add(QStringLiteral("set a password: ") + QLatin1String(what), "t_service",
            QStringLiteral("select accounts_dep.admin_set_password('t_nobody', '%1')")
                .arg(verifier),
            expected);
        add(QStringLiteral("create a login: ") + QLatin1String(what), "t_service",
            QStringLiteral("select accounts_dep.admin_create_login('t_new_login', '%1', "
                           "array['office'])")
                .arg(verifier),
            expected);
    }
    return all;
}

QString trickMismatch(const QString &db, const Trick &t) {
    QSqlDatabase c = connectAs(db, t.login);
    if (!c.isOpen())
        return t.login + QStringLiteral(": cannot log in: ") + c.lastError().text();
    QString message;
    const QString state = probe(c, t.sql, &message);
    if (state == t.expected)
        return {};
    return QStringLiteral("%1 (%2): expected %3, got %4")
        .arg(t.tag, t.sql, t.expected.isEmpty() ? "success" : t.expected,
             message.isEmpty() ? "success" : message);
}

// A foreman who names himself the service role is written into the history as the foreman.
QString forgedRoleMismatch(const QString &db) {
    QSqlDatabase c = connectAs(db, QStringLiteral("t_foreman"));
    QString failed = run(c, "select set_config('tabel.role', 'Служба', false)");
    if (failed.isEmpty())
        failed = run(c,
                     "insert into accounts_dep.smena (w_id, i_id, o_id, data, smena, ok) "
                     "values (2, 7777, 10000, '2026-03-09', 1, 'no')");
    run(c, "select set_config('tabel.role', '', false)");
    if (!failed.isEmpty())
        return QStringLiteral("foreman's journal row refused: ") + failed;
    const QString logged = value(sys(db),
                                 "select concat_ws('|', table_name, action, who_role, db_user) "
                                 "from accounts_dep.change_log order by id desc limit 1")
                               .toString();
    const QString expected = QStringLiteral("accounts_dep.smena|I|Мастер|t_foreman");
    return logged == expected ? QString()
                              : QStringLiteral("history row %1, expected %2").arg(logged, expected);
}

// What must survive a migration: every row of the tables that held data.
QString fingerprint(const QString &db) {
    QStringList parts;
    for (const char *t : {"person", "smena", "h_tabel", "closed_month", "change_log"})
        // Columns added by later migrations (null in the rows kept) are left out.
        parts << value(sys(db),
                       QStringLiteral("select count(*) || ':' || md5(coalesce(string_agg("
                                      "(to_jsonb(t) - array['findings', 'reason', 'tab_no', "
                                      "'d_hire', 'd_fire', 'week_hours'])::text, '|' "
                                      "order by t::text), '')) "
                                      "from accounts_dep.%1 t")
                           .arg(QLatin1String(t)))
                     .toString();
    return parts.join(QLatin1Char(' '));
}

}  // namespace

class TstRights : public QObject {
    Q_OBJECT
    const QString db = QStringLiteral("r_rights_") + suffix();
    const QString release = QStringLiteral("r_rights_release_") + suffix();
    const QString shared = QStringLiteral("r_rights_shared_") + suffix();
    const QString owned = QStringLiteral("r_rights_owned_") + suffix();
    const QString siteOwner = QStringLiteral("r_rights_owner_") + suffix();

private slots:
    void initTestCase() {
        QVERIFY2(!host().isEmpty(), "TABEL_TEST_HOST is not set; run the tests via scripts/test");
        QVERIFY2(sys("postgres").isOpen(),
                 qPrintable("cannot reach the test server: " + sys("postgres").lastError().text()));
        for (const QString &d : {db, release, shared, owned}) dropDatabase(d);
        QCOMPARE(admin(QStringLiteral("create database %1 template %2")
                           .arg(db, env("TABEL_TEST_TEMPLATE", "tabel_template"))),
                 QString());
        QCOMPARE(run(sys(db), QString::fromUtf8(Seed)), QString());
    }

    void cleanupTestCase() {
        for (const QString &d : {db, release, shared, owned}) dropDatabase(d);
        admin(QStringLiteral("drop role if exists ") + siteOwner);
        for (const QString &name : QSqlDatabase::connectionNames()) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }

    void matrixHeldByServer() {
        const QStringList mismatches = matrixMismatches(db);
        QVERIFY2(noneOf(mismatches),
                 qPrintable(QStringLiteral("%1 mismatches, listed above").arg(mismatches.size())));
    }

    void tricksAndRowRules_data() {
        QTest::addColumn<int>("index");
        const auto all = tricks();
        for (int i = 0; i < int(all.size()); ++i)
            QTest::newRow(qPrintable(all[size_t(i)].tag)) << i;
    }
    void tricksAndRowRules() {
        QFETCH(int, index);
        const QString mismatch = trickMismatch(db, tricks()[size_t(index)]);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A stamp put too far ahead (here by the administrator) is set back by the service role;
    // the history keeps who, the stamps before and after, and the reason.
    void versionSetBackWithReason() {
        QCOMPARE(run(sys(db), "update accounts_dep.ver set d = 99991231, t = 0"), QString());
        QSqlDatabase service = connectAs(db, QStringLiteral("t_service"));
        QCOMPARE(stateOf(run(service, "select accounts_dep.version_set_back(99991231, 1, 'x')")),
                 QStringLiteral("TBV01"));  // ahead of the clock
        QCOMPARE(run(service,
                     "select accounts_dep.version_set_back(20261201, 3600, ' подделка отметки ')"),
                 QString());
        QCOMPARE(value(sys(db), "select d || '.' || t from accounts_dep.ver").toString(),
                 QStringLiteral("20261201.3600"));
        QCOMPARE(value(sys(db),
                       "select concat_ws('|', table_name, action, db_user, who_role, reason, "
                       "before ->> 'd', after ->> 'd', after ->> 't') from accounts_dep.change_log "
                       "order by id desc limit 1")
                     .toString(),
                 QStringLiteral("accounts_dep.ver|U|t_service|Служба|подделка отметки|99991231|"
                                "20261201|3600"));
        QCOMPARE(run(sys(db), "update accounts_dep.ver set d = 0, t = 0"), QString());
    }

    void forgedRoleIsNotBelieved() {
        const QString mismatch = forgedRoleMismatch(db);
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // A site on the previous release: the migration and the roles script, each run twice, keep
    // every row and leave the same rights as a new database.
    void previousReleaseBroughtUpToDate() {
        QCOMPARE(admin(QStringLiteral("create database %1 owner sys").arg(release)), QString());
        QCOMPARE(psqlFile(release, source("tests/sql/release_1_0/schema.sql")), QString());
        QCOMPARE(run(sys(release), QString::fromUtf8(Seed)), QString());
        // An entry of the previous release whose month columns are not its date's: the
        // migration keeps it as it is; rows written from now on must agree.
        QCOMPARE(run(sys(release),
                     "insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, "
                     "i_year, cnt, price) values (1, 7777, 2, '2026-04-30', 5, 2026, 8, 300)"),
                 QString());
        const QString before = fingerprint(release);
        // Both scripts again, as a site does after every later migration.
        for (int pass = 1; pass <= 2; ++pass) {
            QCOMPARE(psqlFile(release, source("db/migrate_history.sql")), QString());
            QCOMPARE(psqlFile(release, source("db/migrate_timesheet_law.sql")), QString());
            QCOMPARE(psqlFile(release, source("db/migrate_calendar_data.sql")), QString());
            QCOMPARE(psqlFile(release, source("db/migrate_accruals.sql")), QString());
            QCOMPARE(psqlFile(release, source("db/roles.sql")), QString());
        }
        QCOMPARE(fingerprint(release), before);
        QCOMPARE(
            value(sys(release), "select i_mnth from accounts_dep.fatigue where id_p = 2").toInt(),
            5);

        QStringList mismatches = matrixMismatches(release);
        for (const Trick &t : tricks()) {
            const QString m = trickMismatch(release, t);
            if (!m.isEmpty())
                mismatches << m;
        }
        const QString forged = forgedRoleMismatch(release);
        if (!forged.isEmpty())
            mismatches << forged;
        QVERIFY2(noneOf(mismatches),
                 qPrintable(QStringLiteral("%1 mismatches, listed above").arg(mismatches.size())));
    }

    // The shared user's database, where the roles script never ran: months close and open
    // through the functions, and the history names the role the workstation gives.
    void sharedUserDatabase() {
        QCOMPARE(
            admin(QStringLiteral("create database %1 template %2")
                      .arg(shared, env("TABEL_TEST_TEMPLATE_SHARED", "tabel_template_shared"))),
            QString());
        const QString mismatch = sharedUserMismatch(sys(shared));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    // The same where the shared user is the owner of the database and no superuser, on a
    // server where another database holds the rights (the roles are the whole server's).
    void sharedOwnerWhoIsNoSuperuser() {
        admin(QStringLiteral("drop role if exists ") + siteOwner);
        QCOMPARE(admin(QStringLiteral("create role %1 login").arg(siteOwner)), QString());
        QCOMPARE(admin(QStringLiteral("create database %1 owner %2").arg(owned, siteOwner)),
                 QString());
        QCOMPARE(psqlFile(owned, source("db/schema.sql"), siteOwner), QString());
        const QString mismatch = sharedUserMismatch(connectAs(owned, siteOwner));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

private:
    static QString sharedUserMismatch(QSqlDatabase c) {
        const QStringList steps = {
            "select set_config('tabel.role', 'Офис', false)",
            "select accounts_dep.close_month(2026, 4, 'Офис', null)",
            "select accounts_dep.open_month(2026, 4, 'проверка')",
            "insert into accounts_dep.smena (w_id, i_id, o_id, data, smena, ok) "
            "values (1, 7777, 10000, '2026-04-02', 1, 'no')",
            "delete from accounts_dep.smena where data = '2026-04-02'",
        };
        for (const QString &sql : steps) {
            const QString failed = run(c, sql);
            if (!failed.isEmpty())
                return sql + QStringLiteral(": ") + failed;
        }
        const QStringList history =
            column(c,
                   "select table_name || ' ' || action || ' ' || coalesce(who_role, '(null)') "
                   "from accounts_dep.change_log order by id");
        const QStringList expected = {"accounts_dep.closed_month I Офис",
                                      "accounts_dep.closed_month D Офис",
                                      "accounts_dep.smena I Офис", "accounts_dep.smena D Офис"};
        if (history != expected)
            return QStringLiteral("history %1, expected %2")
                .arg(history.join(", "), expected.join(", "));
        return {};
    }
};

QTEST_GUILESS_MAIN(TstRights)
#include "tst_rights.moc"
