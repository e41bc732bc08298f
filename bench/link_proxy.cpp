/*
 * Relays connections between a listening Unix socket and the server's socket, adding an optional
 * delay and counting round trips. An acceptor thread polls the listening socket, connects each
 * accepted client to the server, and starts two pump threads per connection, one for each
 * direction. Each pump hands what it reads to its own writer thread through a queue whose entries
 * carry a due time. The client-side pump counts a turn from the link's answered flag, which both
 * pumps share. The destructor stops accepting, then shuts down every socket so that blocked reads
 * return, and only then joins and closes.
 */
#include "link_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace {

// The path is dir plus "/.s.PGSQL.5432". It throws unless the path and its terminating NUL fit in
// sun_path, which is why size()+1 bytes are copied.
sockaddr_un socketAddress(const QString &dir) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray path = (dir + QStringLiteral("/.s.PGSQL.5432")).toLocal8Bit();
    if (path.size() >= int(sizeof(a.sun_path)))
        throw std::runtime_error("socket path too long");
    std::memcpy(a.sun_path, path.constData(), path.size() + 1);
    return a;
}

// Loops over partial writes. A zero or failed write returns false, so the caller stops passing
// data on.
bool writeAll(int fd, const char *data, ssize_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w <= 0)
            return false;
        data += w;
        n -= w;
    }
    return true;
}

}  // namespace

struct LinkProxy::Link {
    int client = -1, server = -1;
    // The server has spoken since the client last did: the client's next words start a turn.
    std::atomic<bool> answered{true};
    std::thread up, down;
};

LinkProxy::LinkProxy(const QString &serverDir, const QString &listenDir) {
    m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un a = socketAddress(listenDir);
    ::unlink(a.sun_path);
    if (::bind(m_listen, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 16) != 0)
        throw std::runtime_error("proxy cannot listen");
    const sockaddr_un target = socketAddress(serverDir);
    m_acceptor = std::thread([this, target] {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            // The 100 ms timeout lets the loop see m_stop within about that long.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int c = ::accept(m_listen, nullptr, nullptr);
            if (c < 0)
                continue;
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // When the server cannot be reached, the accepted client is closed and no Link is
            // made.
            if (::connect(s, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
                ::close(c);
                ::close(s);
                continue;
            }
            auto link = std::make_unique<Link>();
            link->client = c;
            link->server = s;
            Link *l = link.get();
            // The raw pointer stays valid because the Link's owner moves into m_links and is only
            // destroyed with the proxy, after both threads are joined.
            l->up = std::thread([this, l] { pump(l->client, l->server, l, true); });
            l->down = std::thread([this, l] { pump(l->server, l->client, l, false); });
            std::lock_guard<std::mutex> lock(m_mutex);
            m_links.push_back(std::move(link));
        }
    });
}

LinkProxy::~LinkProxy() {
    m_stop = true;
    m_acceptor.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &l : m_links) {
        ::shutdown(l->client, SHUT_RDWR);
        ::shutdown(l->server, SHUT_RDWR);
        l->up.join();
        l->down.join();
        ::close(l->client);
        ::close(l->server);
    }
    ::close(m_listen);
}

// Passes one direction on: a reader takes each packet as it comes and a writer passes it on
// once it has been held for the delay, so that a stream of packets is held once, not packet
// after packet.
void LinkProxy::pump(int from, int to, Link *link, bool fromClient) {
    struct Packet {
        std::chrono::steady_clock::time_point due;
        std::vector<char> data;
    };
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Packet> queue;
    bool ended = false;
    std::thread writer([&] {
        for (;;) {
            Packet p;
            {
                std::unique_lock<std::mutex> lock(mutex);
                ready.wait(lock, [&] { return ended || !queue.empty(); });
                // After ended is set, packets still queued are sent first; the loop leaves only
                // when the queue is empty.
                if (queue.empty())
                    break;
                p = std::move(queue.front());
                queue.pop_front();
            }
            std::this_thread::sleep_until(p.due);
            // Each packet's due time is its read time plus the delay. A burst of packets therefore
            // waits about one delay in total, not one delay per packet.
            if (!writeAll(to, p.data.data(), ssize_t(p.data.size())))
                break;
        }
        ::shutdown(to, SHUT_WR);
    });
    std::vector<char> buf(1 << 18);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n <= 0)
            break;
        if (fromClient) {
            // exchange returns the old flag, so only the first read after the server spoke counts.
            // The sequence client, server, client, client gives 2 turns.
            if (link->answered.exchange(false))
                ++m_turns;
        } else {
            link->answered = true;
        }
        std::lock_guard<std::mutex> lock(mutex);
        // The delay is read per packet, so setDelayUs affects only packets read afterwards.
        queue.push_back({std::chrono::steady_clock::now() + std::chrono::microseconds(m_delayUs),
                         std::vector<char>(buf.data(), buf.data() + n)});
        ready.notify_one();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Setting ended under the mutex means the writer cannot miss this wake-up.
        ended = true;
        ready.notify_one();
    }
    writer.join();
}
