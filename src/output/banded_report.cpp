/*
 * Builds report bands and holds the rows a report prints. Band::text and Band::line append to the
 * band and return it, so calls chain. Rows shares a query's store through fromDataSet, and append
 * copies into a store of its own before it writes; value reads through m_order into that store.
 * The layoutBand and fitBand that take a device each measure with a fresh Metrics, so no measures
 * carry over between calls. noteSource wraps the page footer, and printFont swaps the forms'
 * families for installed ones.
 */
#include "output/banded_report.h"

#include <QHash>
#include <QPageSize>
#include <algorithm>

#include "data/dataset.h"
#include "data/row_store.h"
#include "output/band_layout.h"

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
    rows.m_store = ds.rowStore();
    // m_order stays empty when there is no store. append relies on this, because its copy loop
    // then reads nothing from the null store.
    if (rows.m_store)
        rows.m_order = ds.visibleRows();
    return rows;
}

void Rows::append(const QVector<QVariant> &row) {
    // Rows of their own in a store of their own: one shared with a query, or narrower than the
    // row, is first copied (only the rows printed) into a new store.
    const int columns = std::max(int(row.size()), m_store ? m_store->columnCount() : 0);
    // Example: three visible rows of a store the query also holds (use count 2) are copied into
    // rows 0, 1 and 2 of a new store, so m_order becomes 0, 1, 2, and the appended row lands at 3.
    if (!m_store || m_store.use_count() > 1 || m_store->columnCount() < columns) {
        auto own = std::make_shared<RowStore>(columns);
        for (int r = 0; r < m_order.size(); ++r) {
            const int to = own->addRow();
            for (int f = 0; f < m_store->columnCount(); ++f)
                own->set(to, f, m_store->value(m_order[r], f));
            m_order[r] = to;
        }
        m_store = std::move(own);
    }
    // Made above or by an earlier append, and held by these rows alone: theirs to write.
    auto *store = const_cast<RowStore *>(m_store.get());
    m_order.append(store->rowCount());
    store->append(row);
}

QVariant Rows::value(int row, const QString &field) const {
    if (row < 0 || row >= m_order.size())
        return {};
    // An exact name wins. Only when no name matches exactly is a case-insensitive match tried,
    // taking the first in field order.
    const int f = m_fields.indexOf(field, 0);
    if (f >= 0)
        return m_store->value(m_order[row], f);
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0)
            return m_store->value(m_order[row], i);
    return {};
}

QVector<PlacedText> layoutBand(const Band &band, double pageWidth, const QPaintDevice &device) {
    Metrics m(device);
    return layoutBand(band, pageWidth, m);
}

Band fitBand(const Band &band, double maxHeight, const QPaintDevice &device) {
    Metrics m(device);
    return fitBand(band, maxHeight, m);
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
        // The footer keeps at least 5 mm, so the note's 5 mm rectangle at its top always fits.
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
    // The lookup uses the lowercased family. A family that is not in the table comes back as the
    // font unchanged.
    const QString family = families.value(font.family().toLower());
    if (family.isEmpty())
        return font;
    QFont f = font;
    f.setFamilies({family});
    f.setStyleHint(family.endsWith(QLatin1String("Serif")) ? QFont::Serif : QFont::SansSerif);
    return f;
}

}  // namespace report
