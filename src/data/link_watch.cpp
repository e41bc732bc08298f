#include "data/link_watch.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "data/session.h"
#include "data/transaction.h"

namespace linkwatch {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int SaveBoundMs = 30000;
constexpr int ReadBoundMs = 60000;

std::atomic<int> saveBound{0}, readBound{0};
std::atomic<int> givenUpCount{0};

// One wait: the link's socket (and what the socket is, so that a number the owner closed and
// the system gave to another socket meanwhile is never touched), when the wait began, its bound.
struct Watched {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    Clock::time_point started;
    milliseconds bound{0};
};

// How long ago the link last brought data from the server, as the kernel counts it; none for a
// link that is not TCP (a local socket does not stall).
std::optional<milliseconds> sinceReceived(int fd) {
    tcp_info info{};
    socklen_t len = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0)
        return std::nullopt;
    return milliseconds(info.tcpi_last_data_recv);
}

bool sameSocket(const Watched &w) {
    struct stat st {};
    return fstat(w.fd, &st) == 0 && st.st_dev == w.dev && st.st_ino == w.ino;
}

// The thread that watches every wait of the program.
class Watchdog {
public:
    static Watchdog &instance() {
        static Watchdog w;
        return w;
    }

    quint64 add(const Watched &w) {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
        const quint64 id = ++m_next;
        m_waits.emplace(id, w);
        // The thread sleeps until the nearest bound: woken only when this one comes sooner.
        if (w.started + w.bound < m_wakeAt)
            m_cv.notify_all();
        return id;
    }

    void remove(quint64 id) {
        std::lock_guard lock(m_mutex);
        m_waits.erase(id);
    }

    ~Watchdog() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void loop() {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = now + std::chrono::hours(1);
            for (auto it = m_waits.begin(); it != m_waits.end();) {
                const Watched &w = it->second;
                Clock::time_point due = w.started + w.bound;
                if (due <= now) {
                    // The bound counts the server's silence: data still coming (a large result
                    // over a slow link) moves it on.
                    const auto since = sinceReceived(w.fd);
                    if (since && *since < w.bound) {
                        due = now + (w.bound - *since);
                    } else {
                        // The owner's wait ends at once: its next read finds the link closed.
                        if (sameSocket(w)) {
                            ::shutdown(w.fd, SHUT_RDWR);
                            ++givenUpCount;
                        }
                        it = m_waits.erase(it);
                        continue;
                    }
                }
                next = std::min(next, due);
                ++it;
            }
            m_wakeAt = next;
            m_cv.wait_until(lock, next);
            m_wakeAt = Clock::time_point::min();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_thread;
    std::map<quint64, Watched> m_waits;
    quint64 m_next = 0;
    bool m_stop = false;
    // When the thread wakes next by itself; while it is awake, at once (min).
    Clock::time_point m_wakeAt = Clock::time_point::min();
};

}  // namespace

int boundMs(Kind kind) {
    if (kind == Kind::Save)
        return saveBound > 0 ? saveBound.load() : SaveBoundMs;
    return readBound > 0 ? readBound.load() : ReadBoundMs;
}

void setBounds(int saveMs, int readMs) {
    saveBound = saveMs;
    readBound = readMs;
}

int givenUp() {
    return givenUpCount;
}

Wait::Wait(const QSqlDatabase &db, Kind kind) {
    pg_conn *conn = db.isOpen() ? session::libpqHandle(db) : nullptr;
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return;
    Watched w;
    w.fd = PQsocket(conn);
    struct stat st {};
    if (w.fd < 0 || fstat(w.fd, &st) != 0)
        return;
    w.dev = st.st_dev;
    w.ino = st.st_ino;
    if (kind == Kind::Auto)
        kind = Transaction::isOpen(db) ? Kind::Save : Kind::Read;
    w.bound = milliseconds(boundMs(kind));
    w.started = Clock::now();
    m_id = Watchdog::instance().add(w);
}

Wait::~Wait() {
    if (m_id)
        Watchdog::instance().remove(m_id);
}

}  // namespace linkwatch
