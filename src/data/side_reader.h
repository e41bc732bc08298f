#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A read run beside the data module's connection: on a connection of its own, made from the
// same connection string (the same login, so the same rights) with the same start statements,
// in a thread of its own. The server works on it while the window's thread waits for its main
// statement on the other connection: two backends at once instead of one after the other. The
// rows are read as a data set reads them (the same statement, values and reading); nothing is
// written and no transaction is held. A read that cannot be had there (the connection cannot be
// made, the link or the statement fails) gives nothing, and the caller runs the statement on its
// own connection, where a failure is reported as every other.
class SideReader {
public:
    struct Rows {
        QStringList fields;
        QVector<QVector<QVariant>> values;  // by row, then field
    };

    // A read begun, taken once. One not begun (no connection string) gives nothing.
    class Pending {
    public:
        Pending() = default;
        // Waits for the read to end and gives its rows; false when it failed or was not begun.
        bool take(Rows &rows);

    private:
        friend class SideReader;
        struct State {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            bool read = false;
            Rows rows;
        };
        std::shared_ptr<State> m_state;
    };

    explicit SideReader(const QString &name);
    ~SideReader();  // the read under way ends, the connection closes, the thread ends
    SideReader(const SideReader &) = delete;
    SideReader &operator=(const SideReader &) = delete;

    // What the side connection is made from: the data module's connection string and the
    // statements its session starts with (a login adds its own); a change makes it again at the
    // next read. An empty string ends reading beside and closes the connection.
    void setConnection(const QString &connectionString, const QStringList &startStatements);
    Pending begin(const QString &statement, const QVariantMap &values);
    // The reads done on the side connection and those that gave nothing (for tests).
    int readsDone() const;
    int readsFailed() const;

private:
    class Connection;
    void loop();
    void post(std::function<void(Connection &)> task);

    const QString m_name;
    QString m_connectionString;
    QStringList m_startStatements;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void(Connection &)>> m_tasks;
    bool m_stop = false;
    int m_done = 0;
    int m_failed = 0;
    // Since the side connection could not be made; no read beside is begun for a while then.
    QElapsedTimer m_connectFailedAt;
    static constexpr qint64 RetryAfterMs = 60000;
    std::thread m_thread;
};
