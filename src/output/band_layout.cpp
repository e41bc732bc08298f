#include "output/band_layout.h"

#include <QPaintDevice>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>

namespace report {

Metrics::Metrics(const QPaintDevice &device)
    : m_device(device), m_dpmm(device.logicalDpiX() / 25.4) {}

Metrics::Entry &Metrics::entry(const QFont &font) {
    if (m_last && m_last->font == font)
        return *m_last;
    for (Entry &e : m_fonts)
        if (e.font == font)
            return *(m_last = &e);
    QFontMetricsF metrics(font, &m_device);
    const double line = metrics.height() / m_dpmm;
    m_fonts.push_back(Entry{font, metrics, line, metrics.ascent() / m_dpmm, {}, {}, {}});
    return *(m_last = &m_fonts.back());
}

const QFont &Metrics::printed(const QFont &given) {
    for (const auto &[font, print] : m_printed)
        if (font == given)
            return *print;
    const QFont &print = shared(printFont(given));
    m_printed.emplace_back(given, &print);
    return print;
}

namespace {

// The characters figures are written with, each with its place in the tables of a font's
// measures; -1 for any other. A text of these alone is laid out by advances and pairwise
// kerning only (no ligature or other shaping joins them).
constexpr char16_t FigureChars[] = u"0123456789 .,-+=%:/()\u00D7\u00A0\u202F";
constexpr int FigureCount = int(std::size(FigureChars)) - 1;

int figureSlot(char16_t c) {
    static const auto places = [] {
        std::array<qint8, 0x2030> s;
        s.fill(-1);
        for (int i = 0; i < FigureCount; ++i) s[FigureChars[i]] = qint8(i);
        return s;
    }();
    return c < places.size() ? places[c] : -1;
}

}  // namespace

double Metrics::figureWidth(Entry &e, const QString &text) {
    if (text.isEmpty() || text.size() > 32)
        return -1;
    const qsizetype n = text.size();
    int places[32];
    for (qsizetype i = 0; i < n; ++i)
        if ((places[i] = figureSlot(text.at(i).unicode())) < 0)
            return -1;
    if (e.advances.empty()) {
        e.advances.assign(FigureCount, std::numeric_limits<double>::quiet_NaN());
        e.kerning.assign(FigureCount * FigureCount, std::numeric_limits<double>::quiet_NaN());
    }
    const auto advance = [&](int slot) {
        double &a = e.advances[slot];
        if (std::isnan(a))
            a = e.metrics.horizontalAdvance(QChar(FigureChars[slot]));
        return a;
    };
    double w = advance(places[0]);
    for (qsizetype i = 1; i < n; ++i) {
        const int a = places[i - 1], b = places[i];
        double &k = e.kerning[a * FigureCount + b];
        if (std::isnan(k)) {
            const QChar two[2] = {QChar(FigureChars[a]), QChar(FigureChars[b])};
            k = e.metrics.horizontalAdvance(QString(two, 2)) - advance(a) - advance(b);
        }
        w += advance(b) + k;
    }
    return w / m_dpmm;
}

double Metrics::width(const QFont &font, const QString &text) {
    Entry &e = entry(font);
    if (const double w = figureWidth(e, text); w >= 0)
        return w;
    const auto at = e.widths.constFind(text);
    if (at != e.widths.constEnd())
        return *at;
    // A long report has tens of thousands of figures: the cache is emptied rather than grown
    // past a size that says nothing more comes again.
    if (e.widths.size() > 200000)
        e.widths.clear();
    const double w = e.metrics.horizontalAdvance(text) / m_dpmm;
    e.widths.insert(text, w);
    return w;
}

bool isNumber(const QString &text) {
    // ^\s*[-+]?\d[\d \x{00A0}\x{202F}]*([.,]\d+)?\s*%?\s*$
    const QChar *c = text.constData(), *end = c + text.size();
    const auto spaces = [&] {
        while (c < end && c->isSpace()) ++c;
    };
    spaces();
    if (c < end && (*c == QLatin1Char('-') || *c == QLatin1Char('+')))
        ++c;
    if (c == end || !c->isDigit())
        return false;
    while (c < end && (c->isDigit() || *c == QLatin1Char(' ') || c->unicode() == 0x00A0 ||
                       c->unicode() == 0x202F))
        ++c;
    if (c + 1 < end && (*c == QLatin1Char('.') || *c == QLatin1Char(',')) && c[1].isDigit()) {
        c += 2;
        while (c < end && c->isDigit()) ++c;
    }
    spaces();
    if (c < end && *c == QLatin1Char('%'))
        ++c;
    spaces();
    return c == end;
}

Band printable(Band band, Metrics &m) {
    for (Text &t : band.texts) t.font = m.printed(t.font);
    return band;
}

namespace {

// The text broken into lines no wider than `room`: at blanks where it can, inside a word where
// a word alone is too wide. Empty when the lines would need more than maxLines.
QStringList wrap(Metrics &m, const QFont &font, const QString &text, double room, int maxLines) {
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
QFont shrunk(Metrics &m, QFont font, const std::function<bool(const QFont &)> &fits) {
    double size = font.pointSizeF();
    while (!fits(font) && size - 0.25 >= MinPointSize - 1e-9) {
        size -= 0.25;
        font.setPointSizeF(size);
        font = m.shared(font);
    }
    return font;
}

// The height a text that is not a number needs at its own font to show whole, wrapped to its
// rectangle's width; 0 where one line holds it.
double wrappedHeight(Metrics &m, const Text &t) {
    if (t.text.isEmpty())
        return 0;
    if (m.width(t.font, t.text) + 2 * TextPadding <= t.rect.width() || isNumber(t.text))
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

QVector<PlacedText> layoutBand(const Band &band, double pageWidth, Metrics &m) {
    QVector<PlacedText> placed;
    placed.reserve(band.texts.size());
    // The rectangles texts hold on the band, as laid out so far.
    QVector<QRectF> taken;
    taken.reserve(band.texts.size());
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
            p.font = shrunk(m, t.font, [&](const QFont &f) { return m.width(f, t.text) <= room; });
        } else if (need > t.rect.width()) {
            // A text wraps where its rectangle has the height, else takes a smaller font.
            const double room = t.rect.width() - 2 * TextPadding;
            QStringList lines;
            p.font = shrunk(m, t.font, [&](const QFont &f) {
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

Band fitBand(const Band &band, double maxHeight, Metrics &m) {
    // The text short of the most height first; each stretch may give others their room too.
    std::optional<Band> grown;
    for (int pass = 0; pass < band.texts.size(); ++pass) {
        const Band &b = grown ? *grown : band;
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
        if (!grown)
            grown = band;
        stretch(*grown, grown->texts[at].rect.bottom(), by);
    }
    return grown ? *grown : band;
}

}  // namespace report
