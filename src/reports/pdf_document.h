#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QVector>
#include <memory>

class QIODevice;
class QPaintDevice;

namespace report {

// A PDF written straight from what a report's bands draw: texts on their baselines, fills,
// lines and frames, page by page. Each page goes out as soon as it is finished, so a report of
// thousands of pages is never held. A text is one string of glyphs of its font, placed by the
// font's own advances; the fonts are embedded whole, with the map from glyphs back to the
// characters, so that the PDF's text can be searched and copied.
//
// Coordinates are in points from the top left corner of the page's printable area (inside the
// margins of the layout), y growing downwards, as on a painter.
class PdfDocument {
public:
    // measure: the device the pages were laid out on, whose measures the texts are placed by.
    PdfDocument(QIODevice &out, const QPageLayout &layout, const QString &title,
                const QPaintDevice &measure);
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

    // A font the writer cannot embed was used (one without TrueType outlines): finish() fails
    // and the document is to be written another way.
    bool unsupported() const { return m_unsupported; }

    struct Face;
    struct Font;

private:
    Font &fontFor(const QFont &font);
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
    void writeFont(Font &f);
    void writeFace(Face &f);

    QIODevice &m_out;
    const QPaintDevice &m_measure;
    QRectF m_page;   // the whole page in points
    QPointF m_area;  // the printable area's top left corner in points
    QString m_title;
    qint64 m_written = 0;
    bool m_failed = false;
    bool m_unsupported = false;
    QVector<qint64> m_offsets;  // of every object by its number, 0: not yet written
    QVector<int> m_pages;       // the page objects
    int m_pagesId = 0, m_resourcesId = 0;
    QByteArray m_content;  // of the page being drawn
    bool m_open = false;
    std::vector<std::unique_ptr<Face>> m_faces;
    std::vector<std::unique_ptr<Font>> m_fonts;
    Font *m_last = nullptr;
    QFont m_lastFont;
};

}  // namespace report
