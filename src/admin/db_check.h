#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What a running database should still hold, compared with what the release expects: the
// migrations, the owner of every table, view and function of the program, the grants of the
// rights matrix (roles.sql) and nothing beyond them, and the program's triggers (history,
// closed months, rules on rows, live screens) present and enabled.
namespace dbcheck {

// Every difference in words ("триггер истории отключен на accounts_dep.smena"); empty when
// nothing differs. matrix is the text of roles.sql. Throws migrations::Failure when the
// catalogue cannot be read.
QStringList differences(QSqlDatabase &db, const QByteArray &matrix);

// The same with the program's own roles.sql.
QStringList differences(QSqlDatabase &db);

}  // namespace dbcheck
