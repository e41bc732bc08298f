#pragma once

class QApplication;

// What every window of the program shares, set once at start: the Russian locale, Qt's own
// texts (context menus, print dialogs, standard buttons) in Russian, and the program's icon.
// Answers whether Qt's Russian texts were found.
bool setUpApplication(QApplication &app);
