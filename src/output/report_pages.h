#pragma once

#include <QVector>
#include <memory>

#include "output/banded_report.h"

class QPaintDevice;
class QPainter;

namespace report {

class Metrics;

// The pages of a report laid out one after the other on the measures of a device, without
// painting: each page is kept as where it starts among the report's rows (the step of the
// layout, the groups open), so that any page can be painted on its own when it is shown and a
// long report never holds its pages. The layout goes on a few pages at a time; the pages known
// so far can be painted while the rest are still being laid out.
class Pages {
public:
    // The report is kept as given (its rows are shared, not copied); measure: the device whose
    // measures the layout takes, the printer the report goes to.
    Pages(const Report &report, const QPaintDevice &measure);
    ~Pages();

    const Report &report() const;

    // Lays out the next page; false once the report has no more.
    bool layOutNext();
    // Lays out pages until every page is known or `ms` milliseconds have passed.
    void layOutFor(int ms);
    bool complete() const;
    // The pages known so far: every page once complete.
    int count() const;

    // Paints the page (0 for the first) of the known ones with the painter, whose device has
    // the given resolution (dots per millimetre), at the painter's origin; the layout stays the
    // measuring device's.
    void paint(int page, QPainter &painter, double dpmm) const;

    struct Start;
    class Engine;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

}  // namespace report
