#pragma once

#include <QString>
#include <stdexcept>

// A statement the server refused: the server's message and the statement that was sent.
class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &statement)
        : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement) {}

    QString message() const { return m_message; }
    QString statement() const { return m_statement; }

private:
    QString m_message;
    QString m_statement;
};
