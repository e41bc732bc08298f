// The link between a workstation and the server fails under a save: a TCP proxy on the loopback
// stands between the program's data module and the test server and stops forwarding (a switch,
// a Wi-Fi drop, a sleeping laptop) or cuts the link at a chosen point of the save. A stalled
// save ends with the program's message once the server's bound has ended its session; the
// server releases the session's locks by itself, and another workstation closes the month
// meanwhile. A cut save leaves nothing half-written, and the next action connects again. A link
// that swallows a save or the month's export for good, and a network of the test's own that
// drops every packet, end the action by the workstation's own bound on waiting.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/export_command.h"
#include "core/prompter.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/server_messages.h"
#include "data/session.h"
#include "production/position_dialog.h"
#include "rules/production/month_closing.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"

namespace {

// What the program sends first of the journal row in a save: everything before it (the
// reference rows' and the month's locks, the duplicate check) has reached the server.
const QByteArray RowInsert = QByteArrayLiteral("insert into accounts_dep.SMENA(");

// A TCP proxy on 127.0.0.1 to the test server's socket, one thread for all its links. It
// forwards both ways until the program sends a chosen text; then it either stalls that link
// (nothing more is forwarded either way, nothing is closed: what the program sent is held) or
// drops it (both sides closed, what the program sent is lost).
class LinkProxy {
public:
    enum class Action { None, Stall, Drop };

    // Listens on the loopback, or on a socket made elsewhere (listening already).
    explicit LinkProxy(const QString &serverSocket, int listening = -1)
        : m_serverSocket(serverSocket.toLocal8Bit()), m_listen(listening) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_listen < 0) {
            m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
                ::listen(m_listen, 8) != 0)
                qFatal("proxy: cannot listen on the loopback: %s", strerror(errno));
        }
        if (::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0 ||
            ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            qFatal("proxy: no listening socket: %s", strerror(errno));
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    ~LinkProxy() {
        ask([this] { m_stop = true; });
        m_thread.join();
        for (const Link &l : m_links) closeLink(l);
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    quint16 port() const { return m_port; }
    // The links the proxy has accepted so far.
    int accepted() const { return m_accepted; }

    // The next piece the program sends holding marker stalls / drops its link; `then` runs in
    // the proxy's thread as it happens.
    void armOn(const QByteArray &marker, Action action, std::function<void()> then = {}) {
        ask([&] {
            m_marker = marker;
            m_action = action;
            m_fired = false;
            m_then = std::move(then);
        });
    }
    // Waits until the armed action happened (false: it did not, or giveUp was called).
    bool waitFired(int ms) {
        std::unique_lock lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_fired || m_gaveUp; });
        return m_fired;
    }
    void giveUp() {
        ask([this] { m_gaveUp = true; });
        m_cv.notify_all();
    }
    // The stalled links forward again, what was held first: the server's last words and the
    // end of its side reach the program as they would when a network comes back.
    void resume() {
        ask([this] { m_resume = true; });
    }
    // Every link is cut, as a server that went away between two actions.
    void dropAll() {
        ask([this] { m_dropAll = true; });
    }

