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
#include <array>

#include "admin/db_check.h"
#include "admin/migrations.h"
#include "app/main_window.h"
#include "app/ui_main_window.h"
#include "core/prompter.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/server_rights.h"
#include "ui/date_edit.h"

void TForm1::buildMenus() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    layout()->setMenuBar(MainMenu1);
    const auto menu = [](QWidget *parent, const char *name, const QString &title) {
        auto *m = new QMenu(title, parent);
        m->setObjectName(QString::fromLatin1(name));
        m->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
        return m;
    };
    const auto item = [this](QMenu *m, Opener key, const QString &text) {
        QAction *a = m->addAction(text);
        a->setObjectName(openerName(key));
        connect(a, &QAction::triggered, this, [this, key] { runOpener(key); });
        return a;
    };
    N2 = menu(MainMenu1, "N2", QStringLiteral("Справочники"));
    N1 = item(N2, Opener::N1, QStringLiteral("Рабочие"));
    N3 = item(N2, Opener::N3, QStringLiteral("Изделия"));
    N4 = item(N2, Opener::N4, QStringLiteral("Цены"));
    N6 = item(N2, Opener::N6, QStringLiteral("Операции"));
    N8 = item(N2, Opener::N8, QStringLiteral("Ном. группы"));
    N33 = item(N2, Opener::N33, QStringLiteral("Производственный календарь"));
    N2->addSeparator();
    N28 = item(N2, Opener::N28, QStringLiteral("Пользователи…"));
    N28->setVisible(false);
    // The shop's own lists brought in: the service's, as every write of the reference lists.
    N31 = item(N2, Opener::N31, QStringLiteral("Импорт из таблицы…"));
    N31->setVisible(false);
    MainMenu1->addMenu(N2);

    N11 = menu(MainMenu1, "N11", QStringLiteral("Табель"));
    N9 = item(N11, Opener::N9, QStringLiteral("Табель сделка"));
    N13 = item(N11, Opener::N13, QStringLiteral("Табель по сменам"));
    N14 = menu(N11, "N14", QStringLiteral("Табель хоз. работ"));
    N20 = item(N14, Opener::N20, QStringLiteral("По людям"));
    N22 = item(N14, Opener::N22, QStringLiteral("По номенклатуре"));
    N11->addMenu(N14);
    N15 = menu(N11, "N15", QStringLiteral("Табель ср. сдельная"));
    N18 = item(N15, Opener::N18, QStringLiteral("По людям"));
    N19 = item(N15, Opener::N19, QStringLiteral("По номенклатуре"));
    N11->addMenu(N15);
    N17 = item(N11, Opener::N17, QStringLiteral("Общий табель"));
    N23 = item(N11, Opener::N23, QStringLiteral("Общий табель ЗП"));
    N11->addSeparator();
    N24 = item(N11, Opener::N24, QStringLiteral("Закрыть месяц…"));
    N25 = item(N11, Opener::N25, QStringLiteral("Открыть месяц…"));
    N11->addSeparator();
    NAbsences = item(N11, Opener::NAbsences, QStringLiteral("Неявки"));
    NT13 = item(N11, Opener::NT13, QStringLiteral("Табель Т-13"));
    MainMenu1->addMenu(N11);

    N7 = menu(MainMenu1, "N7", QStringLiteral("Отчеты"));
    N10 = item(N7, Opener::N10, QStringLiteral("Сводные отчеты"));
    N26 = item(N7, Opener::N26, QStringLiteral("Журнал изменений"));
    MainMenu1->addMenu(N7);

    // The workstation's own settings, for every role: where the database is and how the link
    // is made, applied at the next connection.
    MenuService = menu(MainMenu1, "MenuService", QStringLiteral("Сервис"));
    ConnectionSettings =
        item(MenuService, Opener::ConnectionSettings, QStringLiteral("Подключение…"));
    // The database compared with what this build expects: the service's.
    DbCheck = MenuService->addAction(QStringLiteral("Проверка базы данных…"));
    DbCheck->setObjectName(QStringLiteral("DbCheck"));
    DbCheck->setVisible(false);
    connect(DbCheck, &QAction::triggered, this, [this] { guarded([this] { checkDatabase(); }); });
    MainMenu1->addMenu(MenuService);

    N5 = MainMenu1->addAction(QStringLiteral("Выход"));
    N5->setObjectName(QStringLiteral("N5"));
    connect(N5, &QAction::triggered, this, [this] { Button4Click(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N21 = PopupMenu1->addAction(QStringLiteral("Копия"));
    N21->setObjectName(QStringLiteral("N21"));
    N21->setShortcut(QKeySequence(Qt::Key_F9));
    N21->setShortcutContext(Qt::WindowShortcut);
    // The key works where the menu's button does: a role without "Добавить" copies nothing.
    addAction(N21);
    connect(N21, &QAction::triggered, this, [this] {
        if (usable(Button1))
            guarded([this] { N21Click(); });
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
            guarded([this] { Button9Click(); });
    });
    N30 = PopupMenu1->addAction(QStringLiteral("Бригада строки"));
    N30->setObjectName(QStringLiteral("N30"));
    N30->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F7));
    N30->setShortcutContext(Qt::WindowShortcut);
    addAction(N30);
    connect(N30, &QAction::triggered, this, [this] {
        if (usable(Button2))
            guarded([this] { N30Click(); });
    });
    // The journal row's own menu: its history of changes (also Ctrl+H on the journal).
    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    N27 = item(PopupMenu2, Opener::N27, QStringLiteral("История"));
    N27->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    N27->setShortcutContext(Qt::WindowShortcut);
    addAction(N27);
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
        if (N27->isVisible())
            PopupMenu2->popup(DBGrid2->viewport()->mapToGlobal(p));
    });
    Button1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PopupMenu1->popup(Button1->mapToGlobal(p)); });
}

