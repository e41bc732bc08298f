#pragma once

#include <QLoggingCategory>
#include <QString>

// The program's log. Categories, switched as Qt's are (QT_LOGGING_RULES, e.g.
// "tabel.sql.info=false"):
//   tabel.sql         statements the server refused: the statement's name, SQLSTATE, the role
//   tabel.rights      what the server refused to the role (SQLSTATE 42501)
//   tabel.connection  links to the server lost and made again
//   tabel.reports     printing and PDF writing
// A line names the statement, never its values, the server's text (which may repeat a value)
// or a password. Where the lines go: the file named by TABEL_LOG_FILE, else Qt's default,
// standard error (kept in the systemd journal for a program the desktop's session started).
Q_DECLARE_LOGGING_CATEGORY(lcSql)
Q_DECLARE_LOGGING_CATEGORY(lcRights)
Q_DECLARE_LOGGING_CATEGORY(lcConnection)
Q_DECLARE_LOGGING_CATEGORY(lcReports)

namespace tabellog {

// Sends the log to the file TABEL_LOG_FILE names (appended, one line per message with its time,
// level and category); without it Qt's own handler stays. Called once at start.
void install();

// A statement the server refused: logged under its name (or, without one, its verb and the
// first table it names), the SQLSTATE and the role the program acts in.
void statementFailed(const QString &name, const QString &statement, const QString &sqlState);

// The name a statement without one is logged under: its verb and the first schema-qualified
// table it names ("insert accounts_dep.smena"); identifiers only, never a value.
QString statementName(const QString &statement);

}  // namespace tabellog
