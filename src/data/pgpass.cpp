#include "data/pgpass.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QtGlobal>

namespace pgpass {

QString path() {
    const QString env = qEnvironmentVariable("PGPASSFILE");
    return env.isEmpty() ? QDir::home().filePath(QStringLiteral(".pgpass")) : env;
}

QString escaped(const QString &field) {
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        if (c == QLatin1Char(':') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

bool remember(const QString &host, int port, const QString &database, const QString &user,
              const QString &password) {
    const QString key =
        escaped(host.isEmpty() ? QStringLiteral("localhost") : host) + QLatin1Char(':') +
        (port > 0 ? QString::number(port) : QStringLiteral("5432")) + QLatin1Char(':') +
        (database.isEmpty() ? QStringLiteral("*") : escaped(database)) + QLatin1Char(':') +
        escaped(user) + QLatin1Char(':');
    QStringList lines;
    QFile old(path());
    if (old.open(QIODevice::ReadOnly)) {
        for (const QString &line : QString::fromUtf8(old.readAll()).split(QLatin1Char('\n'))) {
            if (line.isEmpty() || line.startsWith(key))
                continue;
            lines << line;
        }
    }
    lines << key + escaped(password);
    QSaveFile f(path());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Owner only before a byte of it is written.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray text = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (f.write(text) != text.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit() &&
           QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace pgpass