void TForm1::enableMenu(QMenu *menu, bool on) {
    menu->setEnabled(on);
    menu->menuAction()->setEnabled(on);
}

bool TForm1::menuEnabled(QMenu *menu) {
    return menu->menuAction()->isEnabled();
}

void TForm1::applyChangeTracking(AccessRole role) {
    const changetracking::Availability a = changetracking::available(m_dm->ADO_DB);
    const bool office = role == AccessRole::Office, service = role == AccessRole::Service;
    N31->setVisible(service);
    N31->setEnabled(service);
    N24->setVisible(a.closing);
    N25->setVisible(a.closing);
    N24->setEnabled(a.closing && (office || service));
    N25->setEnabled(a.closing && service);
    // The history (every worker's rates, hours and amounts) is the office's and the service's.
    N26->setVisible(a.history);
    N26->setEnabled(a.history && readsHistory(role));
    N27->setVisible(a.history && readsHistory(role));
    N27->setEnabled(a.history && readsHistory(role));
    if (office && a.closing) {
        // "Табель" opens for the closing alone: its timesheets stay off for the office.
        enableMenu(N11, true);
        for (QAction *t : {N9, N13, N17, N23}) t->setEnabled(false);
        enableMenu(N14, false);
        enableMenu(N15, false);
    }
}

void TForm1::applyTimesheetLaw(AccessRole role, bool available) {
    const bool office = role == AccessRole::Office, service = role == AccessRole::Service;
    NAbsences->setVisible(available);
    NT13->setVisible(available);
    NAbsences->setEnabled(available && (office || service));
    NT13->setEnabled(available && (office || service));
    if (office && available) {
        // "Табель" opens for the absences and the unified timesheet: its timesheets stay off
        // for the office.
        enableMenu(N11, true);
        for (QAction *t : {N9, N13, N17, N23}) t->setEnabled(false);
        enableMenu(N14, false);
        enableMenu(N15, false);
    }
}

void TForm1::applyServerRights(AccessRole role) {
    N28->setVisible(serverrights::enabled(m_dm->ADO_DB));
    DbCheck->setVisible(role == AccessRole::Service);
    DbCheck->setEnabled(role == AccessRole::Service);
}

void TForm1::checkDatabase() {
    const QString caption = QStringLiteral("Проверка базы данных");
    QStringList found;
    try {
        found = dbcheck::differences(m_dm->ADO_DB);
    } catch (const migrations::Failure &f) {
        Prompter::current().error(caption, f.text);
        return;
    }
    if (found.isEmpty())
        Prompter::current().info(caption, QStringLiteral("Расхождений нет."));
    else
        Prompter::current().error(
            caption, QStringLiteral("Расхождения с тем, что ожидает эта версия программы:\n") +
                         found.join(QLatin1Char('\n')));
}

void TForm1::runOpener(Opener key) {
    const auto it = openers.constFind(key);
    if (it != openers.constEnd() && *it)
        guarded(*it);
}

void TForm1::openAndRefresh(Opener key) {
    // The operator's pay record goes to the journal date.
    refuseClosedDate();
    runOpener(key);
    // The pay record is written to the shift shown: its journal is the one read again, whatever
    // query an earlier action left current.
    CurrentQuery = m_dm->smenaQuery(CurrentShift);
    CurrentQuery->Reopen();
}

bool TForm1::usable(const QWidget *w) {
    return w->isEnabled() && !w->isHidden();
}

void TForm1::buildKeys() {
    const auto key = [this](const QKeySequence &seq, std::function<void()> action) {
        auto *s = new QShortcut(seq, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    const auto button = [&](QPushButton *b, Qt::Key k, const QString &keyName) {
        b->setToolTip(b->text() + QStringLiteral(" (") + keyName + QLatin1Char(')'));
        key(QKeySequence(k), [this, k] { pressKey(k); });
    };
    button(Button1, Qt::Key_Insert, QStringLiteral("Insert; копия строки: F9"));
    button(Button2, Qt::Key_F2, QStringLiteral("F2 или Enter на строке"));
    Button9->setToolTip(QStringLiteral("Групповой ввод (F7; бригада строки: Shift+F7)"));
    button(Button3, Qt::Key_Delete, QStringLiteral("Delete"));
    button(Button8, Qt::Key_F5, QStringLiteral("F5"));
    Button4->setToolTip(QStringLiteral("Выход (Esc)"));
    DBGrid2->setToolTip(QStringLiteral("Пробел: подтвердить или снять подтверждение строки"));
    const std::array<QRadioButton *, 4> radios{RadioButton1, RadioButton2, RadioButton3,
                                               RadioButton4};
    for (int i = 0; i < 4; ++i) {
        radios[i]->setToolTip(radios[i]->text() + QStringLiteral(" (Ctrl+%1)").arg(i + 1));
        key(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)),
            [this, i] { pressKey(Qt::Key(Qt::Key_1 + i), Qt::ControlModifier); });
    }
    DateT->setToolTip(QStringLiteral("Дата журнала (Ctrl+D)"));
    key(QKeySequence(Qt::CTRL | Qt::Key_D), [this] { pressKey(Qt::Key_D, Qt::ControlModifier); });
}

bool TForm1::pressKey(Qt::Key key, Qt::KeyboardModifiers mods) {
    const auto click = [](QAbstractButton *b) {
        if (!usable(b))
            return false;
        b->click();
        return true;
    };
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
            DateT->setFocus(Qt::ShortcutFocusReason);
            static_cast<DateEdit *>(DateT)->showCalendar();
            return true;
        }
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
            guarded([this] { DBGrid2DblClick(); });
            return true;
        default:
            return false;
    }
}
