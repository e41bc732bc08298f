#include "reports/pdf_document.h"

#include <QFontMetricsF>
#include <QHash>
#include <QIODevice>
#include <QPaintDevice>
#include <QRawFont>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

namespace report {

namespace {

// A number as PDF writes it: rounded to three decimals, without trailing zeros.
void number(QByteArray &out, double v) {
    long long n = std::llround(v * 1000);
    char buf[32];
    char *end = buf + sizeof buf, *p = end;
    const bool negative = n < 0;
    if (negative)
        n = -n;
    int decimals = 3;
    while (decimals > 0 && n % 10 == 0) {
        n /= 10;
        --decimals;
    }
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + n % 10);
        n /= 10;
    }
    if (decimals)
        *--p = '.';
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    if (negative && !(p[0] == '0' && p + 1 == end))
        *--p = '-';
    out.append(p, end - p);
}

void hex4(QByteArray &out, quint16 v) {
    static const char digits[] = "0123456789ABCDEF";
    const char c[4] = {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15],
                       digits[v & 15]};
    out.append(c, 4);
}

// A text string of the document's information: UTF-16 with its byte order mark, in hex.
QByteArray textString(const QString &s) {
    QByteArray out("<FEFF");
    for (const QChar c : s) hex4(out, c.unicode());
    return out + '>';
}

quint16 be16(const QByteArray &table, int at) {
    return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : 0;
}

// The tables a TrueType font is embedded with, as the font's file holds them.
const char *const Tables[] = {"cmap", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx",
                              "loca", "maxp", "name", "OS/2", "post", "prep"};

// The outlines of the glyphs a document uses, and of the glyphs they are built of: every other
// glyph is left empty, each keeping its number. The glyphs' places are written in the long
// form, the font's header saying so. False where the tables cannot be read.
bool keepGlyphs(QByteArray &head, QByteArray &loca, QByteArray &glyf, const QByteArray &maxp,
                std::vector<bool> keep) {
    const int glyphs = be16(maxp, 4);
    const bool longForm = be16(head, 50) == 1;
    if (glyphs <= 0 || head.size() < 54 || loca.size() < (glyphs + 1) * (longForm ? 4 : 2))
        return false;
    const auto at = [&](int g) -> quint32 {
        return longForm ? qFromBigEndian<quint32>(loca.constData() + 4 * g)
                        : quint32(be16(loca, 2 * g)) * 2;
    };
    keep.resize(size_t(glyphs));
    keep[0] = true;  // the glyph of a missing character
    // A composite glyph names the glyphs it is made of: they are kept with it.
    std::vector<int> pending;
    for (int g = 0; g < glyphs; ++g)
        if (keep[size_t(g)])
            pending.push_back(g);
    while (!pending.empty()) {
        const int g = pending.back();
        pending.pop_back();
        const quint32 begin = at(g), end = at(g + 1);
        if (end <= begin + 10 || end > quint32(glyf.size()) || qint16(be16(glyf, int(begin))) >= 0)
            continue;
        int p = int(begin) + 10;
        for (;;) {
            if (p + 4 > int(end))
                break;
            const quint16 flags = be16(glyf, p), part = be16(glyf, p + 2);
            if (part < glyphs && !keep[part]) {
                keep[part] = true;
                pending.push_back(part);
            }
            p += 4 + (flags & 0x0001 ? 4 : 2);
            if (flags & 0x0008)
                p += 2;
            else if (flags & 0x0040)
                p += 4;
            else if (flags & 0x0080)
                p += 8;
            if (!(flags & 0x0020))
                break;
        }
    }
    QByteArray outlines, places;
    places.reserve((glyphs + 1) * 4);
    char b[4];
    for (int g = 0; g < glyphs; ++g) {
        qToBigEndian(quint32(outlines.size()), b);
        places.append(b, 4);
        const quint32 begin = at(g), end = at(g + 1);
        if (keep[size_t(g)] && end > begin && end <= quint32(glyf.size())) {
            outlines.append(glyf.constData() + begin, end - begin);
            while (outlines.size() % 4) outlines.append('\0');
        }
    }
    qToBigEndian(quint32(outlines.size()), b);
    places.append(b, 4);
    head[50] = 0;
    head[51] = 1;
    loca = places;
    glyf = outlines;
    return true;
}

