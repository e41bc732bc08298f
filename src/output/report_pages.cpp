#include "output/report_pages.h"

#include "data/logging.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <algorithm>
#include <functional>

#include "output/band_layout.h"
#include "output/pdf_document.h"

namespace report {

namespace {

// The size of the report's page inside its margins, in millimetres: its own layout, else the
// device's.
QSizeF pageSize(const Report &r, const QPaintDevice &device) {
    if (r.layout.isValid())
        return r.layout.paintRect(QPageLayout::Millimeter).size();
    const double dpmm = device.logicalDpiX() / 25.4;
    return QSizeF(device.width() / dpmm, device.height() / dpmm);
}

}  // namespace

// Where the layout stands: at the top of a page, everything needed to lay the page out again.
struct Pages::Start {
    // The steps of the layout, in the order a report's bands follow each other: the title and
    // the header; for every row the footers of the groups that end before it, the page breaks
    // of the groups that start on a page of their own, the check that a group's headers stay
    // with its first line, the headers and the row's line; at the end the last footers and the
    // totals.
    enum class Phase {
        Title,
        Header,
        RowBegin,
        Footer,
        Break,
        Keep,
        Head,
        Detail,
        EndFooter,
        Summary,
        Done
    };
    Phase phase = Phase::Title;
    int row = 0;
    int g = 0;
    int changed = 0;     // the outermost group whose key changes at the row
    QVector<int> start;  // the first row of each group level now printing
    QVector<bool> open;  // whether the group of a level has begun and not ended
    int page = 1;
};

namespace {

// What every page of a report shares on one measuring device.
struct Frame {
    double width = 0, height = 0;  // of the page inside its margins, millimetres
    double footerHeight = 0;
    double topBands = 0;  // the height of what every later page starts with
    Band header;          // the report header, fitted

    Frame(const Report &r, Metrics &m) {
        const QSizeF page = pageSize(r, m.device());
        width = page.width();
        height = page.height();
        if (r.pageFooter)
            footerHeight = r.pageFooter(1).height;
        if (r.header)
            header =
                fitBand(printable(r.header(Range{0, r.rows.count()}), m), height - footerHeight, m);
        if (r.repeatHeader)
            topBands = header.height;
        else if (r.pageHeader)
            topBands = r.pageHeader().height;
    }
};

}  // namespace

// Places bands one under the other on the report's own pages, step by step, and paints those
// of the pages it is asked to on a painter.
class Pages::Engine {
    using Phase = Start::Phase;

public:
    Engine(const Report &r, Metrics &m, const Frame &f) : m_r(r), m_m(m), m_f(f) {}

    // Paints on the painter, whose device has dpmm dots per millimetre: every page, breaking
    // the device's pages where given one, else the page `only` (1 for the first) alone.
    void paintOn(QPainter *painter, double dpmm, int only, QPagedPaintDevice *device) {
        m_p = painter;
        m_pdpmm = dpmm;
        m_only = only;
        m_device = device;
    }
    // Writes every page to the document, in points.
    void writeTo(PdfDocument *pdf) {
        m_pdf = pdf;
        m_pdpmm = 72 / 25.4;
        m_only = -1;
        pdf->newPage();
    }
    // Told of every page break, with where the new page starts.
    std::function<void(const Start &)> onBreak;

    // Goes on from the top of a page.
    void resume(const Start &s) {
        m_s = s;
        m_s.start.resize(m_r.groups.size());
        m_s.open.resize(m_r.groups.size());
        m_cached = -1;
        beginPage();
    }

    int page() const { return m_s.page; }
    const Start &start() const { return m_s; }
    bool done() const { return m_s.phase == Phase::Done; }

