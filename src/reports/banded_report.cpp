#include "reports/banded_report.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <climits>

#include "data/dataset.h"

namespace report {

Band &Band::text(double x, double y, double w, double h, const QString &value, const QFont &font,
                 Qt::Alignment align, const QColor &background) {
    texts.append(Text{QRectF(x, y, w, h), value, font, align, background});
    return *this;
}

Band &Band::line(double x1, double y1, double x2, double y2, Qt::PenStyle style) {
    lines.append(Line{QLineF(x1, y1, x2, y2), style});
    return *this;
}

Rows Rows::fromDataSet(const DataSet &ds) {
    Rows rows;
    rows.m_fields = ds.fieldNames();
    const int n = rows.m_fields.size();
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QVector<QVariant> row(n);
        for (int f = 0; f < n; ++f) row[f] = ds.valueAt(r, f);
        rows.m_data.append(row);
    }
    return rows;
}

QVariant Rows::value(int row, const QString &field) const {
    if (row < 0 || row >= m_data.size())
        return {};
    const int f = m_fields.indexOf(field, 0);
    if (f >= 0)
        return m_data[row].value(f);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return m_data[row].value(i);
    return {};
}

namespace {

// A figure: digits with an optional sign, blanks between thousands, a decimal part, a percent.
bool isNumber(const QString &text) {
    static const QRegularExpression re(
        QStringLiteral("^\\s*[-+]?\\d[\\d \\x{00A0}\\x{202F}]*([.,]\\d+)?\\s*%?\\s*$"));
    return re.match(text).hasMatch();
}

// Measures in millimetres on one device.
struct Measure {
    const QPaintDevice &device;
    double dpmm;
    double width(const QFont &f, const QString &text) const {
        return QFontMetricsF(f, &device).horizontalAdvance(text) / dpmm;
    }
    double lineHeight(const QFont &f) const { return QFontMetricsF(f, &device).height() / dpmm; }
};

// The text broken into lines no wider than `room`: at blanks where it can, inside a word where
// a word alone is too wide. Empty when the lines would need more than maxLines.
QStringList wrap(const Measure &m, const QFont &font, const QString &text, double room,
                 int maxLines) {
    QStringList lines;
    QString line;
    const auto push = [&](const QString &l) {
        lines << l;
        return lines.size() <= maxLines;
    };
    const QStringList words = text.split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words[i];
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (m.width(font, joined) <= room) {
            line = joined;
            continue;
        }
        if (!line.isEmpty() && !push(line))
            return {};
        line.clear();
        // A word wider than the room is broken after a hyphen where it can, else where it must.
        QString rest = word;
        while (m.width(font, rest) > room) {
            int n = rest.size() - 1;
            while (n > 1 && m.width(font, rest.left(n)) > room) --n;
            const int hyphen = rest.left(n).lastIndexOf(QLatin1Char('-'));
            if (hyphen > 0)
                n = hyphen + 1;
            if (!push(rest.left(n)))
                return {};
            rest = rest.mid(n);
        }
        line = rest;
    }
    if (!push(line))
        return {};
    return lines;
}

// Smaller and smaller fonts until fits(font) holds; never below the size a reader can read,
// whatever fits says.
QFont shrunk(QFont font, const std::function<bool(const QFont &)> &fits) {
    double size = font.pointSizeF();
    while (!fits(font) && size - 0.25 >= MinPointSize - 1e-9) {
        size -= 0.25;
        font.setPointSizeF(size);
    }
    return font;
}

// The height a text that is not a number needs at its own font to show whole, wrapped to its
// rectangle's width; 0 where one line holds it.
double wrappedHeight(const Measure &m, const Text &t) {
    if (t.text.isEmpty() || isNumber(t.text))
        return 0;
    if (m.width(t.font, t.text) + 2 * TextPadding <= t.rect.width())
        return 0;
    const double room = t.rect.width() - 2 * TextPadding;
    return wrap(m, t.font, t.text, room, INT_MAX).size() * m.lineHeight(t.font);
}

// Stretches the band by `by` millimetres at the height `cut`: what reaches past it grows, what
// lies below it moves down.
void stretch(Band &band, double cut, double by) {
    const auto moved = [cut, by](double y) { return y >= cut - 1e-6 ? y + by : y; };
    for (Text &t : band.texts) {
        const double top = moved(t.rect.top()), bottom = moved(t.rect.bottom());
        t.rect = QRectF(t.rect.left(), top, t.rect.width(), bottom - top);
    }
    for (Line &l : band.lines)
        l.line = QLineF(l.line.x1(), moved(l.line.y1()), l.line.x2(), moved(l.line.y2()));
    band.height += by;
}

}  // namespace

