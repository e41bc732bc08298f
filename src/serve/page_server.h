#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <memory>

class QHttpServer;
class QSqlDatabase;
class QSslCertificate;
class QSslKey;

Q_DECLARE_LOGGING_CATEGORY(lcWorkerPage)

// The worker page's web server: sign-in by personnel number and PIN, a month of the signed-in
// worker, his pay slip as PDF. Only GET of the pages and the sign-in POST are answered; every
// page carries the security headers and pay is never cached. The database is read by the
// page's own login, one connection per thread of the server's pool.
namespace workerpage {

// A request as the server hands it on: what the pages look at, nothing more.
struct Request {
    QByteArray method;  // "GET", "POST", ...
    QByteArray target;  // the path and query as sent, still encoded
    QByteArray cookie;  // the Cookie header
    QByteArray body;
    QString peer;
};

struct Reply {
    int status = 200;
    QByteArray type;  // empty: no body
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// The largest request body taken (the sign-in form is a few dozen bytes).
inline constexpr qsizetype MaxBody = 16 * 1024;

class PageServer : public QObject {
    Q_OBJECT
public:
    // connectionString: the program's connection of the page's login; secure: served over TLS
    // (cookies then carry Secure).
    PageServer(QString connectionString, bool secure, QObject *parent = nullptr);
    ~PageServer() override;

    // Starts listening; the port taken (0 asks for any free one). Empty error on success.
    quint16 listen(const QHostAddress &address, quint16 port, QString *error);
    // TLS with the shop's certificate and key (PEM files); false with the reason.
    bool useTls(const QString &certificateFile, const QString &keyFile, QString *error);

    // One request answered: runs on a thread of the pool, on that thread's connection.
    Reply handle(const Request &request);

    // Today for the months offered (tests set another).
    std::function<QDate()> today;

private:
    QSqlDatabase connection();

    QString m_connectionString;
    bool m_secure = false;
    QSslConfiguration m_tls;
    QThreadPool m_pool;
    std::unique_ptr<QHttpServer> m_http;
};

// Refuses a login that is not the page's own: a superuser, a login that bypasses row security
// or makes roles, one without the role tabel_worker_page or with any other role of the
// program. Empty when the login may serve the page; otherwise why not, in the user's words.
QString loginRefusal(const QSqlDatabase &db);

}  // namespace workerpage
