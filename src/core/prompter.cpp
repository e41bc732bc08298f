#include "core/prompter.h"

#include <QTextStream>
#include <cstdio>

#include "data/transaction.h"

namespace {

class PlainPrompter : public Prompter {
public:
    void message(const QString &caption, const QString &text, Icon) override {
        QTextStream(stderr) << caption << ": " << text << Qt::endl;
    }
    void message(const QString &caption, const QString &text, Icon icon,
                 const QString &details) override {
        message(caption, text, icon);
        if (!details.isEmpty())
            QTextStream(stderr) << details << Qt::endl;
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
void Prompter::install(Prompter *p) {
    installed = p;
}

QString userText(const DbError &e) {
    if (e.retryable())
        return DbError::busyText();
    // A change to a closed month: the database's text is the system's own.
    if (e.sqlState() == MonthClosed::sqlState())
        return MonthClosed::cleaned(e.message());
    // Already in the program's words, with the server's reason for the loss.
    if (dynamic_cast<const ConnectionLost *>(&e))
        return e.message();
    const QString known = servermessages::textFor(e.sqlState(), e.serverText());
    if (!known.isEmpty())
        return known;
    // Refused by the program's own functions and triggers, in their words.
    const QString own = MonthClosed::cleaned(e.message());
    if (servermessages::inProgramWords(own))
        return own;
    return QStringLiteral("Сервер базы данных не выполнил действие.");
}

QString userDetails(const DbError &e) {
    // The program's own words need nothing under them.
    if (userText(e) == MonthClosed::cleaned(e.serverText()))
        return QString();
    return servermessages::detail(e.serverText());
}

void showUnexpectedError(const QString &text, const QString &details) {
    Prompter::current().message(QStringLiteral("Ошибка"), text, Prompter::Icon::Error, details);
}