private:
    struct Link {
        int client = -1, server = -1;
        QByteArray tail;  // the end of what the program sent, for a marker across two pieces
        bool stalled = false;
        QByteArray held;
        size_t polled = 0;  // where its two sockets are in this round's poll (0: not polled)
    };

    template <typename F>
    void ask(F &&change) {
        {
            std::lock_guard lock(m_mutex);
            change();
        }
        const char c = 1;
        (void)!::write(m_wake[1], &c, 1);
    }

    static bool sendAll(int fd, const char *data, qsizetype size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }
    static void closeLink(const Link &l) {
        ::close(l.client);
        ::close(l.server);
    }

    int connectServer() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        qstrncpy(a.sun_path, m_serverSocket.constData(), sizeof a.sun_path);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }

    // One piece from the program: forwarded, or the armed action taken on its link. False when
    // the link is to be closed.
    bool fromClient(Link &l, const QByteArray &piece) {
        Action action = Action::None;
        std::function<void()> then;
        {
            std::lock_guard lock(m_mutex);
            if (m_action != Action::None && !m_marker.isEmpty() &&
                (l.tail + piece).contains(m_marker)) {
                action = m_action;
                m_action = Action::None;
                then = std::move(m_then);
            }
        }
        if (then)
            then();
        if (action != Action::None) {
            std::lock_guard lock(m_mutex);
            m_fired = true;
        }
        if (action != Action::None)
            m_cv.notify_all();
        if (action == Action::Drop)
            return false;
        if (action == Action::Stall) {
            l.stalled = true;
            l.held = piece;
            return true;
        }
        l.tail = (l.tail + piece).right(qMax<qsizetype>(0, m_marker.size() - 1));
        return sendAll(l.server, piece.constData(), piece.size());
    }

    void loop() {
        char buf[65536];
        for (;;) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
            for (Link &l : m_links) {
                l.polled = 0;
                if (l.stalled)
                    continue;
                l.polled = fds.size();
                fds.push_back({l.client, POLLIN, 0});
                fds.push_back({l.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[0].revents) {
                while (::read(m_wake[0], buf, sizeof buf) > 0) {
                }
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
                if (m_resume) {
                    m_resume = false;
                    for (Link &l : m_links)
                        if (l.stalled) {
                            l.stalled = false;
                            // The server may have gone meanwhile: what it sent still comes.
                            sendAll(l.server, l.held.constData(), l.held.size());
                            l.held.clear();
                        }
                }
                if (m_dropAll) {
                    m_dropAll = false;
                    for (const Link &l : m_links) closeLink(l);
                    m_links.clear();
                }
                continue;  // the links may have changed: poll them afresh
            }
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connectServer() : -1;
                if (server >= 0) {
                    ++m_accepted;
                    m_links.push_back({client, server, {}, false, {}, 0});
                } else if (client >= 0) {
                    ::close(client);
                }
            }
            std::vector<Link> kept;
            for (Link &l : m_links) {
                bool open = true;
                if (l.polled) {
                    if (fds[l.polled].revents) {
                        const ssize_t n = ::recv(l.client, buf, sizeof buf, 0);
                        open = n > 0 && fromClient(l, QByteArray(buf, n));
                    }
                    // A link stalled just now forwards nothing more, the server's side either.
                    if (open && !l.stalled && fds[l.polled + 1].revents) {
                        const ssize_t n = ::recv(l.server, buf, sizeof buf, 0);
                        open = n > 0 && sendAll(l.client, buf, n);
                    }
                }
                if (open) {
                    kept.push_back(l);
                } else {
                    closeLink(l);
                }
            }
            m_links = std::move(kept);
        }
    }

    QByteArray m_serverSocket;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<int> m_accepted = 0;
    std::thread m_thread;
    std::vector<Link> m_links;  // the proxy's thread alone touches them

    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false, m_resume = false, m_dropAll = false, m_fired = false, m_gaveUp = false;
    QByteArray m_marker;
    Action m_action = Action::None;
    std::function<void()> m_then;
};

// A network of the test's own: a namespace joined to the test's by a virtual link (a veth
// pair), an address at each end. On request a queue without room on both ends drops every
// packet either way, as a pulled cable or a dead switch: the kernels acknowledge nothing, and
// keepalives go unanswered. Made with iproute2 (as root); removed with the object.
class DroppingLink {
public:
    QString error;  // why the network could not be made

