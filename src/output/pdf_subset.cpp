/*
 * Reads a font through HarfBuzz for the PDF writer, with every function making and destroying its
 * own HarfBuzz objects. tablesOf hands HarfBuzz a face that fetches each table from a private copy
 * of the QRawFont only when asked. substitutable gathers the GSUB lookups of the features shaping
 * applies unasked and marks every glyph they read. characters walks the font's character map.
 * subset first rebuilds a font file from the embedded tables with fontFile, then runs HarfBuzz's
 * subsetter on it and returns the new program with each kept glyph's new number.
 */
#include "output/pdf_subset.h"

#include <harfbuzz/hb-ot.h>
#include <harfbuzz/hb-subset.h>
#include <harfbuzz/hb.h>
#include <QVector>
#include <QtEndian>
#include <algorithm>
#include <iterator>
#include <memory>

namespace report::pdf {

namespace {

// A table of the font as QRawFont reads it, given to HarfBuzz.
hb_blob_t *tableOf(hb_face_t *, hb_tag_t tag, void *data) {
    // The tag is unpacked high byte first into four letters, so HB_TAG('c','m','a','p') becomes
    // "cmap", NUL-terminated as fontTable expects.
    const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    const QByteArray t = static_cast<const QRawFont *>(data)->fontTable(name);
    // A table the font lacks becomes HarfBuzz's empty blob rather than null.
    if (t.isEmpty())
        return hb_blob_get_empty();
    // DUPLICATE makes HarfBuzz copy the bytes, since t is freed when this function returns.
    return hb_blob_create(t.constData(), unsigned(t.size()), HB_MEMORY_MODE_DUPLICATE, nullptr,
                          nullptr);
}

struct FaceDeleter {
    void operator()(hb_face_t *f) const { hb_face_destroy(f); }
};
using FacePtr = std::unique_ptr<hb_face_t, FaceDeleter>;

// The font's face for HarfBuzz, its tables read when asked for.
FacePtr tablesOf(const QRawFont &raw) {
    // The face gets its own heap copy of the font as the data of every tableOf call, deleted by
    // the destroy callback with the face, so the caller's QRawFont need not outlive it.
    return FacePtr(hb_face_create_for_tables(
        tableOf, new QRawFont(raw), [](void *data) { delete static_cast<QRawFont *>(data); }));
}

// The features a shaper applies only when asked for: the alternates, styles and figures a
// typographer chooses. Every other feature of the font may apply to any text.
const hb_tag_t Discretionary[] = {
    HB_TAG('a', 'a', 'l', 't'), HB_TAG('a', 'f', 'r', 'c'), HB_TAG('c', '2', 'p', 'c'),
    HB_TAG('c', '2', 's', 'c'), HB_TAG('c', 'a', 's', 'e'), HB_TAG('c', 'p', 's', 'p'),
    HB_TAG('d', 'l', 'i', 'g'), HB_TAG('e', 'x', 'p', 't'), HB_TAG('f', 'w', 'i', 'd'),
    HB_TAG('h', 'a', 'l', 't'), HB_TAG('h', 'i', 's', 't'), HB_TAG('h', 'l', 'i', 'g'),
    HB_TAG('h', 'w', 'i', 'd'), HB_TAG('i', 't', 'a', 'l'), HB_TAG('j', 'p', '7', '8'),
    HB_TAG('j', 'p', '8', '3'), HB_TAG('j', 'p', '9', '0'), HB_TAG('j', 'p', '0', '4'),
    HB_TAG('l', 'n', 'u', 'm'), HB_TAG('n', 'a', 'l', 't'), HB_TAG('o', 'n', 'u', 'm'),
    HB_TAG('o', 'r', 'd', 'n'), HB_TAG('o', 'r', 'n', 'm'), HB_TAG('p', 'c', 'a', 'p'),
    HB_TAG('p', 'n', 'u', 'm'), HB_TAG('p', 'w', 'i', 'd'), HB_TAG('q', 'w', 'i', 'd'),
    HB_TAG('r', 'u', 'b', 'y'), HB_TAG('s', 'a', 'l', 't'), HB_TAG('s', 'i', 'n', 'f'),
    HB_TAG('s', 'm', 'c', 'p'), HB_TAG('s', 'm', 'p', 'l'), HB_TAG('s', 'u', 'b', 's'),
    HB_TAG('s', 'u', 'p', 's'), HB_TAG('s', 'w', 's', 'h'), HB_TAG('t', 'i', 't', 'l'),
    HB_TAG('t', 'n', 'u', 'm'), HB_TAG('t', 'r', 'a', 'd'), HB_TAG('t', 'w', 'i', 'd'),
    HB_TAG('u', 'n', 'i', 'c'), HB_TAG('v', 'e', 'r', 't'), HB_TAG('v', 'r', 't', '2'),
    HB_TAG('v', 'k', 'n', 'a'), HB_TAG('v', 'r', 't', 'r'), HB_TAG('z', 'e', 'r', 'o'),
};

bool discretionary(hb_tag_t tag) {
    // Only the first two letters are tested, so every numbered stylistic set (ss01, ss02, …) and
    // character variant (cv01, …) counts.
    const char a = char(tag >> 24), b = char(tag >> 16);
    // Stylistic sets and character variants.
    if ((a == 's' && b == 's') || (a == 'c' && b == 'v'))
        return true;
    return std::find(std::begin(Discretionary), std::end(Discretionary), tag) !=
           std::end(Discretionary);
}

quint16 be16(const QByteArray &table, int at) {
    // Bytes past the table's end read as 0, so a missing table yields 0 rather than a read out of
    // bounds.
    return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : 0;
}

// The tables a TrueType font is embedded with.
const char *const Tables[] = {"cmap", "glyf", "head", "hhea", "hmtx",
                              "loca", "maxp", "name", "OS/2", "post"};

// A font file made of the font's tables, with their directory.
QByteArray fontFile(const QRawFont &raw) {
    struct Table {
        QByteArray tag, data;
    };
    QVector<Table> tables;
    for (const char *tag : Tables)
        if (QByteArray data = raw.fontTable(tag); !data.isEmpty())
            tables.append({QByteArray(tag, 4), data});
    // Only the tables the font has count, and the directory keeps the order of Tables.
    const int count = int(tables.size());
    // power is the largest power of two not above count and log its exponent: with 10 tables,
    // power is 8, log is 3, searchRange 128 and rangeShift 160 − 128 = 32.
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
    // Table data begins after the 12-byte header and a 16-byte entry per table, for example at 172
    // with 10 tables.
    quint32 offset = 12 + 16 * count;
    for (const Table &t : tables) {
        // The checksum adds the zero-padded table as big-endian 32-bit words, wrapping modulo 2³².
        quint32 sum = 0;
        QByteArray padded = t.data;
        while (padded.size() % 4) padded.append('\0');
        for (int i = 0; i < padded.size(); i += 4)
            sum += qFromBigEndian<quint32>(padded.constData() + i);
        out.append(t.tag);
        u32(sum);
        u32(offset);
        // The recorded length is unpadded, while the offset advances by the padded size so each
        // table starts on a 4-byte boundary.
        u32(quint32(t.data.size()));
        offset += quint32(padded.size());
    }
    // Data goes out in the directory's order, which the offsets computed above assume.
    for (const Table &t : tables) {
        out.append(t.data);
        while (out.size() % 4) out.append('\0');
    }
    return out;
}

}  // namespace

std::vector<bool> substitutable(const QRawFont &raw) {
    // maxp holds the glyph count at byte 4, so every glyph starts out false.
    std::vector<bool> out(be16(raw.fontTable("maxp"), 4));
    const FacePtr face = tablesOf(raw);
    constexpr hb_tag_t Local = HB_TAG('l', 'o', 'c', 'l');
    std::vector<hb_tag_t> features;
    hb_tag_t tags[64];
    // Feature tags are read 64 at a time: n comes back as the number written and total as the
    // count of all, and the loop stops on an empty page or once all are read.
    for (unsigned start = 0;;) {
        unsigned n = std::size(tags);
        const unsigned total =
            hb_ot_layout_table_get_feature_tags(face.get(), HB_OT_TAG_GSUB, start, &n, tags);
        for (unsigned i = 0; i < n; ++i)
            if (!discretionary(tags[i]) && tags[i] != Local)
                features.push_back(tags[i]);
        start += n;
        if (n == 0 || start >= total)
            break;
    }
    // HarfBuzz takes feature lists ended by HB_TAG_NONE.
    features.push_back(HB_TAG_NONE);
    hb_set_t *lookups = hb_set_create(), *glyphs = hb_set_create();
    // Every feature in every language but the local forms: those of the language shaping
    // takes when none is given, the session's (Serbian italics in a Serbian session only).
    if (features.size() > 1)
        hb_ot_layout_collect_lookups(face.get(), HB_OT_TAG_GSUB, nullptr, nullptr, features.data(),
                                     lookups);
    // languages has one slot more than the maximum, for the terminator set below.
    hb_tag_t scripts[HB_OT_MAX_TAGS_PER_SCRIPT], languages[HB_OT_MAX_TAGS_PER_LANGUAGE + 1];
    unsigned scriptCount = HB_OT_MAX_TAGS_PER_SCRIPT, languageCount = HB_OT_MAX_TAGS_PER_LANGUAGE;
    hb_ot_tags_from_script_and_language(HB_SCRIPT_UNKNOWN, hb_language_get_default(), &scriptCount,
                                        scripts, &languageCount, languages);
    // Local forms are collected only when the default language has an OpenType tag.
    if (languageCount > 0) {
        languages[languageCount] = HB_TAG_NONE;
        const hb_tag_t local[] = {Local, HB_TAG_NONE};
        hb_ot_layout_collect_lookups(face.get(), HB_OT_TAG_GSUB, nullptr, languages, local,
                                     lookups);
    }
    // Each lookup's context before, input and context after all go into one set, so a glyph that
    // only conditions a substitution is marked too.
    for (hb_codepoint_t l = HB_SET_VALUE_INVALID; hb_set_next(lookups, &l);)
        hb_ot_layout_lookup_collect_glyphs(face.get(), HB_OT_TAG_GSUB, l, glyphs, glyphs, glyphs,
                                           nullptr);
    for (hb_codepoint_t g = HB_SET_VALUE_INVALID; hb_set_next(glyphs, &g);) {
        // Glyphs numbered at or past the maxp count grow the vector instead of being dropped.
        if (g >= out.size())
            out.resize(g + 1);
        out[g] = true;
    }
    hb_set_destroy(glyphs);
    hb_set_destroy(lookups);
    return out;
}

QHash<quint32, char32_t> characters(const QRawFont &raw) {
    QHash<quint32, char32_t> out;
    const FacePtr face = tablesOf(raw);
    hb_font_t *font = hb_font_create(face.get());
    hb_set_t *all = hb_set_create();
    hb_face_collect_unicodes(face.get(), all);
    // hb_set_next yields characters in ascending order and the first one inserted for a glyph is
    // kept, which makes it the lowest; glyph 0 is never mapped.
    for (hb_codepoint_t c = HB_SET_VALUE_INVALID; hb_set_next(all, &c);) {
        hb_codepoint_t g = 0;
        if (hb_font_get_nominal_glyph(font, c, &g) && g && !out.contains(g))
            out.insert(g, char32_t(c));
    }
    hb_set_destroy(all);
    hb_font_destroy(font);
    return out;
}

bool subset(const QRawFont &raw, const std::vector<bool> &used, Subset &out) {
    const QByteArray file = fontFile(raw);
    // The blob points into file without copying, so file must stay alive until the face is
    // destroyed at the end.
    hb_blob_t *blob = hb_blob_create(file.constData(), unsigned(file.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t *face = hb_face_create(blob, 0);
    // This drops only the local reference; the face keeps its own.
    hb_blob_destroy(blob);
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    bool done = false;
    if (input) {
        hb_set_t *glyphs = hb_subset_input_glyph_set(input);
        // Glyph 0 is kept even when unused.
        hb_set_add(glyphs, 0);
        for (size_t g = 0; g < used.size(); ++g)
            if (used[g])
                hb_set_add(glyphs, hb_codepoint_t(g));
        // Viewers do not hint a PDF's glyphs.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_NO_HINTING);
        if (hb_subset_plan_t *plan = hb_subset_plan_create_or_fail(face, input)) {
            // The map belongs to the plan and is read before the plan is destroyed.
            const hb_map_t *map = hb_subset_plan_old_to_new_glyph_mapping(plan);
            if (hb_face_t *result = hb_subset_plan_execute_or_fail(plan)) {
                hb_blob_t *program = hb_face_reference_blob(result);
                unsigned length = 0;
                const char *data = hb_blob_get_data(program, &length);
                out.program = QByteArray(data, int(length));
                hb_blob_destroy(program);
                hb_face_destroy(result);
                // Glyphs left out stay 0. With used = {3, 7} and neither glyph composite, the
                // subset holds glyphs 0, 3 and 7 as 0, 1 and 2, so glyphs[3] = 1 and glyphs[7] =
                // 2.
                out.glyphs.assign(used.size(), 0);
                for (size_t g = 0; g < used.size(); ++g)
                    if (used[g] && hb_map_has(map, hb_codepoint_t(g)))
                        out.glyphs[g] = quint16(hb_map_get(map, hb_codepoint_t(g)));
                done = !out.program.isEmpty();
            }
            hb_subset_plan_destroy(plan);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    return done;
}

}  // namespace report::pdf
