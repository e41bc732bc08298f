/*
 * Writes a PDF as the report draws it. Each page's operators collect in m_content, and endPage
 * writes them out as a compressed stream and a page object. The byte offset of every object is
 * recorded in m_offsets as it starts. Object numbers come from reserve before their bodies are
 * written: 1, 2 and 3 are fixed for the catalog, page tree and information, and a font's numbers
 * are reserved the first time text prints in it. finish writes the fonts, resources, page tree,
 * catalog, information and cross-reference table, and must come last; drawing calls open a page
 * themselves when none is open.
 */
#include "output/pdf_document.h"

#include <QIODevice>
#include <QPaintDevice>
#include <QtEndian>
#include <cmath>
#include <cstdio>

#include "output/pdf_archive.h"
#include "output/pdf_fonts.h"
#include "output/pdf_subset.h"

namespace report {

using pdf::Face;

namespace {

// A number as PDF writes it: rounded to three decimals, without trailing zeros.
void number(QByteArray &out, double v) {
    // Rounding once to thousandths leaves all later digits to integer arithmetic: 12.3456 becomes
    // 12346 and is written "12.346".
    long long n = std::llround(v * 1000);
    char buf[32];
    char *end = buf + sizeof buf, *p = end;
    const bool negative = n < 0;
    if (negative)
        n = -n;
    int decimals = 3;
    // Trailing zero thousandths are dropped: 12.5 gives 12500, then 125 with one decimal, written
    // "12.5"; 3.0 gives 3 with no decimals, written "3".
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
    // A do-while, so the integer part always has at least one digit: 0.25 is written "0.25", not
    // ".25".
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n);
    // The sign is left off only when the whole text is a single "0".
    if (negative && !(p[0] == '0' && p + 1 == end))
        *--p = '-';
    out.append(p, end - p);
}

// Four capital hex digits, high nibble first: 0x01F4 gives "01F4". Used both for two-byte glyph
// codes and for UTF-16 code units.
void hex4(QByteArray &out, quint16 v) {
    static const char digits[] = "0123456789ABCDEF";
    const char c[4] = {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15],
                       digits[v & 15]};
    out.append(c, 4);
}

// A text string of the document's information: UTF-16 with its byte order mark, in hex.
QByteArray textString(const QString &s) {
    // FEFF is the big-endian byte order mark. Each QChar is one code unit, so a character outside
    // the BMP is written as its surrogate pair. "Hi" becomes <FEFF00480069>.
    QByteArray out("<FEFF");
    for (const QChar c : s) hex4(out, c.unicode());
    return out + '>';
}

// Reads a big-endian 16-bit value from a font table. An offset past the end, or an empty table,
// gives 0.
quint16 be16(const QByteArray &table, int at) {
    return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : 0;
}

// How far, in thousandths of the size, a glyph may stand from where the advances of the glyphs
// before it put it before it is moved there: a fiftieth of a point at 10 points.
constexpr double Slack = 0.5;

}  // namespace

PdfDocument::PdfDocument(QIODevice &out, const QPageLayout &layout, const QString &title,
                         const QPaintDevice &measure, Options options)
    : m_out(out),
      m_shaper(std::make_unique<pdf::Shaper>(measure, options.archival)),
      m_options(options),
      m_title(title),
      m_created(QDateTime::currentDateTimeUtc()) {
    m_page = layout.fullRect(QPageLayout::Point);
    m_area = layout.paintRect(QPageLayout::Point).topLeft();
    m_offsets.resize(4);  // 0 unused; 1 the catalog, 2 the pages, 3 the information
    m_pagesId = 2;
    // Reserved here, as number 4, so that every page can name the one shared resources dictionary.
    // That dictionary is written only in finish, once every font used is known.
    m_resourcesId = reserve();
    // The header comes first, so offsets count from byte 0. Its second line holds bytes above 127,
    // the usual sign to readers that the file is binary.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::unsupported() const {
    return m_unsupported || m_noProfile;
}

QString PdfDocument::missing() const {
    return m_shaper->missing();
}

// The new object's offset stays 0 until beginObject records where the object starts.
int PdfDocument::reserve() {
    m_offsets.append(0);
    return int(m_offsets.size() - 1);
}