    DroppingLink() {
        const qint64 pid = getpid();
        const int base = int(pid % 16384) * 4;  // a /30 of 10.213.0.0/16 for each test process
        m_ns = QStringLiteral("tabel_link_%1").arg(pid);
        m_near = QStringLiteral("tl%1a").arg(pid);
        m_far = QStringLiteral("tl%1b").arg(pid);
        const QString net = QStringLiteral("10.213.%1.").arg(base >> 8);
        m_nearAddr = net + QString::number((base & 255) + 1);
        m_farAddr = net + QString::number((base & 255) + 2);
        for (const QStringList &c :
             {QStringList{"netns", "add", m_ns},
              {"link", "add", m_near, "type", "veth", "peer", "name", m_far, "netns", m_ns},
              {"addr", "add", m_nearAddr + "/30", "dev", m_near},
              {"link", "set", m_near, "up"},
              {"-n", m_ns, "addr", "add", m_farAddr + "/30", "dev", m_far},
              {"-n", m_ns, "link", "set", m_far, "up"},
              {"-n", m_ns, "link", "set", "lo", "up"}}) {
            QProcess ip;
            ip.setProcessChannelMode(QProcess::MergedChannels);
            ip.start(QStringLiteral("ip"), c);
            if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit ||
                ip.exitCode() != 0) {
                error = QStringLiteral("ip %1: %2 (the test needs root and iproute2)")
                            .arg(c.join(' '), QString::fromLocal8Bit(ip.readAll()).trimmed());
                return;
            }
        }
    }
    ~DroppingLink() {
        // The far end goes with its namespace, and the near end with it.
        QProcess::execute(QStringLiteral("ip"), {"netns", "del", m_ns});
    }

    QString farAddress() const { return m_farAddr; }

    // A TCP socket listening on the far end's address, on a port of the system's choice.
    int listenFar() const {
        int fd = -1;
        std::thread([&] {
            // Only this thread enters the namespace; the socket stays in it.
            const int ns =
                ::open(QFile::encodeName("/run/netns/" + m_ns).constData(), O_RDONLY | O_CLOEXEC);
            if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
                if (ns >= 0)
                    ::close(ns);
                return;
            }
            ::close(ns);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            ::inet_pton(AF_INET, m_farAddr.toLatin1().constData(), &a.sin_addr);
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
                            ::listen(fd, 8) != 0)) {
                ::close(fd);
                fd = -1;
            }
        }).join();
        return fd;
    }

    // Every packet dropped, both ways (or passed again). Callable from any thread.
    bool drop(bool on) const {
        const QString add = on ? QStringLiteral("add") : QStringLiteral("del");
        const QString rule = on ? QStringLiteral(" root pfifo limit 0") : QStringLiteral(" root");
        const QString near = QStringLiteral("tc qdisc %1 dev %2%3").arg(add, m_near, rule);
        const QString far =
            QStringLiteral("tc -n %1 qdisc %2 dev %3%4").arg(m_ns, add, m_far, rule);
        if (std::system(near.toLatin1().constData()) != 0 ||
            std::system(far.toLatin1().constData()) != 0)
            return false;
        if (on)
            return true;
        // While every packet went, each end gave up finding the other's hardware address; the
        // failed entries go, so that the next packet asks afresh instead of failing at once
        // ("No route to host").
        const QString flushNear = QStringLiteral("ip neigh flush dev %1").arg(m_near);
        const QString flushFar = QStringLiteral("ip -n %1 neigh flush dev %2").arg(m_ns, m_far);
        return std::system(flushNear.toLatin1().constData()) == 0 &&
               std::system(flushFar.toLatin1().constData()) == 0;
    }

private:
    QString m_ns, m_near, m_far, m_nearAddr, m_farAddr;
};

// The administrator's look at the server from any thread: a connection of its own.
class ServerView {
public:
    explicit ServerView(const QString &database)
        : m_name(QStringLiteral("server_view_%1").arg(quintptr(this), 0, 16)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(qEnvironmentVariable("TABEL_TEST_HOST"));
        db.setDatabaseName(database);
        db.setUserName(QStringLiteral("sys"));
        db.open();
    }
    ~ServerView() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QVariant value(const QString &sql) const {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        return q.exec(sql) && q.next() ? q.value(0) : QVariant();
    }
    // Waits for the server (its own timeouts, a backend ending) until the value is as expected.
    bool waitFor(const QString &sql, const QVariant &expected, int ms = 30000) const {
        const QDeadlineTimer deadline(ms);
        while (value(sql) != expected) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

private:
    QString m_name;
};

const QDate StalledDay(2026, 11, 20);
const QDate CutDay(2026, 12, 3);
const QDate SwallowedDay(2026, 12, 7);
const QDate DroppedDay(2026, 12, 9);

}  // namespace

class TstLinkBounds : public DbTest {
    Q_OBJECT
    std::unique_ptr<LinkProxy> proxy;
    std::unique_ptr<TDataModule6> linked;  // the program, through the proxy
    int product = 0, op = 0, worker = 0;

