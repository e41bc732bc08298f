#include "data/server_messages.h"

#include <QChar>
#include <QRegularExpression>
#include <QStringList>

#include "data/db_error.h"

namespace servermessages {

namespace {

// One failure: the SQLSTATE codes that name it (separated by blanks), the libpq or server text
// that names it where no code comes with it, and the program's sentence ("%1": the name the
// text quotes; `unnamed` when it quotes none). With `needsText` the code alone is not enough:
// the text tells this failure from another of the same code.
struct Failure {
    const char *states;
    const char *pattern;
    const char *text;
    const char *unnamed = nullptr;
    bool needsText = false;
};

const QString Busy = QStringLiteral("@busy");
const QString Lost = QStringLiteral("@lost");

const char *const Unreachable =
    "Нет связи с сервером базы данных: сервер не найден или не отвечает. Проверьте имя сервера, "
    "порт и сеть.";

// The order matters where texts overlap: a refused login before the socket it came through,
// the server's reason for ending a session before libpq's "server closed the connection".
const Failure Table[] = {
    {"28000", R"re(role "([^"]*)" does not exist)re",
     "Пользователя «%1» нет на сервере базы данных.", nullptr, true},
    {"28000", R"re(no pg_hba\.conf entry)re",
     "Сервер базы данных не принимает этого пользователя с этого рабочего места: вход не "
     "разрешен в настройках доступа сервера.",
     nullptr, true},
    {"28P01 28000",
     "password authentication failed|no password supplied|is not permitted to log in|"
     "(peer|ident|scram|md5) authentication failed|authentication failed for user",
     "Неверное имя пользователя или пароль, или вход запрещен."},
    {"3D000", R"re(database "([^"]*)" does not exist)re", "Базы данных «%1» нет на сервере.",
     "Такой базы данных нет на сервере."},
    {"53300", "too many clients|too many connections|remaining connection slots are reserved",
     "Сервер перегружен: слишком много подключений. Повторите попытку позже."},
    {"57P03",
     "the database system is (starting up|shutting down|in recovery mode|not yet accepting|"
     "not accepting)",
     "Сервер базы данных запускается или останавливается и пока не принимает подключения. "
     "Повторите попытку позже."},
    // Of several servers none takes writes: the primary is away and a standby is not (yet)
    // promoted in its place.
    {"25006", "session is read-only|server is in hot standby mode|in a read-only transaction",
     "Сервер базы данных сейчас только читает (резервный сервер), а основной среди указанных не "
     "найден. Повторите действие позже; если основной сервер вышел из строя, администратор "
     "переводит резервный в основной."},
    {"25P03", "idle-in-transaction (session )?timeout",
     "Сохранение не записано: связь с сервером прервалась посреди него, и сервер его отменил. "
     "Повторите действие."},
    {"57P01", "terminating connection due to administrator command",
     "Сервер базы данных закрыл подключение по команде администратора (остановка или "
     "перезапуск сервера). Действие не выполнено; повторите его."},
    {"57P02", "crash of another server process",
     "Сервер базы данных перезапускается после сбоя. Действие не выполнено; повторите его "
     "через минуту."},
    {"53100", "no space left on device|disk full|could not extend file",
     "На сервере базы данных закончилось место на диске. Данные не записаны; сообщите "
     "администратору сервера."},
    {"53200", "out of memory",
     "Серверу базы данных не хватило памяти. Данные не записаны; повторите действие позже."},
    {"55P03", "lock timeout|could not obtain lock", "@busy"},
    {"40P01 40001", "deadlock detected|could not serialize access", "@busy"},
    {"57014", "canceling statement due to (user request|statement timeout)",
     "Сервер прервал выполнение действия. Данные не записаны; повторите действие."},
    {"", "server does not support SSL",
     "Сервер базы данных не поддерживает шифрованную связь, а для этого подключения она "
     "обязательна."},
    {"", R"re(root certificate file "([^"]*)" does not exist)re",
     "Нет файла корневого сертификата сервера «%1»: без него подлинность сервера не проверить."},
    {"", "certificate verify failed|does not match host name|server certificate",
     "Сервер базы данных не подтвердил свою подлинность: его сертификат не заверен корневым "
     "сертификатом или выдан другому серверу."},
    {"08001",
     "could not connect to server|connection refused|no such file or directory|"
     "could not translate host name|name or service not known|timeout expired|"
     "no route to host|network is unreachable|is the server running",
     Unreachable},
    {"08000 08003 08006 08007",
     "server closed the connection|could not receive data from server|could not send data to "
     "server|connection timed out|connection reset|no connection to the server|broken pipe|"
     "connection to server was lost|SSL SYSCALL error|terminating connection",
     "@lost"},
};

QString sentence(const Failure &f, const QRegularExpressionMatch &m) {
    const QString text = QString::fromUtf8(f.text);
    if (text == Busy)
        return DbError::busyText();
    if (text == Lost)
        return ConnectionLost::text();
    if (!text.contains(QLatin1String("%1")))
        return text;
    const QString name = m.hasMatch() ? m.captured(1) : QString();
    if (name.isEmpty() && f.unnamed)
        return QString::fromUtf8(f.unnamed);
    return text.arg(name);
}

QRegularExpression patternOf(const Failure &f) {
    return QRegularExpression(QString::fromUtf8(f.pattern),
                              QRegularExpression::CaseInsensitiveOption);
}

// Failures of the link and of the server itself: only these are recognised by their text when
// the code names something else (a row's values may hold any words).
bool serverClass(const QString &state) {
    static const QStringList classes{QStringLiteral("08"), QStringLiteral("53"),
                                     QStringLiteral("57"), QStringLiteral("XX")};
    return state.isEmpty() || classes.contains(state.left(2));
}

}  // namespace

QString textFor(const QString &sqlState, const QString &serverText) {
    // The code first: it is the server's own word for the failure.
    if (!sqlState.isEmpty()) {
        for (const Failure &f : Table) {
            if (!QString::fromLatin1(f.states).split(QLatin1Char(' ')).contains(sqlState))
                continue;
            const auto m = patternOf(f).match(serverText);
            if (f.needsText && !m.hasMatch())
                continue;
            return sentence(f, m);
        }
    }
    if (!serverClass(sqlState))
        return QString();
    for (const Failure &f : Table) {
        const auto m = patternOf(f).match(serverText);
        if (m.hasMatch())
            return sentence(f, m);
    }
    return QString();
}

QString connectText(const QString &serverText) {
    const QString t = textFor(QString(), serverText);
    // A link cut while connecting is a server not reached.
    if (t == ConnectionLost::text())
        return QString::fromUtf8(Unreachable);
    return t.isEmpty() ? QStringLiteral("Не удалось подключиться к серверу базы данных.") : t;
}

QString lostText(const QString &sqlState, const QString &serverText) {
    const QString t = textFor(sqlState, serverText);
    // A server not reached again after the loss is the same loss to the user.
    return t.isEmpty() || t == QString::fromUtf8(Unreachable) ? ConnectionLost::text() : t;
}

QString detail(const QString &serverText) {
    QStringList lines;
    for (QString line : serverText.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // The driver adds its own words ("QPSQL: Unable to connect") and the code in brackets.
        const int driver = line.indexOf(QLatin1String("QPSQL: "));
        if (driver >= 0)
            line = line.left(driver).trimmed();
        static const QRegularExpression code(QStringLiteral("\\([0-9A-Z]{5}\\)$"));
        line.remove(code);
        line = line.trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool inProgramWords(const QString &text) {
    for (const QChar c : text)
        if (c.script() == QChar::Script_Cyrillic)
            return true;
    return false;
}

}  // namespace servermessages
