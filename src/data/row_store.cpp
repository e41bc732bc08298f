#include "data/row_store.h"

#include <QDate>
#include <QTime>
#include <bit>
#include <cstring>

namespace {

// A cell: its kind in the two top bits, the rest the value or its place in the column's list.
constexpr quint64 Listed = 0;
constexpr quint64 Whole = 1;
constexpr quint64 Exact = 2;
constexpr int KindShift = 62;
constexpr quint64 PayloadMask = (quint64(1) << KindShift) - 1;

constexpr qint64 PayloadMin = -(qint64(1) << 61);
constexpr qint64 PayloadMax = (qint64(1) << 61) - 1;

// A column keeps this many of its different values in its list; an exact number met after that
// is kept in its cell (the sums of a report are nearly all different).
constexpr int ListedNumbers = 64;
// Texts up to this length are matched to the ones kept before.
constexpr int MatchedLength = 64;
// Digits an exact number kept in its cell may have.
constexpr int ExactDigits = 16;

quint64 cellOf(quint64 kind, qint64 payload) {
    return (kind << KindShift) | (quint64(payload) & PayloadMask);
}

qint64 payloadOf(quint64 cell) {
    return qint64(cell << 2) >> 2;  // the sign of the 62 bits kept
}

bool isDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// An exact number in the form the server writes one ("-12.50", "0.5", "300"): its digits and
// the number of them after the point, in one cell; false for any other text, which would not
// be written back the same.
bool packExact(const QString &t, quint64 &cell) {
    const int n = int(t.size());
    if (n == 0 || n > ExactDigits + 2)
        return false;
    int i = 0;
    const bool negative = t[0] == QLatin1Char('-');
    if (negative)
        ++i;
    const int whole = i;
    while (i < n && isDigit(t[i])) ++i;
    const int wholeDigits = i - whole;
    if (wholeDigits == 0 || (wholeDigits > 1 && t[whole] == QLatin1Char('0')))
        return false;
    int scale = 0;
    if (i < n) {
        if (t[i] != QLatin1Char('.'))
            return false;
        const int fraction = ++i;
        while (i < n && isDigit(t[i])) ++i;
        scale = i - fraction;
        if (scale == 0 || i != n)
            return false;
    }
    if (wholeDigits + scale > ExactDigits)
        return false;
    qint64 m = 0;
    for (int k = whole; k < n; ++k)
        if (t[k] != QLatin1Char('.'))
            m = m * 10 + (t[k].unicode() - '0');
    if (negative && m == 0)
        return false;  // "-0" stays the text it is
    cell = cellOf(Exact, (negative ? -m : m) * 32 + scale);
    return true;
}

QString unpackExact(quint64 cell) {
    const qint64 payload = payloadOf(cell);
    const int scale = int(payload & 31);
    qint64 m = payload >> 5;
    const bool negative = m < 0;
    if (negative)
        m = -m;
    char digits[24];
    int d = 0;
    do {
        digits[d++] = char('0' + m % 10);
        m /= 10;
    } while (m > 0);
    while (d <= scale) digits[d++] = '0';
    char text[32];
    int n = 0;
    if (negative)
        text[n++] = '-';
    while (d > 0) {
        if (d == scale)
            text[n++] = '.';
        text[n++] = digits[--d];
    }
    return QString::fromLatin1(text, n);
}

// The driver gives a bigint as a qulonglong when it is not negative, as a qlonglong when it is.
bool isWhole(int type) {
    return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
           type == QMetaType::ULongLong;
}

// A whole number's value, read from the variant as it is kept (converting through the meta
// type system was most of the cost of keeping one); false where it does not fit a cell.
bool wholeValue(const QVariant &v, int type, qint64 &x) {
    const void *p = v.constData();
    switch (type) {
        case QMetaType::Int:
            x = *static_cast<const int *>(p);
            return true;
        case QMetaType::UInt:
            x = *static_cast<const uint *>(p);
            return true;
        case QMetaType::ULongLong: {
            const qulonglong u = *static_cast<const qulonglong *>(p);
            x = qint64(u);
            return u <= quint64(PayloadMax);
        }
        default:
            x = *static_cast<const qlonglong *>(p);
            return x >= PayloadMin && x <= PayloadMax;
    }
}

QVariant wholeOf(int type, qint64 v) {
    switch (type) {
        case QMetaType::Int:
            return QVariant(int(v));
        case QMetaType::UInt:
            return QVariant(uint(v));
        case QMetaType::ULongLong:
            return QVariant(qulonglong(v));
        default:
            return QVariant(qlonglong(v));
    }
}

}  // namespace

RowStore::RowStore(int columns) : m_columns(size_t(std::max(columns, 0))) {}

RowStore::RowStore(const RowStore &other) : m_columns(other.m_columns), m_rows(other.m_rows) {
    const size_t cells = size_t(BlockRows) * m_columns.size();
    m_blocks.reserve(other.m_blocks.size());
    for (const auto &b : other.m_blocks) {
        auto copy = std::make_unique<quint64[]>(cells);
        if (cells > 0)
            std::memcpy(copy.get(), b.get(), cells * sizeof(quint64));
        m_blocks.push_back(std::move(copy));
    }
}

