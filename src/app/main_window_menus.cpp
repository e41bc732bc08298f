// The main window's menus, its keys and the windows they open: the menu bar and the pop-up
// menus, which role may use which item, the keys of the journal's buttons, and running an
// opener by its key.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "admin/db_check.h"
#include "admin/migrations.h"
#include "app/main_window.h"
#include "app/screen_registry.h"
#include "app/ui_main_window.h"
#include "core/prompter.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/server_rights.h"
#include "rules/timesheets/accrual_file.h"
#include "ui/date_edit.h"

// Builds the menu bar, the two pop-up menus and the fixed items, and fills m_items, which
// applyRole later reads. It has to run before buildKeys and before any call to pressKey, because
// those use N21, N29 and N30, which are created here.
void MainWindow::buildMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout()->setMenuBar(MainMenu1);
    // Names the menu and its menu action alike, so "N2" gets a menu action named "N2Action".
    const auto menu = [](QWidget *parent, const char *name, const QString &title) {
        auto *m = new QMenu(title, parent);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
        return m;
    };
    N2 = menu(MainMenu1, "N2", QStringLiteral("Справочники"));
    N11 = menu(MainMenu1, "N11", QStringLiteral("Табель"));
    N14 = menu(N11, "N14", QStringLiteral("Табель хоз. работ"));
    N15 = menu(N11, "N15", QStringLiteral("Табель ср. сдельная"));
    N7 = menu(MainMenu1, "N7", QStringLiteral("Отчеты"));
    MenuService = menu(MainMenu1, "MenuService", QStringLiteral("Сервис"));
    PopupMenu2 = new QMenu(this);  // the journal row's own menu
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // Only the four top menus go on the bar here. The N14 and N15 submenus are put into N11 when
    // their first registry item arrives (see below).
    for (QMenu *m : {N2, N11, N7, MenuService}) MainMenu1->addMenu(m);
    // The items of the screen registry, each in its menu in the registry's order; a submenu
    // comes where its first item does.
    const auto menuOf = [this](screens::Place place) -> QMenu * {
        // Maps a registry place to the menu that holds its items. Journal entries map to no menu:
        // they get no item, so m_items has no action for them and applyRole skips them as well.
        switch (place) {
            case screens::Place::Reference:
                return N2;
            case screens::Place::Timesheets:
                return N11;
            case screens::Place::TimesheetsMaintenance:
                return N14;
            case screens::Place::TimesheetsAverage:
                return N15;
            case screens::Place::Reports:
                return N7;
            case screens::Place::Service:
                return MenuService;
            case screens::Place::RowMenu:
                return PopupMenu2;
            case screens::Place::Journal:
                return nullptr;
        }
        // Reached only for a Place value outside the listed ones, which is then skipped like
        // Journal.
        return nullptr;
    };
    for (const screens::Entry &e : screens::Screens) {
        QMenu *m = menuOf(e.place);
        if (!m)
            continue;
        // A submenu is added to N11 while it is still empty, so it lands after whatever N11 items
        // came earlier in the registry's order.
        if (m == N14 || m == N15) {
            if (m->actions().isEmpty())
                N11->addMenu(m);
        }
        if (e.lineBefore)
            m->addSeparator();
        QAction *a = m->addAction(QString::fromUtf8(e.text));
        a->setObjectName(QString::fromLatin1(e.name));
        // The key is copied into the lambda, so each item opens its own entry's screen after the
        // loop has moved on.
        const Opener key = e.key;
        connect(a, &QAction::triggered, this, [this, key] { runOpener(key); });
        // Items that only the server's rights or the role show stay hidden until the login.
        if (e.needs == screens::Needs::ServerRights ||
            (e.onlyWhenAllowed && e.needs == screens::Needs::Nothing))
            a->setVisible(false);
        // QHash::insert replaces the value, so if two entries share a key, m_items keeps the later
        // one's action.
        m_items.insert(key, a);
    }
    // Returns nullptr for a key the registry has no item for (the QHash::value default).
    const auto item = [this](Opener key) { return m_items.value(key); };
    N1 = item(Opener::N1);
    N3 = item(Opener::N3);
    N4 = item(Opener::N4);
    N6 = item(Opener::N6);
    N8 = item(Opener::N8);
    N33 = item(Opener::N33);
    N28 = item(Opener::N28);
    N31 = item(Opener::N31);
    N9 = item(Opener::N9);
    N13 = item(Opener::N13);
    N20 = item(Opener::N20);
    N22 = item(Opener::N22);
    N18 = item(Opener::N18);
    N19 = item(Opener::N19);
    N17 = item(Opener::N17);
    N23 = item(Opener::N23);
    N24 = item(Opener::N24);
    N25 = item(Opener::N25);
    NAbsences = item(Opener::NAbsences);
    NT13 = item(Opener::NT13);
    N10 = item(Opener::N10);
    N26 = item(Opener::N26);
    N27 = item(Opener::N27);
    ConnectionSettings = item(Opener::ConnectionSettings);
    // The database compared with what this build expects: the service's.
    DbCheck = MenuService->addAction(QStringLiteral("Проверка базы данных…"));
    DbCheck->setObjectName(QStringLiteral("DbCheck"));
    // Stays hidden until applyRole shows it for the Service role.
    DbCheck->setVisible(false);
    connect(DbCheck, &QAction::triggered, this, [this] { guarded([this] { checkDatabase(); }); });

    // "Выход" is an action on the bar itself, not an item inside a menu.
    N5 = MainMenu1->addAction(QStringLiteral("Выход"));
    N5->setObjectName(QStringLiteral("N5"));
    connect(N5, &QAction::triggered, this, [this] { onExit(); });

    // Opened by right-clicking Button1 (see the end of this method).
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N21 = PopupMenu1->addAction(QStringLiteral("Копия"));
    N21->setObjectName(QStringLiteral("N21"));
    N21->setShortcut(QKeySequence(Qt::Key_F9));
    // The action is also added to the window, because a shortcut held only by a pop-up menu that
    // is not open does not fire. With WindowShortcut the key works anywhere in this window.
    N21->setShortcutContext(Qt::WindowShortcut);
    // The key works where the menu's button does: a role without "Добавить" copies nothing.
    addAction(N21);
    connect(N21, &QAction::triggered, this, [this] {
        // The key is checked against Button1 again here, since the shortcut fires whatever state
        // the button is in.
        if (usable(Button1))
            guarded([this] { onCopy(); });
    });
    // A whole crew on one grid (F7), and the crew of the journal's row for correction (Shift+F7):
    // where "Добавить" / "Изменить" are usable.
    N29 = PopupMenu1->addAction(QStringLiteral("Групповой ввод"));
    N29->setObjectName(QStringLiteral("N29"));
    N29->setShortcut(QKeySequence(Qt::Key_F7));
    N29->setShortcutContext(Qt::WindowShortcut);
    addAction(N29);
    connect(N29, &QAction::triggered, this, [this] {
        if (usable(Button9))
            guarded([this] { onNewCrew(); });
    });
    N30 = PopupMenu1->addAction(QStringLiteral("Бригада строки"));
    N30->setObjectName(QStringLiteral("N30"));
    N30->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F7));
    N30->setShortcutContext(Qt::WindowShortcut);
    addAction(N30);
    connect(N30, &QAction::triggered, this, [this] {
        if (usable(Button2))
            guarded([this] { onRowCrew(); });
    });
    // The journal row's own menu: its history of changes (also Ctrl+H on the journal).
    N27->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    N27->setShortcutContext(Qt::WindowShortcut);
    addAction(N27);
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        // The row menu opens only while its history item is visible. When it is hidden, a right
        // click shows nothing.
        if (N27->isVisible())
            PopupMenu2->popup(DBGrid2->viewport()->mapToGlobal(p));
    });
    Button1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(Button1->mapToGlobal(p)); });
}

