#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// The rules of a person login's name and password, the same on the workstation, in the
// commands and (for the name) in the database's own function, and how a new password is asked
// without a window.
namespace loginrules {

inline constexpr int MinPasswordLength = 8;

// Empty when acceptable, otherwise the reason in the user's words.
QString nameRefusal(const QString &login);
QString passwordRefusal(const QString &login, const QString &password);

// The new password of login: TABEL_NEW_PASSWORD, else typed twice at the terminal without
// echo, else one line of standard input. Nothing (after saying why on the error stream, after
// prefix) when it cannot be taken or the rule above refuses it.
std::optional<QString> askNewPassword(const QString &login, const QString &prefix);

// The SCRAM-SHA-256 verifier of a password, made by libpq on this machine: the password itself
// never reaches the server. Empty when it cannot be made (no open connection).
QString verifier(QSqlDatabase &db, const QString &login, const QString &password);

}  // namespace loginrules
