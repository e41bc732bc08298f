#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <thread>

class TDataModule6;

// Two workstations at one moment, made certain: one holds its transaction open while the other
// runs in a thread of its own, and the test waits until the server shows the one waiting for the
// other's lock.
namespace race {

// Another workstation: work run at once on a connection of its own (to the database of
// connectionString) in a thread of its own. The object waits for the work to end when it goes.
class Workstation {
public:
    Workstation(const QString &connectionString, std::function<void(TDataModule6 &)> work);
    ~Workstation();
    Workstation(const Workstation &) = delete;
    Workstation &operator=(const Workstation &) = delete;

    // The server process of its connection; 0 when it could not connect.
    int pid() const;
    // Waits for the work to end; the text of the refusal or error it ended with, empty when none.
    QString finish();

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// The server process pid waits for a lock, seen by the administrator on observer's database (a
// bounded wait for a state that must come: false when not within ten seconds).
bool waitsOnLock(TDataModule6 &observer, int pid);
// Some connection to observer's database waits for a lock.
bool anyWaitsOnLock(TDataModule6 &observer);

}  // namespace race
