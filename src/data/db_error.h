#pragma once

#include <QChar>
#include <QString>
#include <stdexcept>

#include "data/server_messages.h"

namespace tabellog {
void statementFailed(const QString &name, const QString &statement, const QString &sqlState);
}

// A statement the server refused: the server's message, the statement that was sent and the
// server's SQLSTATE code (empty when the server gave none).
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &statement, const QString &sqlState = {})
        : std::runtime_error(message.toStdString()),
          m_message(message),
          m_statement(statement),
          m_sqlState(sqlState),
          m_serverText(message) {}

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }
    QString sqlState() const { return m_sqlState; }
    // What the server or libpq said, as they said it (the detail of the message shown).
    QString serverText() const { return m_serverText; }

    // What the user is told when work kept colliding with another workstation's.
    static QString busyText() {
        return QStringLiteral(
            "Данные одновременно изменяются на другом рабочем месте. Повторите действие.");
    }

    // A deadlock or a serialization failure: the action may simply be run again.
    bool retryable() const {
        return m_sqlState == QLatin1String("40P01") || m_sqlState == QLatin1String("40001");
    }

protected:
    void setServerText(const QString &text) { m_serverText = text; }

private:
    QString m_message;
    QString m_statement;
    QString m_sqlState;
    QString m_serverText;
};

// The connection to the server is gone (logged as it is found); the next action connects again
// by itself. The message
// names the server's reason where it sent one (the session idle too long inside a save, the
// administrator, a restart); serverText and serverState are what libpq and the server said.
class ConnectionLost : public DbError {
public:
    explicit ConnectionLost(const QString &statement, const QString &serverText = {},
                            const QString &serverState = {})
        : DbError(servermessages::lostText(serverState, serverText), statement,
                  QStringLiteral("08006")),
          m_serverState(serverState) {
        setServerText(serverText);
        tabellog::statementFailed({}, statement, QStringLiteral("08006"));
    }
    static QString text() { return QStringLiteral("Нет связи с сервером базы данных."); }
    QString serverState() const { return m_serverState; }

private:
    QString m_serverState;
};

// An action the program refuses after rolling back whatever it had begun: the text is shown to
// the user in an error box and nothing is written. Thrown from inside a transaction, it leaves
// the transaction (and every lock it held) before anybody is asked anything.
class Refusal : public std::runtime_error {
public:
    explicit Refusal(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString text() const { return m_text; }

private:
    QString m_text;
};

// A change the database refused because it touches a closed month: the server's text names the
// month ("Месяц 11.2026 закрыт. Изменения запрещены.").
class MonthClosed : public Refusal {
public:
    using Refusal::Refusal;
    // The SQLSTATE the database raises for it.
    static QString sqlState() { return QStringLiteral("TBC01"); }
    // The server's message without its severity and context lines.
    static QString cleaned(const QString &serverText) {
        QString t = serverText.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (t.startsWith(QLatin1String("ERROR:")))
            t = t.mid(6).trimmed();
        return t;
    }
    static QString textFor(int month, int year) {
        return QStringLiteral("Месяц %1.%2 закрыт. Изменения запрещены.")
            .arg(month, 2, 10, QLatin1Char('0'))
            .arg(year);
    }
};

// An action the server refused to the login's role. The program's own refusals (closing,
// opening, the rules on journal and timesheet rows, administration) come in the user's words;
// the server's plain "permission denied" becomes one sentence of the program.
class NoRights : public Refusal {
public:
    using Refusal::Refusal;
    static QString sqlState() { return QStringLiteral("42501"); }
    static QString textFor(const QString &serverText) {
        const QString t = MonthClosed::cleaned(serverText);
        for (const QChar c : t)
            if (c.script() == QChar::Script_Cyrillic)
                return t;
        return QStringLiteral(
            "Недостаточно прав: сервер базы данных отказал роли в этом действии.");
    }
};

// Closing refused because the month's records changed since its checklist was read (another
// workstation wrote meanwhile): the checklist is read again and shown.
class FindingsChanged : public Refusal {
public:
    using Refusal::Refusal;
    static QString sqlState() { return QStringLiteral("TBC03"); }
};

// Throws what a refused statement means: MonthClosed for a change to a closed month, NoRights
// for what the login's role may not do, a Refusal for the checks of closing and administration
// (their own words), DbError for anything else. Every statement the data layer runs reports its
// failure through here, and the failure is logged under the statement's name (data/logging.h).
[[noreturn]] inline void throwDbError(const QString &message, const QString &statement,
                                      const QString &sqlState, const QString &name = {}) {
    tabellog::statementFailed(name, statement, sqlState);
    if (sqlState == MonthClosed::sqlState())
        throw MonthClosed(MonthClosed::cleaned(message));
    if (sqlState == NoRights::sqlState())
        throw NoRights(NoRights::textFor(message));
    if (sqlState == FindingsChanged::sqlState())
        throw FindingsChanged(MonthClosed::cleaned(message));
    if (sqlState == QLatin1String("TBC02") || sqlState == QLatin1String("TBA01"))
        throw Refusal(MonthClosed::cleaned(message));
    throw DbError(message, statement, sqlState);
}

// A row changed or deleted by another workstation since this one read it. Where the screen has
// already read its data afresh (reread), the user is not asked to refresh it.
class StaleRow : public Refusal {
public:
    explicit StaleRow(bool deleted, bool reread = false)
        : Refusal(textFor(deleted, reread)), m_deleted(deleted) {}
    bool deleted() const { return m_deleted; }
    static QString textFor(bool deleted, bool reread = false) {
        if (deleted)
            return QStringLiteral("Запись удалена другим пользователем.");
        return reread ? QStringLiteral(
                            "Запись изменена другим пользователем. Данные обновлены, повторите.")
                      : QStringLiteral(
                            "Запись изменена другим пользователем. Обновите данные и повторите.");
    }

private:
    bool m_deleted;
};