RowStore &RowStore::operator=(const RowStore &other) {
    if (this != &other) {
        RowStore copy(other);
        std::swap(m_columns, copy.m_columns);
        std::swap(m_blocks, copy.m_blocks);
        std::swap(m_rows, copy.m_rows);
    }
    return *this;
}

RowStore::~RowStore() = default;

int RowStore::addRow() {
    if (m_rows % BlockRows == 0)  // zeroed: every cell the invalid QVariant
        m_blocks.push_back(std::make_unique<quint64[]>(size_t(BlockRows) * m_columns.size()));
    return m_rows++;
}

void RowStore::append(const QVector<QVariant> &row) {
    const int r = addRow();
    const int n = std::min(int(row.size()), columnCount());
    for (int c = 0; c < n; ++c) set(r, c, row[c]);
}

void RowStore::set(int row, int column, const QVariant &value) {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return;
    cell(row, column) = encode(m_columns[size_t(column)], value);
}

quint64 RowStore::encode(Column &c, const QVariant &v) {
    if (!v.isValid() || v.isNull())
        return listed(c, v);
    const int type = v.typeId();
    if (isWhole(type) && (c.intType == 0 || c.intType == type)) {
        qint64 x = 0;
        if (wholeValue(v, type, x)) {
            c.intType = type;
            return cellOf(Whole, x);
        }
    } else if (type == QMetaType::QString) {
        const QString &t = *static_cast<const QString *>(v.constData());
        const bool matched = c.matching && t.size() <= MatchedLength && !t.isNull();
        if (matched) {
            if (const auto it = c.texts.constFind(TextKey{t}); it != c.texts.cend())
                return *it;
        }
        quint64 packed = 0;
        if ((!matched || c.values.size() >= ListedNumbers) && packExact(t, packed))
            return packed;
        if (matched) {
            c.values.append(v);
            const quint32 at = quint32(c.values.size() - 1);
            c.texts.insert(TextKey{t}, at);
            return at;
        }
    }
    return listed(c, v);
}

void RowStore::setUtf8(int row, int column, const char *utf8, int size) {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return;
    Column &c = m_columns[size_t(column)];
    // Only a text the column matches has one cell for all its appearances (its place in the
    // list, or the number packed from it): those are found by their bytes.
    const bool matched = c.matching && size <= MatchedLength;
    if (matched) {
        const Utf8Key key{QByteArray::fromRawData(utf8, size)};
        if (const auto it = c.utf8.constFind(key); it != c.utf8.cend()) {
            cell(row, column) = *it;
            return;
        }
    }
    const QString text = QString::fromUtf8(utf8, size);
    const quint64 encoded = encode(c, QVariant(text));
    cell(row, column) = encoded;
    if (matched && text.size() <= MatchedLength)
        c.utf8.insert(Utf8Key{QByteArray(utf8, size)}, encoded);
}

// The value kept in the column's list: a null, a date, a flag or another small value once for
// all its cells; anything else as it comes.
quint64 RowStore::listed(Column &c, const QVariant &v) {
    if (!v.isValid())
        return 0;
    const int type = v.typeId();
    bool keyed = c.matching;
    qint64 key = 0;
    if (v.isNull()) {
        key = -1;
    } else {
        switch (type) {
            case QMetaType::QDate:
                key = v.toDate().toJulianDay();
                break;
            case QMetaType::QTime:
                key = v.toTime().msecsSinceStartOfDay();
                break;
            case QMetaType::Double:
                key = std::bit_cast<qint64>(v.toDouble());
                break;
            case QMetaType::Bool:
                key = v.toBool() ? 1 : 0;
                break;
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
                key = v.toLongLong();
                break;
            case QMetaType::ULongLong:
                key = qint64(v.toULongLong());
                break;
            default:
                keyed = false;
        }
    }
    const QPair<int, qint64> k{type * 2 + (v.isNull() ? 1 : 0), key};
    if (keyed) {
        if (const auto it = c.keyed.constFind(k); it != c.keyed.cend())
            return *it;
    }
    c.values.append(v);
    const quint32 at = quint32(c.values.size() - 1);
    if (keyed)
        c.keyed.insert(k, at);
    return at;
}

QVariant RowStore::value(int row, int column) const {
    if (row < 0 || row >= m_rows || column < 0 || column >= columnCount())
        return {};
    const quint64 c = cellAt(row, column);
    switch (c >> KindShift) {
        case Whole:
            return wholeOf(m_columns[size_t(column)].intType, payloadOf(c));
        case Exact:
            return unpackExact(c);
        default:
            return m_columns[size_t(column)].values.value(qsizetype(c & 0xffffffffu));
    }
}

void RowStore::squeeze() {
    for (Column &c : m_columns) {
        c.texts.clear();
        c.utf8.clear();
        c.keyed.clear();
        c.matching = false;
        c.values.squeeze();
    }
}
