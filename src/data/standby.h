#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// Standby servers: copies of the primary that PostgreSQL's streaming replication keeps up to
// date, on which the heaviest reading may run. What a connection is connected to, and how far
// the data it reads there is behind the primary's.
namespace standby {

struct Status {
    bool standby = false;  // the server follows a primary (in recovery) and only reads
    // How long ago the data read there was the primary's, in seconds: 0 when it has applied all
    // it received and still receives; none when it cannot tell (nothing applied since it
    // started).
    std::optional<qint64> lagSeconds;
};

// Asks the server of the connection; throws DbError (ConnectionLost) when it cannot.
Status of(QSqlDatabase &db);

// What a report says of data read on a standby ("Данные резервного сервера, отставание 3 с");
// empty for the primary.
QString note(const Status &s);

}  // namespace standby
