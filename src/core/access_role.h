#pragma once

#include <QString>

// Access roles chosen by the login word. The words and codes are site values set at build
// time and kept in the program only as salted hashes; the typed word is compared after
// trimming, case-sensitive.
enum class AccessRole { None, Office, Foreman, Storekeeper, Service };

AccessRole roleForWord(const QString &word);
bool isServiceCode(const QString &word);
// The role's name as the history of changes shows who made a change ("Мастер"); the login word
// itself is never written anywhere.
QString roleName(AccessRole role);
// The server's group role of a role ("tabel_foreman"), where the server holds the rights.
QString serverRoleName(AccessRole role);

// The role of this run, held so that screens built after the login (the reports dialog)
// apply it when they open. None until a successful login.
// The history of changes is read by the office and the service only.
bool readsHistory(AccessRole role);

AccessRole currentRole();
void setCurrentRole(AccessRole role);
