/*
 * Maps a typed login word to an access role and holds the role of this run in one file-level
 * variable. Both roleForWord and isServiceCode trim the word and go through the same cached
 * lookUp, which derives a PBKDF2-SHA256 key from the word and compares its hex text with the
 * stored entries. roleName and serverRoleName turn a role into its display name and its server
 * group name.
 */
#include "core/access_role.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QPasswordDigestor>

#include "login_word_hashes.h"

namespace {
// The role of this run; only setCurrentRole changes it.
AccessRole current = AccessRole::None;

// Turns an entry's role text into the enum; any other text gives None.
AccessRole roleNamed(const char *name) {
    const QByteArray n(name);
    if (n == "Office")
        return AccessRole::Office;
    if (n == "Foreman")
        return AccessRole::Foreman;
    if (n == "Storekeeper")
        return AccessRole::Storekeeper;
    if (n == "Service")
        return AccessRole::Service;
    return AccessRole::None;
}

// The word's role, found by its salted hash; the words themselves are not in the program. A
// word once worked out is remembered for the run (the journal asks on every double click).
AccessRole lookUp(const QString &word) {
    static QHash<QString, AccessRole> known;
    if (const auto it = known.constFind(word); it != known.constEnd())
        return *it;
    AccessRole role = AccessRole::None;
    // An empty word is never derived and reads as None, but it is still cached.
    if (!word.isEmpty()) {
        const QByteArray key =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, word.toUtf8(),
                                               QByteArray::fromHex(loginwords::Salt),
                                               loginwords::Iterations, 32)
                .toHex();
        // Every entry is checked with no early exit, so if two entries matched, the later one's
        // role would win.
        for (const auto &e : loginwords::Entries)
            if (key == QByteArray(e.hash))
                role = roleNamed(e.role);
    }
    // Clearing the whole cache once it passes 64 words keeps it at 65 entries at most; later words
    // are simply derived again.
    if (known.size() > 64)
        known.clear();
    known.insert(word, role);
    return role;
}
}  // namespace

bool isServiceCode(const QString &word) {
    return lookUp(word.trimmed()) == AccessRole::Service;
}

AccessRole roleForWord(const QString &word) {
    return lookUp(word.trimmed());
}

QString roleName(AccessRole role) {
    switch (role) {
        case AccessRole::Office:
            return QStringLiteral("Офис");
        case AccessRole::Foreman:
            return QStringLiteral("Мастер");
        case AccessRole::Storekeeper:
            return QStringLiteral("Кладовщик");
        case AccessRole::Service:
            return QStringLiteral("Служба");
        case AccessRole::None:
            break;
    }
    return {};
}

// The group role on the server that holds a role's rights where the server holds them.
QString serverRoleName(AccessRole role) {
    switch (role) {
        case AccessRole::Office:
            return QStringLiteral("tabel_office");
        case AccessRole::Foreman:
            return QStringLiteral("tabel_foreman");
        case AccessRole::Storekeeper:
            return QStringLiteral("tabel_storekeeper");
        case AccessRole::Service:
            return QStringLiteral("tabel_service");
        case AccessRole::None:
            break;
    }
    return {};
}

bool readsHistory(AccessRole role) {
    return role == AccessRole::Office || role == AccessRole::Service;
}

AccessRole currentRole() {
    return current;
}
void setCurrentRole(AccessRole role) {
    current = role;
}
