#pragma once

#include <QSqlDatabase>
#include <QString>

// The warning that the rights are not held by the server: the session's login is a superuser
// (every refusal of the server is void for it), or the database holds no roles (every
// workstation decides alone). Shown in red in the main window and on the error stream of the
// commands without a window.
namespace rightswarning {

// "Права не защищены сервером: …" with what to run; empty when the server holds the rights
// for this session.
QString text(QSqlDatabase &db);

}  // namespace rightswarning
