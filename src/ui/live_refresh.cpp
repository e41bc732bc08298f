/*
 * Batches change notices into one delayed reload of a screen, and reloads a grid while keeping the
 * user's place. note() sets m_pending and starts the single-shot timer. When the timer fires,
 * flush() either reloads, re-arms the timer while a transaction or busy action runs, or waits for
 * ModalStack::closed, which restarts the timer if a change is still pending. refreshKeepingPlace
 * captures a Place, reloads with painting off, then restores it.
 */
#include "ui/live_refresh.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTableView>
#include <QWidget>

#include "core/prompter.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "ui/busy_controls.h"
#include "ui/modal_runner.h"

LiveRefresh::LiveRefresh(QWidget *screen, LiveUpdates *live, Interest interest,
                         std::function<void()> refresh)
    : QObject(screen),
      m_screen(screen),
      m_interest(std::move(interest)),
      m_refresh(std::move(refresh)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(SettleMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveRefresh::flush);
    connect(live, &LiveUpdates::changed, this, &LiveRefresh::note);
    // A flush deferred under a dialog keeps m_pending set with no running timer, so this restart
    // is what reads the change later.
    connect(&ModalStack::instance(), &ModalStack::closed, this, [this] {
        if (m_pending && !m_timer.isActive())
            m_timer.start();
    });
}

void LiveRefresh::note(const LiveChange &change) {
    if (!m_screen->isVisible() || !m_interest(change))
        return;
    m_pending = true;
    // A running timer is not restarted, so the delay counts from the first change of a burst, not
    // the last.
    if (!m_timer.isActive())
        m_timer.start();
}

void LiveRefresh::flush() {
    if (!m_pending)
        return;
    if (!m_screen->isVisible()) {
        m_pending = false;
        return;
    }
    // Under a dialog, or in the middle of an action: later, when the dialog has closed.
    if (ModalStack::covers(m_screen)) {
        emit deferred();
        return;
    }
    // A long action (an export, a rebuild) reads the rows shown while it runs: after it.
    if (Transaction::anyOpen() || BusyControls::running() > 0) {
        // Re-armed, so the check repeats every SettleMs until the action ends.
        m_timer.start();
        return;
    }
    m_pending = false;
    try {
        m_refresh();
    } catch (const ConnectionLost &) {
        // The server is away: the screen is read again once the connection is back.
        m_pending = true;
        return;
    } catch (...) {
        // Rethrows the caught exception inside guarded, which shows it; refreshed is not emitted.
        guarded([] { throw; });
        return;
    }
    emit refreshed();
}

namespace {

struct Place {
    int row = -1;
    int column = 0;
    int h = 0;
    int v = 0;
    QVariant key;
};

Place placeOf(QTableView *view, const std::function<QVariant(int)> &keyOf) {
    Place p;
    p.row = view->currentIndex().row();
    // column() is -1 when there is no current index.
    p.column = std::max(0, view->currentIndex().column());
    p.h = view->horizontalScrollBar()->value();
    p.v = view->verticalScrollBar()->value();
    if (p.row >= 0 && keyOf)
        p.key = keyOf(p.row);
    return p;
}

void restore(QTableView *view, const Place &p, const std::function<QVariant(int)> &keyOf) {
    QAbstractItemModel *m = view->model();
    const int rows = m ? m->rowCount() : 0;
    if (rows > 0 && p.row >= 0) {
        int row = -1;
        // The first row with the same key wins. Without a key or a match, the old row number is
        // clamped to the last row, e.g. old row 12 among 10 rows becomes row 9.
        if (p.key.isValid() && keyOf)
            for (int r = 0; r < rows && row < 0; ++r)
                if (keyOf(r) == p.key)
                    row = r;
        if (row < 0)
            row = std::min(p.row, rows - 1);
        const QModelIndex idx = m->index(row, std::min(p.column, m->columnCount() - 1));
        view->selectionModel()->setCurrentIndex(
            idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // The rows are laid out before the scroll bars can take their old values again.
    view->doItemsLayout();
    view->horizontalScrollBar()->setValue(p.h);
    view->verticalScrollBar()->setValue(p.v);
}

}  // namespace

void refreshKeepingPlace(QTableView *view, const std::function<void()> &refresh,
                         const std::function<QVariant(int)> &keyOf) {
    const Place p = placeOf(view, keyOf);
    // Painting stays off through both the reload and the restore, and is turned back on before an
    // exception is rethrown.
    view->setUpdatesEnabled(false);
    try {
        refresh();
    } catch (...) {
        view->setUpdatesEnabled(true);
        throw;
    }
    restore(view, p, keyOf);
    view->setUpdatesEnabled(true);
}

void reopenKeepingPlace(QTableView *view, DataSet *ds, const QString &keyField) {
    const auto keyOf = [ds, keyField](int row) { return ds->value(row, keyField); };
    refreshKeepingPlace(
        view,
        [ds] {
            // Only a positive record number is set again after reopening.
            const int rec = ds->RecNo();
            ds->Close();
            ds->Open();
            if (rec > 0)
                ds->setRecNo(rec);
        },
        keyOf);
}
