#pragma once

#include <QList>
#include <QStringList>

class QAction;
class QMenu;
class MainWindow;

// The main window's menus as the program builds them, found the way a user finds them.
namespace mainmenu {

// The item reached through the menu bar by the titles read on the way ("Табель", "Табель хоз.
// работ", "По людям"); null when there is none.
QAction *item(const MainWindow &window, const QStringList &path);
// The items of a menu and of its submenus that do something (no submenus, no separators).
QList<QAction *> leaves(const QMenu *menu);

}  // namespace mainmenu
