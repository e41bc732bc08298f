#pragma once

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <functional>

#include "data/live_updates.h"

class DataSet;
class QTableView;
class QWidget;

// Keeps a screen up to date with the changes other workstations make: when a change touches
// what the screen shows, the screen reads it again once a burst of changes has settled (200 ms).
// A screen that is hidden is left alone (it reads afresh when opened); a screen under a dialog
// shown over it waits until the dialog is closed, so nothing changes under the user's hands.
class LiveRefresh : public QObject {
    Q_OBJECT
public:
    using Interest = std::function<bool(const LiveChange &)>;
    static constexpr int SettleMs = 200;

    LiveRefresh(QWidget *screen, LiveUpdates *live, Interest interest,
                std::function<void()> refresh);

    // A change is waiting to be read: the settling time runs, or a dialog lies over the screen.
    bool pending() const { return m_pending; }
    // Read again right now when the screen is free (tests, and a dialog that just closed).
    void flush();

signals:
    void refreshed();
    // The screen was due to be read again but a dialog lies over it.
    void deferred();

private:
    void note(const LiveChange &change);
    QWidget *m_screen;
    Interest m_interest;
    std::function<void()> m_refresh;
    QTimer m_timer;
    bool m_pending = false;
};

// Reads a grid's data set again keeping the user's place: the current row by its key (by its
// number when the row is gone), the current column and the scroll position.
void reopenKeepingPlace(QTableView *view, DataSet *ds, const QString &keyField);
// The same for a grid that reads its rows by other means: refresh() reloads it; rows are found
// again by keyOf (an invalid key: by number).
void refreshKeepingPlace(QTableView *view, const std::function<void()> &refresh,
                         const std::function<QVariant(int row)> &keyOf = {});
