// Every window of the program on the screens shops have: run once per screen (a 1366x768
// laptop, a 1024x768 monitor, 1920x1080 at 150 % and at 200 %, each with a 30 px taskbar at
// the bottom) by CTest, which gives the offscreen platform the screen and the scale factor.
// Each window's frame lies inside the available area; its buttons, boxes, labels and totals lie
// in its visible part; it opens at its own size where that fits; a timesheet opened at its own
// width shows every day when the screen has room for it; the large windows come back at the
// size and maximised state they were closed with, and a place off every screen is forgotten.
#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "app/forms.h"
#include "app/history_view.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/users_window.h"
#include "data/change_history.h"
#include "data/data_module.h"
#include "maintenance/maintenance_entry.h"
#include "production/operation_choice.h"
#include "production/value_input_dialog.h"
#include "reference/group_dialog.h"
#include "reference/norm_screen.h"
#include "reference/operation_dialog.h"
#include "reference/operation_type_dialog.h"
#include "reference/product_dialog.h"
#include "reference/worker_dialog.h"
#include "reports/change_log.h"
#include "reports/hours_timesheet_print.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"
#include "timesheets/drill_down.h"
#include "timesheets/group_timesheet.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "ui/frozen_columns.h"
#include "ui/screen_fit.h"

namespace {

constexpr int Taskbar = 30;
// A month of 31 days with a figure in every day.
const QDate Day(2026, 12, 9);

// The screen as an office has it: the taskbar along the bottom.
QRect withTaskbar(const QScreen *s) {
    QRect r = s->geometry();
    r.setBottom(r.bottom() - Taskbar);
    return r;
}

// The widget's rectangle lies inside every widget it sits in, up to the window: nothing of it
// is cut off or scrolled away.
bool wholeInView(const QWidget *w, const QWidget *window) {
    const QRect r(w->mapTo(window, QPoint()), w->size());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!QRect(p->mapTo(window, QPoint()), p->size()).contains(r))
            return false;
        if (p == window)
            break;
    }
    return true;
}

// What a user must reach in a window: its buttons, boxes, fields, labels (the totals among
// them) and the frozen totals of its grids.
bool mustBeSeen(const QWidget *w) {
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return false;  // a grid's own parts
    if (w->objectName().endsWith(QLatin1String("_frozenRight")))
        return true;
    if (const auto *l = qobject_cast<const QLabel *>(w))
        return !l->text().isEmpty();
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QLineEdit *>(w);
}

// The rightmost shown day of a timesheet grid lies left of its frozen totals.
bool everyDayShown(QTableView *grid, FrozenColumns *frozen, int lastDayColumn) {
    const int right = grid->viewport()->x() +
                      grid->horizontalHeader()->sectionViewportPosition(lastDayColumn) +
                      grid->columnWidth(lastDayColumn);
    return grid->horizontalScrollBar()->maximum() == 0 ||
           right <= frozen->trailingView()->geometry().left();
}

}  // namespace

class TstScreenFit : public DbTest {
    Q_OBJECT
    QTemporaryDir home;
    ScriptedPrompter prompter;
    ScriptedRunner runner;
    MainWindow *f = nullptr;
    QStringList faults, seen;

    QString screenName() const {
        const QScreen *s = QGuiApplication::primaryScreen();
        return QStringLiteral("%1x%2").arg(s->geometry().width()).arg(s->geometry().height());
    }

    // Shows the window as its modal loop would and checks it; it is hidden again afterwards.
    void check(QDialog *d) {
        // The size the window asks for (its own, or the one it set for what it shows).
        const QSize before = d->property("tabelAskedSize").toSize();
        d->show();
        if (!QTest::qWaitForWindowExposed(d))
            faults << d->objectName() + ": not shown";
        QCoreApplication::processEvents();
        const QString name = d->objectName() + QLatin1Char(' ') + d->windowTitle();
        seen << d->objectName();
        const QRect area = screenfit::availableArea(d->screen());
        if (!area.contains(d->frameGeometry()))
            faults << QStringLiteral("%1: frame %2,%3 %4x%5 outside %6x%7")
                          .arg(name)
                          .arg(d->frameGeometry().x())
                          .arg(d->frameGeometry().y())
                          .arg(d->frameGeometry().width())
                          .arg(d->frameGeometry().height())
                          .arg(area.width())
                          .arg(area.height());
        // Its own size where the screen has room for it, title bar included (a timesheet grows
        // wider for its days); a window its layout holds at one size keeps that.
        const bool fits =
            before.width() + 8 <= area.width() && before.height() + 34 <= area.height();
        const bool heldByLayout =
            d->layout() && d->layout()->sizeConstraint() == QLayout::SetFixedSize;
        if (fits && !heldByLayout &&
            (d->width() < before.width() || d->height() != before.height()))
            faults << QStringLiteral("%1: %2x%3 instead of its own %4x%5")
                          .arg(name)
                          .arg(d->width())
                          .arg(d->height())
                          .arg(before.width())
                          .arg(before.height());
        for (const QWidget *w : d->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(d) || w->size().isEmpty() || !mustBeSeen(w))
                continue;
            if (!wholeInView(w, d))
                faults << name + ": " + w->objectName() + QLatin1Char(' ') +
                              w->metaObject()->className() + QStringLiteral(" out of view");
        }
        d->hide();
    }

    ScriptedRunner::Step checking() {
        return [this](QDialog *d) {
            check(d);
            return int(QDialog::Rejected);
        };
    }

    // Opens a window through the way the program opens it, checking the first window shown.
    void open(const std::function<void()> &how) {
        runner.steps.clear();
        runner.steps << checking();
        guarded(how);
        runner.steps.clear();
    }

