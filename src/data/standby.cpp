#include "data/standby.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/session.h"

namespace standby {

namespace {

// A standby that has applied all it received while it still receives is as far as the primary
// (the replay time stands still while the primary writes nothing); otherwise its data is as old
// as the last change it applied. Clocks of two machines may differ a little: never below 0.
const char *const StatusSql = R"(
select pg_is_in_recovery() as standby,
       case when not pg_is_in_recovery() then 0
            when pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn()
                 and exists (select 1 from pg_stat_wal_receiver) then 0
            else greatest(0, floor(extract(epoch from
                     now() - pg_last_xact_replay_timestamp())))::bigint
       end as lag)";

QString duration(qint64 s) {
    if (s < 60)
        return QStringLiteral("%1 с").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 мин").arg(s / 60);
    return QStringLiteral("%1 ч %2 мин").arg(s / 3600).arg(s % 3600 / 60);
}

}  // namespace

Status of(QSqlDatabase &db) {
    session::ensureConnected(db);
    const linkwatch::Wait wait(db);
    QSqlQuery q(db);
    const QString sql = QString::fromLatin1(StatusSql);
    if (!q.exec(sql)) {
        const QSqlError e = q.lastError();
        if (session::lost(db, e.nativeErrorCode()))
            throw ConnectionLost(sql, e.databaseText(), e.nativeErrorCode());
        throw DbError(e.databaseText(), sql, e.nativeErrorCode());
    }
    Status s;
    if (q.next()) {
        s.standby = q.value(0).toBool();
        if (!q.value(1).isNull())
            s.lagSeconds = q.value(1).toLongLong();
    }
    return s;
}

QString note(const Status &s) {
    if (!s.standby)
        return QString();
    return QStringLiteral("Данные резервного сервера, отставание ") +
           (s.lagSeconds ? duration(*s.lagSeconds) : QStringLiteral("неизвестно"));
}

}  // namespace standby