// After one short write, m_failed stays set and every later write is dropped. The byte count and
// the hash therefore cover only bytes that actually went out, and finish reports the failure
// through its result.
void PdfDocument::write(const QByteArray &bytes) {
    if (m_failed)
        return;
    if (m_out.write(bytes) != bytes.size()) {
        m_failed = true;
        return;
    }
    m_hash.addData(bytes);
    m_written += bytes.size();
}

// The offset must be taken right before the object's first byte, because the cross-reference table
// points readers exactly there.
void PdfDocument::beginObject(int id) {
    m_offsets[id] = m_written;
    write(QByteArray::number(id) + " 0 obj\n");
}

void PdfDocument::writeStream(int id, const QByteArray &dictionary, const QByteArray &data,
                              int level) {
    // zlib's stream without the length Qt puts before it.
    const QByteArray packed = qCompress(data, level).mid(4);
    // /Length is the compressed size. A non-empty dictionary from the caller must begin with a
    // space, as in " /N 3".
    beginObject(id);
    write("<<" + dictionary + " /Filter /FlateDecode /Length " + QByteArray::number(packed.size()) +
          ">>\nstream\n");
    write(packed);
    write("\nendstream\nendobj\n");
}

// The area's top left corner is added, and y is flipped upwards. Example: an area at (36, 36) on
// an 842-point-high page turns (10, 20) into 46 786.
void PdfDocument::point(QByteArray &o, const QPointF &p) const {
    number(o, m_area.x() + p.x());
    o += ' ';
    number(o, m_page.height() - m_area.y() - p.y());
}

// PDF's re takes the lower left corner and a height growing upwards. In Qt's y-down terms that
// corner is bottomLeft, the one with the larger y.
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
    // The content stream is written at zlib level 1, because pages go out often. The page names
    // the shared resources, so its objects do not depend on which fonts are used later.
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

void PdfDocument::reserveFor(const pdf::Font &font) {
    // Faces and fonts are kept in slots by their own number. An id of 0 means not printed yet, and
    // finish writes only the slots that are filled.
    if (int(m_faces.size()) <= font.face->number)
        m_faces.resize(size_t(font.face->number) + 1);
    if (FaceObjects &o = m_faces[size_t(font.face->number)]; !o.descriptor)
        for (int *id : {&o.descriptor, &o.file, &o.unicode, &o.cidSet, &o.cidToGid})
            *id = reserve();
    if (int(m_fonts.size()) <= font.number)
        m_fonts.resize(size_t(font.number) + 1);
    if (FontObjects &o = m_fonts[size_t(font.number)]; !o.type0) {
        o.type0 = reserve();
        o.descendant = reserve();
    }
}

void PdfDocument::fill(const QRectF &r, const QColor &c) {
    if (!m_open)
        newPage();
    QByteArray &o = m_content;
    // q and Q save and restore the graphics state, so the fill colour does not carry over to later
    // drawing. Colour components 0 to 1 keep three decimals.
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
    m_shaper->shape(font, text, m_runs);
    // The shaper gathers its missing characters over the whole document, so an empty list means
    // every character so far had a glyph.
    if (!m_shaper->missing().isEmpty())
        m_unsupported = true;
    if (m_runs.empty())
        return;
    QByteArray &o = m_content;
    o += "BT";
    const pdf::Font *current = nullptr;
    // The start of the line the glyphs are placed from, in the page's coordinates.
    QPointF line(0, 0);
    for (const pdf::Run &r : m_runs) {
        if (r.font != current) {
            current = r.font;
            if (!current->face->truetype)
                m_unsupported = true;
            reserveFor(*current);
            // Resource names are /F followed by the font's number plus one, matching the names
            // finish lists in the resources dictionary.
            o += " /F" + QByteArray::number(current->number + 1) + ' ';
            number(o, current->size);
            o += " Tf";
        }
        const double size = current->size;
        // Glyphs on one height in one string, each moved from where the advances of those
        // before it put it to where the layout has it.
        for (size_t i = 0; i < r.glyphs.size();) {
            const double x0 = r.glyphs[i].x, y = r.glyphs[i].y;
            const QPointF start(m_area.x() + at.x() + x0,
                                m_page.height() - m_area.y() - at.y() - y);
            o += ' ';
            // Td moves from the start of the previous group, so only the difference is written.
            // Example: a first group at (100, 700) gives "100 700 Td", and a next group at (150,
            // 700) gives "50 0 Td".
            number(o, start.x() - line.x());
            o += ' ';
            number(o, start.y() - line.y());
            o += " Td [<";
            line = start;
            double pen = 0;
            // A group is the consecutive glyphs with exactly the same y. A raised or lowered
            // glyph, such as a mark, closes the TJ array and starts a new Td.
            for (bool first = true; i < r.glyphs.size() && r.glyphs[i].y == y; ++i, first = false) {
                const pdf::Glyph &g = r.glyphs[i];
                // want is the glyph's distance from the group's start in thousandths of the size,
                // the unit of TJ adjustments; pen is where the declared widths put it. Example: at
                // 10 points, a glyph 5.2 points in gives want 520. If the widths sum to 500, the
                // code writes -20, moving the glyph right by 0.2 points.
                const double want = (g.x - x0) * 1000 / size;
                if (!first && std::abs(want - pen) > Slack) {
                    o += "> ";
                    number(o, pen - want);
                    o += " <";
                    pen = want;
                }
                // With Identity-H, the two-byte code is the glyph's number in the whole font. The
                // CIDToGIDMap written for the face leads from that number to the glyph's place in
                // the subset.
                hex4(o, quint16(g.index));
                // pen advances by the same width the font's /W array declares, so it matches where
                // a viewer puts the next glyph.
                pen += current->width(g.index);
            }
            o += ">] TJ";
        }
    }
    o += " ET\n";
}

