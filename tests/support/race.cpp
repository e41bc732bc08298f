/*
 * Runs a piece of database work on a connection of its own in a separate thread, and polls the
 * server's pg_stat_activity until a backend shows a lock wait. The constructor blocks until the
 * thread has connected or failed, so pid() is settled before the test goes on. finish() joins the
 * thread and returns its error text, and the destructor calls it. State is held through a
 * shared_ptr that the thread also captures.
 */
#include "support/race.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <exception>

#include "data/data_module.h"
#include "support/test_db.h"

namespace race {

struct Workstation::State {
    std::atomic<int> pid{0};
    std::atomic<bool> connecting{true};
    QString error;  // read once the thread has ended
};

Workstation::Workstation(const QString &connectionString, std::function<void(TDataModule6 &)> work)
    : m_state(std::make_shared<State>()) {
    m_thread = std::thread([state = m_state, connectionString, work] {
        try {
            TDataModule6 dm;
            dm.connectTo(connectionString);
            state->pid = sessionValue(dm, QStringLiteral("select pg_backend_pid()")).toInt();
            // Cleared before the work starts, so the constructor returns while the work is still
            // running.
            state->connecting = false;
            work(dm);
        } catch (const std::exception &e) {
            state->error = QString::fromUtf8(e.what());
        } catch (...) {
            state->error = QStringLiteral("<not a std::exception>");
        }
        // Cleared again after the catch blocks, so the constructor's wait also ends when
        // connecting threw.
        state->connecting = false;
    });
    while (m_state->connecting) QThread::msleep(1);
}

Workstation::~Workstation() {
    finish();
}

int Workstation::pid() const {
    return m_state->pid;
}

QString Workstation::finish() {
    if (m_thread.joinable())
        m_thread.join();
    return m_state->error;
}

namespace {

bool waitForLockWait(TDataModule6 &observer, const QString &whose) {
    const QString sql = QStringLiteral(
                            "select count(*) from pg_stat_activity where wait_event_type='Lock' "
                            "and datname=current_database()") +
                        whose;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (sqlValue(observer, sql).toInt() > 0)
            return true;
        QThread::msleep(5);
    }
    return false;
}

}  // namespace

bool waitsOnLock(TDataModule6 &observer, int pid) {
    // A pid of 0 means the connection never came up, so the answer is false at once instead of
    // after the ten-second poll.
    return pid != 0 && waitForLockWait(observer, QStringLiteral(" and pid=%1").arg(pid));
}

bool anyWaitsOnLock(TDataModule6 &observer) {
    return waitForLockWait(observer, QString());
}

}  // namespace race
