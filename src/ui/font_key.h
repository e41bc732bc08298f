#pragma once

#include <QFont>
#include <QString>
#include <array>

// A font's key (QFont::key), found again for a font equal to one met lately without spelling it
// out: fitting and painting a grid ask for the key of every column's and cell's font, and
// spelling one out costs as much as measuring a text. Two equal fonts have one key. The grids'
// thread alone uses it.
inline QString fontKey(const QFont &font) {
    struct Known {
        QFont font;
        QString key;
    };
    static std::array<Known, 8> known;
    static int used = 0, next = 0;
    for (int i = 0; i < used; ++i)
        if (known[size_t(i)].font == font)
            return known[size_t(i)].key;
    Known &k = known[size_t(next)];
    k = Known{font, font.key()};
    next = (next + 1) % int(known.size());
    used = std::min(used + 1, int(known.size()));
    return k.key;
}