    // One step of the layout; false once done.
    bool step() {
        const int levels = m_r.groups.size();
        const int rows = m_r.rows.count();
        Start &s = m_s;
        switch (s.phase) {
            case Phase::Title:
                if (m_r.title)
                    place(m_r.title());
                go(Phase::Header);
                break;
            case Phase::Header:
                if (m_r.header)
                    place(m_f.header);
                go(Phase::RowBegin, 0);
                break;
            case Phase::RowBegin:
                if (s.row >= rows) {
                    if (rows > 0)
                        go(Phase::EndFooter, s.row, levels - 1);
                    else
                        go(Phase::Summary);
                    break;
                }
                s.changed = levels;
                if (s.row == 0) {
                    s.changed = 0;
                } else {
                    for (int g = 0; g < levels; ++g) {
                        if (m_r.groups[g].key(s.row) != m_r.groups[g].key(s.row - 1)) {
                            s.changed = g;
                            break;
                        }
                    }
                }
                if (s.row > 0)
                    go(Phase::Footer, s.row, levels - 1);
                else
                    go(Phase::Break, s.row, s.changed);
                break;
            case Phase::Footer:
                if (s.g < s.changed) {
                    go(Phase::Break, s.row, s.changed);
                    break;
                }
                footer(s.g, Range{s.start[s.g], s.row});
                go(Phase::Footer, s.row, s.g - 1);
                break;
            case Phase::Break:
                if (s.g >= levels) {
                    go(Phase::Keep, s.row);
                    break;
                }
                if (s.row > 0 && m_r.groups[s.g].newPage && m_y > m_top + 1e-6)
                    newPage();
                go(Phase::Break, s.row, s.g + 1);
                break;
            case Phase::Keep: {
                // The headers of the groups that start here stay with their first line.
                cacheRow();
                double together = 0;
                bool any = false;
                for (int g = s.changed; g < levels; ++g) {
                    if (!m_r.groups[g].header)
                        continue;
                    any = true;
                    together += m_heads[g].height;
                }
                if (any && m_y > m_top + 1e-6 && m_y + together + m_line.height > room() + 1e-6)
                    newPage();
                go(Phase::Head, s.row, s.changed);
                break;
            }
            case Phase::Head:
                if (s.g >= levels) {
                    go(Phase::Detail, s.row);
                    break;
                }
                s.start[s.g] = s.row;
                if (m_r.groups[s.g].header) {
                    cacheRow();
                    placeFitted(m_heads[s.g]);
                }
                s.open[s.g] = true;
                go(Phase::Head, s.row, s.g + 1);
                break;
            case Phase::Detail:
                if (m_r.detail) {
                    cacheRow();
                    placeFitted(m_line);
                }
                go(Phase::RowBegin, s.row + 1);
                break;
            case Phase::EndFooter:
                if (s.g < 0) {
                    go(Phase::Summary);
                    break;
                }
                footer(s.g, Range{s.start[s.g], rows});
                go(Phase::EndFooter, s.row, s.g - 1);
                break;
            case Phase::Summary:
                if (m_r.summary)
                    place(m_r.summary(Range{0, rows}));
                paintFooter();
                go(Phase::Done);
                break;
            case Phase::Done:
                return false;
        }
        return true;
    }

private:
    void go(Phase phase, int row = 0, int g = 0) {
        m_s.phase = phase;
        m_s.row = row;
        m_s.g = g;
    }

    bool painting() const { return (m_p || m_pdf) && (m_only < 0 || m_s.page == m_only); }

    // The bands of the headers that start at the row and its line, each fitted once.
    void cacheRow() {
        if (m_cached == m_s.row)
            return;
        const int levels = m_r.groups.size();
        m_heads = QVector<Band>(levels);
        for (int g = m_s.changed; g < levels; ++g)
            if (m_r.groups[g].header)
                m_heads[g] = fitted(m_r.groups[g].header(groupRange(g, m_s.row)));
        m_line = m_r.detail ? fitted(m_r.detail(m_s.row)) : Band{};
        m_cached = m_s.row;
    }

    // The rows of the group of level g that starts at row.
    Range groupRange(int g, int row) const {
        int end = row + 1;
        while (end < m_r.rows.count()) {
            bool same = true;
            for (int k = 0; k <= g && same; ++k)
                same = m_r.groups[k].key(end) == m_r.groups[k].key(row);
            if (!same)
                break;
            ++end;
        }
        return Range{row, end};
    }

