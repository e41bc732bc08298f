#include "admin/sql_files.h"

#include <QDir>
#include <QFile>

namespace sqlfiles {

namespace {

QString root() {
    const QString dir = qEnvironmentVariable("TABEL_SQL_DIR");
    return dir.isEmpty() ? QStringLiteral(":/sql") : dir;
}

}  // namespace

QString origin() {
    const QString dir = qEnvironmentVariable("TABEL_SQL_DIR");
    return dir.isEmpty() ? QStringLiteral("встроенные в программу") : dir;
}

std::optional<QByteArray> read(const QString &path) {
    QFile f(root() + QLatin1Char('/') + path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

QStringList migrations() {
    QDir dir(root() + QStringLiteral("/migrations"));
    QStringList names =
        dir.entryList({QStringLiteral("[0-9][0-9][0-9][0-9]_*.sql")}, QDir::Files, QDir::Name);
    return names;
}

}  // namespace sqlfiles