    PositionRecord position(const QDate &day, qint64 quantity) const {
        return {worker, product, op, Decimal(10), quantity, 0, 1, day, 1, 0};
    }
    int rowsOn(const QDate &day) {
        return sqlValue(*dm, QStringLiteral("select count(*) from accounts_dep.smena where "
                                            "w_id=%1 and data='%2'")
                                 .arg(worker)
                                 .arg(day.toString(Qt::ISODate)))
            .toInt();
    }
    int backend() {
        // Through the data layer: a link lost before connects again.
        return linked
            ->lookup(QStringLiteral("select pg_backend_pid() as pid"), QStringLiteral("pid"))
            .toInt();
    }

private slots:
    void initTestCase() {
        openDatabase();  // the fixtures' way in, past the proxy
        const int type = sqlValue(*dm, QStringLiteral("insert into accounts_dep.vid_oper(vid) "
                                                      "values ('Сборка') returning id"))
                             .toInt();
        op = fixture::operation(*dm, QStringLiteral("Тумба"), type, &product);
        worker = fixture::worker(*dm, QStringLiteral("Иванов И.И."));

        proxy = std::make_unique<LinkProxy>(db->host() + QStringLiteral("/.s.PGSQL.5432"));
        connection::Settings s;
        s.server = QStringLiteral("127.0.0.1");
        s.port = QString::number(proxy->port());
        s.database = db->name();
        s.user = TestDb::defaultLogin();
        linked = std::make_unique<TDataModule6>();
        linked->connectTo(connection::connectionStringFor(s));
        DataModule6 = linked.get();
        // The program's bounds as they are, the one on idling inside a transaction shortened for
        // the test: the server ends a stalled save's session after 2 s instead of 15 s.
        QStringList start = session::startStatementsOf(linked->ADO_DB);
        start << QStringLiteral("SET idle_in_transaction_session_timeout = '2s'");
        session::setStartStatements(linked->ADO_DB, start);
        session::runStartStatements(linked->ADO_DB);
        QCOMPARE(proxy->accepted(), 1);  // the program's link goes through the proxy
        QCOMPARE(sessionValue(*linked, "show lock_timeout").toString(), QStringLiteral("10s"));
    }

    // The link stalls after the save has taken its locks and before its row reaches the server.
    // The server ends the session by its own bound and releases the locks; another workstation
    // closes the month meanwhile; when the link comes back the save ends with the program's
    // message, nothing of it written, and the next save sees the month closed.
    void stalledSave() {
        const int pid = backend();
        proxy->armOn(RowInsert, LinkProxy::Action::Stall);

        struct Seen {
            QString atStall, closing, after;
            int locksAtStall = 0, sessionsAfter = -1, locksAfter = -1;
        };
        auto other = std::async(std::launch::async, [this, pid] {
            Seen seen;
            // Whatever happens here, the stalled save is let go in the end.
            const auto release = qScopeGuard([this] { proxy->resume(); });
            if (!proxy->waitFired(60000))
                return seen;
            const ServerView server(db->name());
            seen.atStall =
                server
                    .value(
                        QStringLiteral("select state from pg_stat_activity where pid=%1").arg(pid))
                    .toString();
            seen.locksAtStall = server
                                    .value(QStringLiteral("select count(*) from pg_locks where "
                                                          "pid=%1 and locktype='advisory'")
                                               .arg(pid))
                                    .toInt();
            // Another workstation closes the month the stalled save holds shared: it waits for
            // the lock, within its own lock timeout, until the server ends the stalled session.
            TDataModule6 office;
            try {
                office.connectTo(db->connectionString());
                monthclosing::closeMonth(office, StalledDay.month(), StalledDay.year(),
                                         QStringLiteral("Бухгалтерия"));
            } catch (const Refusal &e) {
                seen.closing = e.text();
            } catch (const DbError &e) {
                seen.closing = userText(e);
            }
            server.waitFor(
                QStringLiteral("select count(*) from pg_stat_activity where pid=%1").arg(pid), 0);
            seen.sessionsAfter =
                server
                    .value(QStringLiteral("select count(*) from pg_stat_activity where pid=%1")
                               .arg(pid))
                    .toInt();
            seen.locksAfter =
                server.value(QStringLiteral("select count(*) from pg_locks where pid=%1").arg(pid))
                    .toInt();
            return seen;
        });

        QString shown;
        try {
            writePosition(*linked, position(StalledDay, 5));
        } catch (const ConnectionLost &e) {
            shown = userText(e);
        } catch (const DbError &e) {
            shown = QStringLiteral("not a lost link: ") + userText(e) + e.serverText();
        }
        proxy->giveUp();
        const Seen seen = other.get();

        QCOMPARE(seen.atStall, QStringLiteral("idle in transaction"));
        QVERIFY(seen.locksAtStall >= 5);  // worker, product, operation, month, row key
        QCOMPARE(seen.closing, QString());
        QCOMPARE(seen.sessionsAfter, 0);
        QCOMPARE(seen.locksAfter, 0);
        QCOMPARE(shown, servermessages::textFor(QStringLiteral("25P03"), QString()));
        QVERIFY(shown.startsWith(QStringLiteral("Сохранение не записано")));
        QCOMPARE(rowsOn(StalledDay), 0);
        QVERIFY(monthclosing::isClosed(*dm, StalledDay));

        // The next action connects again by itself and hears of the closed month.
        ScriptedPrompter p;
        guarded([&] { writePosition(*linked, position(StalledDay, 5)); });
        QCOMPARE(p.texts(),
                 QStringList{MonthClosed::textFor(StalledDay.month(), StalledDay.year())});
        QVERIFY(backend() != pid);
        QCOMPARE(rowsOn(StalledDay), 0);
    }

