// The worker page in a real browser: headless Chromium driven through chromedriver (the
// WebDriver protocol). Every worker of the demo month signs in with the form, reads his month
// and opens his slip; the page's total is the payroll summary's, to the kopeck. With TABEL_SHOTS
// set to a folder, the pages are saved there as a phone (360x740) and a kiosk (1366x768) show
// them.
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "data/data_module.h"
#include "data/decimal.h"
#include "serve/page_server.h"
#include "support/db_test.h"
#include "timesheets/payroll_summary.h"

namespace {

// A free port of this machine.
quint16 freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// One WebDriver session of chromedriver over its HTTP protocol.
class Browser {
public:
    bool start(int width, int height, QString *error) {
        m_port = freePort();
        m_driver.setProgram(QStringLiteral("chromedriver"));
        m_driver.setArguments({QStringLiteral("--port=%1").arg(m_port)});
        m_driver.start();
        if (!m_driver.waitForStarted(10000)) {
            *error = QStringLiteral("chromedriver did not start");
            return false;
        }
        for (int i = 0; i < 100 && !call("GET", "/status").contains("value"); ++i)
            QTest::qWait(100);
        const QJsonArray args{QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-dev-shm-usage"),
                              QStringLiteral("--hide-scrollbars"), QStringLiteral("--lang=ru-RU"),
                              // A profile of the test's own, removed with it even when the
                              // browser does not clean up after itself.
                              QStringLiteral("--user-data-dir=%1").arg(m_profile.path()),
                              QStringLiteral("--window-size=%1,%2").arg(width).arg(height)};
        const QJsonObject chrome{{"binary", "/usr/bin/chromium"}, {"args", args}};
        const QJsonObject caps{
            {"capabilities",
             QJsonObject{{"alwaysMatch", QJsonObject{{"browserName", "chrome"},
                                                     {"goog:chromeOptions", chrome}}}}}};
        const QJsonObject answer = call("POST", "/session", caps);
        m_session = answer["value"].toObject()["sessionId"].toString();
        if (m_session.isEmpty()) {
            *error = QString::fromUtf8(QJsonDocument(answer).toJson());
            return false;
        }
        // The page's own area of that size (a window's frame would take from it), a phone's
        // narrower than a desktop window can be.
        call("POST", path("/goog/cdp/execute"),
             {{"cmd", "Emulation.setDeviceMetricsOverride"},
              {"params", QJsonObject{{"width", width},
                                     {"height", height},
                                     {"deviceScaleFactor", 1},
                                     {"mobile", width < 500}}}});
        return true;
    }
    ~Browser() {
        if (!m_session.isEmpty())
            call("DELETE", "/session/" + m_session);
        m_driver.kill();
        m_driver.waitForFinished(5000);
    }

    void open(const QString &url) { call("POST", path("/url"), {{"url", url}}); }
    QString url() { return call("GET", path("/url"))["value"].toString(); }
    QString source() { return call("GET", path("/source"))["value"].toString(); }
    // The element a CSS selector finds first; empty when none.
    QString find(const QString &css) {
        const QJsonObject v =
            call("POST", path("/element"), {{"using", "css selector"}, {"value", css}})["value"]
                .toObject();
        return v.isEmpty() ? QString() : v.begin().value().toString();
    }
    void type(const QString &element, const QString &text) {
        call("POST", path("/element/" + element + "/value"), {{"text", text}});
    }
    void click(const QString &element) { call("POST", path("/element/" + element + "/click")); }
    QString text(const QString &element) {
        return call("GET", path("/element/" + element + "/text"))["value"].toString();
    }
    // Runs a script of the test in the page (the page itself needs none).
    QJsonValue script(const QString &js) {
        return call("POST", path("/execute/sync"),
                    {{"script", js}, {"args", QJsonArray()}})["value"];
    }
    // A cookie of the page by name, HttpOnly ones too (the driver sees them, scripts do not).
    QString cookie(const QString &name) {
        return call("GET", path("/cookie/" + name))["value"].toObject()["value"].toString();
    }
    bool screenshot(const QString &file) {
        const QByteArray png =
            QByteArray::fromBase64(call("GET", path("/screenshot"))["value"].toString().toLatin1());
        QFile f(file);
        return !png.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(png) == png.size();
    }

private:
    QString path(const QString &rest) const { return "/session/" + m_session + rest; }
    QJsonObject call(const QByteArray &method, const QString &p, const QJsonObject &body = {}) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(p)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = m_net.sendCustomRequest(
            r, method, method == "GET" ? QByteArray() : QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return answer;
    }

