#include "admin/pg_hba_hint.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace pghba {

namespace {

// The method of the first rule that a person login meets on each road: "local" through the
// socket, "host" over the network (any address: the workstations' are not known here). A rule
// for every database, or for the program's, and for every user, or for tabel_person.
const char *const FirstMethods = R"(
SELECT road, (SELECT r.auth_method FROM pg_hba_file_rules r
              WHERE r.error IS NULL
                AND ((road = 'local' AND r.type = 'local')
                     OR (road = 'host' AND r.type IN ('host', 'hostssl')))
                AND ('all' = ANY (r.database) OR current_database() = ANY (r.database))
                AND ('all' = ANY (r.user_name) OR '+tabel_person' = ANY (r.user_name))
              ORDER BY r.line_number LIMIT 1)
FROM unnest(ARRAY['local', 'host']) AS road
)";

// The methods that let a person login in with its password (trust lets it in without one).
bool letsIn(const QString &method) {
    return method == QLatin1String("scram-sha-256") || method == QLatin1String("md5") ||
           method == QLatin1String("trust");
}

}  // namespace

QString hint(QSqlDatabase &db) {
    QSqlQuery q(db);
    if (!q.exec(QString::fromUtf8(FirstMethods)))
        return {};
    QStringList lines;
    while (q.next()) {
        const QString road = q.value(0).toString();
        if (letsIn(q.value(1).toString()))
            continue;
        lines << (road == QLatin1String("local")
                      ? QStringLiteral("local   all   +tabel_person                 scram-sha-256")
                      : QStringLiteral(
                            "host    all   +tabel_person   samenet       scram-sha-256"));
    }
    if (lines.isEmpty())
        return {};
    QString file;
    if (q.exec(QStringLiteral("SHOW hba_file")) && q.next())
        file = q.value(0).toString();
    // Debian's server listens on the loopback only.
    QString listen;
    if (q.exec(QStringLiteral("SHOW listen_addresses")) && q.next() &&
        q.value(0).toString() != QLatin1String("*"))
        listen = QStringLiteral(
                     "\nСервер слушает только %1: для рабочих мест задайте "
                     "listen_addresses = '*' в postgresql.conf и перезапустите его.")
                     .arg(q.value(0).toString().isEmpty() ? QStringLiteral("сокет")
                                                          : q.value(0).toString());
    return QStringLiteral(
               "Личные пользователи не смогут войти с паролем. Добавьте в %1 перед "
               "другими строками:\n%2\nи перечитайте настройки сервера: "
               "SELECT pg_reload_conf();%3")
        .arg(file, lines.join(QLatin1Char('\n')), listen);
}

}  // namespace pghba
