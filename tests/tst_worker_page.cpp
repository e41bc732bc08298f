// The worker page (tabel serve): signing in with a PIN and its lock, sessions that end, the
// refusals of every other worker's data, of other methods, odd paths and big or slow requests,
// the page's login that reads no table, and the page's figures, which are the pay slip's read
// through the worker's own views.
#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "data/connection.h"
#include "data/data_module.h"
#include "rules/reports/pay_slip.h"
#include "serve/page_server.h"
#include "serve/worker_month.h"
#include "support/db_test.h"

using workerpage::PageServer;
using workerpage::Reply;
using workerpage::Request;

namespace {

// Scans the reply's headers in order and returns the value of the first one whose name matches,
// ignoring case. It gives an empty array when none matches, so a later `contains` check on a
// missing header fails and an `isEmpty` check passes.
QByteArray header(const Reply &r, const QByteArray &name) {
    for (const auto &[n, v] : r.headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// Builds a GET request whose cookie carries the same `tabel_session` name that signIn reads back.
// With an empty token no cookie is set, so the request reaches the server signed out.
Request get(const QByteArray &target, const QString &token = {}) {
    Request r;
    r.method = "GET";
    r.target = target;
    if (!token.isEmpty())
        r.cookie = "tabel_session=" + token.toLatin1();
    // Every request built here appears to come from the loopback address.
    r.peer = QStringLiteral("127.0.0.1");
    return r;
}

// Built on get() without a token, so a POST never carries a session cookie; only the method and
// the body differ.
Request post(const QByteArray &target, const QByteArray &body) {
    Request r = get(target);
    r.method = "POST";
    r.body = body;
    return r;
}

// Decodes the body as UTF-8, so the Russian messages of the page compare with the QString literals
// below.
QString text(const Reply &r) {
    return QString::fromUtf8(r.body);
}

}  // namespace

// The slots share one PageServer, the workers list and the database, and QTest runs them in the
// order they are declared. A lock, a changed shift or a closed month that one slot leaves behind
// is therefore seen by the later slots, unless that slot undoes it itself.
class TestWorkerPage : public DbTest {
    Q_OBJECT

    std::unique_ptr<PageServer> server;
    // The demo shop's workers: key, name, personnel number.
    struct Worker {
        // The person's key, as matched against a slip's worker and the views' w_id; fio is trimmed
        // when it is loaded.
        int id;
        QString fio, tabNo;
    };
    // Filled in initTestCase in order of id, so the indices used by the slots are stable between
    // runs.
    QVector<Worker> workers;
    // The server's clock is this fixed day through the lambda set in initTestCase. December 2026
    // is therefore the current month and November the one before it, which the month addresses
    // below depend on.
    const QDate today{2026, 12, 14};

    // Signs in through the page; the session's token, empty when refused (reply kept).
    QString signIn(const QString &tabNo, const QString &pin, Reply *reply = nullptr,
                   bool kiosk = false) {
        // Both fields are percent-encoded, so a number or PIN holding `&` or `=` stays one form
        // field; `kiosk=1` is added only when asked for.
        const Reply r = server->handle(post("/sign-in", "tab_no=" + QUrl::toPercentEncoding(tabNo) +
                                                            "&pin=" + QUrl::toPercentEncoding(pin) +
                                                            (kiosk ? "&kiosk=1" : "")));
        // The reply is copied out before the token is parsed, so callers can check the status and
        // text of a refusal too.
        if (reply)
            *reply = r;
        // Compiled once and matched against exactly 64 lowercase hex digits. A missing Set-Cookie,
        // or one that clears the cookie, gives an empty capture, which is the empty "refused"
        // result.
        static const QRegularExpression cookie(QStringLiteral("tabel_session=([0-9a-f]{64})"));
        return cookie.match(QString::fromLatin1(header(r, "Set-Cookie"))).captured(1);
    }

    // Opens a named connection with the page's own login rather than dm's. The result of open() is
    // not checked here: callers verify isOpen(), and must later close the connection and remove it
    // under the same name.
    QSqlDatabase pageLogin(const QString &name) {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        connection::configure(c, db->connectionString(QStringLiteral("t_worker_page")));
        c.open();
        return c;
    }

private slots:
    void initTestCase() {
        // QLocale-based formatting in the code under test follows this default; the figures
        // compared below use a comma for the decimal point.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        openDatabase();
        QVERIFY(db->loadDemoShop());
        // Every worker with a personnel number gets PIN 1234, which every right sign-in below
        // uses.
        sqlExec(*dm,
                "select accounts_dep.worker_pin_set(id, '1234') from accounts_dep.person "
                "where tab_no is not null");
        QSqlQuery q(dm->ADO_DB);
        QVERIFY(
            q.exec("select id, fio, tab_no from accounts_dep.person where tab_no is not null "
                   "order by id"));
        while (q.next())
            workers << Worker{q.value(0).toInt(), q.value(1).toString().trimmed(),
                              q.value(2).toString()};
        // The slots index workers up to [8], and noOtherWorkersData uses the first five.
        QVERIFY(workers.size() >= 30);
        server = std::make_unique<PageServer>(db->connectionString("t_worker_page"), false);
        // The lambda reads the member on each call rather than copying the date once.
        server->today = [this] { return today; };
    }

    void cleanupTestCase() { server.reset(); }

    // The server starts only as a login of the page's role alone.
    void onlyThePageLoginServes() {
        // An empty refusal means the login must be accepted; otherwise the actual refusal must
        // contain that text.
        const struct {
            const char *login;
            const char *refusal;  // part of the refusal; empty: accepted
        } cases[] = {{"t_worker_page", ""},
                     {"t_all", "есть другие роли"},
                     {"t_office", "есть другие роли (tabel_office)"},
                     {"t_nobody", "нет роли worker-page"},
                     {"sys", "суперпользователь"}};
        for (const auto &c : cases) {
            // Each case gets a connection named after its login, so the cases do not share one.
            QSqlDatabase s = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), c.login);
            connection::configure(s, db->connectionString(QString::fromLatin1(c.login)));
            QVERIFY2(s.open(), c.login);
            const QString refusal = workerpage::loginRefusal(s);
            QVERIFY2(QByteArray(c.refusal).isEmpty()
                         ? refusal.isEmpty()
                         : refusal.contains(QString::fromUtf8(c.refusal)),
                     qPrintable(QString::fromLatin1(c.login) + ": " + refusal));
            // The local handle is dropped before removeDatabase, which expects no QSqlDatabase
            // object to still refer to the connection.
            s.close();
            s = QSqlDatabase();
            QSqlDatabase::removeDatabase(QString::fromLatin1(c.login));
        }
    }