    QTemporaryDir m_profile;
    QProcess m_driver;
    quint16 m_port = 0;
    QString m_session;
    QNetworkAccessManager m_net;
};

}  // namespace

class TestWorkerPageBrowser : public DbTest {
    Q_OBJECT

    std::unique_ptr<workerpage::PageServer> server;
    QString base;

    // Signs in through the form as a worker does; false when the month did not open.
    bool signIn(Browser &b, const QString &tabNo) {
        b.open(base + "/");
        const QString number = b.find("#tab_no"), pin = b.find("#pin");
        if (number.isEmpty() || pin.isEmpty())
            return false;
        b.type(number, tabNo);
        b.type(pin, "1234");
        b.click(b.find("button[type=submit]"));
        for (int i = 0; i < 50 && !b.url().contains("/month/"); ++i) QTest::qWait(100);
        if (b.url().contains("/month/"))
            return true;
        qWarning().noquote() << b.url() << b.source().left(2000);
        return false;
    }

private slots:
    void initTestCase() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        openDatabase();
        QVERIFY(db->loadDemoShop());
        sqlExec(*dm,
                "select accounts_dep.worker_pin_set(id, '1234') from accounts_dep.person "
                "where tab_no is not null");
        server =
            std::make_unique<workerpage::PageServer>(db->connectionString("t_worker_page"), false);
        server->today = [] { return QDate(2026, 12, 14); };
        QString error;
        const quint16 port = server->listen(QHostAddress::LocalHost, 0, &error);
        QVERIFY2(port, qPrintable(error));
        base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    void cleanupTestCase() { server.reset(); }