QVector<PlacedText> layoutBand(const Band &band, double pageWidth, const QPaintDevice &device) {
    const Measure m{device, device.logicalDpiX() / 25.4};
    QVector<PlacedText> placed;
    // The rectangles texts hold on the band, as laid out so far.
    QVector<QRectF> taken;
    for (const Text &t : band.texts) taken << (t.text.isEmpty() ? QRectF() : t.rect);
    for (int i = 0; i < band.texts.size(); ++i) {
        const Text &t = band.texts[i];
        if (t.text.isEmpty())
            continue;
        PlacedText p{t.rect, t.font, {t.text}, t.align, t.background, i};
        const double need = m.width(t.font, t.text) + 2 * TextPadding;
        if (need > t.rect.width() && isNumber(t.text)) {
            // Free room beside the number on its band: up to its neighbours, within the page.
            double left = 0, right = pageWidth;
            for (int k = 0; k < taken.size(); ++k) {
                const QRectF &o = taken[k];
                if (k == i || o.isNull() || o.bottom() <= t.rect.top() + 1e-6 ||
                    o.top() >= t.rect.bottom() - 1e-6)
                    continue;
                if (o.right() <= t.rect.left() + 1e-6)
                    left = std::max(left, o.right());
                else if (o.left() >= t.rect.right() - 1e-6)
                    right = std::min(right, o.left());
            }
            const double want = need - t.rect.width();
            double growLeft = 0, growRight = 0;
            const double roomLeft = std::max(0.0, t.rect.left() - left);
            const double roomRight = std::max(0.0, right - t.rect.right());
            if (t.align & Qt::AlignRight) {
                growLeft = std::min(want, roomLeft);
                growRight = std::min(want - growLeft, roomRight);
            } else if (t.align & Qt::AlignLeft) {
                growRight = std::min(want, roomRight);
                growLeft = std::min(want - growRight, roomLeft);
            } else {
                growLeft = std::min(want / 2, roomLeft);
                growRight = std::min(want - growLeft, roomRight);
                growLeft = std::min(want - growRight, roomLeft);
            }
            p.rect.adjust(-growLeft, 0, growRight, 0);
            taken[i] = p.rect;
            const double room = p.rect.width() - 2 * TextPadding;
            p.font = shrunk(t.font, [&](const QFont &f) { return m.width(f, t.text) <= room; });
        } else if (need > t.rect.width()) {
            // A text wraps where its rectangle has the height, else takes a smaller font.
            const double room = t.rect.width() - 2 * TextPadding;
            QStringList lines;
            p.font = shrunk(t.font, [&](const QFont &f) {
                const int maxLines = std::max(1, int(t.rect.height() / m.lineHeight(f) + 1e-6));
                lines = wrap(m, f, t.text, room, maxLines);
                return !lines.isEmpty();
            });
            if (lines.isEmpty())
                lines = wrap(m, p.font, t.text, room, INT_MAX);
            p.lines = lines;
        }
        placed << p;
    }
    return placed;
}

Band fitBand(const Band &band, double maxHeight, const QPaintDevice &device) {
    const Measure m{device, device.logicalDpiX() / 25.4};
    Band b = band;
    // The text short of the most height first; each stretch may give others their room too.
    for (int pass = 0; pass < b.texts.size(); ++pass) {
        double worst = 1e-6;
        int at = -1;
        for (int i = 0; i < b.texts.size(); ++i) {
            const double lack = wrappedHeight(m, b.texts[i]) - b.texts[i].rect.height();
            if (lack > worst) {
                worst = lack;
                at = i;
            }
        }
        const double by = std::min(worst, maxHeight - b.height);
        if (at < 0 || by <= 1e-6)
            break;
        stretch(b, b.texts[at].rect.bottom(), by);
    }
    return b;
}

QPageLayout a4(QPageLayout::Orientation orientation, double marginMm) {
    return QPageLayout(QPageSize(QPageSize::A4), orientation,
                       QMarginsF(marginMm, marginMm, marginMm, marginMm), QPageLayout::Millimeter);
}

void noteSource(Report &r, const QString &note) {
    r.sourceNote = note;
    if (note.isEmpty())
        return;
    const auto inner = r.pageFooter;
    r.pageFooter = [inner, note](int page) {
        Band b = inner ? inner(page) : Band{};
        b.height = std::max(b.height, 5.0);
        b.text(0, 0, 110, 5, note, QFont(QStringLiteral("Arial"), 7),
               Qt::AlignLeft | Qt::AlignVCenter);
        return b;
    };
}

