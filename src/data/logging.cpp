#include "data/logging.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <mutex>

#include "core/access_role.h"

Q_LOGGING_CATEGORY(lcSql, "tabel.sql")
Q_LOGGING_CATEGORY(lcRights, "tabel.rights")
Q_LOGGING_CATEGORY(lcConnection, "tabel.connection")
Q_LOGGING_CATEGORY(lcReports, "tabel.reports")

namespace tabellog {

namespace {

std::mutex fileMutex;
QFile *logFile = nullptr;

const char *levelName(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
    }
    return "";
}

void toFile(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    const QByteArray line = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) +
                             QLatin1Char(' ') + QLatin1String(levelName(type)) + QLatin1Char(' ') +
                             QLatin1String(context.category ? context.category : "default") +
                             QLatin1String(": ") + text + QLatin1Char('\n'))
                                .toUtf8();
    std::lock_guard<std::mutex> lock(fileMutex);
    logFile->write(line);
    logFile->flush();
}

}  // namespace

void install() {
    const QString path = qEnvironmentVariable("TABEL_LOG_FILE");
    if (path.isEmpty())
        return;
    auto *file = new QFile(path);  // kept to the end of the program
    if (!file->open(QIODevice::Append | QIODevice::Text)) {
        qCWarning(lcConnection, "the log file %s cannot be written: logging as Qt does",
                  qPrintable(path));
        delete file;
        return;
    }
    logFile = file;
    qInstallMessageHandler(toFile);
}

QString statementName(const QString &statement) {
    static const QRegularExpression verb(QStringLiteral("^\\s*([A-Za-z]+)"));
    static const QRegularExpression table(
        QStringLiteral("\\b(?:from|into|update|join|table)\\s+([A-Za-z_][A-Za-z0-9_]*\\.[A-Za-z_]"
                       "[A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString name = verb.match(statement).captured(1).toLower();
    const QString t = table.match(statement).captured(1);
    if (!t.isEmpty())
        name += QLatin1Char(' ') + t;
    return name.isEmpty() ? QStringLiteral("statement") : name;
}

void statementFailed(const QString &name, const QString &statement, const QString &sqlState) {
    const QString n = name.isEmpty() ? statementName(statement) : name;
    const AccessRole role = currentRole();
    const QString r = role == AccessRole::None ? QStringLiteral("none") : serverRoleName(role);
    const QString state = sqlState.isEmpty() ? QStringLiteral("none") : sqlState;
    if (state == QLatin1String("42501")) {
        qCWarning(lcRights, "refused: statement \"%s\", SQLSTATE %s, role %s", qUtf8Printable(n),
                  qUtf8Printable(state), qUtf8Printable(r));
    } else if (state.startsWith(QLatin1String("08"))) {
        qCWarning(lcConnection, "link lost: statement \"%s\", SQLSTATE %s, role %s",
                  qUtf8Printable(n), qUtf8Printable(state), qUtf8Printable(r));
    } else if (state.startsWith(QLatin1String("TB"))) {
        // The program's own refusals (a closed month, the checks of closing): said to the user.
        qCInfo(lcSql, "refused by the program's rules: statement \"%s\", SQLSTATE %s, role %s",
               qUtf8Printable(n), qUtf8Printable(state), qUtf8Printable(r));
    } else {
        qCWarning(lcSql, "failed: statement \"%s\", SQLSTATE %s, role %s", qUtf8Printable(n),
                  qUtf8Printable(state), qUtf8Printable(r));
    }
}

}  // namespace tabellog
