#pragma once

#include <QSqlDatabase>
#include <QString>

// Closed months and the history of changes live in the database (db/migrations/0001_history.sql,
// applied by tabel db upgrade). A database without them is served as before: the program then
// offers neither closing nor history, and says so once in its log.
namespace changetracking {

struct Availability {
    bool closing = false;  // accounts_dep.closed_month and its triggers
    bool history = false;  // accounts_dep.change_log and its triggers
    // closing (with the month's checklist) and opening through the owner's functions
    bool closingFunctions = false;
    // the fingerprint of a month's records that closing compares with what the user checked
    bool monthFingerprint = false;
    // accounts_dep.absence and the unified timesheet's functions (absences, norms, T-13)
    bool absences = false;
};

// Looks at the database right after connecting and remembers the answer for the connection.
Availability detect(QSqlDatabase &db);
// What detect found for the connection (nothing before it ran).
Availability available(const QSqlDatabase &db);

// Names the workstation on its connection for the history: the access role and the host. Kept
// among the connection's start statements, so a reconnect names it again.
void identify(QSqlDatabase &db, const QString &role, const QString &host);

}  // namespace changetracking