void PdfDocument::line(const QLineF &l, double width, Qt::PenStyle style) {
    if (!m_open)
        newPage();
    QByteArray &o = m_content;
    // As a painter's pen draws it: square ends, dots and dashes of its width, one or four
    // widths long with two between.
    o += "q 0 G 2 J ";
    number(o, width);
    o += " w ";
    if (style == Qt::DotLine || style == Qt::DashLine) {
        o += "[";
        number(o, (style == Qt::DotLine ? 1 : 4) * width);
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
    // Black and solid at the given width, with the state restored after the stroke.
    o += "q 0 G ";
    number(o, width);
    o += " w ";
    box(o, r);
    o += " re S Q\n";
}

void PdfDocument::writeFace(Face &f, FaceObjects &ids) {
    pdf::Subset subset;
    // When the face cannot be subset, none of its objects are written, and finish reports failure.
    if (!f.truetype || !pdf::subset(f.raw, f.used, subset)) {
        m_failed = true;
        return;
    }
    // The subset's name: a tag of six capitals of its own, from the glyphs it holds.
    QCryptographicHash tagHash(QCryptographicHash::Md5);
    tagHash.addData(f.family);
    int last = 0;  // the highest glyph used
    for (size_t g = 0; g < f.used.size(); ++g)
        if (f.used[g]) {
            const quint16 v = quint16(g);
            tagHash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), 2));
            last = int(g);
        }
    const QByteArray digest = tagHash.result();
    // quint8 keeps each byte non-negative before the modulo. Example: a byte 0x41 (65) gives 65 %
    // 26 = 13, the letter 'N'.
    for (int i = 0; i < 6; ++i) ids.name += char('A' + quint8(digest[i]) % 26);
    ids.name += '+' + f.family;

    // The glyphs' letters, the glyphs present and their places in the subset, by the glyph's
    // number in the whole font (the number the pages print it by).
    QByteArray map, chars, present(last / 8 + 1, '\0'), places;
    places.reserve((last + 1) * 2);
    int entries = 0;
    present[0] = char(0x80);  // glyph 0, kept in every subset
    for (int g = 0; g <= last; ++g) {
        const bool used = size_t(g) < f.used.size() && f.used[size_t(g)];
        const quint16 kept =
            used && size_t(g) < subset.glyphs.size() ? subset.glyphs[size_t(g)] : 0;
        char two[2];
        qToBigEndian(kept, two);
        places.append(two, 2);
        if (!used)
            continue;
        present[g / 8] = char(present[g / 8] | (0x80 >> (g % 8)));
        const QString &t = f.texts[size_t(g)];
        // A glyph with no text, such as a later glyph of a composed letter, gets no entry in the
        // ToUnicode map.
        if (t.isEmpty())
            continue;
        chars += '<';
        hex4(chars, quint16(g));
        chars += "> <";
        for (const QChar c : t) hex4(chars, c.unicode());
        chars += ">\n";
        // Entries are written in blocks of at most 100, the limit of one beginbfchar block.
        if (++entries == 100) {
            map += "100 beginbfchar\n" + chars + "endbfchar\n";
            chars.clear();
            entries = 0;
        }
    }
    if (entries)
        map += QByteArray::number(entries) + " beginbfchar\n" + chars + "endbfchar\n";

    const QByteArray head = f.raw.fontTable("head");
    // Offset 18 of head is unitsPerEm, and offsets 36 to 42 are the signed xMin, yMin, xMax and
    // yMax. At 2048 units the scale is 0.488. The max of 1 guards against a missing table.
    const double scale = 1000.0 / std::max<quint16>(1, be16(head, 18));
    const auto signed16 = [&head](int at) { return double(qint16(be16(head, at))); };
    const bool italic = f.raw.style() != QFont::StyleNormal;
    // The raw font's measures are in its pixels.
    const double perPixel = 1000.0 / std::max(1.0, f.raw.pixelSize());
    QByteArray d = "<</Type /FontDescriptor /FontName /" + ids.name + " /Flags " +
                   QByteArray::number(italic ? 32 + 64 : 32) + " /FontBBox [";
    for (int at : {36, 38, 40, 42}) {
        number(d, signed16(at) * scale);
        d += ' ';
    }
    d += "] /ItalicAngle " + QByteArray(italic ? "-12" : "0") + " /Ascent ";
    // Example: at a pixel size of 16, an ascent of 14.8 pixels is written as 925.
    number(d, f.raw.ascent() * perPixel);
    d += " /Descent ";
    number(d, -f.raw.descent() * perPixel);
    d += " /CapHeight ";
    number(d, f.raw.capHeight() * perPixel);
    d += " /StemV 80 /FontFile2 " + QByteArray::number(ids.file) + " 0 R /CIDSet " +
         QByteArray::number(ids.cidSet) + " 0 R>>\nendobj\n";
    beginObject(ids.descriptor);
    write(d);
    // /Length1 is the length of the uncompressed TrueType program, which FontFile2 requires.
    writeStream(ids.file, " /Length1 " + QByteArray::number(subset.program.size()), subset.program,
                6);
    writeStream(ids.cidSet, {}, present, 6);
    writeStream(ids.cidToGid, {}, places, 6);
    // A codespace of two bytes, matching the Identity-H codes the pages print.
    writeStream(ids.unicode, {},
                "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                    map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n",
                6);
}