// The font file made again from its tables, with the outlines of the glyphs used only.
QByteArray fontFile(const QRawFont &raw, const std::vector<char16_t> &used) {
    struct Table {
        QByteArray tag, data;
    };
    QVector<Table> tables;
    for (const char *tag : Tables)
        if (QByteArray data = raw.fontTable(tag); !data.isEmpty())
            tables.append({QByteArray(tag, 4), data});
    const auto table = [&tables](const char *tag) -> QByteArray * {
        for (Table &t : tables)
            if (t.tag == tag)
                return &t.data;
        return nullptr;
    };
    QByteArray *head = table("head"), *loca = table("loca"), *glyf = table("glyf"),
               *maxp = table("maxp");
    if (head && loca && glyf && maxp) {
        std::vector<bool> keep(used.size());
        for (size_t g = 0; g < used.size(); ++g) keep[g] = used[g] != 0;
        QByteArray h = *head, l = *loca, o = *glyf;
        if (keepGlyphs(h, l, o, *maxp, std::move(keep))) {
            *head = h;
            *loca = l;
            *glyf = o;
        }
    }
    const int count = int(tables.size());
    int power = 1, log = 0;
    while (power * 2 <= count) power *= 2, ++log;
    QByteArray out;
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToBigEndian(v, b);
        out.append(b, 2);
    };
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToBigEndian(v, b);
        out.append(b, 4);
    };
    u32(0x00010000);
    u16(quint16(count));
    u16(quint16(power * 16));
    u16(quint16(log));
    u16(quint16(count * 16 - power * 16));
    quint32 offset = 12 + 16 * count;
    for (const Table &t : tables) {
        quint32 sum = 0;
        QByteArray padded = t.data;
        while (padded.size() % 4) padded.append('\0');
        for (int i = 0; i < padded.size(); i += 4)
            sum += qFromBigEndian<quint32>(padded.constData() + i);
        out.append(t.tag);
        u32(sum);
        u32(offset);
        u32(quint32(t.data.size()));
        offset += quint32(padded.size());
    }
    for (const Table &t : tables) {
        out.append(t.data);
        while (out.size() % 4) out.append('\0');
    }
    return out;
}

}  // namespace

// A typeface of the document, embedded once: its glyphs by character and the character each
// glyph used stands for.
struct PdfDocument::Face {
    QRawFont raw;
    QByteArray baseName;
    int descriptor = 0, file = 0, unicode = 0;  // objects, reserved when first used
    double unitsPerEm = 1000;
    std::array<quint16, 65536> glyphs;  // by character; 0xFFFF: not looked up yet
    std::vector<char16_t> used;         // the character a used glyph stands for; 0: unused

    explicit Face(const QRawFont &r) : raw(r) {
        glyphs.fill(0xFFFF);
        unitsPerEm = std::max<quint16>(1, be16(raw.fontTable("head"), 18));
    }

    quint16 glyph(char16_t c) {
        quint16 &g = glyphs[c];
        if (g == 0xFFFF) {
            const QList<quint32> found = raw.glyphIndexesForString(QString(QChar(c)));
            g = found.isEmpty() ? 0 : quint16(std::min<quint32>(found.first(), 0xFFFE));
        }
        if (g >= used.size())
            used.resize(g + 1);
        if (!used[g])
            used[g] = c;
        return g;
    }
};

// A font of the document at one size: the advances and kerning of its characters as the
// device the pages were laid out on measures them (the widths the layout placed the texts by),
// in thousandths of the font's size.
struct PdfDocument::Font {
    Face *face = nullptr;
    QFont font;
    QByteArray name;  // "F1"
    int id = 0, descendant = 0;
    double size = 0;  // points
    QFontMetricsF metrics;
    double thousandths = 1;           // per pixel of the device
    std::vector<float> advances;      // by character; NaN: not measured yet
    std::vector<float> asciiKerning;  // of two characters below 128
    QHash<quint32, float> kerning;    // of other pairs
    std::map<quint16, float> widths;  // of the glyphs used

