#pragma once

#include <QSqlDatabase>
#include <QtGlobal>

// The program never waits for the server without end. libpq waits for an answer as long as the
// link stays open, and a link can stay open while nothing comes through it: a proxy or a
// firewall that swallows the traffic, a network that drops every packet. TCP's own bounds do
// not see every such link (keepalives probe only an idle link, the user timeout only data not
// yet acknowledged, and a proxy's kernel acknowledges what it swallows). So every wait of the
// data layer is watched from a thread of its own: when the server has sent nothing for longer
// than the wait's bound, the link is given up (its socket shut), the statement fails as a lost
// connection, and the next action connects again. A transaction cut so is never committed.
namespace linkwatch {

// What a wait is part of: a transaction (a save; its statements are short) or reading. Auto
// asks the connection whether a transaction is open.
enum class Kind { Auto, Save, Read };

// How long the server may stay silent in a wait, in milliseconds: 30 s in a save, so that a
// save ends with its message within about half a minute whatever the link does; 60 s in
// reading, beyond the server's own bound on a statement (ServerStatementBound), so that a
// server that is there always answers first.
int boundMs(Kind kind);
// The bound the program's sessions set on every statement on the server.
inline constexpr const char *ServerStatementBound = "55s";
// For tests: other bounds (0: the program's own).
void setBounds(int saveMs, int readMs);

// Watches the connection's link while the object lives. Nested waits on one connection are
// allowed; each keeps its own bound.
class Wait {
public:
    explicit Wait(const QSqlDatabase &db, Kind kind = Kind::Auto);
    ~Wait();
    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;

private:
    quint64 m_id = 0;
};

// The links given up since the program started (for tests and the log).
int givenUp();

}  // namespace linkwatch