// The action sets how the menu's entry looks on the bar or in its parent menu. The menu widget's
// own enabled state is set along with it.
void MainWindow::enableMenu(QMenu *menu, bool on) {
    menu->setEnabled(on);
    menu->menuAction()->setEnabled(on);
}

// Reads the menu action, the state that enableMenu sets together with the menu.
bool MainWindow::menuEnabled(QMenu *menu) {
    return menu->menuAction()->isEnabled();
}

// For each item, shown means the database keeps what the entry needs, and allowed means the role's
// bit is in e.roles. An item that is shown but not allowed stays visible and disabled, unless
// onlyWhenAllowed is set; then it is hidden.
void MainWindow::applyRole(AccessRole role, bool absencesKept) {
    const changetracking::Availability kept = changetracking::available(m_dm->ADO_DB);
    const screens::Available available{serverrights::enabled(m_dm->ADO_DB), kept.closing,
                                       kept.history, absencesKept, accruals::available(*m_dm)};
    for (const screens::Entry &e : screens::Screens) {
        QAction *a = m_items.value(e.key);
        if (!a)
            continue;
        const bool shown = screens::available(e, available);
        const bool allowed = (e.roles & screens::roleBit(role)) != 0;
        a->setVisible(shown && (allowed || !e.onlyWhenAllowed));
        a->setEnabled(shown && allowed);
    }
    // Only the Service role sees the database check, whatever the registry says.
    DbCheck->setVisible(role == AccessRole::Service);
    DbCheck->setEnabled(role == AccessRole::Service);
    // A menu opens where one of its items may be used: the office reaches "Табель" for the
    // closing, the absences and the unified timesheet with the timesheets themselves left off.
    for (QMenu *m : {N14, N15, N2, N11}) {
        const QList<QAction *> items = m->actions();
        // Separators and hidden items do not count. A submenu's own entry counts only through its
        // menu's state.
        enableMenu(m, std::any_of(items.begin(), items.end(), [](QAction *a) {
                       return !a->isSeparator() && a->isVisible() &&
                              (a->menu() ? menuEnabled(a->menu()) : a->isEnabled());
                   }));
    }
}

