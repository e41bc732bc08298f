#pragma once

#include <QString>
#include <exception>

#include "data/db_error.h"

// The one way screens talk to the user in message boxes: errors, information and yes/no
// questions. The program installs the message-box prompter; tests install a scripted one.
class Prompter {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Prompter() = default;
    virtual void message(const QString &caption, const QString &text, Icon icon) = 0;
    virtual bool askYesNo(const QString &caption, const QString &text) = 0;
    // A yes/no question shown with another icon than the question mark (a warning).
    virtual bool askYesNo(const QString &caption, const QString &text, Icon icon) {
        (void)icon;
        return askYesNo(caption, text);
    }

    void error(const QString &caption, const QString &text) { message(caption, text, Icon::Error); }
    void info(const QString &caption, const QString &text) {
        message(caption, text, Icon::Information);
    }

    // The prompter in use; a plain one that writes to standard error until one is installed.
    // Nobody is asked anything while a transaction is open (its locks would keep the other
    // workstations waiting for as long as the box is open): debug builds assert it here.
    static Prompter &current();
    // Installs p (not owned); nullptr goes back to the plain one.
    static void install(Prompter *p);
};

// Shows an error that reached a handler in the standard error box.
void showUnexpectedError(const QString &text);

// The text shown for a database error: the system's own words for a lost connection and for
// work that kept colliding with another workstation's, the server's message otherwise.
QString userText(const DbError &e);

// Runs a handler's body; an exception is shown as the standard error box does and never
// escapes the slot. By the time it is shown every transaction of the body has rolled back.
template <typename F>
void guarded(F &&f) {
    try {
        f();
    } catch (const Refusal &e) {
        showUnexpectedError(e.text());
    } catch (const DbError &e) {
        showUnexpectedError(userText(e));
    } catch (const std::exception &e) {
        showUnexpectedError(QString::fromUtf8(e.what()));
    }
}