    // A group's footer, printed while the group is still open: a page it opens repeats the
    // group's name above it.
    void footer(int g, Range range) {
        if (m_r.groups[g].footer)
            place(m_r.groups[g].footer(range));
        m_s.open[g] = false;
    }

    double room() const { return m_f.height - m_f.footerHeight; }

    // A long text grows its band rather than shrinking its font, as far as a page holds.
    Band fitted(const Band &given) const {
        const double pageRoom = room() - m_f.topBands;
        return fitBand(printable(given, m_m), std::max(given.height, pageRoom), m_m);
    }

    void place(const Band &given) { placeFitted(fitted(given)); }

    void placeFitted(const Band &band) {
        if (m_y > m_top + 1e-6 && m_y + band.height > room() + 1e-6)
            newPage();
        paint(band, m_y);
        m_y += band.height;
    }

    void newPage() {
        paintFooter();
        if (m_device && m_only < 0 && m_p)
            m_device->newPage();
        if (m_pdf)
            m_pdf->newPage();
        ++m_s.page;
        if (onBreak)
            onBreak(m_s);
        beginPage();
    }

    // The top of a page: on every page but the first the header or the captions again, and
    // the names of the groups going on from the page before, marked as continued.
    void beginPage() {
        m_y = 0;
        if (m_s.page > 1) {
            if (m_r.repeatHeader && m_r.header) {
                paint(m_f.header, m_y);
                m_y += m_f.header.height;
            } else if (m_r.pageHeader) {
                const Band band = fitted(m_r.pageHeader());
                paint(band, m_y);
                m_y += band.height;
            }
            for (int g = 0; g < m_s.open.size(); ++g) {
                if (!m_s.open[g])
                    continue;
                const Group &group = m_r.groups[g];
                const Range range = groupRange(g, m_s.start[g]);
                const auto band = group.continued ? group.continued(range)
                                  : group.header  ? group.header(range)
                                                  : Band{};
                const Band b = fitted(band);
                paint(b, m_y);
                m_y += b.height;
            }
        }
        m_top = m_y;
    }

    void paintFooter() {
        if (!m_r.pageFooter || !painting())
            return;
        const Band band = printable(m_r.pageFooter(m_s.page), m_m);
        paint(band, m_f.height - band.height);
    }

    QRectF px(const QRectF &mm, double top) const {
        return QRectF(mm.x() * m_pdpmm, (mm.y() + top) * m_pdpmm, mm.width() * m_pdpmm,
                      mm.height() * m_pdpmm);
    }

    void fillRect(const QRectF &r, const QColor &color) {
        if (m_pdf)
            m_pdf->fill(r, color);
        else
            m_p->fillRect(r, color);
    }

    void drawText(const QPointF &baseline, const QFont &font, const QString &text) {
        if (m_pdf) {
            m_pdf->text(baseline, font, text);
            return;
        }
        QPainter &p = *m_p;
        // The painter resolves a font for its device anew whenever it is given one.
        if (!(p.font() == font))
            p.setFont(font);
        if (p.pen().color() != Qt::black || p.pen().widthF() != 0 ||
            p.pen().style() != Qt::SolidLine)
            p.setPen(Qt::black);
        p.drawText(baseline, text);
    }

    void drawLine(const QLineF &line, Qt::PenStyle style) {
        if (m_pdf) {
            m_pdf->line(line, 0.2 * m_pdpmm, style);
            return;
        }
        QPen pen(Qt::black);
        pen.setWidthF(0.2 * m_pdpmm);
        pen.setStyle(style);
        m_p->setPen(pen);
        m_p->drawLine(line);
    }

    void drawFrame(const QRectF &r) {
        if (m_pdf) {
            m_pdf->frame(r, 0.2 * m_pdpmm);
            return;
        }
        QPen pen(Qt::black);
        pen.setWidthF(0.2 * m_pdpmm);
        m_p->setPen(pen);
        m_p->setBrush(Qt::NoBrush);
        m_p->drawRect(r);
    }

