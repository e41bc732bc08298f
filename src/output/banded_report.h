#pragma once

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class DataSet;
class RowStore;
class QPagedPaintDevice;
class QPaintDevice;

// A small banded report: page setup in millimetres, a title band, a report header with its
// totals band, nested groups with header and footer bands, a detail band per row and a page
// footer. Every value a band shows is computed in C++ by the band's function from the rows it
// covers; the renderer only lays the bands out on pages and paints them with QPainter on any
// paged device (a printer behind the preview, a PDF writer).
namespace report {

// One text of a band. Coordinates in millimetres from the band's top left corner.
struct Text {
    QRectF rect;
    QString text;
    QFont font;
    Qt::Alignment align = Qt::AlignCenter;
    QColor background;  // invalid: transparent
};

// A line of a band, in millimetres from the band's top left corner.
struct Line {
    QLineF line;
    Qt::PenStyle style = Qt::SolidLine;
};

struct Band {
    double height = 0;   // millimetres
    QColor background;   // invalid: transparent
    bool frame = false;  // a frame on all four sides
    QVector<Text> texts;
    QVector<Line> lines;

    Band &text(double x, double y, double w, double h, const QString &value, const QFont &font,
               Qt::Alignment align = Qt::AlignCenter, const QColor &background = QColor());
    Band &line(double x1, double y1, double x2, double y2, Qt::PenStyle style = Qt::SolidLine);
};

// The rows a report prints: the visible rows of a query as they were when the report was
// prepared, so that the report can be painted again (preview, print) on its own. They share the
// query's compact store (row_store.h) rather than copying it: a query opened again fetches
// into a store of its own, and rows appended here go to a store of the report's own.
class Rows {
public:
    Rows() = default;
    static Rows fromDataSet(const DataSet &ds);

    int count() const { return int(m_order.size()); }
    QVariant value(int row, const QString &field) const;  // null for an unknown field
    QStringList fields() const { return m_fields; }
    void append(const QVector<QVariant> &row);
    void setFields(const QStringList &fields) { m_fields = fields; }

private:
    QStringList m_fields;
    std::shared_ptr<const RowStore> m_store;
    QVector<int> m_order;  // the store's row of each row printed
};

// The rows a group or the whole report covers: [begin, end).
struct Range {
    int begin = 0;
    int end = 0;
    bool isEmpty() const { return end <= begin; }
    int last() const { return end - 1; }
};

struct Group {
    std::function<QVariant(int row)> key;  // the group changes where the key changes
    std::function<Band(Range)> header;     // shown before the group's first row
    std::function<Band(Range)> footer;     // shown after its last row
    // The header again at the top of a page the group goes on to, its name marked as
    // continued; empty: the header as it is.
    std::function<Band(Range)> continued;
    bool newPage = false;  // every group but the first starts a page
};

struct Report {
    QPageLayout layout;  // page size, orientation and margins (millimetres)
    // The title with its period: the print job's name and the PDF's title.
    QString name;
    // The file a PDF of the report is suggested under, without ".pdf": the report and its month.
    QString fileName;
    Rows rows;
    std::function<Band()> title;         // once, at the start
    std::function<Band(Range)> header;   // the report header
    bool repeatHeader = false;           // header again at the top of every page
    std::function<Band()> pageHeader;    // else this at the top of every later page
    std::function<Band(Range)> summary;  // the totals, once at the end
    QVector<Group> groups;               // outer to inner
    std::function<Band(int row)> detail;
    std::function<Band(int page)> pageFooter;  // at the bottom of every page
    // Where the rows come from when that is not the primary server ("Данные резервного
    // сервера, отставание 3 с"); empty for the primary. Set through noteSource.
    QString sourceNote;
};

// Notes where the report's rows come from: at the left of every page's footer and in the
// preview's caption. An empty note changes nothing.
void noteSource(Report &report, const QString &note);

// A text of a band as the renderer paints it: its rectangle (millimetres, band coordinates), font
// and lines. Nothing is ever cut: a number that does not fit its rectangle takes room from free
// space beside it on its band (within the page), then a smaller font; another text wraps onto
// further lines where the rectangle's height allows (the renderer first grows the band so that
// it does, see fitBand), else takes a smaller font. No font is made smaller than
// MinPointSize.
struct PlacedText {
    QRectF rect;
    QFont font;
    QStringList lines;
    Qt::Alignment align = Qt::AlignCenter;
    QColor background;
    int source = -1;  // index of the band's text
};

// Room kept free at each side of a text inside its rectangle, in millimetres.
inline constexpr double TextPadding = 0.5;

// The smallest font a printed text is given to make it fit: below it a text cannot be read.
inline constexpr double MinPointSize = 7;

// The texts of a band laid out for painting on the device, whose page is pageWidth millimetres
// wide. Texts without a value are left out.
QVector<PlacedText> layoutBand(const Band &band, double pageWidth, const QPaintDevice &device);

// The band grown so that every text that needs more lines than its rectangle holds gets them at
// its own font: the band is stretched below that text (its rectangle, the rectangles and lines
// reaching past its bottom edge grow, those below move down), up to maxHeight millimetres in
// all. A band whose texts fit comes back as it was.
Band fitBand(const Band &band, double maxHeight, const QPaintDevice &device);

// A4 with margins of the given millimetres on every side.
QPageLayout a4(QPageLayout::Orientation orientation, double marginMm);

// The font a report's text is printed in: the families the forms name (Arial, MS Sans Serif,
// Times New Roman) resolve to the metric-compatible families the package installs, so that a
// page measures the same on every workstation.
QFont printFont(const QFont &font);

// Lays the report out on its own page (its layout) and paints it on the device, which keeps its
// own page layout: where the device's printable area is smaller (another paper, another
// orientation) the whole page is scaled down to fit it, never cut. The page breaks are the
// report's own on any device. Answers the number of pages.
int render(const Report &report, QPagedPaintDevice &device);
// How much a page of the report is scaled to fit the device: 1 where it fits as it is.
double fitScale(const Report &report, const QPaintDevice &device);
// Gives the device the report's page layout, then renders.
int renderWithLayout(const Report &report, QPagedPaintDevice &device);
// Writes the report to a PDF file; false when the file cannot be written, and then nothing of
// it is left.
bool renderPdf(const Report &report, const QString &file);

// Whether PDFs are written for archiving, as PDF/A-1b: TABEL_PDFA=1 in the environment, or as
// set (tabel export --pdfa).
bool archivalPdf();
void setArchivalPdf(bool on);

}  // namespace report