    Font(const QFont &font, const QPaintDevice &device)
        : metrics(font, const_cast<QPaintDevice *>(&device)),
          advances(65536, std::numeric_limits<float>::quiet_NaN()),
          asciiKerning(128 * 128, std::numeric_limits<float>::quiet_NaN()) {
        size = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
        thousandths = 72.0 / device.logicalDpiX() / size * 1000.0;
    }

    float advance(char16_t c) {
        float &a = advances[c];
        if (std::isnan(a))
            a = float(metrics.horizontalAdvance(QChar(c)) * thousandths);
        return a;
    }

    // How much closer (less than 0) or further apart two characters stand than their
    // advances say: the font's kerning as the painter applies it when it lays a text out.
    float kern(char16_t a, char16_t b) {
        const auto measure = [&] {
            const QChar two[2] = {QChar(a), QChar(b)};
            return float(metrics.horizontalAdvance(QString(two, 2)) * thousandths - advance(a) -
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

    quint16 glyph(char16_t c) {
        const quint16 g = face->glyph(c);
        if (widths.find(g) == widths.end())
            widths.emplace(g, advance(c));
        return g;
    }
};

PdfDocument::PdfDocument(QIODevice &out, const QPageLayout &layout, const QString &title,
                         const QPaintDevice &measure)
    : m_out(out), m_measure(measure), m_title(title) {
    m_page = layout.fullRect(QPageLayout::Point);
    m_area = layout.paintRect(QPageLayout::Point).topLeft();
    m_offsets.resize(4);  // 0 unused; 1 the catalog, 2 the pages, 3 the information
    m_pagesId = 2;
    m_resourcesId = reserve();
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocument::~PdfDocument() = default;

int PdfDocument::reserve() {
    m_offsets.append(0);
    return int(m_offsets.size() - 1);
}

void PdfDocument::write(const QByteArray &bytes) {
    if (m_failed)
        return;
    if (m_out.write(bytes) != bytes.size()) {
        m_failed = true;
        return;
    }
    m_written += bytes.size();
}

void PdfDocument::beginObject(int id) {
    m_offsets[id] = m_written;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfDocument::writeStream(int id, const QByteArray &dictionary, const QByteArray &data,
                              int level) {
    // zlib's stream without the length Qt puts before it.
    const QByteArray packed = qCompress(data, level).mid(4);
    beginObject(id);
    write("<<" + dictionary + " /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) +
          ">>\nstream\n");
    write(packed);
    write("\nendstream\nendobj\n");
}

void PdfDocument::point(QByteArray &o, const QPointF &p) const {
    number(o, m_area.x() + p.x());
    o += ' ';
    number(o, m_page.height() - m_area.y() - p.y());
}

void PdfDocument::box(QByteArray &o, const QRectF &r) const {
    point(o, r.bottomLeft());
    o += ' ';
    number(o, r.width());
    o += ' ';
    number(o, r.height());
}

void PdfDocument::newPage() {
    endPage();
    m_open = true;
    m_content.clear();
    m_content.reserve(16384);
}

void PdfDocument::endPage() {
    if (!m_open)
        return;
    m_open = false;
    const int content = reserve(), page = reserve();
    writeStream(content, {}, m_content, 1);
    beginObject(page);
    QByteArray d = "<</Type /Page /Parent 2 0 R /Resources " + QByteArray::number(m_resourcesId) +
                   " 0 R /MediaBox [0 0 ";
    number(d, m_page.width());
    d += ' ';
    number(d, m_page.height());
    d += "] /Contents " + QByteArray::number(content) + " 0 R>>\nendobj\n";
    write(d);
    m_pages.append(page);
    m_content.clear();
}

PdfDocument::Font &PdfDocument::fontFor(const QFont &font) {
    if (m_last && m_lastFont == font)
        return *m_last;
    m_lastFont = font;
    for (const auto &f : m_fonts)
        if (f->font == font)
            return *(m_last = f.get());
    auto f = std::make_unique<Font>(font, m_measure);
    f->font = font;
    const QRawFont raw = QRawFont::fromFont(font);
    const QString family = raw.familyName(), style = raw.styleName();
    for (const auto &face : m_faces)
        if (face->raw.familyName() == family && face->raw.styleName() == style)
            f->face = face.get();
    if (!f->face) {
        // Only TrueType outlines are embedded; a font of other outlines (PostScript's) is
        // told to the caller, who writes the report another way.
        if (raw.fontTable("glyf").isEmpty() || raw.fontTable("loca").isEmpty())
            m_unsupported = m_failed = true;
        auto face = std::make_unique<Face>(raw);
        QString base = family + QLatin1Char('-') + style;
        base.remove(QLatin1Char(' '));
        for (QChar &c : base)
            if (c.unicode() < 33 || c.unicode() > 126 || QStringLiteral("()<>[]{}/%#").contains(c))
                c = QLatin1Char('_');
        // A subset's name starts with a tag of six capitals of its own.
        const int n = int(m_faces.size());
        face->baseName = QByteArray("TAB") + char('A' + n / 676 % 26) + char('A' + n / 26 % 26) +
                         char('A' + n % 26) + '+' + base.toLatin1();
        face->descriptor = reserve();
        face->file = reserve();
        face->unicode = reserve();
        f->face = face.get();
        m_faces.push_back(std::move(face));
    }
    f->name = "F" + QByteArray::number(int(m_fonts.size()) + 1);
    f->id = reserve();
    f->descendant = reserve();
    m_fonts.push_back(std::move(f));
    return *(m_last = m_fonts.back().get());
}

void PdfDocument::fill(const QRectF &r, const QColor &c) {
    if (!m_open)
        newPage();
    QByteArray &o = m_content;
    o += "q ";
    number(o, c.redF());
    o += ' ';
    number(o, c.greenF());
    o += ' ';
    number(o, c.blueF());
    o += " rg ";
    box(o, r);
    o += " re f Q\n";
}

void PdfDocument::text(const QPointF &at, const QFont &font, const QString &text) {
    if (text.isEmpty())
        return;
    if (!m_open)
        newPage();
    Font &f = fontFor(font);
    QByteArray &o = m_content;
    o += "BT /" + f.name + ' ';
    number(o, f.size);
    o += " Tf ";
    point(o, at);
    // The glyphs by their advances, moved by the font's kerning between two of them.
    o += " Td [<";
    const QChar *c = text.constData(), *end = c + text.size();
    hex4(o, f.glyph(c->unicode()));
    for (++c; c < end; ++c) {
        const float k = f.kern(c[-1].unicode(), c->unicode());
        if (std::abs(k) > 0.01f) {
            o += "> ";
            number(o, -k);
            o += " <";
        }
        hex4(o, f.glyph(c->unicode()));
    }
    o += ">] TJ ET\n";
}

void PdfDocument::line(const QLineF &l, double width, Qt::PenStyle style) {
    if (!m_open)
        newPage();
    QByteArray &o = m_content;
    o += "q 0 G ";
    number(o, width);
    o += " w ";
    if (style == Qt::DotLine) {
        o += "1 J [0 ";
        number(o, 2 * width);
        o += "] 0 d ";
    } else if (style == Qt::DashLine) {
        o += "[";
        number(o, 4 * width);
        o += ' ';
        number(o, 2 * width);
        o += "] 0 d ";
    }
    point(o, l.p1());
    o += " m ";
    point(o, l.p2());
    o += " l S Q\n";
}

void PdfDocument::frame(const QRectF &r, double width) {
    if (!m_open)
        newPage();
    QByteArray &o = m_content;
    o += "q 0 G ";
    number(o, width);
    o += " w ";
    box(o, r);
    o += " re S Q\n";
}

void PdfDocument::writeFont(Font &f) {
    QByteArray widths = "[";
    for (const auto &[g, w] : f.widths) {
        widths += QByteArray::number(g) + " [";
        number(widths, w);
        widths += "] ";
    }
    widths += ']';
    const Face &face = *f.face;
    beginObject(f.id);
    write("<</Type /Font /Subtype /Type0 /BaseFont /" + face.baseName +
          " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(f.descendant) +
          " 0 R] /ToUnicode " + QByteArray::number(face.unicode) + " 0 R>>\nendobj\n");
    beginObject(f.descendant);
    write("<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + face.baseName +
          " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> "
          "/FontDescriptor " +
          QByteArray::number(face.descriptor) + " 0 R /CIDToGIDMap /Identity /DW 0 /W " + widths +
          ">>\nendobj\n");
}

void PdfDocument::writeFace(Face &f) {
    const double scale = 1000.0 / f.unitsPerEm;
    const QByteArray head = f.raw.fontTable("head");
    const auto signed16 = [&head](int at) { return double(qint16(be16(head, at))); };
    const bool italic = f.raw.style() != QFont::StyleNormal;
    // The raw font's measures are in its pixels.
    const double perPixel = 1000.0 / std::max(1.0, f.raw.pixelSize());

    QByteArray map, chars;
    int entries = 0;
    for (size_t g = 0; g < f.used.size(); ++g) {
        if (!f.used[g])
            continue;
        chars += '<';
        hex4(chars, quint16(g));
        chars += "> <";
        hex4(chars, f.used[g]);
        chars += ">\n";
        if (++entries == 100) {
            map += "100 beginbfchar\n" + chars + "endbfchar\n";
            chars.clear();
            entries = 0;
        }
    }
    if (entries)
        map += QByteArray::number(entries) + " beginbfchar\n" + chars + "endbfchar\n";

    QByteArray d = "<</Type /FontDescriptor /FontName /" + f.baseName + " /Flags " +
                   QByteArray::number(italic ? 32 + 64 : 32) + " /FontBBox [";
    for (int at : {36, 38, 40, 42}) {
        number(d, signed16(at) * scale);
        d += ' ';
    }
    d += "] /ItalicAngle " + QByteArray(italic ? "-12" : "0") + " /Ascent ";
    number(d, f.raw.ascent() * perPixel);
    d += " /Descent ";
    number(d, -f.raw.descent() * perPixel);
    d += " /CapHeight ";
    number(d, f.raw.capHeight() * perPixel);
    d += " /StemV 80 /FontFile2 " + QByteArray::number(f.file) + " 0 R>>\nendobj\n";
    beginObject(f.descriptor);
    write(d);
    const QByteArray program = fontFile(f.raw, f.used);
    writeStream(f.file, " /Length1 " + QByteArray::number(program.size()), program, 6);
    writeStream(f.unicode, {},
                "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                    map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n",
                6);
}

bool PdfDocument::finish() {
    if (m_pages.isEmpty() && !m_open)
        newPage();
    endPage();
    for (const auto &f : m_fonts) writeFont(*f);
    for (const auto &f : m_faces) writeFace(*f);
    QByteArray fonts;
    for (const auto &f : m_fonts)
        fonts += '/' + f->name + ' ' + QByteArray::number(f->id) + " 0 R ";
    beginObject(m_resourcesId);
    write("<</Font <<" + fonts + ">> /ProcSet [/PDF /Text]>>\nendobj\n");
    QByteArray kids;
    for (int p : std::as_const(m_pages)) kids += QByteArray::number(p) + " 0 R ";
    beginObject(m_pagesId);
    write("<</Type /Pages /Count " + QByteArray::number(m_pages.size()) + " /Kids [" + kids +
          "]>>\nendobj\n");
    beginObject(1);
    write("<</Type /Catalog /Pages 2 0 R>>\nendobj\n");
    beginObject(3);
    write("<</Title " + textString(m_title) + " /Creator " + textString(QStringLiteral("Tabel")) +
          " /Producer " + textString(QStringLiteral("Tabel")) + ">>\nendobj\n");
    const qint64 xref = m_written;
    QByteArray index = "xref\n0 " + QByteArray::number(m_offsets.size()) + "\n";
    index += "0000000000 65535 f \n";
    for (int i = 1; i < m_offsets.size(); ++i) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "%010lld 00000 n \n", static_cast<long long>(m_offsets[i]));
        index += buf;
    }
    index += "trailer\n<</Size " + QByteArray::number(m_offsets.size()) +
             " /Root 1 0 R /Info 3 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    write(index);
    return !m_failed;
}

}  // namespace report