    void paint(const Band &band, double top) {
        if (!painting())
            return;
        const QRectF whole = px(QRectF(0, 0, m_f.width, band.height), top);
        if (band.background.isValid())
            fillRect(whole, band.background);
        // Backgrounds of texts without a value; the others paint theirs as laid out.
        for (const Text &t : band.texts)
            if (t.text.isEmpty() && t.background.isValid())
                fillRect(px(t.rect, top), t.background);
        for (const PlacedText &t : layoutBand(band, m_f.width, m_m)) {
            const QRectF r = px(t.rect, top);
            if (t.background.isValid())
                fillRect(r, t.background);
            const QRectF inner = r.adjusted(TextPadding * m_pdpmm, 0, -TextPadding * m_pdpmm, 0);
            const double line = m_m.lineHeight(t.font) * m_pdpmm;
            const double block = line * t.lines.size();
            double y = inner.top();
            if (t.align & Qt::AlignVCenter)
                y += (inner.height() - block) / 2;
            else if (t.align & Qt::AlignBottom)
                y += inner.height() - block;
            // Each line on its baseline, placed by its width as measured for the layout: the
            // painter is spared breaking a text it is told is one line.
            const double ascent = m_m.ascent(t.font) * m_pdpmm;
            for (const QString &l : t.lines) {
                double x = inner.left();
                if (t.align & (Qt::AlignRight | Qt::AlignHCenter)) {
                    int n = int(l.size());
                    while (n > 0 && l.at(n - 1).isSpace()) --n;
                    const double w = m_m.width(t.font, n == l.size() ? l : l.left(n)) * m_pdpmm;
                    x += t.align & Qt::AlignRight ? inner.width() - w : (inner.width() - w) / 2;
                }
                drawText(QPointF(x, y + ascent), t.font, l);
                y += line;
            }
        }
        for (const Line &l : band.lines)
            drawLine(QLineF(l.line.p1().x() * m_pdpmm, (l.line.p1().y() + top) * m_pdpmm,
                            l.line.p2().x() * m_pdpmm, (l.line.p2().y() + top) * m_pdpmm),
                     l.style);
        if (band.frame)
            drawFrame(whole);
    }

    const Report &m_r;
    Metrics &m_m;
    const Frame &m_f;
    Start m_s;
    double m_y = 0;
    double m_top = 0;  // where the first band of the page starts
    QPainter *m_p = nullptr;
    double m_pdpmm = 1;
    int m_only = -1;
    QPagedPaintDevice *m_device = nullptr;
    PdfDocument *m_pdf = nullptr;
    int m_cached = -1;  // the row m_heads and m_line are of
    QVector<Band> m_heads;
    Band m_line;
};

struct Pages::Data {
    Report report;
    Metrics metrics;
    Frame frame;
    QVector<Start> starts;  // of every page known
    Engine layout;          // where the layout of the pages stands

    Data(const Report &r, const QPaintDevice &measure)
        : report(r), metrics(measure), frame(report, metrics), layout(report, metrics, frame) {
        layout.resume(Start{});
        starts << layout.start();
        layout.onBreak = [this](const Start &s) { starts << s; };
    }
};

Pages::Pages(const Report &report, const QPaintDevice &measure)
    : d(std::make_unique<Data>(report, measure)) {}

Pages::~Pages() = default;

const Report &Pages::report() const {
    return d->report;
}

bool Pages::layOutNext() {
    const int page = d->layout.page();
    while (d->layout.page() == page && d->layout.step()) {
    }
    return !d->layout.done();
}

void Pages::layOutFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (layOutNext() && t.elapsed() < ms) {
    }
}

bool Pages::complete() const {
    return d->layout.done();
}

int Pages::count() const {
    return d->starts.size();
}

void Pages::paint(int page, QPainter &painter, double dpmm) const {
    if (page < 0 || page >= d->starts.size())
        return;
    Engine e(d->report, d->metrics, d->frame);
    e.paintOn(&painter, dpmm, page + 1, nullptr);
    e.resume(d->starts[page]);
    while (e.page() == page + 1 && e.step()) {
    }
}