    // The link swallows everything from the save's row on and never answers again (a proxy or
    // a firewall that hangs), while its kernel still acknowledges every byte and every
    // keepalive: TCP sees nothing wrong. The workstation gives the link up by its own bound:
    // the save ends with the program's message within the bound, nothing of it is written, and
    // the next action connects again.
    void swallowedSave() {
        QVERIFY(session::reconnect(linked->ADO_DB));
        const int pid = backend();
        proxy->armOn(RowInsert, LinkProxy::Action::Stall);
        ScriptedPrompter p;
        QElapsedTimer took;
        took.start();
        guarded([&] { writePosition(*linked, position(SwallowedDay, 4)); });
        const qint64 ms = took.elapsed();
        QVERIFY(proxy->waitFired(0));
        qInfo("swallowed link: the save ended with its message after %.1f s", ms / 1000.0);
        QCOMPARE(p.texts(), QStringList{ConnectionLost::text()});
        QVERIFY(ms >= linkwatch::boundMs(linkwatch::Kind::Save) - 1000);
        QVERIFY(ms < 35000);
        // The server has ended the session the save left idle in its transaction.
        QVERIFY(
            ServerView(db->name())
                .waitFor(
                    QStringLiteral("select count(*) from pg_stat_activity where pid=%1").arg(pid),
                    0));
        QCOMPARE(rowsOn(SwallowedDay), 0);

        p.clear();
        guarded([&] { writePosition(*linked, position(SwallowedDay, 4)); });
        QCOMPARE(p.texts(), QStringList());
        QCOMPARE(rowsOn(SwallowedDay), 1);
        QVERIFY(backend() != pid);
    }

    // The link is cut in the middle of a save: the program says the link is lost, the server
    // has nothing of the save, and the next save connects again and is written once.
    void droppedSave() {
        // Statements stay prepared on their connection: on a fresh one the save's insert goes
        // out with its text, where the proxy can see it.
        QVERIFY(session::reconnect(linked->ADO_DB));
        const int pid = backend();
        proxy->armOn(RowInsert, LinkProxy::Action::Drop);
        ScriptedPrompter p;
        guarded([&] { writePosition(*linked, position(CutDay, 7)); });
        QVERIFY(proxy->waitFired(0));
        QCOMPARE(p.texts(), QStringList{ConnectionLost::text()});
        QVERIFY(p.shown[0].details.contains(QLatin1String("server closed the connection")));
        // The server notices the end of the link and rolls the save back.
        QVERIFY(
            ServerView(db->name())
                .waitFor(
                    QStringLiteral("select count(*) from pg_stat_activity where pid=%1").arg(pid),
                    0));
        QCOMPARE(rowsOn(CutDay), 0);
        QVERIFY(fixture::shiftCell(*dm, worker, 1, CutDay).isNull());

        p.clear();
        guarded([&] { writePosition(*linked, position(CutDay, 7)); });
        QCOMPARE(p.texts(), QStringList());
        QCOMPARE(rowsOn(CutDay), 1);
        QVERIFY(!fixture::shiftCell(*dm, worker, 1, CutDay).isNull());

        // A link cut between two actions is not even noticed.
        const int before = backend();
        proxy->dropAll();
        QVERIFY(ServerView(db->name())
                    .waitFor(QStringLiteral("select count(*) from pg_stat_activity where pid=%1")
                                 .arg(before),
                             0));
        QCOMPARE(linked
                     ->lookup(QStringLiteral("select count(*) as n from accounts_dep.smena where "
                                             "data='2026-12-03'"),
                              QStringLiteral("n"))
                     .toInt(),
                 1);
        QVERIFY(backend() != before);
    }
    // "tabel export" reading the month through a link that swallows its statement ends too,
    // by the reading bound (shortened here to 3 s), refused, and leaves no folder or file.
    void swallowedExport() {
        linkwatch::setBounds(0, 3000);
        const auto ownBounds = qScopeGuard([] { linkwatch::setBounds(0, 0); });
        proxy->armOn(QByteArrayLiteral("from accounts_dep.fatigue where d_date"),
                     LinkProxy::Action::Stall);
        QTemporaryDir out;
        const QString papers = out.filePath(QStringLiteral("papers"));
        QElapsedTimer took;
        took.start();
        const int code =
            export_command::run({"--month", "12.2026", "--what", "hours", "--out", papers, "--host",
                                 "127.0.0.1", "--port", QString::number(proxy->port()), "--user",
                                 TestDb::defaultLogin(), db->name()});
        const qint64 ms = took.elapsed();
        QVERIFY(proxy->waitFired(0));
        QCOMPARE(code, 1);
        QVERIFY2(ms >= 3000 && ms < 10000, qPrintable(QString::number(ms)));
        QVERIFY(!QDir(papers).exists());
    }

