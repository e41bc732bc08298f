/*
 * Serves the worker page over HTTP or HTTPS. The Qt server's one catch-all route copies each
 * request into a plain Request and runs handle() on a pool thread. It queues the Reply back to the
 * server's thread, which writes it only while the client is still connected. handle() checks the
 * method, size and path, then answers with the style sheet, the kiosk script, the kiosk form,
 * sign-in, sign-out, the start page, or a month page or its PDF slip. It reads the database
 * through connection(), which opens one connection per pool thread on first use. Sessions live in
 * the database and are named by an HttpOnly cookie; useTls() must run before listen(), which reads
 * the TLS settings it stores.
 */
#include "serve/page_server.h"

#include <QDate>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QHttpServerRouter>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <optional>

#include "data/connection.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/session.h"
#include "output/banded_report.h"
#include "rules/reports/pay_slip.h"
#include "serve/guarded_server.h"
#include "serve/page_html.h"
#include "serve/worker_month.h"

// The same category is used by the serve command to log the page's address, so all of the page's
// lines share one name.
Q_LOGGING_CATEGORY(lcWorkerPage, "tabel.serve")

namespace workerpage {

namespace {

// Holds the session token that sign_in returns; tokenOf() accepts only its 64 lower-case hex
// digits.
const QByteArray SessionCookie = QByteArrayLiteral("tabel_session");
// The value "1" marks a kiosk's browser, so the start page and sign-out lead back to the kiosk
// form.
const QByteArray KioskCookie = QByteArrayLiteral("tabel_kiosk");

// Every answer: nothing from elsewhere, no framing, no sniffing, no referrer, no cache.
void secure(Reply &r, bool tls) {
    // Only this origin's styles, scripts and images load, forms may post only here, and the page
    // may not be framed or given another base URL.
    r.headers << qMakePair(QByteArrayLiteral("Content-Security-Policy"),
                           QByteArrayLiteral("default-src 'none'; style-src 'self'; "
                                             "script-src 'self'; img-src 'self'; "
                                             "form-action 'self'; frame-ancestors 'none'; "
                                             "base-uri 'none'"))
              << qMakePair(QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY"))
              << qMakePair(QByteArrayLiteral("X-Content-Type-Options"),
                           QByteArrayLiteral("nosniff"))
              << qMakePair(QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer"))
              << qMakePair(QByteArrayLiteral("Cache-Control"),
                           QByteArrayLiteral("no-store, max-age=0"))
              << qMakePair(QByteArrayLiteral("Pragma"), QByteArrayLiteral("no-cache"));
    // HSTS is sent only over TLS; 31536000 seconds is 365 days.
    if (tls)
        r.headers << qMakePair(QByteArrayLiteral("Strict-Transport-Security"),
                               QByteArrayLiteral("max-age=31536000"));
}

// The security headers are not added here; handle() adds them to every reply once its answer is
// chosen.
Reply page(int status, const QByteArray &html) {
    Reply r;
    r.status = status;
    r.type = QByteArrayLiteral("text/html; charset=utf-8");
    r.body = html;
    return r;
}

// A 303 makes the browser follow with GET, which matters after POST /sign-in because every other
// path refuses POST; the empty type gives a body-less response.
Reply redirect(const QByteArray &to) {
    Reply r;
    r.status = 303;
    r.headers << qMakePair(QByteArrayLiteral("Location"), to);
    return r;
}

Reply refusal(int status, const QString &title, const QString &text) {
    return page(status, html::notice(title, text));
}

// Returns the value of the first cookie whose text starts with the name followed by '='. For
// example, "a=1; tabel_kiosk=1" gives "1" for the kiosk cookie. It returns an empty array when
// none matches.
QByteArray cookieValue(const QByteArray &header, const QByteArray &name) {
    for (const QByteArray &part : header.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(name + '='))
            return p.mid(name.size() + 1);
    }
    return {};
}

// A token is 64 hexadecimal digits; anything else is no session.
QString tokenOf(const Request &r) {
    // The pattern is compiled once for all threads. Upper-case hex or any other length yields an
    // empty token, which the callers treat as no session.
    static const QRegularExpression shape(QStringLiteral("^[0-9a-f]{64}$"));
    const QString t = QString::fromLatin1(cookieValue(r.cookie, SessionCookie));
    return shape.match(t).hasMatch() ? t : QString();
}

// An empty token builds a clearing cookie. Over TLS, for example, it is "tabel_session=; Path=/;
// HttpOnly; SameSite=Strict; Max-Age=0; Secure". A set token has no Max-Age, so it lasts until the
// browser ends its session.
QByteArray sessionCookie(const QString &token, bool tls) {
    QByteArray c = SessionCookie + '=' + token.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict";
    if (token.isEmpty())
        c += "; Max-Age=0";
    if (tls)
        c += "; Secure";
    return c;
}

// The worker's id is used for the database reads and the log; who is shown on the month page.
struct Signed {
    int worker = 0;
    html::Who who;
};

// The session's worker, its use noted, and the connection's views set to show his rows (to
// nobody's when the token names no live session: then there is none).
std::optional<Signed> touch(const QSqlDatabase &db, const QString &token) {
    // An empty token never reaches the database.
    if (token.isEmpty())
        return std::nullopt;
    DataSet &q = statement(db, QStringLiteral("select * from worker_page.touch(:token)"));
    q.setParam(QStringLiteral("token"), token);
    q.Open();
    // No row, or a row with a null worker, means the token names no live session.
    if (q.RecordCount() == 0 || q.value(0, QStringLiteral("worker")).isNull())
        return std::nullopt;
    Signed s;
    s.worker = q.value(0, QStringLiteral("worker")).toInt();
    s.who.fio = q.value(0, QStringLiteral("fio")).toString().trimmed();
    s.who.tabNo = q.value(0, QStringLiteral("tab_no")).toString().trimmed();
    s.who.kiosk = q.value(0, QStringLiteral("kiosk")).toBool();
    return s;
}

// "locked" shows the time the lock ends, in local HH:mm. Any other refused state gets one message,
// so the reply never says whether the number or the PIN was wrong.
QString signInMessage(const QString &state, const QDateTime &lockedUntil) {
    if (state == QLatin1String("locked"))
        return QStringLiteral("После пяти неверных попыток вход заблокирован до %1.")
            .arg(lockedUntil.toLocalTime().toString(QStringLiteral("HH:mm")));
    return QStringLiteral("Неверный табельный номер или PIN.");
}

}  // namespace

// today defaults to the system date. The pool runs at most eight handlers at a time, and since its
// threads never expire, at most eight per-thread connections are ever opened.
PageServer::PageServer(QString connectionString, bool secure, QObject *parent)
    : QObject(parent),
      m_connectionString(std::move(connectionString)),
      m_secure(secure),
      m_http(std::make_unique<QHttpServer>()) {
    today = [] { return QDate::currentDate(); };
    m_pool.setMaxThreadCount(8);
    // Connections live as long as their threads: a thread of the pool is kept, not ended.
    m_pool.setExpiryTimeout(-1);
    // Every path reaches one handler, which answers or refuses it.
    m_http->router()->addConverter(QMetaType::fromType<QString>(), QLatin1String(".*"));
    m_http->route(QStringLiteral("/<arg>"), [this](const QString &, const QHttpServerRequest &req,
                                                   QHttpServerResponder &&responder) {
        Request r;
        // The enum's key is upper-cased, so for example Post becomes "POST", the form handle()
        // compares against.
        r.method = QByteArray(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(
                                  int(req.method())))
                       .toUpper();
        // Keeps only the path and query, still encoded; handle() decodes the path itself.
        r.target = req.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        // Several Cookie headers are joined with "; " so cookieValue() sees every cookie.
        for (const auto &[name, value] : req.headers())
            if (name.compare("cookie", Qt::CaseInsensitive) == 0)
                r.cookie += (r.cookie.isEmpty() ? "" : "; ") + value;
        r.body = req.body();
        r.peer = req.remoteAddress().toString();
        // The answer is made on a thread of the pool and written here, on the server's thread,
        // only while its client is still connected: one that left meanwhile is not written to.
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        // The guarded pointer becomes null once the socket is destroyed, which the write step
        // checks.
        const QPointer<QTcpSocket> socket = held->socket();
        m_pool.start([this, r, held, socket] {
            // handle() runs on the pool thread and uses that thread's database connection.
            const Reply reply = handle(r);
            // With this as the context and a queued connection, the write runs on the PageServer's
            // thread, where the HTTP server lives.
            QMetaObject::invokeMethod(
                this,
                [reply, held, socket] {
                    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                        return;
                    // A reply with an empty type becomes a status-only response; otherwise the
                    // body is sent with its content type.
                    const auto status = QHttpServerResponse::StatusCode(reply.status);
                    QHttpServerResponse out =
                        reply.type.isEmpty() ? QHttpServerResponse(status)
                                             : QHttpServerResponse(reply.type, reply.body, status);
                    for (const auto &[name, value] : reply.headers) out.addHeader(name, value);
                    // Writing consumes the responder, so each request is answered at most once.
                    out.write(std::move(*held));
                },
                Qt::QueuedConnection);
        });
    });
}

// The HTTP server is destroyed first so that no new request is started. Then the running handlers
// are awaited, because they use this object.
PageServer::~PageServer() {
    m_http.reset();
    m_pool.waitForDone();
}

// The listener is parented to the HTTP server, so it is deleted with it once bound. A listener
// that failed is deleted here. A returned 0 means failure, and error is filled only when it is
// non-null. With port 0, serverPort() gives the port that was actually chosen.
quint16 PageServer::listen(const QHostAddress &address, quint16 port, QString *error) {
    QTcpServer *listener = nullptr;
    if (m_secure) {
        auto *tls = new GuardedSslServer(m_http.get());
        tls->setSslConfiguration(m_tls);
        listener = tls;
    } else {
        listener = new GuardedServer(m_http.get());
    }
    quint16 got = 0;
    if (listener->listen(address, port)) {
        got = listener->serverPort();
        m_http->bind(listener);
    } else {
        delete listener;
    }
    if (!got && error)
        *error =
            QStringLiteral("не удалось занять адрес %1, порт %2").arg(address.toString()).arg(port);
    return got;
}

// The key file is read as RSA first, then as EC; no passphrase is given, so an encrypted key
// fails. On success m_secure becomes true, so later cookies carry Secure.
bool PageServer::useTls(const QString &certificateFile, const QString &keyFile, QString *error) {
    QFile c(certificateFile), k(keyFile);
    if (!c.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("не удалось прочитать сертификат %1").arg(certificateFile);
        return false;
    }
    if (!k.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("не удалось прочитать ключ %1").arg(keyFile);
        return false;
    }
    // The first certificate in the file is the server's own; any that follow complete the chain.
    const QList<QSslCertificate> chain = QSslCertificate::fromData(c.readAll(), QSsl::Pem);
    const QByteArray keyData = k.readAll();
    QSslKey key(keyData, QSsl::Rsa, QSsl::Pem);
    if (key.isNull())
        key = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || chain.first().isNull()) {
        *error = QStringLiteral("в файле %1 нет сертификата (PEM)").arg(certificateFile);
        return false;
    }
    if (key.isNull()) {
        *error = QStringLiteral("в файле %1 нет закрытого ключа RSA или EC (PEM) без пароля")
                     .arg(keyFile);
        return false;
    }
    // Starting from the default configuration keeps the library's default protocols and ciphers.
    m_tls = QSslConfiguration::defaultConfiguration();
    m_tls.setLocalCertificateChain(chain);
    m_tls.setPrivateKey(key);
    m_secure = true;
    return true;
}

namespace {
// The name of the connection of this thread of the pool, given once for the thread (a thread's
// id may come again after it ended). The connection and the statements kept on it last as long
// as the process: nothing of them is undone while threads end and the process exits.
thread_local QString threadConnection;
// Atomic because pool threads name their connections concurrently, as worker_page_1, worker_page_2
// and so on.
std::atomic<int> connectionsMade{0};
}  // namespace

// The connection is named once per thread and looked up without being opened. It is configured and
// opened only when it is not open, so the first use on a thread pays the setup.
QSqlDatabase PageServer::connection() {
    if (threadConnection.isEmpty())
        threadConnection = QStringLiteral("worker_page_%1").arg(++connectionsMade);
    const QString &name = threadConnection;
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase("QPSQL", name);
    if (!db.isOpen()) {
        // Called before every open, ahead of configuring and opening the connection.
        forgetStatements();
        connection::configure(db, m_connectionString);
        if (!db.open())
            throw DbError(db.lastError().text(), QStringLiteral("connect"));
        // Dates use ISO output, text is UTF8, any statement stops after 20 seconds, and an idle
        // transaction ends after 8. The list is registered first, then run on this newly opened
        // connection.
        session::setStartStatements(
            db, {QStringLiteral("SET datestyle = 'ISO, DMY'"),
                 QStringLiteral("SET client_encoding = 'UTF8'"), QStringLiteral("SET jit = off"),
                 QStringLiteral("SET statement_timeout = '20s'"),
                 QStringLiteral("SET idle_in_transaction_session_timeout = '8s'")});
        session::runStartStatements(db);
    }
    return db;
}

// The checks run in order inside a lambda: method, body size, path shape, then which method each
// path takes. Any std::exception thrown anywhere, including from connection(), becomes a logged
// 503.
Reply PageServer::handle(const Request &request) {
    Reply r;
    QString who;
    const QUrl url = QUrl::fromEncoded(request.target);
    const QString path = url.path(QUrl::FullyDecoded);
    try {
        r = [&]() -> Reply {
            // Only GET of the pages and the sign-in POST.
            if (request.method != "GET" && request.method != "POST") {
                Reply no = refusal(405, QStringLiteral("Запрос не принят"),
                                   QStringLiteral("Страница только показывает данные."));
                no.headers << qMakePair(QByteArrayLiteral("Allow"), QByteArrayLiteral("GET, POST"));
                return no;
            }
            // MaxBody is 16 KiB, far above the sign-in form.
            if (request.body.size() > MaxBody)
                return refusal(413, QStringLiteral("Запрос не принят"),
                               QStringLiteral("Слишком большой запрос."));
            // ".." is refused both in the decoded path and in the raw target, so "/month/%2e%2e"
            // is caught after decoding. A backslash or a NUL in the path is refused as well.
            if (!url.isValid() || path.contains(QLatin1String("..")) ||
                request.target.contains("..") || path.contains(QLatin1Char('\\')) ||
                path.contains(QChar(0)))
                return refusal(400, QStringLiteral("Запрос не принят"),
                               QStringLiteral("Неверный адрес страницы."));
            const bool post = request.method == "POST";
            // POST is taken only at /sign-in, and /sign-in only by POST. Allow names the method
            // the path does take, so GET /sign-in gives 405 with Allow: POST.
            if (post != (path == QLatin1String("/sign-in"))) {
                Reply no = refusal(405, QStringLiteral("Запрос не принят"),
                                   QStringLiteral("Страница только показывает данные."));
                no.headers << qMakePair(
                    QByteArrayLiteral("Allow"),
                    post ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST"));
                return no;
            }
            // The style sheet and the kiosk script are answered before any database access, so
            // they are served even when the database is down; they stay at status 200.
            if (path == QLatin1String("/style.css")) {
                Reply css;
                css.type = QByteArrayLiteral("text/css; charset=utf-8");
                css.body = html::styleSheet();
                return css;
            }
            if (path == QLatin1String("/kiosk.js")) {
                Reply js;
                js.type = QByteArrayLiteral("text/javascript; charset=utf-8");
                js.body = html::kioskScript();
                return js;
            }
            const bool kioskHere = cookieValue(request.cookie, KioskCookie) == "1";
            // Opening /kiosk marks the browser as a kiosk for 365 days.
            if (path == QLatin1String("/kiosk")) {
                Reply form = page(200, html::signIn(QString(), true));
                form.headers << qMakePair(QByteArrayLiteral("Set-Cookie"),
                                          KioskCookie +
                                              "=1; Path=/; Max-Age=31536000; "
                                              "HttpOnly; SameSite=Strict" +
                                              (m_secure ? "; Secure" : ""));
                return form;
            }
            // Opened only for the paths that need the database.
            const QSqlDatabase db = connection();
            if (path == QLatin1String("/sign-in")) {
                // In form encoding '+' means a space, which QUrlQuery does not decode, so it is
                // replaced first; a real plus arrives as %2B and survives. For example,
                // "tab_no=12+34" gives the personnel number "12 34".
                const QUrlQuery form(QString::fromUtf8(request.body).replace('+', ' '));
                const QString tabNo =
                    form.queryItemValue(QStringLiteral("tab_no"), QUrl::FullyDecoded).trimmed();
                const QString pin = form.queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded);
                // The kiosk flag comes from the form's own field, not from the cookie.
                const bool kiosk = form.queryItemValue(QStringLiteral("kiosk")) == "1";
                static const QRegularExpression pinShape(QStringLiteral("^[0-9]{4,8}$"));
                if (tabNo.isEmpty() || pin.isEmpty())
                    return page(
                        400, html::signIn(QStringLiteral("Введите табельный номер и PIN."), kiosk));
                // Malformed input never reaches the database. For example, the PIN "123" or a
                // 21-character personnel number gets a 400 with the form again.
                if (tabNo.size() > 20 || !pinShape.match(pin).hasMatch())
                    return page(400, html::signIn(QStringLiteral("Табельный номер - до 20 знаков, "
                                                                 "PIN - от 4 до 8 цифр."),
                                                  kiosk));
                DataSet q(QStringLiteral("page_sign_in"));
                q.setDatabase(db);
                q.setSql(
                    QStringLiteral("select * from worker_page.sign_in(:tab_no, :pin, "
                                   ":kiosk::boolean)"));
                q.setParam(QStringLiteral("tab_no"), tabNo);
                q.setParam(QStringLiteral("pin"), pin);
                q.setParam(QStringLiteral("kiosk"), kiosk);
                q.Open();
                // "locked" answers 423 and any other state except "ok" answers 401. The log line
                // names the personnel number and the peer but never the PIN.
                const QString state = q.value(0, QStringLiteral("state")).toString();
                who = QStringLiteral("таб. № %1").arg(tabNo);
                if (state != QLatin1String("ok")) {
                    qCInfo(lcWorkerPage).noquote()
                        << "вход не принят:" << who << state << "с" << request.peer;
                    return page(
                        state == QLatin1String("locked") ? 423 : 401,
                        html::signIn(
                            signInMessage(state,
                                          q.value(0, QStringLiteral("locked_until")).toDateTime()),
                            kiosk));
                }
                const QString token = q.value(0, QStringLiteral("token")).toString();
                who = QStringLiteral("рабочий %1 (%2)")
                          .arg(q.value(0, QStringLiteral("worker")).toInt())
                          .arg(tabNo);
                // The current month number is year*12 + month - 1. For example, November 2026
                // gives 24312 + 10 = 24322, which becomes "/month/2026-11".
                Reply in =
                    redirect("/month/" +
                             html::monthKey(today().year() * 12 + today().month() - 1).toLatin1());
                in.headers << qMakePair(QByteArrayLiteral("Set-Cookie"),
                                        sessionCookie(token, m_secure));
                return in;
            }
            const QString token = tokenOf(request);
            // The database session is ended only for a well-formed token. The cookie is cleared in
            // every case, and a kiosk goes back to its form.
            if (path == QLatin1String("/sign-out")) {
                if (!token.isEmpty()) {
                    DataSet q(QStringLiteral("page_sign_out"));
                    q.setDatabase(db);
                    q.setSql(QStringLiteral("select worker_page.sign_out(:token)"));
                    q.setParam(QStringLiteral("token"), token);
                    q.Open();
                }
                Reply out = redirect(kioskHere ? "/kiosk" : "/");
                out.headers << qMakePair(QByteArrayLiteral("Set-Cookie"),
                                         sessionCookie(QString(), m_secure));
                return out;
            }
            // Every remaining path, including "/" and unknown pages, looks the session up and
            // notes its use; the worker is named in the log when one is found.
            const std::optional<Signed> s = touch(db, token);
            if (s)
                who = QStringLiteral("рабочий %1 (%2)").arg(s->worker).arg(s->who.fio);
            if (path == QLatin1String("/")) {
                if (s)
                    return redirect(
                        "/month/" +
                        html::monthKey(today().year() * 12 + today().month() - 1).toLatin1());
                return page(200, html::signIn(QString(), kioskHere));
            }
            // Matches "/month/2026-11" for the page and "/month/2026-11/slip.pdf" for the slip.
            static const QRegularExpression monthPath(
                QStringLiteral("^/month/([0-9]{4}-[0-9]{2})(/slip\\.pdf)?$"));
            const auto m = monthPath.match(path);
            if (!m.hasMatch())
                return refusal(404, QStringLiteral("Страница не найдена"),
                               QStringLiteral("Такой страницы нет."));
            // A token that no longer names a live session is also cleared from the browser, so it
            // is not sent again.
            if (!s) {
                Reply again =
                    page(401, html::signIn(token.isEmpty() ? QStringLiteral("Войдите.")
                                                           : QStringLiteral("Сеанс завершен. "
                                                                            "Войдите снова."),
                                           kioskHere));
                if (!token.isEmpty())
                    again.headers << qMakePair(QByteArrayLiteral("Set-Cookie"),
                                               sessionCookie(QString(), m_secure));
                return again;
            }
            // Only the months offered for today may be shown; offered.closed later tells read()
            // whether the chosen month is closed.
            const Offered offered = offeredMonths(db, today());
            const int wanted = html::monthFromKey(m.captured(1));
            if (!offered.months.contains(wanted))
                return refusal(404, QStringLiteral("Месяц недоступен"),
                               QStringLiteral("Страница показывает текущий месяц и последний "
                                              "закрытый."));
            // This is the inverse of the key's number: 24322 % 12 + 1 = 11 and 24322 / 12 = 2026.
            const int month = wanted % 12 + 1, year = wanted / 12;
            if (!m.captured(2).isEmpty()) {
                const QVector<payslip::Slip> slips =
                    payslip::load(db, month, year, s->worker, throughViews);
                // Opening creates a unique file name. The file is closed so renderPdf can write it
                // by name, read back through a second QFile, and removed when the temporary file
                // goes out of scope.
                QTemporaryFile file;
                if (slips.isEmpty() || !file.open())
                    return refusal(404, QStringLiteral("Расчетный листок"),
                                   QStringLiteral("Начислений за месяц нет."));
                file.close();
                QFile written(file.fileName());
                if (!report::renderPdf(payslip::build(slips, month, year), file.fileName()) ||
                    !written.open(QIODevice::ReadOnly))
                    return refusal(500, QStringLiteral("Расчетный листок"),
                                   QStringLiteral("Не удалось подготовить PDF."));
                Reply pdf;
                pdf.type = QByteArrayLiteral("application/pdf");
                pdf.body = written.readAll();
                // For example, "slip-2026-11.pdf" is shown inline by the browser rather than
                // downloaded.
                const QByteArray name = "slip-" + m.captured(1).toLatin1() + ".pdf";
                pdf.headers << qMakePair(QByteArrayLiteral("Content-Disposition"),
                                         "inline; filename=\"" + name + '"');
                return pdf;
            }
            return page(
                200, html::month(s->who,
                                 read(db, s->worker, month, year, offered.closed.contains(wanted)),
                                 offered.months));
        }();
    } catch (const std::exception &e) {
        qCWarning(lcWorkerPage).noquote() << "ошибка:" << request.method << path << e.what();
        r = refusal(503, QStringLiteral("Страница недоступна"),
                    QStringLiteral("Нет связи с базой данных. Попробуйте позже."));
    }
    // The headers are added after the lambda, so refusals, redirects, files and the 503 page all
    // carry them.
    secure(r, m_secure);
    // Who asked for what and the answer; the form's fields are never written here.
    qCInfo(lcWorkerPage).noquote() << request.method << path << r.status
                                   << (who.isEmpty() ? QStringLiteral("-") : who) << request.peer;
    return r;
}

// Reads one row for current_user. powerful is true when the login has any of superuser, bypassrls,
// createrole, createdb or replication. others lists every role the login belongs to, directly or
// through other roles, except itself, the page's role, tabel_person and the pg_ roles. The escaped
// underscore in 'pg\_%' matches a literal underscore.
QString loginRefusal(const QSqlDatabase &db) {
    DataSet q(QStringLiteral("page_login"));
    q.setDatabase(db);
    q.setSql(QStringLiteral(
        "select r.rolname::text as login, r.rolsuper or r.rolbypassrls or r.rolcreaterole "
        "or r.rolcreatedb or r.rolreplication as powerful, "
        "array_to_string(array(select g.rolname::text from pg_roles g "
        "  where g.oid <> r.oid and pg_has_role(r.oid, g.oid, 'MEMBER') "
        "    and g.rolname not in ('tabel_worker_page', 'tabel_person') "
        "    and g.rolname not like 'pg\\_%' order by 1), ', ') as others, "
        "pg_has_role(r.oid, 'tabel_worker_page', 'MEMBER') as page, "
        "to_regnamespace('worker_page') is not null as schema "
        "from pg_roles r where r.rolname = current_user"));
    q.Open();
    const QString login = q.value(0, QStringLiteral("login")).toString();
    const QString how = QStringLiteral(
        " Странице нужен свой вход только с ролью worker-page "
        "(tabel users add ИМЯ --roles worker-page).");
    // The checks run in this order: a missing schema, then too much power, then other roles, then
    // a missing page role. Empty means the login may serve.
    if (!q.value(0, QStringLiteral("schema")).toBool())
        return QStringLiteral("в базе нет страницы рабочего (tabel db upgrade БАЗА).");
    if (q.value(0, QStringLiteral("powerful")).toBool())
        return QStringLiteral("вход «%1» - суперпользователь или управляет ролями.").arg(login) +
               how;
    const QString others = q.value(0, QStringLiteral("others")).toString();
    if (!others.isEmpty())
        return QStringLiteral("у входа «%1» есть другие роли (%2).").arg(login, others) + how;
    if (!q.value(0, QStringLiteral("page")).toBool())
        return QStringLiteral("у входа «%1» нет роли worker-page.").arg(login) + how;
    return QString();
}

}  // namespace workerpage
