#pragma once

#include <QString>
#include <QStringList>
#include <exception>

#include "data/db_error.h"

// The one way screens talk to the user in message boxes: errors, information and yes/no
// questions. The program installs the message-box prompter; tests install a scripted one.
class Prompter {
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Prompter() = default;
    virtual void message(const QString &caption, const QString &text, Icon icon) = 0;
    // The same with details the user may open ("Подробнее"): the server's own words under the
    // program's sentence. A prompter that has no place for them shows the text alone.
    virtual void message(const QString &caption, const QString &text, Icon icon,
                         const QString &details) {
        (void)details;
        message(caption, text, icon);
    }
    virtual bool askYesNo(const QString &caption, const QString &text) = 0;
    // A yes/no question shown with another icon than the question mark (a warning).
    virtual bool askYesNo(const QString &caption, const QString &text, Icon icon) {
        (void)icon;
        return askYesNo(caption, text);
    }

    // A question with answers of its own (buttons, the first one the default): the index of the
    // answer chosen, -1 when the box was closed without one. A prompter without boxes answers
    // -1.
    virtual int choose(const QString &caption, const QString &text, const QStringList &answers) {
        (void)caption;
        (void)text;
        (void)answers;
        return -1;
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

// Shows an error that reached a handler in the standard error box, with the server's words
// as its details where there are any.
void showUnexpectedError(const QString &text, const QString &details = QString());

// The text shown for a database error: the system's own words for every failure of the link
// and of the server (servermessages), for work that kept colliding with another workstation's
// and for what the program's own functions refused; a general sentence for the rest, never the
// server's English alone.
QString userText(const DbError &e);
// The server's own words behind userText (empty when the text shown is already theirs).
QString userDetails(const DbError &e);

// Runs a handler's body; an exception is shown as the standard error box does and never
// escapes the slot. By the time it is shown every transaction of the body has rolled back.
template <typename F>
void guarded(F &&f) {
    try {
        f();
    } catch (const Refusal &e) {
        showUnexpectedError(e.text());
    } catch (const DbError &e) {
        showUnexpectedError(userText(e), userDetails(e));
    } catch (const std::exception &e) {
        showUnexpectedError(QString::fromUtf8(e.what()));
    }
}
