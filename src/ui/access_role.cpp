#include "ui/access_role.h"

namespace {
AccessRole current = AccessRole::None;
}

bool isServiceCode(const QString &word) {
    const QString w = word.trimmed();
    return w == QString::fromUtf8(TABEL_SERVICE_CODE1) || w == QString::fromUtf8(TABEL_SERVICE_CODE2);
}

AccessRole roleForWord(const QString &word) {
    const QString w = word.trimmed();
    if (w == QString::fromUtf8(TABEL_ROLE_OFFICE)) return AccessRole::Office;
    if (w == QString::fromUtf8(TABEL_ROLE_FOREMAN)) return AccessRole::Foreman;
    if (w == QString::fromUtf8(TABEL_ROLE_STOREKEEPER)) return AccessRole::Storekeeper;
    if (isServiceCode(w)) return AccessRole::Service;
    return AccessRole::None;
}

AccessRole currentRole() { return current; }
void setCurrentRole(AccessRole role) { current = role; }
