#pragma once

#include <QString>

// What the user is told when the server or the link to it fails: one sentence of the program
// for each failure a user can meet (the link lost, the server stopping or full, a refused login,
// a missing database, busy data), found from the server's SQLSTATE or, where libpq gives none
// (a connection that could not be made), from libpq's own text. The server's text is never the
// message alone: it goes along as the detail.
namespace servermessages {

// The program's sentence for the failure; empty when it is none of those the table knows.
QString textFor(const QString &sqlState, const QString &serverText);

// The sentence for a connection that could not be made (never empty).
QString connectText(const QString &serverText);

// The sentence for a connection lost in the middle of a statement (never empty): the server's
// own reason where it sent one (a timeout inside a save, the administrator), otherwise
// ConnectionLost::text().
QString lostText(const QString &sqlState, const QString &serverText);

// The server's text as the detail of a message: libpq's lines without blank ones and without
// the driver's own additions.
QString detail(const QString &serverText);

// The text is the program's own (raised by its functions and triggers in Russian).
bool inProgramWords(const QString &text);

}  // namespace servermessages