private slots:
    void initTestCase() {
        // The remembered places go to a settings file of the test's own.
        QVERIFY(home.isValid());
        qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(".config").toUtf8());
        screenfit::setAreaSource(withTaskbar);
        QVERIFY(openProgram());
        f = forms->Form1.get();
        f->today = [] { return Day; };
        forms->Form27->today = [] { return Day; };
        forms->Form19->today = [] { return Day; };
        // Long names and a figure in every day of the month, in every timesheet.
        int product = 0;
        const int op =
            fixture::operation(*dm, "Шкаф-купе трёхдверный с зеркалом ШК-3 (орех)", 2, &product);
        const int worker = fixture::worker(*dm, "Константинопольский-Ганнибалов Александр В.");
        fixture::journalRow(*dm, {worker, product, op, Day, 1, 8});
        const qint64 group =
            sqlValue(*dm,
                     "insert into cmn_classifier.item(s_caption, id_level, b_excluded) "
                     "values ('Корпусная мебель для спален', 2, 0) returning id")
                .toLongLong();
        QStringList days, values;
        for (int d = 1; d <= 31; ++d) {
            days << QStringLiteral("d%1").arg(d);
            values << QStringLiteral("12");
        }
        for (const auto &[smena, type] : {std::pair{1, 0}, {2, 0}, {3, 0}, {0, 7777}, {0, 7778}}) {
            sqlExec(*dm, QStringLiteral("insert into accounts_dep.h_tabel(w_id, smena, month, "
                                        "year, i_type, id_nom, %1) values (%2, %3, 12, 2026, %4, "
                                        "%5, %6)")
                             .arg(days.join(','))
                             .arg(worker)
                             .arg(smena)
                             .arg(type)
                             .arg(group)
                             .arg(values.join(',')));
        }
    }
    void cleanupTestCase() {
        runner.steps.clear();
        forms.reset();
        screenfit::setAreaSource({});
    }

    // Every window, opened as the program opens it from the journal, and the windows those
    // open in turn, each checked on this screen.
    void everyWindowFitsTheScreen() {
        faults.clear();
        seen.clear();
        runner.steps << [this](QDialog *d) {
            if (d != f)
                return int(QDialog::Rejected);
            f->onActivate();
            check(f);
            f->show();
            if (!QTest::qWaitForWindowExposed(f))
                return int(QDialog::Rejected);
            f->activateWindow();
            for (const screens::Entry &e : screens::Screens) {
                const auto it = f->openers.constFind(e.key);
                if (it != f->openers.constEnd())
                    open(*it);
            }
            open([this] { f->openPosition(0); });
            // The windows opened from inside others, each on its own.
            const QList<QDialog *> inner{
                forms->Form2.get(),     forms->Form7.get(),      forms->Form9.get(),
                forms->Form10.get(),    forms->Form22.get(),     forms->Form29.get(),
                forms->Form132.get(),   forms->Form24.get(),     forms->Form134.get(),
                forms->DrillDown.get(), forms->Form138->dialog()};
            for (QDialog *d : inner) open([d] { runModal(d); });
            open([this] { printHoursTimesheet(*dm, 12, 2026, f); });
            f->hide();
            return int(QDialog::Accepted);
        };
        forms->Form23->Edit1->setText(TABEL_SERVICE_CODE1);
        forms->Form23->onLogIn();
        for (const char *name :
             {"Form1",   "Form5",   "Form3",   "TForm4",  "Form8",   "Form26",    "TForm27",
              "TForm19", "TForm31", "TForm30", "TForm18", "Form136", "Form25",    "Form33",
              "Form139", "Form135", "Form11",  "Form2",   "Form7",   "Form9",     "TForm10",
              "TForm22", "Form29",  "Form132", "Form24",  "Form134", "DrillDown", "ReportPreview"})
            if (!seen.contains(QLatin1String(name)))
                faults << QString::fromLatin1(name) + " never shown";
        if (!seen.contains(QStringLiteral("ProductionCalendar")))
            faults << QStringLiteral("ProductionCalendar never shown");
        if (!faults.isEmpty())
            qWarning().noquote() << screenName() << faults.join('\n');
        QCOMPARE(faults, QStringList());
    }

    // A timesheet opened at its own width shows every day of a 31-day month when the screen
    // has room for that width: the names give up what they do not need.
    void timesheetsShowEveryDay() {
        const QRect area = screenfit::availableArea(QGuiApplication::primaryScreen());
        int checked = 0;
        const auto shownDays = [&](QDialog *d, QTableView *grid, FrozenColumns *frozen, int lastDay,
                                   int ownWidth) {
            return [=, this, &checked](QDialog *shown) {
                if (shown != d)
                    return int(QDialog::Rejected);
                d->show();
                if (!QTest::qWaitForWindowExposed(d))
                    return int(QDialog::Rejected);
                QCoreApplication::processEvents();
                // Every day, or the window as wide as the screen allows.
                if (area.width() >= ownWidth + 8) {
                    ++checked;
                    const bool full = d->frameGeometry().width() == area.width();
                    if (d->width() < ownWidth)
                        faults << d->objectName() + " narrower than its own";
                    if (!everyDayShown(grid, frozen, lastDay) && !full)
                        faults << d->objectName() + ": days under the totals";
                }
                d->hide();
                return int(QDialog::Rejected);
            };
        };
        faults.clear();
        PieceWorkTimesheet *t27 = forms->Form27.get();
        runner.steps << shownDays(t27, t27->DBGrid, t27->frozen(), 32, 1127);
        t27->open(PieceWorkTimesheet::PieceWork);
        runner.steps << shownDays(t27, t27->DBGrid, t27->frozen(), 32, 1127);
        t27->open(PieceWorkTimesheet::Maintenance);
        GroupTimesheet *t31 = forms->Form31.get();
        t31->prepare(GroupTimesheet::Maintenance, Day);
        runner.steps << shownDays(t31, t31->DBGridEh1, t31->frozen(), 33, 1138);
        runModal(t31);
        ShiftTimesheet *t19 = forms->Form19.get();
        runner.steps << shownDays(t19, t19->DBGrid1, t19->frozenColumns(1), 31, 958);
        t19->open(Day);
        if (!faults.isEmpty())
            qWarning().noquote() << screenName() << faults.join('\n');
        QCOMPARE(faults, QStringList());
        if (checked == 0)
            QSKIP("the screen is narrower than the timesheets");
    }

    // A large window comes back at the size and place it was closed with, and maximised when it
    // was closed maximised; a place off every screen is forgotten.
    void placeComesBack() {
        screenfit::rememberPlaces(true);
        ChangeLogWindow *log = forms->Form136.get();
        const QRect area = screenfit::availableArea(QGuiApplication::primaryScreen());
        const QSize least = log->minimumSizeHint();
        const QRect place(area.left() + 40, area.top() + 50, least.width() + 30,
                          least.height() + 20);
        QRect opened;
        bool maximised = false;
        const auto once = [&](const std::function<void(QDialog *)> &act) {
            runner.steps << [&, act](QDialog *d) {
                d->show();
                if (!QTest::qWaitForWindowExposed(d))
                    return int(QDialog::Rejected);
                opened = d->geometry();
                maximised = d->isMaximized();
                act(d);
                QCoreApplication::processEvents();
                d->hide();
                return int(QDialog::Rejected);
            };
            runModal(log);
        };
        once([&](QDialog *d) { d->setGeometry(place); });
        once([](QDialog *d) { d->showMaximized(); });
        QCOMPARE(opened, place);
        QVERIFY(!maximised);
        once([](QDialog *d) { d->showNormal(); });
        QVERIFY(maximised);
        once([](QDialog *) {});
        QVERIFY(!maximised);
        QCOMPARE(opened, place);

        // Remembered on a monitor that is no longer there: far to the right of every screen.
        QSettings st(QStringLiteral("tabel"), QStringLiteral("tabel"));
        QStringList groups;
        for (const QString &key : st.allKeys())
            if (key.startsWith(QLatin1String("windows/Form136/")) &&
                key.endsWith(QLatin1String("/rect")))
                groups << key.chopped(5);
        QCOMPARE(groups.size(), 1);
        st.setValue(groups.first() + "/rect", QRect(area.right() + 3000, 100, 700, 400));
        st.sync();
        once([](QDialog *) {});
        QVERIFY(area.contains(log->frameGeometry()));
        QVERIFY(opened.left() < area.right());
        st.sync();
        // Forgotten, and what is remembered now is the window's new place.
        QVERIFY(st.value(groups.first() + "/rect").toRect().left() < area.right());
        screenfit::rememberPlaces(false);
    }
};

QTEST_MAIN(TstScreenFit)
#include "tst_screen_fit.moc"
