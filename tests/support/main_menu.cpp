/*
 * Finds actions in the main window's menu bar by the titles a user reads, and collects the actions
 * a menu and its submenus lead to.
 */
#include "support/main_menu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/main_window.h"

namespace mainmenu {

// Each title is matched exactly against the current level's actions, then the search moves into
// that action's submenu. An empty path, or a title that is not found, gives null.
QAction *item(const MainWindow &window, const QStringList &path) {
    QList<QAction *> actions = window.MainMenu1->actions();
    QAction *found = nullptr;
    for (const QString &title : path) {
        const auto it = std::find_if(actions.cbegin(), actions.cend(),
                                     [&title](const QAction *a) { return a->text() == title; });
        if (it == actions.cend())
            return nullptr;
        found = *it;
        actions = found->menu() ? found->menu()->actions() : QList<QAction *>();
    }
    return found;
}

QList<QAction *> leaves(const QMenu *menu) {
    QList<QAction *> out;
    for (QAction *a : menu->actions()) {
        // Depth-first: a submenu's items come in its place, in menu order.
        if (a->menu())
            out << leaves(a->menu());
        else if (!a->isSeparator())
            out << a;
    }
    return out;
}

}  // namespace mainmenu
