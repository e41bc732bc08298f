#include "output/pdf_fonts.h"

#include <QGlyphRun>
#include <QPaintDevice>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <cmath>
#include <limits>

#include "output/pdf_subset.h"

namespace report::pdf {

namespace {

constexpr float Unknown = std::numeric_limits<float>::quiet_NaN();

}  // namespace

Face::Face(const QRawFont &r) : raw(r), glyphs(65536, 0xFFFF), substituted(substitutable(r)) {
    truetype = !raw.fontTable("glyf").isEmpty() && !raw.fontTable("loca").isEmpty();
    QString name = raw.familyName() + QLatin1Char('-') + raw.styleName();
    for (const QChar c : name)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-'))
            family += char(c.unicode());
}

quint16 Face::glyph(char16_t c) {
    quint16 &g = glyphs[c];
    if (g == 0xFFFF) {
        const QList<quint32> found = raw.glyphIndexesForString(QString(QChar(c)));
        g = found.isEmpty() ? 0 : quint16(std::min<quint32>(found.first(), 0xFFFE));
    }
    return g;
}

float Face::width(quint32 g) {
    if (g >= widths.size())
        widths.resize(g + 1, Unknown);
    float &w = widths[g];
    if (std::isnan(w)) {
        const QList<QPointF> a =
            raw.advancesForGlyphIndexes(QList<quint32>{g}, QRawFont::UseDesignMetrics);
        w = a.isEmpty() || raw.pixelSize() <= 0 ? 0 : float(a.first().x() * 1000 / raw.pixelSize());
    }
    return w;
}

void Face::use(quint32 g, const QString &text) {
    if (g >= used.size()) {
        used.resize(g + 1);
        texts.resize(g + 1);
    }
    used[g] = true;
    if (texts[g].isEmpty())
        texts[g] = text;
}

char32_t Face::characterOf(quint32 g) {
    if (!reverseRead) {
        reverse = characters(raw);
        reverseRead = true;
    }
    return reverse.value(g, 0);
}

void Font::set(quint32 g, float w) {
    if (g >= widths.size())
        widths.resize(g + 1, Unknown);
    if (std::isnan(widths[g]))
        widths[g] = w;
}

// A font of the texts, as the device measures it: the face it prints in, and what is known of
// the characters it prints glyph by glyph.
struct Shaper::Style {
    QFont font;
    Face *face = nullptr;
    Font *printed = nullptr;  // the face at the font's size
    double size = 0;          // points
    QFontMetricsF metrics;
    double points = 1;                // per pixel of the device
    std::vector<float> advances;      // by character, points; NaN: not measured yet
    std::vector<char> plain;          // by character: 0 not known yet, 1 plain, 2 shaped
    std::vector<float> asciiKerning;  // of two characters below 128
    QHash<quint32, float> kerning;    // of other pairs

    Style(const QFont &f, const QPaintDevice &device)
        : font(f),
          metrics(f, const_cast<QPaintDevice *>(&device)),
          advances(65536, Unknown),
          plain(65536, 0),
          asciiKerning(128 * 128, Unknown) {
        points = 72.0 / device.logicalDpiX();
        size = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 72.0 / device.logicalDpiY();
    }

    float advance(char16_t c) {
        float &a = advances[c];
        if (std::isnan(a))
            a = float(metrics.horizontalAdvance(QChar(c)) * points);
        return a;
    }

    // A character Qt prints as the font's own glyph of it whatever stands beside it, moved only
    // by the font's kerning: a letter, figure, blank or sign of a script written left to right
    // without joining, which the font has and none of its default substitutions touches.
    bool isPlain(char16_t c) {
        char &p = plain[c];
        if (!p) {
            const QChar ch(c);
            bool ok = !ch.isSurrogate() && ch.direction() != QChar::DirR &&
                      ch.direction() != QChar::DirAL;
            switch (ch.category()) {
                case QChar::Mark_NonSpacing:
                case QChar::Mark_SpacingCombining:
                case QChar::Mark_Enclosing:
                case QChar::Other_Control:
                case QChar::Other_Format:
                case QChar::Other_Surrogate:
                case QChar::Other_NotAssigned:
                case QChar::Separator_Line:
                case QChar::Separator_Paragraph:
                    ok = false;
                    break;
                default:
                    break;
            }
            switch (ch.script()) {
                case QChar::Script_Common:
                case QChar::Script_Latin:
                case QChar::Script_Cyrillic:
                case QChar::Script_Greek:
                    break;
                default:
                    ok = false;
            }
            if (ok) {
                const quint16 g = face->glyph(c);
                ok = g != 0 && !(g < face->substituted.size() && face->substituted[g]);
            }
            p = ok ? 1 : 2;
        }
        return p == 1;
    }

