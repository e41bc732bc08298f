#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <deque>
#include <utility>
#include <vector>

#include "output/banded_report.h"

class QPaintDevice;

// Fitting the texts of a band on one device: what is measured there is remembered, so that a
// long report measures each text of each font once however often its bands are laid out.
namespace report {

// Text measures on one device in millimetres. Equal fonts share one font object (and so the
// font engine it resolved once) and one cache of widths by text.
class Metrics {
public:
    explicit Metrics(const QPaintDevice &device);

    const QPaintDevice &device() const { return m_device; }
    double dpmm() const { return m_dpmm; }

    // The font as the one shared object of its kind.
    const QFont &shared(const QFont &font) { return entry(font).font; }
    // The font a band's text is printed in (printFont), as the one shared object of its kind.
    const QFont &printed(const QFont &given);

    double width(const QFont &font, const QString &text);
    double lineHeight(const QFont &font) { return entry(font).lineHeight; }
    double ascent(const QFont &font) { return entry(font).ascent; }

private:
    struct Entry {
        QFont font;
        QFontMetricsF metrics;
        double lineHeight;
        double ascent;
        QHash<QString, double> widths;
        // Figures are measured by their characters: the advance of each (pixels) and the
        // kerning of each pair, NaN until measured.
        std::vector<double> advances;
        std::vector<double> kerning;
    };
    // A figure's width by its characters; a negative answer: not a figure's text.
    double figureWidth(Entry &e, const QString &text);
    Entry &entry(const QFont &font);

    const QPaintDevice &m_device;
    double m_dpmm;
    std::deque<Entry> m_fonts;  // stays where it is as it grows
    std::vector<std::pair<QFont, const QFont *>> m_printed;
    Entry *m_last = nullptr;
};

// A figure: digits with an optional sign, blanks between thousands, a decimal part, a percent.
bool isNumber(const QString &text);

// The band's texts in the fonts they print in, each the shared font of its kind.
Band printable(Band band, Metrics &m);

// layoutBand and fitBand measuring through the metrics.
QVector<PlacedText> layoutBand(const Band &band, double pageWidth, Metrics &m);
Band fitBand(const Band &band, double maxHeight, Metrics &m);

}  // namespace report
