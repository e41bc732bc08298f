/*
 * Checks a person login's name and new password against the program's rules, takes a new password
 * from the environment, the terminal or standard input, and turns it into a SCRAM-SHA-256 verifier
 * through the open connection's libpq handle. askNewPassword runs passwordRefusal on whatever text
 * it takes. verifier returns empty text when no PGconn can be reached, so callers must test for
 * emptiness.
 */
#include "admin/login_rules.h"

#include <libpq-fe.h>
#include <unistd.h>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTextStream>
#include <QVariant>

#include "admin/terminal.h"

namespace loginrules {

QString nameRefusal(const QString &login) {
    // Two to 63 characters in all: a lowercase letter, then 1 to 62 lowercase letters, digits or
    // underscores, so "a" fails and "ab" passes.
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9_]{1,62}$"));
    // A name that fits the shape is still refused when it starts with tabel_ or pg_, as "tabel_x"
    // is, with the same text.
    static const QRegularExpression reserved(QStringLiteral("^(tabel_|pg_)"));
    if (shape.match(login).hasMatch() && !reserved.match(login).hasMatch())
        return {};
    return QStringLiteral(
        "Имя пользователя: латинские строчные буквы, цифры и \"_\", с буквы, от 2 до 63 знаков.");
}

QString passwordRefusal(const QString &login, const QString &password) {
    // Length is checked before trimming, so spaces count toward the 8.
    if (password.size() < MinPasswordLength)
        return QStringLiteral("Пароль должен быть не короче %1 знаков.").arg(MinPasswordLength);
    // Trimmed and case-blind: login "ivan" refuses the password " IVAN   ".
    if (password.trimmed().compare(login.trimmed(), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Пароль не должен совпадать с именем пользователя.");
    return {};
}

std::optional<QString> askNewPassword(const QString &login, const QString &prefix) {
    const auto refuse = [&](const QString &why) -> std::optional<QString> {
        terminal::err() << prefix << why << Qt::endl;
        return std::nullopt;
    };
    QString password;
    // A variable that is set but empty still wins here and then meets the empty-password refusal
    // below.
    if (qEnvironmentVariableIsSet("TABEL_NEW_PASSWORD")) {
        password = qEnvironmentVariable("TABEL_NEW_PASSWORD");
    } else if (isatty(STDIN_FILENO)) {
        const QString first = terminal::readHidden(QStringLiteral("Новый пароль: "));
        if (terminal::readHidden(QStringLiteral("Повторите пароль: ")) != first)
            return refuse(QStringLiteral("пароли не совпадают"));
        password = first;
    } else {
        password = terminal::readHidden(QString());
    }
    if (password.isEmpty())
        return refuse(QStringLiteral("пустой пароль не принимается"));
    const QString weak = passwordRefusal(login, password);
    if (!weak.isEmpty())
        return refuse(weak);
    return password;
}

QString verifier(QSqlDatabase &db, const QString &login, const QString &password) {
    PGconn *conn = nullptr;
    // A closed connection leaves h invalid, so conn stays null and the result is empty.
    const QVariant h = db.isOpen() ? db.driver()->handle() : QVariant();
    // The driver names the handle's type after libpq's struct.
    if (h.isValid() &&
        (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
        conn = *static_cast<PGconn *const *>(h.constData());
    char *v = conn ? PQencryptPasswordConn(conn, password.toUtf8().constData(),
                                           login.toUtf8().constData(), "scram-sha-256")
                   : nullptr;
    if (!v)
        return {};
    const QString out = QString::fromLatin1(v);
    // The text is copied into the QString before libpq's buffer is freed.
    PQfreemem(v);
    return out;
}

}  // namespace loginrules