    // Every worker of the demo month: the page's total is his payroll summary's.
    void everyWorkerSeesHisPayrollFigure() {
        PayrollSummary summary(dm);
        summary.prepare(QDate(2026, 11, 20));
        QMap<int, Decimal> paid;
        for (int r = 0; r < summary.H_Tabel->RecordCount(); ++r)
            paid[summary.H_Tabel->value(r, "id_p").toInt()] =
                paid.value(summary.H_Tabel->value(r, "id_p").toInt()) +
                Decimal::fromVariant(summary.H_Tabel->value(r, "sum_all"));
        QVERIFY(paid.size() >= 30);
        QSqlQuery q(dm->ADO_DB);
        QVERIFY(q.exec("select id, tab_no, fio from accounts_dep.person where tab_no is not null"));
        QMap<int, QString> tabNo;
        while (q.next()) tabNo[q.value(0).toInt()] = q.value(1).toString();

        Browser b;
        QString error;
        QVERIFY2(b.start(1366, 768, &error), qPrintable(error));
        int seen = 0;
        for (auto it = paid.cbegin(); it != paid.cend(); ++it) {
            QVERIFY2(tabNo.contains(it.key()), qPrintable(QString::number(it.key())));
            QVERIFY2(signIn(b, tabNo[it.key()]), qPrintable(tabNo[it.key()]));
            b.open(base + "/month/2026-11");
            const QString total = b.text(b.find("#total"));
            QCOMPARE(total, it.value().toString(2).replace('.', ','));
            // Group by group as the summary has them.
            QStringList groups;
            for (int r = 0; r < summary.H_Tabel->RecordCount(); ++r)
                if (summary.H_Tabel->value(r, "id_p").toInt() == it.key())
                    groups << summary.H_Tabel->value(r, "s_nom").toString().trimmed() + " " +
                                  Decimal::fromVariant(summary.H_Tabel->value(r, "sum_all"))
                                      .toString(2)
                                      .replace('.', ',');
            QStringList shown;
            for (const QJsonValue v :
                 b.script("return Array.from(document.querySelectorAll('#payroll tbody tr'))"
                          ".map(r => r.cells[0].textContent + ' ' + r.cells[1].textContent)")
                     .toArray())
                shown << v.toString();
            QCOMPARE(shown.takeLast(), "Итого " + total);
            groups.sort();
            shown.sort();
            QCOMPARE(shown, groups);
            // The slip opens as a PDF of its own address.
            const QString pdf = b.find("a[href$='slip.pdf']");
            QVERIFY(!pdf.isEmpty());
            QCOMPARE(
                b.script("return document.querySelector(\"a[href$='slip.pdf']\").href").toString(),
                base + "/month/2026-11/slip.pdf");
            b.open(base + "/sign-out");
            QVERIFY(!b.find("#tab_no").isEmpty());
            ++seen;
        }
        QCOMPARE(seen, paid.size());
        // The slip's link with the browser's session gives the slip as PDF.
        QVERIFY(signIn(b, tabNo.first()));
        b.open(base + "/month/2026-11");
        const QString link =
            b.script("return document.querySelector(\"a[href$='slip.pdf']\").href").toString();
        QNetworkAccessManager net;
        QNetworkRequest r{QUrl(link)};
        r.setRawHeader("Cookie", "tabel_session=" + b.cookie("tabel_session").toLatin1());
        QNetworkReply *reply = net.get(r);
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(),
                 QString("application/pdf"));
        QVERIFY(reply->readAll().startsWith("%PDF"));
        delete reply;
        b.open(base + "/sign-out");
    }

    // Without JavaScript the figures are there as well: the page is plain HTML.
    void figuresWithoutScript() {
        Browser b;
        QString error;
        QVERIFY2(b.start(360, 740, &error), qPrintable(error));
        QVERIFY(signIn(b, "0101"));
        b.open(base + "/month/2026-11");
        QVERIFY(b.source().contains("id=\"total\""));
        // No resource from elsewhere, no inline script.
        QCOMPARE(b.script("return Array.from(document.querySelectorAll('[src],[href]'))"
                          ".filter(e => !(e.src || e.href).startsWith(location.origin)).length")
                     .toInt(),
                 0);
        QCOMPARE(b.script("return document.querySelectorAll('script:not([src])').length").toInt(),
                 0);
        // Nothing wider than the phone's screen but the tables' own scrolling boxes.
        QVERIFY(b.script("return document.documentElement.scrollWidth <= innerWidth").toBool());
        b.open(base + "/sign-out");
    }

    // The pages as a phone and a kiosk show them, saved for a person to look at.
    void screenshots() {
        const QString shots = qEnvironmentVariable("TABEL_SHOTS");
        if (shots.isEmpty())
            QSKIP("TABEL_SHOTS names no folder");
        QDir().mkpath(shots);
        for (const auto &[w, h] : {std::pair{360, 740}, std::pair{1366, 768}}) {
            Browser b;
            QString error;
            QVERIFY2(b.start(w, h, &error), qPrintable(error));
            const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
            b.open(base + "/");
            QVERIFY(b.screenshot(shots + "/worker_page_sign_in_" + size + ".png"));
            QVERIFY(signIn(b, "0102"));
            b.open(base + "/month/2026-11");
            QVERIFY(b.screenshot(shots + "/worker_page_month_" + size + ".png"));
            b.script("document.querySelector('#payroll').scrollIntoView()");
            QVERIFY(b.screenshot(shots + "/worker_page_payroll_" + size + ".png"));
            b.script("document.querySelector('table.slip').scrollIntoView()");
            QVERIFY(b.screenshot(shots + "/worker_page_slip_" + size + ".png"));
            b.open(base + "/sign-out");
        }
    }
};

QTEST_MAIN(TestWorkerPageBrowser)
#include "tst_worker_page_browser.moc"
