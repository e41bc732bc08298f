/*
 * Runs the "tabel serve" command. It parses the options and the database and server arguments,
 * then checks the login with loginRefusal on a short-lived connection of its own. It then builds
 * the PageServer, turns on TLS when both a certificate and a key are given, and listens. Finally
 * it runs the Qt event loop until SIGTERM or SIGINT. It exits with 2 on usage errors, 1 on
 * failures and 0 after help; otherwise the result is the event loop's.
 */
#include "serve/serve_command.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>
#include <csignal>
#include <cstring>

#include "data/connection.h"
#include "serve/page_server.h"

namespace serve_command {

namespace {

const char *const Usage =
    "Использование:\n"
    "  tabel serve [--listen АДРЕС] [--port ПОРТ] [--certificate ФАЙЛ --key ФАЙЛ] БАЗА [СЕРВЕР]\n"
    "Страница рабочего в сети цеха: табельный номер и PIN, часы, позиции и расчетный листок.\n"
    "--listen: адрес, на котором ждать (по умолчанию 127.0.0.1); --port: порт (8080);\n"
    "--certificate и --key: сертификат цеха и его ключ (PEM) для HTTPS.\n"
    "Подключение к базе - как у всех команд: переменные libpq (PGUSER, PGPORT...) и "
    "~/.pgpass;\n"
    "вход - свой, только с ролью worker-page (tabel users add ИМЯ --roles worker-page).";

// One stream on stderr, shared by usage() and fail().
QTextStream &err() {
    static QTextStream s(stderr);
    return s;
}

int usage(const QString &why) {
    err() << "tabel serve: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

int fail(const QString &why) {
    err() << "tabel serve: " << why << Qt::endl;
    return 1;
}

// Stops the event loop, so run() returns and the local PageServer is destroyed on the way out.
void quit(int) {
    QCoreApplication::quit();
}

}  // namespace

bool wanted(int argc, char *argv[]) {
    return argc > 1 && std::strcmp(argv[1], "serve") == 0;
}

int run(const QStringList &args) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QString listen = QStringLiteral("127.0.0.1"), port = QStringLiteral("8080"), certificate, key;
    QStringList rest;
    // Each value option takes the next argument, and a repeated option keeps the last value. Help
    // exits at once with 0, even after other arguments; an unknown "--" option is refused.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        QString *option = a == QLatin1String("--listen")        ? &listen
                          : a == QLatin1String("--port")        ? &port
                          : a == QLatin1String("--certificate") ? &certificate
                          : a == QLatin1String("--key")         ? &key
                                                                : nullptr;
        if (option) {
            if (i + 1 >= args.size())
                return usage(QStringLiteral("нет значения у ") + a);
            *option = args[++i];
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QTextStream(stdout) << QString::fromUtf8(Usage) << Qt::endl;
            return 0;
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("неизвестный параметр ") + a);
        } else {
            rest << a;
        }
    }
    // One or two non-empty arguments are taken: the database and an optional server. Three give
    // "extra arguments"; none, or an empty one, give "no database".
    if (rest.isEmpty() || rest.size() > 2 || rest.contains(QString()))
        return usage(rest.size() > 2 ? QStringLiteral("лишние аргументы")
                                     : QStringLiteral("не задана база"));
    const QHostAddress address(listen);
    // QHostAddress parses only literal IPv4 or IPv6 addresses, so a host name is refused here.
    if (address.isNull())
        return usage(QStringLiteral("адрес --listen не понят: ") + listen);
    bool number = false;
    const int portNumber = port.toInt(&number);
    // Port 0, which listen() would take as any free port, is refused here.
    if (!number || portNumber < 1 || portNumber > 65535)
        return usage(QStringLiteral("порт задается числом от 1 до 65535: ") + port);
    if (certificate.isEmpty() != key.isEmpty())
        return usage(QStringLiteral("для HTTPS нужны и --certificate, и --key"));

    // The connection as every command's: what the command line leaves empty is libpq's.
    connection::Settings settings;
    settings.database = rest.value(0);
    settings.server = rest.value(1);
    // The server argument is empty when it is absent, leaving it to libpq.
    const QString cs = connection::connectionStringFor(settings);
    {
        // The check uses its own connection name, apart from the pool's worker_page_N names. An
        // exception from loginRefusal becomes the refusal text. The handle is closed and released
        // before removeDatabase, which expects no live copies.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("worker_page_check"));
        connection::configure(db, cs);
        if (!db.open())
            return fail(QStringLiteral("нет подключения к базе %1: %2")
                            .arg(settings.database, db.lastError().databaseText().trimmed()));
        QString refused;
        try {
            refused = workerpage::loginRefusal(db);
        } catch (const std::exception &e) {
            refused = QString::fromStdString(e.what());
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("worker_page_check"));
        if (!refused.isEmpty())
            return fail(refused);
    }

    // Starts without TLS; useTls turns it on, and must come before listen, which reads the TLS
    // settings.
    workerpage::PageServer server(cs, false);
    QString error;
    if (!certificate.isEmpty() && !server.useTls(certificate, key, &error))
        return fail(error);
    const quint16 got = server.listen(address, quint16(portNumber), &error);
    if (!got)
        return fail(error);
    qCInfo(lcWorkerPage).noquote()
        << QStringLiteral("страница рабочего: %1://%2:%3/")
               .arg(certificate.isEmpty() ? "http" : "https", address.toString())
               .arg(got);
    // The handlers are installed only once the server is listening.
    std::signal(SIGTERM, quit);
    std::signal(SIGINT, quit);
    return QCoreApplication::exec();
}

}  // namespace serve_command
