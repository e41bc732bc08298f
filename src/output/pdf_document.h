#pragma once

#include <QByteArray>
#include <QColor>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFont>
#include <QLineF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVector>
#include <memory>
#include <vector>

class QIODevice;
class QPaintDevice;

namespace report {

namespace pdf {
class Shaper;
struct Face;
struct Font;
struct Run;
}  // namespace pdf

struct PdfOptions {
    // For archiving: PDF/A-1b, with its metadata and the colour space of its output.
    bool archival = false;
};

// A PDF written straight from what a report's bands draw: texts on their baselines, fills,
// lines and frames, page by page. Each page goes out as soon as it is finished, so a report of
// thousands of pages is never held. A text is printed in the glyphs Qt lays it out in on the
// device the pages were measured on (its font, the fonts Qt falls back to, marks on their
// letters), a string of glyphs per font; each font is embedded as the subset of the glyphs the
// document uses, with the map from glyphs back to their letters, so that the PDF's text can be
// searched and copied.
//
// Coordinates are in points from the top left corner of the page's printable area (inside the
// margins of the layout), y growing downwards, as on a painter.
class PdfDocument {
public:
    using Options = PdfOptions;

    // measure: the device the pages were laid out on, whose measures the texts are placed by.
    PdfDocument(QIODevice &out, const QPageLayout &layout, const QString &title,
                const QPaintDevice &measure, Options options = {});
    ~PdfDocument();

    // Starts a page; the page before, if any, is written out.
    void newPage();
    void fill(const QRectF &rect, const QColor &color);
    // A text of one line with its baseline starting at the point.
    void text(const QPointF &baseline, const QFont &font, const QString &text);
    void line(const QLineF &line, double width, Qt::PenStyle style);
    void frame(const QRectF &rect, double width);
    // Writes the last page, the fonts and the index; false when anything could not be
    // written.
    bool finish();

    // The document cannot be written by this writer, and is to be written another way:
    // finish() fails. A font without TrueType outlines was used, a character has no glyph in
    // any installed font (missing() tells which), or the colour profile of an archival
    // document cannot be read. Known as soon as the text is drawn, but for the profile.
    bool unsupported() const;
    QString missing() const;

private:
    struct FontObjects {
        int type0 = 0, descendant = 0;
    };
    struct FaceObjects {
        int descriptor = 0, file = 0, unicode = 0, cidSet = 0, cidToGid = 0;
        QByteArray name;  // the subset's, with its tag
    };
    int reserve();
    void beginObject(int id);
    void write(const QByteArray &bytes);
    // level: zlib's, 1 (fastest) for the pages, more for what is written once.
    void writeStream(int id, const QByteArray &dictionary, const QByteArray &data, int level);
    void endPage();
    // A point and a rectangle (its bottom left corner, width, height) in the page's own
    // coordinates: from the page's bottom left corner, y growing upwards.
    void point(QByteArray &out, const QPointF &p) const;
    void box(QByteArray &out, const QRectF &r) const;
    // The objects of a font and its face, reserved when the font first prints.
    void reserveFor(const pdf::Font &font);
    void writeFace(pdf::Face &face, FaceObjects &o);
    void writeFont(const pdf::Font &font, const FontObjects &o);
    // The catalog's entries of an archival document (its metadata, its output's colours).
    QByteArray archive();

    QIODevice &m_out;
    std::unique_ptr<pdf::Shaper> m_shaper;
    Options m_options;
    QRectF m_page;   // the whole page in points
    QPointF m_area;  // the printable area's top left corner in points
    QString m_title;
    QDateTime m_created;
    qint64 m_written = 0;
    QCryptographicHash m_hash{QCryptographicHash::Md5};  // of everything written
    bool m_failed = false;
    bool m_unsupported = false;
    bool m_noProfile = false;
    QVector<qint64> m_offsets;  // of every object by its number, 0: not yet written
    QVector<int> m_pages;       // the page objects
    int m_pagesId = 0, m_resourcesId = 0;
    QByteArray m_content;  // of the page being drawn
    bool m_open = false;
    std::vector<FontObjects> m_fonts;  // by font
    std::vector<FaceObjects> m_faces;  // by face
    std::vector<pdf::Run> m_runs;      // of the text being written
};

}  // namespace report