double fitScale(const Report &report, const QPaintDevice &device) {
    const QSizeF page = pageSize(report, device);
    const double dpmm = device.logicalDpiX() / 25.4;
    const double s =
        std::min(device.width() / dpmm / page.width(), device.height() / dpmm / page.height());
    // A device of the same paper differs by the rounding of its pixels only.
    return s >= 0.998 ? 1.0 : s;
}

int render(const Report &report, QPagedPaintDevice &device) {
    Metrics metrics(device);
    const Frame frame(report, metrics);
    QPainter painter;
    if (!painter.begin(&device))
        return 0;
    const double dpmm = metrics.dpmm();
    const double scale = fitScale(report, device);
    if (scale < 1.0) {
        const double offsetX = std::max(0.0, (device.width() / dpmm - frame.width * scale) / 2);
        painter.translate(offsetX * dpmm, 0);
        painter.scale(scale, scale);
    }
    Pages::Engine e(report, metrics, frame);
    e.paintOn(&painter, dpmm, -1, &device);
    e.resume(Pages::Start{});
    while (e.step()) {
    }
    painter.end();
    return e.page();
}

int renderWithLayout(const Report &report, QPagedPaintDevice &device) {
    device.setPageLayout(report.layout);
    return render(report, device);
}

namespace {

// The report through Qt's own PDF device: every glyph placed on its own.
bool paintedPdf(const Report &report, const QString &file) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&out);
        writer.setResolution(600);
        if (archivalPdf())
            writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setCreator(QStringLiteral("Tabel"));
        writer.setTitle(report.name);
        if (renderWithLayout(report, writer) <= 0)
            return false;
    }
    return out.commit();
}

}  // namespace

bool renderPdf(const Report &report, const QString &file) {
    // The PDF is written aside and takes the file's name only when complete: a report that
    // fails part way (a full disk, an error in a band) leaves neither a partial PDF nor a
    // damaged earlier file of that name.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // The pages are laid out on the measures of a PDF device, as when printing to a file,
    // and written by the program's own writer: one string of glyphs per text, where the
    // device's painter writes every glyph on its own (a month's pay slips of a large shop
    // would be hundreds of megabytes to compress).
    QBuffer nothing;
    QPdfWriter measure(&nothing);
    measure.setResolution(600);
    if (report.layout.isValid())
        measure.setPageLayout(report.layout);
    Metrics metrics(measure);
    const Frame frame(report, metrics);
    PdfDocument::Options options;
    options.archival = archivalPdf();
    PdfDocument pdf(out, measure.pageLayout(), report.name, measure, options);
    Pages::Engine e(report, metrics, frame);
    e.writeTo(&pdf);
    e.resume(Pages::Start{});
    while (!pdf.unsupported() && e.step()) {
    }
    if (pdf.finish())
        return out.commit();
    out.cancelWriting();
    if (!pdf.unsupported())
        return false;
    // A font the writer does not embed, or a character no font has: the report as Qt's
    // device writes it, said in the log.
    if (const QString missing = pdf.missing(); !missing.isEmpty()) {
        QStringList codes;
        for (const char32_t c : missing.toUcs4())
            codes << QStringLiteral("U+%1").arg(quint32(c), 4, 16, QLatin1Char('0')).toUpper();
        qCWarning(lcReports, "%s: no installed font has %s; written by Qt's PDF device",
                  qPrintable(file), qPrintable(codes.join(QStringLiteral(", "))));
    }
    return paintedPdf(report, file);
}

namespace {
int archival = -1;  // -1: as the environment says
}  // namespace

bool archivalPdf() {
    if (archival < 0)
        archival = qEnvironmentVariableIntValue("TABEL_PDFA") != 0 ? 1 : 0;
    return archival == 1;
}

void setArchivalPdf(bool on) {
    archival = on ? 1 : 0;
}

}  // namespace report
