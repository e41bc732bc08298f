#pragma once

#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <vector>

// What HarfBuzz reads from a font for the PDF writer: the glyphs the font's own substitutions may
// replace (so that texts of other glyphs can be placed by their advances alone), the characters
// of its glyphs, and the subset of its glyphs a document embeds.
namespace report::pdf {

// By glyph: whether a substitution shaping applies without being asked (ligatures, contextual
// forms, composition, local forms) takes the glyph as its input or its context.
std::vector<bool> substitutable(const QRawFont &raw);

// The lowest character the font maps to each glyph of its own.
QHash<quint32, char32_t> characters(const QRawFont &raw);

// A subset of a TrueType font: its program, and the number each glyph kept has in it, by the
// glyph's number in the whole font (0 for those left out).
struct Subset {
    QByteArray program;
    std::vector<quint16> glyphs;
};
// The font with the glyphs used only (and glyph 0), without hinting; false when it cannot be
// made.
bool subset(const QRawFont &raw, const std::vector<bool> &used, Subset &out);

}  // namespace report::pdf