    // Every packet is dropped, both ways, from the moment the save's row goes out: a network
    // of the test's own whose link drops all it is given, the server behind it. "Запись" ends
    // with the program's message within about half a minute, what was typed stays in the
    // dialog, the server ends the save's session with nothing written, and once the network is
    // back the same press connects again and saves once.
    void droppedPackets() {
        const DroppingLink net;
        QVERIFY2(net.error.isEmpty(), qPrintable(net.error));
        const int listening = net.listenFar();
        QVERIFY(listening >= 0);
        LinkProxy far(db->host() + QStringLiteral("/.s.PGSQL.5432"), listening);
        connection::Settings s;
        s.server = net.farAddress();
        s.port = QString::number(far.port());
        s.database = db->name();
        s.user = TestDb::defaultLogin();
        TDataModule6 remote;
        remote.connectTo(connection::connectionStringFor(s));
        QCOMPARE(far.accepted(), 1);
        const int pid =
            remote.lookup(QStringLiteral("select pg_backend_pid() as pid"), QStringLiteral("pid"))
                .toInt();

        ScriptedPrompter p;
        PositionDialog dlg(&remote);
        dlg.choosers.worker = [this] {
            return std::optional<ChosenWorker>({worker, QStringLiteral("Иванов И.И.")});
        };
        dlg.choosers.operation = [this](const JournalContext &, int) {
            return std::optional<PositionOperation>(
                {product, op, Decimal(10), Decimal(10), QStringLiteral("Тумба; Сборка")});
        };
        DataSet *journal = remote.smenaQuery(2);
        journal->Close();
        journal->setParam(QStringLiteral("data"), DroppedDay);
        journal->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
        journal->Open();
        dlg.prepareAdd({journal, DroppedDay, 2, false});
        dlg.onChooseWorker();
        dlg.onChooseOperation();
        dlg.Edit3->setText(QStringLiteral("7"));
        dlg.Edit6->setText(QStringLiteral("3"));
        QCOMPARE(p.texts(), QStringList());

        bool dropping = false;
        far.armOn(RowInsert, LinkProxy::Action::Stall, [&] { dropping = net.drop(true); });
        QElapsedTimer took;
        took.start();
        dlg.Button1->click();
        const qint64 ms = took.elapsed();
        QVERIFY(far.waitFired(0));
        QVERIFY(dropping);
        qInfo("dropped packets: the save ended with its message after %.1f s", ms / 1000.0);
        QCOMPARE(p.texts(), QStringList{ConnectionLost::text()});
        QVERIFY(ms < 35000);
        QCOMPARE(dlg.Edit3->text(), QStringLiteral("7"));
        QCOMPARE(dlg.Edit6->text(), QStringLiteral("3"));
        QVERIFY(dlg.Button1->isEnabled());
        QVERIFY(
            ServerView(db->name())
                .waitFor(
                    QStringLiteral("select count(*) from pg_stat_activity where pid=%1").arg(pid),
                    0));
        QCOMPARE(rowsOn(DroppedDay), 0);

        QVERIFY(net.drop(false));
        p.clear();
        dlg.Button1->click();
        QVERIFY2(p.shown.isEmpty(),
                 qPrintable(p.texts().join('|') + " / " +
                            (p.shown.isEmpty() ? QString() : p.shown[0].details)));
        QCOMPARE(rowsOn(DroppedDay), 1);
        QCOMPARE(far.accepted(), 2);
    }
};

QTEST_MAIN(TstLinkBounds)
#include "tst_link_bounds.moc"
