/*
 * Holds the installed prompter, with a standard-error fallback, and turns database errors into
 * text for the user. The fallback writes each message to standard error and answers every yes/no
 * question with no.
 */
#include "ui/prompter.h"

#include <QTextStream>
#include <cstdio>

#include "data/transaction.h"

namespace {

class PlainPrompter : public Prompter {
public:
    void message(const QString &caption, const QString &text, Icon) override {
        QTextStream(stderr) << caption << ": " << text << Qt::endl;
    }
    bool askYesNo(const QString &caption, const QString &text) override {
        QTextStream(stderr) << caption << ": " << text << " -> no" << Qt::endl;
        return false;
    }
};

PlainPrompter plain;
Prompter *installed = nullptr;

}  // namespace

Prompter &Prompter::current() {
    Q_ASSERT_X(!Transaction::anyOpen(), "Prompter::current",
               "a message or question shown while a transaction is open");
    return installed ? *installed : plain;
}
void Prompter::install(Prompter *p) { installed = p; }

QString userText(const DbError &e) {
    // A retryable error takes precedence over the server's state code and gets the shared busy
    // text.
    if (e.retryable()) return DbError::busyText();
    // A change to a closed month: the database's text is the system's own.
    if (e.sqlState() == MonthClosed::sqlState()) return MonthClosed::cleaned(e.message());
    return e.message();
}

void showUnexpectedError(const QString &text) {
    Prompter::current().message(QStringLiteral("Ошибка"), text, Prompter::Icon::Error);
}