void MainWindow::checkDatabase() {
    const QString caption = QStringLiteral("Проверка базы данных");
    QStringList found;
    // A failure to read the database shows its own text and ends the check without a result.
    try {
        found = dbcheck::differences(m_dm->ADO_DB);
    } catch (const migrations::Failure &f) {
        Prompter::current().error(caption, f.text);
        return;
    }
    // An empty list means the database matches what this build expects.
    if (found.isEmpty())
        Prompter::current().info(caption, QStringLiteral("Расхождений нет."));
    else
        Prompter::current().error(
            caption, QStringLiteral("Расхождения с тем, что ожидает эта версия программы:\n") +
                         found.join(QLatin1Char('\n')));
}

// A key with no entry in openers, or with an empty function, does nothing. Otherwise the screen is
// opened inside guarded.
void MainWindow::runOpener(Opener key) {
    const auto it = openers.constFind(key);
    if (it != openers.constEnd() && *it)
        guarded(*it);
}

void MainWindow::openAndRefresh(Opener key) {
    // The operator's pay record goes to the journal date.
    refuseClosedDate();
    runOpener(key);
    // The pay record is written to the shift shown: its journal is the one read again, whatever
    // query an earlier action left current.
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    // The journal is read again after the opened screen returns, so the new pay record shows up.
    CurrentQuery->Reopen();
}

// isHidden, unlike isVisible, is true only for an explicit hide. So a control counts as usable
// even before the window is first shown.
bool MainWindow::usable(const QWidget *w) {
    return w->isEnabled() && !w->isHidden();
}