void PdfDocument::writeFont(const pdf::Font &f, const FontObjects &ids) {
    const FaceObjects &face = m_faces[size_t(f.face->number)];
    // The advances of the glyphs printed in the font, runs of neighbours in one list.
    QByteArray widths = "[";
    // Neighbouring glyphs share one list, and a gap starts a new "number [" entry. Glyphs 3, 4 and
    // 7 with widths 500, 520 and 610 give [3 [500 520] 7 [610]]. A previous of -2 lets glyph 0
    // start a run, and no glyphs at all gives [].
    int previous = -2;
    for (size_t g = 0; g < f.widths.size(); ++g) {
        if (!f.has(quint32(g)))
            continue;
        if (int(g) != previous + 1) {
            if (previous >= 0)
                widths += "] ";
            widths += QByteArray::number(int(g)) + " [";
        } else {
            widths += ' ';
        }
        number(widths, f.width(quint32(g)));
        previous = int(g);
    }
    widths += previous >= 0 ? "]]" : "]";
    beginObject(ids.type0);
    // Fonts of one face at different sizes share the face's name, descriptor, CIDToGIDMap and
    // ToUnicode objects. /DW 0 gives width 0 to any glyph not in /W.
    write("<</Type /Font /Subtype /Type0 /BaseFont /" + face.name +
          " /Encoding /Identity-H /DescendantFonts [" + QByteArray::number(ids.descendant) +
          " 0 R] /ToUnicode " + QByteArray::number(face.unicode) + " 0 R>>\nendobj\n");
    beginObject(ids.descendant);
    write("<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + face.name +
          " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> "
          "/FontDescriptor " +
          QByteArray::number(face.descriptor) + " 0 R /CIDToGIDMap " +
          QByteArray::number(face.cidToGid) + " 0 R /DW 0 /W " + widths + ">>\nendobj\n");
}