    // How much closer (less than 0) or further apart two plain characters stand than their
    // advances say, as the font's kerning places them.
    float kern(char16_t a, char16_t b) {
        const auto measure = [&] {
            const QChar two[2] = {QChar(a), QChar(b)};
            return float(metrics.horizontalAdvance(QString(two, 2)) * points - advance(a) -
                         advance(b));
        };
        if (a < 128 && b < 128) {
            float &k = asciiKerning[a * 128 + b];
            if (std::isnan(k))
                k = measure();
            return k;
        }
        const quint32 key = quint32(a) << 16 | b;
        const auto at = kerning.constFind(key);
        if (at != kerning.constEnd())
            return *at;
        const float k = measure();
        kerning.insert(key, k);
        return k;
    }
};

Shaper::Shaper(const QPaintDevice &device, bool designWidths)
    : m_device(device), m_design(designWidths) {}

Shaper::~Shaper() = default;

Face &Shaper::faceFor(const QRawFont &raw) {
    const QString family = raw.familyName(), style = raw.styleName();
    for (const auto &f : m_faces)
        if (f->raw.familyName() == family && f->raw.styleName() == style)
            return *f;
    m_faces.push_back(std::make_unique<Face>(raw));
    m_faces.back()->number = int(m_faces.size()) - 1;
    return *m_faces.back();
}

Font &Shaper::fontFor(Face &face, double size) {
    for (const auto &f : m_fonts)
        if (f->face == &face && std::abs(f->size - size) < 1e-6)
            return *f;
    m_fonts.push_back(std::make_unique<Font>(Font{&face, size, int(m_fonts.size()), {}}));
    return *m_fonts.back();
}

Shaper::Style &Shaper::styleFor(const QFont &font) {
    if (m_last && m_last->font == font)
        return *m_last;
    for (const auto &s : m_styles)
        if (s->font == font)
            return *(m_last = s.get());
    auto s = std::make_unique<Style>(font, m_device);
    s->face = &faceFor(QRawFont::fromFont(font));
    s->printed = &fontFor(*s->face, s->size);
    m_styles.push_back(std::move(s));
    return *(m_last = m_styles.back().get());
}

void Shaper::shape(const QFont &font, const QString &text, std::vector<Run> &runs) {
    Style &s = styleFor(font);
    const char16_t *c = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    bool plain = true;
    for (qsizetype i = 0; i < n && plain; ++i) plain = s.isPlain(c[i]);
    if (!plain) {
        runs.clear();
        layOut(s, text, runs);
        return;
    }
    // Glyph by glyph, each after the one before by its advance and the pair's kerning. The run
    // keeps the room of the texts before.
    runs.resize(1);
    Run &run = runs.front();
    run.font = s.printed;
    run.glyphs.clear();
    Face &f = *s.face;
    Font &printed = *s.printed;
    double x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0)
            x += s.advance(c[i - 1]) + s.kern(c[i - 1], c[i]);
        const quint16 g = f.glyph(c[i]);
        if (g >= f.used.size() || f.texts[g].isEmpty())
            f.use(g, QString(QChar(c[i])));
        if (!printed.has(g))
            printed.set(g, m_design ? f.width(g) : float(s.advance(c[i]) * 1000 / s.size));
        run.glyphs.push_back(Glyph{g, x, 0});
    }
}

void Shaper::layOut(Style &s, const QString &text, std::vector<Run> &runs) {
    QTextLayout layout(text, s.font, const_cast<QPaintDevice *>(&m_device));
    layout.setCacheEnabled(true);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    // What each glyph stands for, letter by letter: the character the font has it for, else
    // (a ligature, a letter composed with its marks) the letters it was made of.
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, text);
    int from = 0;
    for (int to = int(letters.toNextBoundary()); to > 0; to = int(letters.toNextBoundary())) {
        const QString letter = text.mid(from, to - from);
        bool first = true;
        for (const QGlyphRun &r : layout.glyphRuns(from, to - from)) {
            Face &f = faceFor(r.rawFont());
            for (const quint32 g : r.glyphIndexes()) {
                if (g == 0) {
                    if (!m_missing.contains(letter))
                        m_missing += letter;
                    continue;
                }
                const char32_t own = f.characterOf(g);
                f.use(g, own     ? QString::fromUcs4(&own, 1)
                         : first ? letter.normalized(QString::NormalizationForm_C)
                                 : QString());
                first = false;
            }
        }
        from = to;
    }
    const double x = 72.0 / m_device.logicalDpiX(), y = 72.0 / m_device.logicalDpiY();
    const double baseline = line.ascent();
    for (const QGlyphRun &r : layout.glyphRuns()) {
        Face &f = faceFor(r.rawFont());
        Font &font = fontFor(f, r.rawFont().pixelSize() * y);
        Run run{&font, {}};
        const QList<quint32> glyphs = r.glyphIndexes();
        const QList<QPointF> at = r.positions();
        const QList<QPointF> advances = r.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype i = 0; i < glyphs.size() && i < at.size(); ++i) {
            // A glyph of no font is not printed: the writer is told by missing().
            if (glyphs[i] == 0)
                continue;
            f.use(glyphs[i], QString());
            if (!font.has(glyphs[i]))
                font.set(glyphs[i], m_design || i >= advances.size()
                                        ? f.width(glyphs[i])
                                        : float(advances[i].x() * 1000 / r.rawFont().pixelSize()));
            run.glyphs.push_back(Glyph{glyphs[i], at[i].x() * x, (at[i].y() - baseline) * y});
        }
        if (!run.glyphs.empty())
            runs.push_back(std::move(run));
    }
}

}  // namespace report::pdf
