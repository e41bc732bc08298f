// Build tool: writes the header that holds the login words and access codes as salted hashes,
// so that the program itself never carries the words.
//   word_hashes OUT.h SALT ITERATIONS OFFICE FOREMAN STOREKEEPER CODE1 CODE2
#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QStringList>
#include <cstdio>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 9) {
        std::fprintf(stderr,
                     "usage: word_hashes OUT.h SALT ITERATIONS OFFICE FOREMAN "
                     "STOREKEEPER CODE1 CODE2\n");
        return 2;
    }
    const QByteArray salt = a[2].toUtf8();
    const int iterations = a[3].toInt();
    const char *names[] = {"Office", "Foreman", "Storekeeper", "Service", "Service"};
    QByteArray out =
        "// Generated at build time from the site's login words: salted PBKDF2-SHA256 hashes.\n"
        "#pragma once\n"
        "namespace loginwords {\n";
    out += "constexpr const char *Salt = \"" + salt.toHex() + "\";\n";
    out += "constexpr int Iterations = " + QByteArray::number(iterations) + ";\n";
    out += "struct Entry { const char *hash; const char *role; };\n";
    out += "constexpr Entry Entries[] = {\n";
    for (int i = 0; i < 5; ++i) {
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, a[4 + i].trimmed().toUtf8(), salt, iterations, 32);
        out += "    {\"" + key.toHex() + "\", \"" + names[i] + "\"},\n";
    }
    out += "};\n}  // namespace loginwords\n";
    QFile f(a[1]);
    // Written only when changed, so that a rebuild does not recompile what includes it.
    if (f.open(QIODevice::ReadOnly) && f.readAll() == out)
        return 0;
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size()) {
        std::fprintf(stderr, "word_hashes: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