QByteArray PdfDocument::archive() {
    const QByteArray profile = pdf::srgbProfile();
    // Both flags are set, and the catalog gets no archival entries. finish has already passed its
    // unsupported() check, so this shows only in finish's result.
    if (profile.isEmpty()) {
        m_noProfile = m_failed = true;
        return {};
    }
    const int xmp = reserve(), icc = reserve();
    const QByteArray packet = pdf::metadata(m_title, QStringLiteral("Tabel"), m_created);
    // The metadata stays readable as it is, uncompressed.
    beginObject(xmp);
    write("<</Type /Metadata /Subtype /XML /Length " + QByteArray::number(packet.size()) +
          ">>\nstream\n" + packet + "\nendstream\nendobj\n");
    writeStream(icc, " /N 3", profile, 6);
    // The output intent names sRGB and points to the embedded ICC profile. That profile is a
    // stream with /N 3, for three colour components.
    return " /Metadata " + QByteArray::number(xmp) +
           " 0 R /OutputIntents [<</Type /OutputIntent /S /GTS_PDFA1 "
           "/OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1) "
           "/DestOutputProfile " +
           QByteArray::number(icc) + " 0 R>>]";
}

bool PdfDocument::finish() {
    // A document in which nothing was drawn still gets one empty page, since a page tree needs at
    // least one page.
    if (m_pages.isEmpty() && !m_open)
        newPage();
    endPage();
    // This stops before any font, resources, page tree or index is written.
    if (unsupported())
        return false;
    const auto &faces = m_shaper->faces();
    // Those printed only.
    for (size_t n = 0; n < m_faces.size(); ++n)
        if (m_faces[n].descriptor)
            writeFace(*faces[n], m_faces[n]);
    const auto &all = m_shaper->fonts();
    for (size_t n = 0; n < m_fonts.size(); ++n)
        if (m_fonts[n].type0)
            writeFont(*all[n], m_fonts[n]);
    QByteArray fonts;
    for (size_t n = 0; n < m_fonts.size(); ++n)
        if (m_fonts[n].type0)
            fonts += "/F" + QByteArray::number(int(n) + 1) + ' ' +
                     QByteArray::number(m_fonts[n].type0) + " 0 R ";
    beginObject(m_resourcesId);
    write("<</Font <<" + fonts + ">> /ProcSet [/PDF /Text]>>\nendobj\n");
    QByteArray kids;
    for (int p : std::as_const(m_pages)) kids += QByteArray::number(p) + " 0 R ";
    beginObject(m_pagesId);
    write("<</Type /Pages /Count " + QByteArray::number(m_pages.size()) + " /Kids [" + kids +
          "]>>\nendobj\n");
    // Written before the catalog, which refers to their objects.
    const QByteArray archival = m_options.archival ? archive() : QByteArray();
    beginObject(1);
    write("<</Type /Catalog /Pages 2 0 R" + archival + ">>\nendobj\n");
    beginObject(3);
    QByteArray info = "<<";
    if (!m_title.isEmpty())
        info += "/Title " + textString(m_title) + ' ';
    info += "/Creator " + textString(QStringLiteral("Tabel")) + " /Producer " +
            textString(QStringLiteral("Tabel")) + " /CreationDate (" + pdf::infoDate(m_created) +
            ") /ModDate (" + pdf::infoDate(m_created) + ")>>\nendobj\n";
    write(info);
    // The document's identifier: of its contents, the same in both halves as first written.
    const QByteArray id = m_hash.result().toHex().toUpper();
    // startxref gives the offset of the "xref" keyword itself.
    const qint64 xref = m_written;
    QByteArray index = "xref\n0 " + QByteArray::number(m_offsets.size()) + "\n";
    // Entry 0 is the head of the free list, with generation 65535.
    index += "0000000000 65535 f \n";
    for (int i = 1; i < m_offsets.size(); ++i) {
        char buf[24];
        // Each entry is exactly 20 bytes: a ten-digit offset, a five-digit generation, n, a space
        // and a newline.
        std::snprintf(buf, sizeof buf, "%010lld 00000 n \n", static_cast<long long>(m_offsets[i]));
        index += buf;
    }
    index += "trailer\n<</Size " + QByteArray::number(m_offsets.size()) +
             " /Root 1 0 R /Info 3 0 R /ID [<" + id + "> <" + id + ">]>>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    write(index);
    return !m_failed && !m_noProfile;
}

}  // namespace report
