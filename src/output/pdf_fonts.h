#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <cmath>
#include <memory>
#include <vector>

class QPaintDevice;

// The glyphs a PDF prints its texts with, as Qt lays the texts out on the device the pages were
// measured on: each run of glyphs in its real font (the font asked for, or the one Qt falls back
// to for characters it lacks), combining marks placed on their letters, tabs at their stops.
namespace report::pdf {

// A typeface of the document, embedded once with the glyphs used of it, each glyph read back as
// the text it stands for.
struct Face {
    QRawFont raw;
    int number = 0;                    // of the faces of the document, from 0
    QByteArray family;                 // for the embedded font's name: letters and digits only
    std::vector<QString> texts;        // by glyph: what it stands for; empty: no text
    std::vector<bool> used;            // by glyph
    std::vector<float> widths;         // by glyph: advance in thousandths of the size; NaN: unread
    std::vector<quint16> glyphs;       // by character of the first plane; 0xFFFF: not looked up
    std::vector<bool> substituted;     // by glyph: one the font's default substitutions may touch
    QHash<quint32, char32_t> reverse;  // the character a glyph is the font's own glyph of
    bool reverseRead = false;
    bool truetype = true;  // has TrueType outlines, the only ones embedded

    explicit Face(const QRawFont &raw);
    quint16 glyph(char16_t c);
    float width(quint32 glyph);
    // The glyph is printed, standing for the text (none where empty).
    void use(quint32 glyph, const QString &text);
    // The character the font maps to the glyph itself; 0: none.
    char32_t characterOf(quint32 glyph);
};

// A face at one size: the advance each glyph printed in it is taken to have, in thousandths
// of the size.
struct Font {
    Face *face;
    double size;                // points
    int number;                 // of the fonts of the document, from 0
    std::vector<float> widths;  // by glyph; NaN: not printed in this font

    float width(quint32 glyph) const { return widths[glyph]; }
    bool has(quint32 glyph) const { return glyph < widths.size() && !std::isnan(widths[glyph]); }
    void set(quint32 glyph, float width);
};

struct Glyph {
    quint32 index;
    double x, y;  // points from the start of the text's baseline, y downwards
};

// Glyphs of one font.
struct Run {
    Font *font;
    std::vector<Glyph> glyphs;
};

class Shaper {
public:
    // designWidths: a font's glyphs are taken to have the advances of the font's design (which
    // an archival PDF declares), else those of the device (the fewest moves between glyphs).
    Shaper(const QPaintDevice &device, bool designWidths);
    ~Shaper();

    // The runs of a text of one line in the font. Characters no font has a glyph for are left
    // out and told by missing().
    void shape(const QFont &font, const QString &text, std::vector<Run> &runs);

    const std::vector<std::unique_ptr<Face>> &faces() const { return m_faces; }
    const std::vector<std::unique_ptr<Font>> &fonts() const { return m_fonts; }
    // The characters printed so far that no installed font has a glyph for.
    const QString &missing() const { return m_missing; }

    struct Style;

private:
    Style &styleFor(const QFont &font);
    Face &faceFor(const QRawFont &raw);
    Font &fontFor(Face &face, double size);
    // The text as Qt lays it out, glyph by glyph, each read back as its letters.
    void layOut(Style &s, const QString &text, std::vector<Run> &runs);

    const QPaintDevice &m_device;
    bool m_design;
    std::vector<std::unique_ptr<Face>> m_faces;
    std::vector<std::unique_ptr<Font>> m_fonts;
    std::vector<std::unique_ptr<Style>> m_styles;
    Style *m_last = nullptr;
    QString m_missing;
};

}  // namespace report::pdf
