/*
 * Puts screens on the change notices from other workstations. followLiveChanges() starts one
 * LiveUpdates listener on the data module's connection and hands it to each follow function. Each
 * follow function creates a LiveRefresh with the window and two callbacks: an interest test on a
 * LiveChange and a refresh that reads the screen's data again. The journal's two callbacks share a
 * set of touched shifts: the test collects them and the refresh reopens just those.
 */
#include "app/live_screens.h"

#include <QComboBox>
#include <QDateEdit>
#include <QSet>
#include <QTableView>
#include <memory>

#include "app/forms.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "data/live_updates.h"
#include "maintenance/maintenance_list.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/month_overview_window.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "ui/dataset_model.h"
#include "ui/live_refresh.h"
#include "ui/month_year.h"

namespace {

// A row of a grid over a data set, named by the fields of its key that the data set has.
std::function<QVariant(int)> keyOfRows(QTableView *view, const QStringList &fields) {
    // Fields missing from the data set are skipped, so one key list serves every timesheet. A row
    // with 12 in id and 7 in w_id, and no other key field, gives "12|7". With no model or no data
    // set the key is empty.
    return [view, fields](int row) -> QVariant {
        const auto *m = qobject_cast<const DataSetModel *>(view->model());
        if (!m || !m->dataSet())
            return {};
        QStringList parts;
        for (const QString &f : fields)
            if (m->dataSet()->fieldIndex(f) >= 0)
                parts << DataSetModel::displayText(m->dataSet()->value(row, f));
        return parts.isEmpty() ? QVariant() : QVariant(parts.join(QLatin1Char('|')));
    };
}

const QStringList TimesheetKey{QStringLiteral("id"), QStringLiteral("w_id"),
                               QStringLiteral("i_type"), QStringLiteral("i_night"),
                               QStringLiteral("id_nom")};

// The journal: the queries of the shown date whose shift a change touched; the one in the grid
// keeps its row (by key) and scroll position.
void followJournal(MainWindow *f, TDataModule6 *dm, LiveUpdates *live) {
    auto shifts = std::make_shared<QSet<int>>();
    const auto interest = [dm, shifts](const LiveChange &c) {
        const QDate shown = dm->Smena1->param(QStringLiteral("data")).toDate();
        if (c.everything) {
            *shifts << 1 << 2 << 3 << 4;
            return true;
        }
        if (!c.touchesDay(LiveChange::Journal, shown))
            return false;
        *shifts << std::clamp(c.shift, 1, 4);
        return true;
    };
    const auto refresh = [f, dm, shifts] {
        // std::exchange empties the set before reopening, so changes announced meanwhile collect
        // for the next refresh.
        const QSet<int> touched = std::exchange(*shifts, {});
        for (int s : touched) {
            DataSet *q = dm->smenaQuery(s);
            // Closed queries are skipped; only the query of the current shift keeps its row and
            // scroll position.
            if (!q->Active())
                continue;
            if (s == f->CurrentShift)
                reopenKeepingPlace(f->DBGrid2, q, QStringLiteral("id"));
            else
                q->Reopen();
        }
    };
    new LiveRefresh(f, live, interest, refresh);
}

bool monthShown(const LiveChange &c, QComboBox *month, QComboBox *year) {
    return c.touchesMonth(monthyear::chosenYear(year), monthyear::chosenMonth(month));
}

void followTimesheets(Forms &f, LiveUpdates *live) {
    ShiftTimesheet *shifts = f.Form19.get();
    new LiveRefresh(
        shifts, live,
        [shifts](const LiveChange &c) { return c.touchesMonth(shifts->year(), shifts->month()); },
        [shifts] {
            QTableView *g1 = shifts->DBGrid1, *g2 = shifts->DBGrid2, *g3 = shifts->DBGrid3;
            // The nesting wraps the single onRefresh() in all three grids' refreshKeepingPlace
            // calls, so each grid keeps its place around the same refresh.
            refreshKeepingPlace(
                g1,
                [&] {
                    refreshKeepingPlace(
                        g2,
                        [&] {
                            refreshKeepingPlace(
                                g3, [&] { shifts->onRefresh(); }, keyOfRows(g3, TimesheetKey));
                        },
                        keyOfRows(g2, TimesheetKey));
                },
                keyOfRows(g1, TimesheetKey));
        });

    PieceWorkTimesheet *piece = f.Form27.get();
    new LiveRefresh(
        piece, live,
        [piece](const LiveChange &c) { return c.touchesMonth(piece->year(), piece->month()); },
        [piece] {
            // Without a current query there is nothing to read again.
            if (!piece->CurrentQuery27)
                return;
            refreshKeepingPlace(
                piece->DBGrid, [piece] { piece->onRefresh(); },
                keyOfRows(piece->DBGrid, TimesheetKey));
        });

    GroupTimesheet *groups = f.Form31.get();
    new LiveRefresh(
        groups, live,
        [groups](const LiveChange &c) { return monthShown(c, groups->ComboBox1, groups->cb_year); },
        [groups] {
            // A missing or closed query leaves the grid as it is.
            if (!groups->CurrentQuery31 || !groups->CurrentQuery31->Active())
                return;
            refreshKeepingPlace(groups->DBGridEh1, [groups] { groups->onRefresh(); });
        });

    PayrollSummary *pay = f.Form30.get();
    new LiveRefresh(
        pay, live,
        [pay](const LiveChange &c) { return monthShown(c, pay->ComboBox1, pay->cb_year); },
        [pay] {
            if (!pay->H_Tabel->Active())
                return;
            refreshKeepingPlace(pay->DBGridEh1, [pay] { pay->onRefresh(); });
        });
}

// The maintenance works of the day shown.
void followMaintenance(Forms &f, LiveUpdates *live) {
    MaintenanceList *list = f.Form25.get();
    new LiveRefresh(
        list, live,
        [list](const LiveChange &c) {
            return c.touchesDay(LiveChange::Hourly, list->DTPcker1->date());
        },
        [list] {
            // The list is reopened only while its query is open.
            if (list->fatigue->Active())
                reopenKeepingPlace(list->DBGrid1, list->fatigue, QStringLiteral("id"));
        });
}

// The month in charts: its month and the three before it, which its pay compares.
void followOverview(Forms &f, LiveUpdates *live) {
    MonthOverviewWindow *w = f.overview.get();
    new LiveRefresh(
        w, live,
        [w](const LiveChange &c) {
            // A year of zero or less is taken as no month, so every change is ignored.
            if (w->year() <= 0)
                return false;
            const QDate first(w->year(), w->month(), 1);
            // back runs from 0 to 3. For March of a year it tests March, February and January of
            // that year and December of the year before, because addMonths crosses the year.
            for (int back = 0; back < 4; ++back) {
                const QDate d = first.addMonths(-back);
                if (c.touchesMonth(d.year(), d.month()))
                    return true;
            }
            return false;
        },
        [w] { w->load(); });
}

}  // namespace

void followLiveChanges(Forms &f) {
    TDataModule6 *dm = f.DataModule6.get();
    // The listener is parented to the data module. The refresh objects get their windows as first
    // argument and are not kept here.
    auto *live = new LiveUpdates(dm->ADO_DB, dm);
    live->setObjectName(QStringLiteral("LiveUpdates"));
    live->start();
    followJournal(f.Form1.get(), dm, live);
    followTimesheets(f, live);
    followMaintenance(f, live);
    followOverview(f, live);
}
