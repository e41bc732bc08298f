#pragma once

#include <QHash>
#include <QString>
#include <cstring>

// A text as the key of one of the program's own look-ups (the texts a column keeps, the widths
// and layouts of texts a grid has measured): hashed by a short multiply-and-mix over its
// characters, several times faster than QString's own seeded hash. Filling a day's journal
// looks up every text it reads, measures and paints, and QString's hash weighed as much as
// reading the values themselves. The texts come from the shop's own database, not from a
// stranger who could choose texts that collide.
struct TextKey {
    QString text;
    bool operator==(const TextKey &other) const { return text == other.text; }
};

inline size_t qHash(const TextKey &key, size_t seed) noexcept {
    const QChar *p = key.text.constData();
    const qsizetype n = key.text.size();
    quint64 h = quint64(seed) ^ (quint64(n) * 0x9E3779B97F4A7C15ull);
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; i < n; ++i) {
        h = (h ^ p[i].unicode()) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return size_t(h ^ (h >> 32));
}