// Each key goes through pressKey, so a key does nothing wherever its control is disabled or
// hidden. A button's tooltip adds its key to its caption: "Удалить" becomes "Удалить (Delete)".
void MainWindow::buildKeys() {
    const auto key = [this](const QKeySequence &seq, std::function<void()> action) {
        auto *s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        // WindowShortcut: the key works wherever the focus is inside this window.
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    const auto button = [&](QPushButton *b, Qt::Key k, const QString &keyName) {
        b->setToolTip(b->text() + QStringLiteral(" (") + keyName + QLatin1Char(')'));
        key(QKeySequence(k), [this, k] { pressKey(k); });
    };
    button(Button1, Qt::Key_Insert, QStringLiteral("Insert; копия строки: F9"));
    button(Button2, Qt::Key_F2, QStringLiteral("F2 или Enter на строке"));
    // Button9 and Button4 get only a tooltip here. F7 and Shift+F7 come from the N29 and N30
    // actions, and Esc is QDialog's own key for closing.
    Button9->setToolTip(QStringLiteral("Групповой ввод (F7; бригада строки: Shift+F7)"));
    button(Button3, Qt::Key_Delete, QStringLiteral("Delete"));
    button(Button8, Qt::Key_F5, QStringLiteral("F5"));
    Button4->setToolTip(QStringLiteral("Выход (Esc)"));
    DBGrid2->setToolTip(QStringLiteral("Пробел: подтвердить или снять подтверждение строки"));
    const std::array<QRadioButton *, 4> radios{RadioButton1, RadioButton2, RadioButton3,
                                               RadioButton4};
    for (int i = 0; i < 4; ++i) {
        radios[i]->setToolTip(radios[i]->text() + QStringLiteral(" (Ctrl+%1)").arg(i + 1));
        // Key_1 + i gives Ctrl+1 to Ctrl+4 for i from 0 to 3.
        key(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)),
            [this, i] { pressKey(Qt::Key(Qt::Key_1 + i), Qt::ControlModifier); });
    }
    DateT->setToolTip(QStringLiteral("Дата журнала (Ctrl+D)"));
    key(QKeySequence(Qt::CTRL | Qt::Key_D), [this] { pressKey(Qt::Key_D, Qt::ControlModifier); });
}

bool MainWindow::pressKey(Qt::Key key, Qt::KeyboardModifiers mods) {
    // False when the control is disabled or hidden. The click then runs the control's own handler.
    const auto click = [](QAbstractButton *b) {
        if (!usable(b))
            return false;
        b->click();
        return true;
    };
    // Shift+F7 is handled before the modifier-free switch, which would otherwise take it for F7.
    if (mods == Qt::ShiftModifier && key == Qt::Key_F7) {
        if (!usable(Button2))
            return false;
        N30->trigger();
        return true;
    }
    if (mods == Qt::ControlModifier) {
        const std::array<QRadioButton *, 4> radios{RadioButton1, RadioButton2, RadioButton3,
                                                   RadioButton4};
        if (key >= Qt::Key_1 && key <= Qt::Key_4)
            return click(radios[key - Qt::Key_1]);
        if (key == Qt::Key_D && usable(DateT)) {
            // The focus is placed in the box before the calendar opens. The chosen date then
            // reaches the journal through DateEdit's dateSettled signal.
            DateT->setFocus(Qt::ShortcutFocusReason);
            static_cast<DateEdit *>(DateT)->showCalendar();
            return true;
        }
        // Any other Ctrl combination does nothing and reports false.
        return false;
    }
    switch (key) {
        case Qt::Key_Insert:
            return click(Button1);
        case Qt::Key_F2:
            return click(Button2);
        case Qt::Key_Delete:
            return click(Button3);
        case Qt::Key_F5:
            return click(Button8);
        case Qt::Key_F9:
            if (!usable(Button1))
                return false;
            // F9 and F7 trigger the menu actions, whose own handlers check the button again.
            N21->trigger();
            return true;
        case Qt::Key_F7:
            if (!usable(Button9))
                return false;
            N29->trigger();
            return true;
        case Qt::Key_Space:
            // Confirmation as the double click does it, with the same refusals.
            if (!usable(DBGrid2))
                return false;
            guarded([this] { onConfirm(); });
            return true;
        default:
            return false;
    }
}