QFont printFont(const QFont &font) {
    static const QHash<QString, QString> families{
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("microsoft sans serif"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
    };
    const QString family = families.value(font.family().toLower());
    if (family.isEmpty())
        return font;
    QFont f = font;
    f.setFamilies({family});
    f.setStyleHint(family.endsWith(QLatin1String("Serif")) ? QFont::Serif : QFont::SansSerif);
    return f;
}

namespace {

// The size of the report's page inside its margins, in millimetres: its own layout, else the
// device's.
QSizeF pageSize(const Report &r, const QPaintDevice &device) {
    if (r.layout.isValid())
        return r.layout.paintRect(QPageLayout::Millimeter).size();
    const double dpmm = device.logicalDpiX() / 25.4;
    return QSizeF(device.width() / dpmm, device.height() / dpmm);
}

// The band with its texts in the fonts they print in.
Band printable(Band band) {
    for (Text &t : band.texts) t.font = printFont(t.font);
    return band;
}

}  // namespace

double fitScale(const Report &report, const QPaintDevice &device) {
    const QSizeF page = pageSize(report, device);
    const double dpmm = device.logicalDpiX() / 25.4;
    const double s =
        std::min(device.width() / dpmm / page.width(), device.height() / dpmm / page.height());
    // A device of the same paper differs by the rounding of its pixels only.
    return s >= 0.998 ? 1.0 : s;
}

namespace {

// Places bands one under the other on the report's own pages and paints them, scaled to fit,
// on the pages of the device.
class Layouter {
public:
    Layouter(const Report &r, QPagedPaintDevice &device) : m_r(r), m_device(device) {
        m_dpmm = device.logicalDpiX() / 25.4;
        const QSizeF page = pageSize(r, device);
        m_width = page.width();
        m_height = page.height();
        m_scale = fitScale(r, device);
        m_offsetX = std::max(0.0, (device.width() / m_dpmm - m_width * m_scale) / 2);
        if (r.pageFooter)
            m_footerHeight = r.pageFooter(1).height;
        if (r.header)
            m_header = fitBand(printable(r.header(Range{0, r.rows.count()})),
                               m_height - m_footerHeight, device);
        if (r.repeatHeader)
            m_topBands = m_header.height;
        else if (r.pageHeader)
            m_topBands = r.pageHeader().height;
    }

    int run() {
        if (!m_painter.begin(&m_device))
            return 0;
        if (m_scale < 1.0) {
            m_painter.translate(m_offsetX * m_dpmm, 0);
            m_painter.scale(m_scale, m_scale);
        }
        const Range all{0, m_r.rows.count()};
        if (m_r.title)
            place(m_r.title());
        if (m_r.header)
            place(m_header);
        const int levels = m_r.groups.size();
        m_start = QVector<int>(levels, 0);
        m_open = QVector<bool>(levels, false);
        for (int row = 0; row < all.end; ++row) {
            int changed = levels;  // the outermost group whose key changes at this row
            if (row == 0) {
                changed = 0;
            } else {
                for (int g = 0; g < levels; ++g) {
                    if (m_r.groups[g].key(row) != m_r.groups[g].key(row - 1)) {
                        changed = g;
                        break;
                    }
                }
            }
            if (row > 0) {
                for (int g = levels - 1; g >= changed; --g) footer(g, Range{m_start[g], row});
            }
            for (int g = changed; g < levels; ++g)
                if (row > 0 && m_r.groups[g].newPage && m_y > m_top + 1e-6)
                    newPage();
            // The headers of the groups that start here stay with their first line.
            QVector<Band> heads;
            double together = 0;
            for (int g = changed; g < levels; ++g) {
                if (!m_r.groups[g].header)
                    continue;
                heads << fitted(m_r.groups[g].header(groupRange(g, row)));
                together += heads.last().height;
            }
            const Band line = m_r.detail ? fitted(m_r.detail(row)) : Band{};
            if (!heads.isEmpty() && m_y > m_top + 1e-6 &&
                m_y + together + line.height > room() + 1e-6)
                newPage();
            for (int g = changed, h = 0; g < levels; ++g) {
                m_start[g] = row;
                if (m_r.groups[g].header)
                    placeFitted(heads[h++]);
                m_open[g] = true;
            }
            if (m_r.detail)
                placeFitted(line);
        }
        if (all.end > 0) {
            for (int g = levels - 1; g >= 0; --g) footer(g, Range{m_start[g], all.end});
        }
        if (m_r.summary)
            place(m_r.summary(all));
        paintFooter();
        m_painter.end();
        return m_page;
    }

private:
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
        m_open[g] = false;
    }

    double room() const { return m_height - m_footerHeight; }

    // A long text grows its band rather than shrinking its font, as far as a page holds.
    Band fitted(const Band &given) const {
        const double pageRoom = room() - m_topBands;
        return fitBand(printable(given), std::max(given.height, pageRoom), m_device);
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
        m_device.newPage();
        ++m_page;
        m_y = 0;
        if (m_r.repeatHeader && m_r.header) {
            paint(m_header, m_y);
            m_y += m_header.height;
        } else if (m_r.pageHeader) {
            const Band band = fitted(m_r.pageHeader());
            paint(band, m_y);
            m_y += band.height;
        }
        // The groups going on from the page before: their names again, marked as continued.
        for (int g = 0; g < m_open.size(); ++g) {
            if (!m_open[g])
                continue;
            const Group &group = m_r.groups[g];
            const Range range = groupRange(g, m_start[g]);
            const auto band = group.continued ? group.continued(range)
                              : group.header  ? group.header(range)
                                              : Band{};
            const Band b = fitted(band);
            paint(b, m_y);
            m_y += b.height;
        }
        m_top = m_y;
    }

    void paintFooter() {
        if (!m_r.pageFooter)
            return;
        const Band band = printable(m_r.pageFooter(m_page));
        paint(band, m_height - band.height);
    }

    QRectF px(const QRectF &mm, double top) const {
        return QRectF(mm.x() * m_dpmm, (mm.y() + top) * m_dpmm, mm.width() * m_dpmm,
                      mm.height() * m_dpmm);
    }

    void paint(const Band &band, double top) {
        QPainter &p = m_painter;
        const QRectF whole = px(QRectF(0, 0, m_width, band.height), top);
        if (band.background.isValid())
            p.fillRect(whole, band.background);
        QPen pen(Qt::black);
        pen.setWidthF(0.2 * m_dpmm);
        // Backgrounds of texts without a value; the others paint theirs as laid out.
        for (const Text &t : band.texts)
            if (t.text.isEmpty() && t.background.isValid())
                p.fillRect(px(t.rect, top), t.background);
        for (const PlacedText &t : layoutBand(band, m_width, m_device)) {
            const QRectF r = px(t.rect, top);
            if (t.background.isValid())
                p.fillRect(r, t.background);
            p.setFont(t.font);
            p.setPen(Qt::black);
            const QRectF inner = r.adjusted(TextPadding * m_dpmm, 0, -TextPadding * m_dpmm, 0);
            const double line = QFontMetricsF(t.font, &m_device).height();
            const double block = line * t.lines.size();
            double y = inner.top();
            if (t.align & Qt::AlignVCenter)
                y += (inner.height() - block) / 2;
            else if (t.align & Qt::AlignBottom)
                y += inner.height() - block;
            const int h = int(t.align & Qt::AlignHorizontal_Mask);
            for (const QString &l : t.lines) {
                p.drawText(QRectF(inner.left(), y, inner.width(), line),
                           h | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, l);
                y += line;
            }
        }
        for (const Line &l : band.lines) {
            pen.setStyle(l.style);
            p.setPen(pen);
            p.drawLine(QLineF(l.line.p1().x() * m_dpmm, (l.line.p1().y() + top) * m_dpmm,
                              l.line.p2().x() * m_dpmm, (l.line.p2().y() + top) * m_dpmm));
        }
        if (band.frame) {
            pen.setStyle(Qt::SolidLine);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRect(whole);
        }
    }

    const Report &m_r;
    QPagedPaintDevice &m_device;
    QPainter m_painter;
    Band m_header;
    double m_dpmm = 1;
    double m_width = 0;
    double m_height = 0;
    double m_footerHeight = 0;
    double m_y = 0;
    double m_top = 0;       // where the first band of the page starts
    double m_topBands = 0;  // the height of what every later page starts with
    double m_scale = 1;     // of the report's page on the device's
    double m_offsetX = 0;   // millimetres of the device from its left edge to the page's
    QVector<int> m_start;   // the first row of each group level now printing
    QVector<bool> m_open;   // whether the group of a level has begun and not ended
    int m_page = 1;
};

}  // namespace

int render(const Report &report, QPagedPaintDevice &device) {
    return Layouter(report, device).run();
}

int renderWithLayout(const Report &report, QPagedPaintDevice &device) {
    device.setPageLayout(report.layout);
    return render(report, device);
}

bool renderPdf(const Report &report, const QString &file) {
    // The PDF is written aside and takes the file's name only when complete: a report that
    // fails part way (a full disk, an error in a band) leaves neither a partial PDF nor a
    // damaged earlier file of that name.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    {
        QPdfWriter writer(&out);
        writer.setResolution(600);
        writer.setCreator(QStringLiteral("Tabel"));
        writer.setTitle(report.name);
        if (renderWithLayout(report, writer) <= 0)
            return false;
    }
    return out.commit();
}

}  // namespace report
