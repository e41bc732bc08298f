#pragma once

#include <QByteArray>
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

// The hash of `size` bytes: eight at a time, multiplied and mixed.
inline size_t mixedHash(const char *p, qsizetype size, size_t seed) noexcept {
    quint64 h = quint64(seed) ^ (quint64(size) * 0x9E3779B97F4A7C15ull);
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, sizeof w);
        h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    for (; i < size; ++i) {
        h = (h ^ quint8(p[i])) * 0x94D049BB133111EBull;
        h ^= h >> 29;
    }
    return size_t(h ^ (h >> 32));
}

inline size_t qHash(const TextKey &key, size_t seed) noexcept {
    return mixedHash(reinterpret_cast<const char *>(key.text.constData()),
                     key.text.size() * qsizetype(sizeof(QChar)), seed);
}

// A text as the server sent it, in UTF-8, as the key of a look-up: a text met again is found
// without being decoded again. The key of a look-up may point into the server's result
// (QByteArray::fromRawData); a key kept in a table holds its own copy.
struct Utf8Key {
    QByteArray bytes;
    bool operator==(const Utf8Key &other) const { return bytes == other.bytes; }
};

inline size_t qHash(const Utf8Key &key, size_t seed) noexcept {
    return mixedHash(key.bytes.constData(), key.bytes.size(), seed);
}
