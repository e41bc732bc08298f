#include "data/person_logins.h"

#include <QRegularExpression>
#include <QVariant>

#include "admin/login_rules.h"
#include "admin/login_sql.h"
#include "data/dataset.h"
#include "data/db_error.h"

namespace personlogins {

namespace {

using namespace loginsql;

QString keysOf(const QVector<Role> &roles) {
    QStringList keys;
    for (Role r : roles) keys << key(r);
    return keys.join(QLatin1Char(','));
}

void exec(QSqlDatabase &db, const char *sql, const QVariantMap &params) {
    DataSet ds(QStringLiteral("PersonLogins"));
    ds.setDatabase(db);
    ds.setSql(QString::fromUtf8(sql));
    for (auto it = params.cbegin(); it != params.cend(); ++it) ds.setParam(it.key(), it.value());
    ds.ExecSQL();
}

}  // namespace

QString key(Role role) {
    switch (role) {
        case Role::Office:
            return QStringLiteral("office");
        case Role::Foreman:
            return QStringLiteral("foreman");
        case Role::Storekeeper:
            return QStringLiteral("storekeeper");
        case Role::Service:
            return QStringLiteral("service");
        case Role::WorkerPage:
            return QStringLiteral("worker-page");
    }
    return {};
}

QString title(Role role) {
    switch (role) {
        case Role::Office:
            return QStringLiteral("Офис");
        case Role::Foreman:
            return QStringLiteral("Мастер");
        case Role::Storekeeper:
            return QStringLiteral("Кладовщик");
        case Role::Service:
            return QStringLiteral("Служба");
        case Role::WorkerPage:
            return QStringLiteral("Страница рабочего");
    }
    return {};
}

const QVector<Role> &allRoles() {
    static const QVector<Role> roles{Role::Office, Role::Foreman, Role::Storekeeper, Role::Service};
    return roles;
}

std::optional<Role> roleFromKey(const QString &k) {
    for (Role r : allRoles())
        if (key(r) == k)
            return r;
    if (k == key(Role::WorkerPage))
        return Role::WorkerPage;
    return std::nullopt;
}

QVector<Login> list(QSqlDatabase &db) {
    DataSet ds(QStringLiteral("PersonLogins"));
    ds.setDatabase(db);
    ds.setSql(QString::fromUtf8(ListSql));
    ds.Open();
    QVector<Login> out;
    for (int i = 0; i < ds.RecordCount(); ++i) {
        Login l;
        l.name = ds.value(i, QStringLiteral("login")).toString();
        l.active = ds.value(i, QStringLiteral("active")).toBool();
        l.expired = ds.value(i, QStringLiteral("expired")).toBool();
        if (l.expired)
            l.validUntil = ds.value(i, QStringLiteral("valid_until")).toString();
        const QStringList groups = ds.value(i, QStringLiteral("roles"))
                                       .toString()
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &g : groups)
            if (const auto r = roleFromKey(g.mid(int(qstrlen("tabel_"))).replace('_', '-')))
                l.roles << *r;
        out << l;
    }
    return out;
}

QString nameRefusal(const QString &login) {
    return loginrules::nameRefusal(login);
}

QString passwordRefusal(const QString &login, const QString &password) {
    return loginrules::passwordRefusal(login, password);
}

QString entryText(const Login &l) {
    if (!l.active)
        return QStringLiteral("отключен");
    if (l.expired)
        return QStringLiteral("срок истек ") + l.validUntil;
    return QStringLiteral("разрешен");
}

QString verifier(QSqlDatabase &db, const QString &login, const QString &password) {
    const QString v = loginrules::verifier(db, login, password);
    if (v.isEmpty())
        throw Refusal(QStringLiteral("Не удалось зашифровать пароль."));
    return v;
}

namespace {
void refuseWeak(const QString &login, const QString &password) {
    const QString why = passwordRefusal(login, password);
    if (!why.isEmpty())
        throw Refusal(why);
}
}  // namespace

void create(QSqlDatabase &db, const QString &login, const QString &password,
            const QVector<Role> &roles) {
    refuseWeak(login, password);
    exec(db, CreateSql,
         {{QStringLiteral("login"), login},
          {QStringLiteral("verifier"), verifier(db, login, password)},
          {QStringLiteral("roles"), keysOf(roles)}});
}

void setRoles(QSqlDatabase &db, const QString &login, const QVector<Role> &roles) {
    exec(db, SetRolesSql,
         {{QStringLiteral("login"), login}, {QStringLiteral("roles"), keysOf(roles)}});
}

void setPassword(QSqlDatabase &db, const QString &login, const QString &password) {
    refuseWeak(login, password);
    exec(db, SetPasswordSql,
         {{QStringLiteral("login"), login},
          {QStringLiteral("verifier"), verifier(db, login, password)}});
}

void setActive(QSqlDatabase &db, const QString &login, bool active) {
    exec(db, SetActiveSql, {{QStringLiteral("login"), login}, {QStringLiteral("active"), active}});
}

QString failureText(const DbError &e) {
    const QString state = e.sqlState();
    if (state == QLatin1String("42883") || state == QLatin1String("3F000"))
        return QStringLiteral(
            "В базе нет функций управления пользователями: права на сервере не заданы "
            "(roles.sql).");
    if (state.startsWith(QLatin1String("08")))
        return ConnectionLost::text();
    if (state.isEmpty())
        return QStringLiteral("Сервер не выполнил действие.");
    return QStringLiteral("Сервер не выполнил действие (код %1).").arg(state);
}

}  // namespace personlogins
