#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A link between the program and the server for the benchmarks: a proxy on a local socket of
// its own directory that passes every byte on to the server's socket, counts the turns of talk
// (each time the client speaks again after the server has answered: one round trip), and can
// hold each packet a while in each direction to make a slow link out of the loopback.
class LinkProxy {
public:
    // Listens in listenDir (as a server's socket directory, port 5432) and passes on to the
    // server whose socket is in serverDir.
    LinkProxy(const QString &serverDir, const QString &listenDir);
    ~LinkProxy();
    LinkProxy(const LinkProxy &) = delete;
    LinkProxy &operator=(const LinkProxy &) = delete;

    // How long each packet is held, each way, in microseconds (0: passed on at once).
    void setDelayUs(int us) { m_delayUs = us; }
    // Round trips since the proxy started, over all its connections.
    long turns() const { return m_turns; }

private:
    struct Link;
    void acceptLoop();
    void pump(int from, int to, Link *link, bool fromClient);

    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_delayUs{0};
    std::atomic<long> m_turns{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Link>> m_links;
};
