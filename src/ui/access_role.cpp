/*
 * Turns a typed word into an access role, gives each role its shown name, and keeps one current
 * role in a file-scope variable that stays None until setCurrentRole is called.
 */
#include "ui/access_role.h"

namespace {
AccessRole current = AccessRole::None;
}

bool isServiceCode(const QString &word) {
    const QString w = word.trimmed();
    return w == QString::fromUtf8(TABEL_SERVICE_CODE1) || w == QString::fromUtf8(TABEL_SERVICE_CODE2);
}

AccessRole roleForWord(const QString &word) {
    // Surrounding spaces are ignored, and a word that matches none of the role words gives None.
    const QString w = word.trimmed();
    if (w == QString::fromUtf8(TABEL_ROLE_OFFICE)) return AccessRole::Office;
    if (w == QString::fromUtf8(TABEL_ROLE_FOREMAN)) return AccessRole::Foreman;
    if (w == QString::fromUtf8(TABEL_ROLE_STOREKEEPER)) return AccessRole::Storekeeper;
    if (isServiceCode(w)) return AccessRole::Service;
    return AccessRole::None;
}

QString roleName(AccessRole role) {
    switch (role) {
        case AccessRole::Office: return QStringLiteral("Офис");
        case AccessRole::Foreman: return QStringLiteral("Мастер");
        case AccessRole::Storekeeper: return QStringLiteral("Кладовщик");
        case AccessRole::Service: return QStringLiteral("Служба");
        case AccessRole::None: break;
    }
    // None has no name and gives an empty string.
    return {};
}

AccessRole currentRole() { return current; }
void setCurrentRole(AccessRole role) { current = role; }
