// The worker page under load: a generated shop (bench/run: 300 workers, five years of journal),
// 30 workers signing in at once and each opening his month, over HTTP to the page's server in
// this process, reading as the page's own login. Prints the answer times (median, 95th
// percentile, longest) of the sign-ins and of the months next to the goal (300 ms at the 95th
// percentile), and of the slips as PDF; never fails.
//   bench_worker_page DATABASE SOCKET_DIR PAGE_LOGIN [ROUNDS [CLIENTS]]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "data/connection.h"
#include "serve/page_server.h"

namespace {

QTextStream out(stdout);

// Runs one request of each client at once; the answer times in milliseconds.
std::vector<double> atOnce(std::vector<std::unique_ptr<QNetworkAccessManager>> &clients,
                           const std::function<QNetworkReply *(int client)> &send, int *failed) {
    std::vector<double> ms(clients.size());
    std::vector<QElapsedTimer> timers(clients.size());
    int left = int(clients.size());
    QEventLoop loop;
    for (int i = 0; i < int(clients.size()); ++i) {
        timers[i].start();
        QNetworkReply *r = send(i);
        QObject::connect(r, &QNetworkReply::finished, &loop, [&, i, r] {
            ms[i] = timers[i].nsecsElapsed() / 1e6;
            const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 200 && status != 303)
                ++*failed;
            r->deleteLater();
            if (--left == 0)
                loop.quit();
        });
    }
    loop.exec();
    return ms;
}

void report(const QString &what, std::vector<double> ms, int failed, double goal) {
    std::sort(ms.begin(), ms.end());
    const auto at = [&ms](double p) {
        return ms[std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5))];
    };
    out << QStringLiteral("%1 | %2 answers | median %3 ms | p95 %4 ms | longest %5 ms%6%7\n")
               .arg(what, -30)
               .arg(ms.size(), 4)
               .arg(at(0.5), 7, 'f', 1)
               .arg(at(0.95), 7, 'f', 1)
               .arg(ms.back(), 7, 'f', 1)
               .arg(goal > 0 ? QStringLiteral(" | goal p95 < %1 ms: %2")
                                   .arg(goal)
                                   .arg(at(0.95) < goal ? "met" : "NOT met")
                             : QString())
               .arg(failed ? QStringLiteral(" | %1 refused").arg(failed) : QString());
    out.flush();
}

}  // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        QTextStream(stderr)
            << "usage: bench_worker_page DATABASE SOCKET_DIR PAGE_LOGIN [ROUNDS [CLIENTS]]\n";
        return 2;
    }
    const int rounds = args.size() > 4 ? args[4].toInt() : 5;
    const int clientCount = args.size() > 5 ? args[5].toInt() : 30;
    QList<QByteArray> tabNos;
    // Personnel numbers and one PIN for every worker, as the office would set them.
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), "admin");
        connection::configure(admin, connection::connectionStringFor(args[1], args[2]));
        if (!admin.open()) {
            QTextStream(stderr) << admin.lastError().text() << "\n";
            return 1;
        }
        QSqlQuery q(admin);
        q.exec("update accounts_dep.person set tab_no = 'B' || id where tab_no is null");
        q.exec(
            "insert into accounts_dep.worker_pin (w_id, pin_hash) select p.id, h.h from "
            "accounts_dep.person p, (select crypt('1234', gen_salt('bf', 8)) as h) h "
            "on conflict (w_id) do nothing");
        q.exec("update accounts_dep.worker_pin set tries = 0, locked_until = null");
        q.exec("delete from accounts_dep.worker_page_session");
        q.exec("select tab_no from accounts_dep.person order by id");
        while (q.next()) tabNos << q.value(0).toByteArray();
    }
    QSqlDatabase::removeDatabase("admin");

    connection::Settings page;
    page.database = args[1];
    page.server = args[2];
    page.user = args[3];
    workerpage::PageServer server(connection::connectionStringFor(page), false);
    QString error;
    const quint16 port = server.listen(QHostAddress::LocalHost, 0, &error);
    if (!port) {
        QTextStream(stderr) << error << "\n";
        return 1;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.push_back(std::make_unique<QNetworkAccessManager>());
    const QString month = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));

    std::vector<double> signIns, months, pdfs;
    int failedIn = 0, failedMonth = 0, failedPdf = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round other workers: 30 of the 300.
        const int first = round * clientCount;
        const auto in = atOnce(
            clients,
            [&](int c) {
                QNetworkRequest r(QUrl(base + "/sign-in"));
                r.setHeader(QNetworkRequest::ContentTypeHeader,
                            "application/x-www-form-urlencoded");
                // The answer itself, not the month it leads to.
                r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                               QNetworkRequest::ManualRedirectPolicy);
                return clients[c]->post(
                    r, "tab_no=" + tabNos.value((first + c) % tabNos.size()) + "&pin=1234");
            },
            &failedIn);
        signIns.insert(signIns.end(), in.begin(), in.end());
        const auto m = atOnce(
            clients,
            [&](int c) { return clients[c]->get(QNetworkRequest(QUrl(base + "/month/" + month))); },
            &failedMonth);
        months.insert(months.end(), m.begin(), m.end());
        const auto p = atOnce(
            clients,
            [&](int c) {
                return clients[c]->get(
                    QNetworkRequest(QUrl(base + "/month/" + month + "/slip.pdf")));
            },
            &failedPdf);
        pdfs.insert(pdfs.end(), p.begin(), p.end());
        for (auto &c : clients) c->clearAccessCache();
    }
    // One worker alone opening his month again and again: the work of one answer, without the
    // queue of the others (on a machine shared with other work, that work's share shows here).
    std::vector<double> alone;
    int failedAlone = 0;
    std::vector<std::unique_ptr<QNetworkAccessManager>> one;
    one.push_back(std::move(clients.front()));
    for (int i = 0; i < 30; ++i) {
        const auto a = atOnce(
            one, [&](int) { return one[0]->get(QNetworkRequest(QUrl(base + "/month/" + month))); },
            &failedAlone);
        alone.insert(alone.end(), a.begin(), a.end());
    }
    out << QStringLiteral("%1 clients at once, %2 rounds, month %3\n")
               .arg(clientCount)
               .arg(rounds)
               .arg(month);
    report(QStringLiteral("sign-in (PIN checked)"), signIns, failedIn, 0);
    report(QStringLiteral("his month's page"), months, failedMonth, 300);
    report(QStringLiteral("his pay slip as PDF"), pdfs, failedPdf, 0);
    report(QStringLiteral("one worker alone, his month"), alone, failedAlone, 0);
    double load[3] = {};
    if (getloadavg(load, 3) > 0)
        out << QStringLiteral("load average of the machine: %1\n").arg(load[0], 0, 'f', 2);
    out.flush();
    return 0;
}