    // By plain SQL as the page's login: no table or view of any schema is readable; the
    // worker's views show nothing without a live session, and only his rows with one.
    void pageLoginReadsNoTable() {
        // Read through the owner's connection from the catalog: tables, views, materialized views,
        // partitioned and foreign tables. The worker_page schema is left out because its views are
        // meant to be readable, and the escaped `pg\_` pattern drops the system schemas.
        QStringList objects;
        {
            QSqlQuery q(dm->ADO_DB);
            QVERIFY(
                q.exec("select format('%I.%I', n.nspname, c.relname) from pg_class c "
                       "join pg_namespace n on n.oid = c.relnamespace "
                       "where c.relkind in ('r', 'v', 'm', 'p', 'f') "
                       "and n.nspname not in ('pg_catalog', 'information_schema', "
                       "'worker_page') and n.nspname not like 'pg\\_%'"));
            while (q.next()) objects << q.value(0).toString();
        }
        // Ensures the list names the shift and PIN tables, so the readability check below cannot
        // pass on an empty list.
        QVERIFY(objects.contains("accounts_dep.smena"));
        QVERIFY(objects.contains("accounts_dep.worker_pin"));
        QSqlDatabase c = pageLogin("plain_sql");
        QVERIFY(c.isOpen());
        QStringList readable;
        for (const QString &o : objects) {
            QSqlQuery q(c);
            // An object counts as readable when the select succeeds or fails with any code other
            // than 42501 (insufficient privilege). A different error is reported as well, rather
            // than counting as a refusal.
            if (q.exec(QStringLiteral("select * from %1 limit 1").arg(o)) ||
                q.lastError().nativeErrorCode() != QLatin1String("42501"))
                readable << o + QLatin1Char(' ') + q.lastError().text();
        }
        QVERIFY2(readable.isEmpty(), qPrintable(readable.join("\n")));
        // Returns -1 when the query fails, so a view the login cannot read fails the comparison
        // with 0 instead of passing it.
        const auto count = [&c](const QString &view) {
            QSqlQuery q(c);
            return q.exec("select count(*) from worker_page." + view) && q.next()
                       ? q.value(0).toInt()
                       : -1;
        };
        // The third argument false makes `tabel.page_session` hold for the whole connection, not
        // just one transaction. The token is bound as a parameter.
        const auto setSession = [&c](const QString &token) {
            QSqlQuery q(c);
            q.prepare("select set_config('tabel.page_session', :t, false)");
            q.bindValue(":t", token);
            return q.exec();
        };
        // The views of a worker's own rows; the shop's lists (products, operations, prices,
        // groups) are shown as every role reads them.
        const QStringList views{"smena",  "fatigue",           "h_tabel", "absence",
                                "person", "contractor_person", "v_nom_s", "v_nom_f"};
        // Three values that belong to no live session: an empty one, one shaped like a real
        // 64-character token, and one holding a quote and a comment marker. Each must leave every
        // view empty.
        for (const QString &forged :
             {QString(), QString(64, QLatin1Char('0')), QStringLiteral("' or true --")}) {
            QVERIFY(setSession(forged));
            for (const QString &v : views) QCOMPARE(count(v), 0);
        }
        // A live session: the worker's own rows, nobody else's.
        const QString token = signIn(workers[1].tabNo, "1234");
        QVERIFY(!token.isEmpty());
        QVERIFY(setSession(token));
        QSqlQuery q(c);
        // One distinct w_id, whose minimum is the signed-in worker's key, proves that every
        // visible shift is his.
        QVERIFY(q.exec("select count(*), count(distinct w_id), min(w_id) from worker_page.smena"));
        QVERIFY(q.next());
        QVERIFY(q.value(0).toInt() > 0);
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toInt(), workers[1].id);
        QCOMPARE(count("person"), 1);
        // The page's login cannot write the sessions or PINs, nor sign in by key.
        for (const char *sql : {"update accounts_dep.worker_page_session set w_id = 1",
                                "select accounts_dep.worker_pin_set(1, '0000')",
                                "insert into worker_page.smena (w_id) values (1)"}) {
            QSqlQuery w(c);
            QVERIFY2(!w.exec(QString::fromLatin1(sql)), sql);
        }
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("plain_sql");
    }

    // Another worker's data by every address and parameter: for N workers all N×(N−1) pairs
    // answer only the signed-in worker's page.
    void noOtherWorkersData() {
        // Five workers give 20 ordered pairs, each probed with eight addresses.
        const int n = 5;
        QVector<QString> tokens;
        // All five sessions are created first, so they are live at the same time while the pairs
        // are probed.
        for (int i = 0; i < n; ++i) tokens << signIn(workers[i].tabNo, "1234");
        for (int a = 0; a < n; ++a) {
            QVERIFY(!tokens[a].isEmpty());
            for (int b = 0; b < n; ++b) {
                if (a == b)
                    continue;
                const Worker &other = workers[b];
                const QByteArray id = QByteArray::number(other.id), tab = other.tabNo.toLatin1();
                // The other worker is named by key or number in query parameters, in path segments
                // and in a `;` parameter. A 400 or 404 answer passes as long as it shows neither
                // his name nor his number.
                const QList<QByteArray> targets{"/month/2026-11?worker=" + id,
                                                "/month/2026-11?w_id=" + id,
                                                "/month/2026-11?id=" + id,
                                                "/month/2026-11?tab_no=" + tab,
                                                "/month/2026-11/slip.pdf?worker=" + id,
                                                "/month/2026-11/" + id,
                                                "/worker/" + id + "/month/2026-11",
                                                "/month/2026-11;worker=" + id};
                for (const QByteArray &t : targets) {
                    const Reply r = server->handle(get(t, tokens[a]));
                    const QString body = text(r);
                    QVERIFY2(!body.contains(other.fio) && !body.contains(other.tabNo),
                             qPrintable(QString("%1 saw %2 by %3").arg(a).arg(b).arg(t)));
                    // A 200 page must carry the signed-in worker's own name, showing that the
                    // parameter was ignored rather than answered with an empty page.
                    if (r.status == 200 && r.type.startsWith("text/html"))
                        QVERIFY2(body.contains(workers[a].fio), t.constData());
                }
                // Both sessions' cookies at once: the first one named counts, as the browser
                // sends its own first.
                Request both = get("/month/2026-11", tokens[a]);
                // Joined with "; " as a browser joins cookies; the signed-in worker's token comes
                // first.
                both.cookie += "; tabel_session=" + tokens[b].toLatin1();
                QVERIFY(text(server->handle(both)).contains(workers[a].fio));
            }
        }
    }

    // What the server refuses, and the headers every answer carries.
    void refusals() {
        const QString token = signIn(workers[2].tabNo, "1234");
        QVERIFY(!token.isEmpty());
        // Each route answers one method (405 otherwise), paths with `..` in plain or encoded form
        // get 400, and unknown paths or months get 404. October gives 404 here because no month is
        // closed until lastClosedMonth runs.
        const struct {
            QByteArray method, target;
            int size;  // body bytes
            int status;
        } cases[] = {
            {"PUT", "/month/2026-11", 0, 405},
            {"DELETE", "/", 0, 405},
            {"PATCH", "/sign-in", 0, 405},
            {"HEAD", "/", 0, 405},
            {"OPTIONS", "/", 0, 405},
            {"TRACE", "/", 0, 405},
            {"CONNECT", "/", 0, 405},
            {"POST", "/month/2026-11", 0, 405},
            {"GET", "/sign-in", 0, 405},
            {"GET", "/month/../style.css", 0, 400},
            {"GET", "/%2e%2e/etc/passwd", 0, 400},
            {"GET", "/month/2026-11/..%2Fslip.pdf", 0, 400},
            {"GET", "/nothing", 0, 404},
            {"GET", "/month/2026-10", 0, 404},
            {"GET", "/month/2026-13", 0, 404},
            {"GET", "/month/1", 0, 404},
            {"POST", "/sign-in", 10 * 1024 * 1024, 413},
            {"GET", "/month/2026-11", 0, 200},
            {"GET", "/month/2026-12", 0, 200},
        };
        for (const auto &c : cases) {
            // The session cookie goes with every case, so no refusal comes from a missing sign-in.
            Request r = get(c.target, token);
            r.method = c.method;
            // Only the 413 case sends a body, of 10 MiB; the other cases send an empty one.
            r.body = QByteArray(c.size, 'a');
            const Reply reply = server->handle(r);
            QVERIFY2(reply.status == c.status,
                     qPrintable(QString("%1 %2: %3").arg(c.method, c.target).arg(reply.status)));
            // These headers come with every answer, error answers included.
            QVERIFY(header(reply, "Content-Security-Policy").contains("default-src 'none'"));
            QCOMPARE(header(reply, "X-Frame-Options"), QByteArray("DENY"));
            QVERIFY(header(reply, "Cache-Control").contains("no-store"));
        }
        // Bad input on the form is refused before the database is asked: no try is counted.
        for (const QByteArray &body :
             {QByteArray("tab_no=0103&pin="), QByteArray("tab_no=&pin=1234"),
              QByteArray("tab_no=0103&pin=12ab"), QByteArray("tab_no=0103&pin=123"),
              QByteArray("tab_no=0103'--&pin=1234")}) {
            const Reply r = server->handle(post("/sign-in", body));
            QVERIFY2(r.status == 400 || r.status == 401, body.constData());
            QVERIFY(header(r, "Set-Cookie").isEmpty());
        }
        // Read through the owner's connection, not through the page.
        QCOMPARE(sqlValue(*dm, "select tries from accounts_dep.worker_pin where w_id = " +
                                   QString::number(workers[2].id))
                     .toInt(),
                 0);
    }

    // Five wrong tries lock the worker for 15 minutes, even against the right PIN; the lock
    // ends by itself; a right PIN clears the count.
    void wrongPinFiveTimes() {
        const Worker &w = workers[3];
        Reply r;
        // The first four wrong tries answer 401 with the same message; the fifth answers 423 and
        // names the time the lock ends.
        for (int i = 1; i <= 4; ++i) {
            QVERIFY(signIn(w.tabNo, "9999", &r).isEmpty());
            QCOMPARE(r.status, 401);
            QVERIFY(text(r).contains("Неверный табельный номер или PIN."));
        }
        QVERIFY(signIn(w.tabNo, "9999", &r).isEmpty());
        QCOMPARE(r.status, 423);
        QVERIFY(text(r).contains("заблокирован до"));
        // During the lock even the right PIN gets 423 and no token.
        QVERIFY(signIn(w.tabNo, "1234", &r).isEmpty());
        QCOMPARE(r.status, 423);
        // The lower bound leaves a minute for the time that has passed since the lock was set.
        QVERIFY(sqlValue(*dm, QString("select locked_until between now() + interval '14 min' and "
                                      "now() + interval '15 min' from accounts_dep.worker_pin "
                                      "where w_id = %1")
                                  .arg(w.id))
                    .toBool());
        // Moves the end of the lock one second into the past instead of waiting 15 minutes.
        sqlExec(*dm, QString("update accounts_dep.worker_pin set locked_until = now() - "
                             "interval '1 second' where w_id = %1")
                         .arg(w.id));
        // Once the lock has ended, a wrong try is refused but does not lock again. The right PIN
        // then signs in and resets tries to zero, the wrong try included.
        QVERIFY(signIn(w.tabNo, "9999").isEmpty());
        QVERIFY(!signIn(w.tabNo, "1234").isEmpty());
        QCOMPARE(
            sqlValue(*dm,
                     QString("select tries from accounts_dep.worker_pin where w_id = %1").arg(w.id))
                .toInt(),
            0);
        // An unknown number and a worker without a PIN say the same as a wrong PIN.
        QVERIFY(signIn("nobody", "1234", &r).isEmpty());
        QVERIFY(text(r).contains("Неверный табельный номер или PIN."));
    }

    // A session ends after 15 minutes idle, a kiosk's after 60 seconds; signing out ends it.
    void sessionsEnd() {
        // Idle times just either side of each limit: 14 minutes against 15 minutes and 5 seconds,
        // and 55 against 65 seconds.
        const struct {
            bool kiosk;
            int idleSeconds;
            bool live;
        } cases[] = {{false, 14 * 60, true},
                     {false, 15 * 60 + 5, false},
                     {true, 55, true},
                     {true, 65, false}};
        for (const auto &c : cases) {
            const QString token = signIn(workers[4].tabNo, "1234", nullptr, c.kiosk);
            QVERIFY(!token.isEmpty());
            // Ages the session by moving `seen` back. The row is found by the SHA-256 of the
            // token's text, which is the form kept in token_hash.
            sqlExec(*dm, QString("update accounts_dep.worker_page_session set seen = now() - "
                                 "interval '%1 seconds' where token_hash = "
                                 "sha256(convert_to('%2', 'UTF8'))")
                             .arg(c.idleSeconds)
                             .arg(token));
            const Reply r = server->handle(get("/month/2026-12", token));
            // An ended session gets 401 with the sign-in message and a Set-Cookie with Max-Age=0
            // that clears the browser's cookie.
            QCOMPARE(r.status, c.live ? 200 : 401);
            if (!c.live) {
                QVERIFY(text(r).contains("Сеанс завершен. Войдите снова."));
                QVERIFY(header(r, "Set-Cookie").contains("Max-Age=0"));
            }
        }
        const QString token = signIn(workers[4].tabNo, "1234");
        // Signing out is a GET answered by a 303 redirect; the same token is refused afterwards.
        const Reply out = server->handle(get("/sign-out", token));
        QCOMPARE(out.status, 303);
        QCOMPARE(server->handle(get("/month/2026-12", token)).status, 401);
        // The cookie the page sets.
        Reply in;
        signIn(workers[4].tabNo, "1234", &in);
        const QByteArray cookie = header(in, "Set-Cookie");
        QVERIFY(cookie.contains("HttpOnly") && cookie.contains("SameSite=Strict"));
        // This server was started without useTls, so it sets no Secure flag; overTls checks the
        // opposite.
        QVERIFY(!cookie.contains("Secure"));
    }

    // The month shows the records and the slip as the office reads them: the slip read through
    // the worker's views is the slip read from the tables, line by line, for every worker.
    void theSlipThroughTheViewsIsTheSlip() {
        // The slips are read as the page's login, while the office's are read through dm from the
        // tables.
        QSqlDatabase c = pageLogin("views");
        QVERIFY(c.isOpen());
        const auto all = payslip::load(*dm, 11, 2026);
        QVERIFY(all.size() >= 30);
        for (const payslip::Slip &s : all) {
            const Worker *w = nullptr;
            // The slip's worker must be one with a personnel number, or the QVERIFY below fails.
            for (const Worker &x : workers)
                if (x.id == s.worker)
                    w = &x;
            QVERIFY(w);
            // Setting the session to this worker's token makes the views show his rows; read() is
            // also given his key.
            const QString token = signIn(w->tabNo, "1234");
            QSqlQuery set(c);
            set.prepare("select set_config('tabel.page_session', :t, false)");
            set.bindValue(":t", token);
            QVERIFY(set.exec());
            const workerpage::Month m = workerpage::read(c, s.worker, 11, 2026, false);
            QVERIFY(m.slip);
            // The counts are compared first, so the index loop below stays in range for both
            // lists.
            QCOMPARE(payslip::printedRows(*m.slip).size(), payslip::printedRows(s).size());
            const auto mine = payslip::printedRows(*m.slip), office = payslip::printedRows(s);
            for (int i = 0; i < mine.size(); ++i) QCOMPARE(mine[i].cells, office[i].cells);
            // Beyond the rows, the slip's text naming the worker must match too.
            QCOMPARE(payslip::whoText(*m.slip), payslip::whoText(s));
        }
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("views");
    }

    // The page of a month: what is not final says so; the PDF is the printed slip.
    void monthPageAndPdf() {
        const Worker &w = workers[0];
        // Marks the earliest November shift of workers[0] as 'no'. The page must then show that
        // positions are unconfirmed, and, since no month is closed, that figures may still change.
        sqlExec(*dm, QString("update accounts_dep.smena set ok = 'no' where w_id = %1 and "
                             "data = (select min(data) from accounts_dep.smena where w_id = %1 "
                             "and data >= '2026-11-01')")
                         .arg(w.id));
        const QString token = signIn(w.tabNo, "1234");
        Reply r = server->handle(get("/month/2026-11", token));
        QCOMPARE(r.status, 200);
        QVERIFY(text(r).contains("Месяц не закрыт: цифры могут измениться."));
        QVERIFY(text(r).contains("Не подтверждено позиций:"));
        QVERIFY(text(r).contains("Расчетный листок за ноябрь 2026 г."));
        // No recalculation notice yet, because the timesheet still agrees with the records.
        QVERIFY(!text(r).contains("Табель не пересчитан"));
        // A journal row the timesheet has not taken in yet.
        sqlExec(*dm, QString("update accounts_dep.smena set time = time + 1 where id = (select "
                             "min(id) from accounts_dep.smena where w_id = %1 and data = "
                             "'2026-11-16')")
                         .arg(w.id));
        r = server->handle(get("/month/2026-11", token));
        QVERIFY2(text(r).contains("Табель не пересчитан: часы по табелю расходятся с записями "
                                  "(дни 16)."),
                 qPrintable(text(r).section("<main>", 1).left(800)));
        const Reply pdf = server->handle(get("/month/2026-11/slip.pdf", token));
        QCOMPARE(pdf.status, 200);
        QCOMPARE(pdf.type, QByteArray("application/pdf"));
        QVERIFY(pdf.body.startsWith("%PDF"));
        QProcess p;
        // pdftotext reads the PDF from stdin (`-`) and writes text to stdout (`-`); it must be
        // installed for this slot to run.
        p.start("pdftotext", {"-layout", "-", "-"});
        p.write(pdf.body);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished());
        const QString printed = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(printed.contains(w.fio));
        QVERIFY(printed.contains("Итого начислено"));
    }

    // Once a month is closed the page offers it beside the current one, and says it is closed.
    void lastClosedMonth() {
        const QString token = signIn(workers[5].tabNo, "1234");
        // With October closed, it is served as closed with a link to the current month, and
        // November answers 404. The delete restores the earlier state for later slots.
        sqlExec(*dm, "insert into accounts_dep.closed_month (year, month) values (2026, 10)");
        const Reply october = server->handle(get("/month/2026-10", token));
        QCOMPARE(october.status, 200);
        QVERIFY(text(october).contains("Месяц закрыт."));
        QVERIFY(!text(october).contains("Месяц не закрыт"));
        QVERIFY(text(october).contains("href=\"/month/2026-12\""));
        QCOMPARE(server->handle(get("/month/2026-11", token)).status, 404);
        sqlExec(*dm, "delete from accounts_dep.closed_month");
        QCOMPARE(server->handle(get("/month/2026-11", token)).status, 200);
    }

    // The log names the worker and the page, never a PIN.
    void logNamesWorkerNotPin() {
        // Static because the capture-less lambda must convert to the plain function pointer that
        // qInstallMessageHandler takes, and it can only reach the list that way.
        static QStringList logged;
        logged.clear();
        const auto previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &m) { logged << m; });
        // The wrong PIN also adds one try for workers[6]; the right sign-in after it resets the
        // count.
        const QString token = signIn(workers[6].tabNo, "7395");  // wrong: nothing set
        const QString right = signIn(workers[6].tabNo, "1234");
        server->handle(get("/month/2026-11", right));
        // The previous handler is restored before any check, so a failure message goes to the
        // usual output.
        qInstallMessageHandler(previous);
        const QString all = logged.join('\n');
        QVERIFY(token.isEmpty() && !right.isEmpty());
        QVERIFY2(!all.contains("7395") && !all.contains("1234"), qPrintable(all));
        // A served page is logged as method, path and status, then the worker's key and name.
        QVERIFY2(all.contains("GET /month/2026-11 200 рабочий " + QString::number(workers[6].id) +
                              " (" + workers[6].fio + ")"),
                 qPrintable(all));
        QVERIFY(all.contains("вход не принят: таб. № " + workers[6].tabNo));
    }

    // Over HTTPS with the shop's certificate: the session's cookie is Secure.
    void overTls() {
        // openssl makes a self-signed certificate for localhost, valid two days and without a
        // passphrase, in a folder removed at the end of the slot.
        QTemporaryDir dir;
        const QString cert = dir.filePath("page.pem"), key = dir.filePath("page.key");
        QCOMPARE(QProcess::execute("openssl",
                                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                    "-subj", "/CN=localhost", "-keyout", key, "-out", cert}),
                 0);
        // A separate server, so the shared one stays plain HTTP for the other slots.
        PageServer tls(db->connectionString("t_worker_page"), false);
        tls.today = [this] { return today; };
        QString error;
        // A missing certificate file makes useTls return false with a readable error.
        QVERIFY(!tls.useTls(dir.filePath("none.pem"), key, &error));
        QVERIFY(error.contains("не удалось прочитать сертификат"));
        QVERIFY2(tls.useTls(cert, key, &error), qPrintable(error));
        // Port 0 lets the system pick a free port; listen returns it, or 0 on failure.
        const quint16 port = tls.listen(QHostAddress::LocalHost, 0, &error);
        QVERIFY(port);
        QNetworkAccessManager net;
        QNetworkRequest r(QUrl(QStringLiteral("https://localhost:%1/sign-in").arg(port)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The 303 answer to the sign-in is kept rather than followed, so its status and cookie can
        // be read.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = net.post(r, "tab_no=" + workers[7].tabNo.toLatin1() + "&pin=1234");
        // Called before the event loop runs, so it applies to this reply's handshake and accepts
        // the self-signed certificate.
        reply->ignoreSslErrors();
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 303);
        const QByteArray cookie = reply->rawHeader("Set-Cookie");
        QVERIFY2(cookie.contains("Secure") && cookie.contains("HttpOnly"), cookie.constData());
        // The HSTS header is expected here, over TLS.
        QVERIFY(reply->rawHeader("Strict-Transport-Security").contains("max-age="));
        delete reply;
    }

    // Over the network: a client that sends half a request and waits, and one that sends 10 MB,
    // do not keep the server from answering the others.
    void slowAndBigClients() {
        QString error;
        // Earlier slots called handle() directly; here the shared server first listens on a real
        // socket.
        const quint16 port = server->listen(QHostAddress::LocalHost, 0, &error);
        QVERIFY2(port, qPrintable(error));
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(slow.waitForConnected(3000));
        // The headers have no closing blank line, so this request never ends and the socket stays
        // open.
        slow.write("GET /style.css HTTP/1.1\r\nHost: x\r\n");
        slow.flush();
        QNetworkAccessManager net;
        const QUrl base(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // Waits up to 20 seconds. deleteLater only schedules the deletion, so the status, and
        // form's headers afterwards, can still be read.
        const auto fetch = [&](QNetworkReply *reply) {
            QSignalSpy done(reply, &QNetworkReply::finished);
            if (!reply->isFinished())
                done.wait(20000);
            reply->deleteLater();
            return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        };
        QCOMPARE(fetch(net.get(QNetworkRequest(base))), 200);
        QNetworkRequest big(base.resolved(QUrl("/sign-in")));
        big.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        // The 10 MiB body must be refused with 413 over the network as well.
        QCOMPARE(fetch(net.post(big, QByteArray(10 * 1024 * 1024, 'x'))), 413);
        QNetworkReply *form = net.get(QNetworkRequest(base));
        QCOMPARE(fetch(form), 200);
        QVERIFY(form->rawHeader("Content-Security-Policy").contains("default-src 'none'"));
        QCOMPARE(fetch(net.sendCustomRequest(QNetworkRequest(base), "DELETE")), 405);
        // The unfinished client is still connected: it was neither dropped nor allowed to block
        // the others.
        QVERIFY(slow.state() == QAbstractSocket::ConnectedState);
        // Clients that leave before their answer is ready: nobody is written to, the server
        // goes on.
        const QString token = signIn(workers[8].tabNo, "1234");
        // Twenty clients each write a full PDF request and abort at once, before the answer can be
        // sent.
        for (int i = 0; i < 20; ++i) {
            QTcpSocket gone;
            gone.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(gone.waitForConnected(3000));
            gone.write(
                "GET /month/2026-11/slip.pdf HTTP/1.1\r\nHost: x\r\nCookie: "
                "tabel_session=" +
                token.toLatin1() + "\r\n\r\n");
            gone.waitForBytesWritten(1000);
            gone.abort();
        }
        QNetworkRequest month(base.resolved(QUrl("/month/2026-11")));
        month.setRawHeader("Cookie", "tabel_session=" + token.toLatin1());
        // After them a normal request still gets its page.
        QCOMPARE(fetch(net.get(month)), 200);
    }
};

QTEST_MAIN(TestWorkerPage)
#include "tst_worker_page.moc"
