#include "data/dataset.h"

#include <libpq-fe.h>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/row_store.h"
#include "data/session.h"
#include "data/transaction.h"

namespace {

// Placeholders named in a statement: a colon followed by a name, not part of a "::" cast.
QStringList placeholderNames(const QString &sql) {
    static const QRegularExpression re(QStringLiteral("(?<![:\\w]):([A-Za-z_][A-Za-z0-9_]*)"));
    QStringList names;
    auto it = re.globalMatch(sql);
    while (it.hasNext()) {
        const QString n = it.next().captured(1);
        if (!names.contains(n))
            names << n;
    }
    return names;
}

// Data sets holding a prepared statement, so that a connection about to close can drop them.
std::mutex holdersMutex;
std::set<DataSet *> holders;

QString errorText(const QSqlError &e) {
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    if (t.isEmpty())
        t = QStringLiteral("Ошибка выполнения запроса к базе данных.");
    return t;
}

}  // namespace

DataSet::DataSet(const QString &name, QObject *parent) : QObject(parent), m_name(name) {
    setObjectName(name);
}

void DataSet::setSql(const QString &text) {
    SQL = text.split(QLatin1Char('\n'));
}

void DataSet::setParam(const QString &name, const QVariant &value) {
    m_params.insert(name, value);
}

[[noreturn]] static void fail(const QSqlDatabase &db, const QSqlQuery &q, const QString &sql,
                              const QString &name) {
    const QString state = q.lastError().nativeErrorCode();
    if (session::lost(db, state))
        throw ConnectionLost(sql, errorText(q.lastError()), state);
    throwDbError(errorText(q.lastError()), sql, state, name);
}

DataSet::~DataSet() {
    dropPrepared();
}

void DataSet::setDatabase(const QSqlDatabase &db) {
    dropPrepared();
    m_db = db;
}

void DataSet::dropPrepared() {
    if (!m_prepared)
        return;
    {
        std::lock_guard<std::mutex> lock(holdersMutex);
        holders.erase(this);
    }
    // Letting a prepared statement go tells the server so, and waits for its answer.
    const linkwatch::Wait wait(m_db);
    m_prepared.reset();
    m_preparedSql.clear();
}

void DataSet::releasePrepared(const QSqlDatabase &db) {
    std::set<DataSet *> of;
    {
        std::lock_guard<std::mutex> lock(holdersMutex);
        for (DataSet *d : holders)
            if (d->m_db.connectionName() == db.connectionName())
                of.insert(d);
    }
    for (DataSet *d : of) d->dropPrepared();
}

// Runs the statement: as it stands when it names no parameter, otherwise prepared (once per
// text) with the parameters bound.
QSqlQuery &DataSet::run(const QString &sql) {
    const QStringList names = placeholderNames(sql);
    const bool keep = !names.isEmpty();
    if (!keep || !m_prepared || m_preparedSql != sql) {
        dropPrepared();
        auto q = std::make_unique<QSqlQuery>(m_db);
        q->setForwardOnly(true);
        q->setNumericalPrecisionPolicy(QSql::HighPrecision);
        if (!keep) {
            // A statement without parameters is not kept: its result is read and let go.
            if (!q->exec(sql))
                fail(m_db, *q, sql, m_name);
            m_prepared = std::move(q);
            return *m_prepared;
        }
        if (!q->prepare(sql))
            fail(m_db, *q, sql, m_name);
        m_prepared = std::move(q);
        m_preparedSql = sql;
        std::lock_guard<std::mutex> lock(holdersMutex);
        holders.insert(this);
    }
    choosePlanning();
    for (const QString &n : names) m_prepared->bindValue(QLatin1Char(':') + n, m_params.value(n));
    if (!m_prepared->exec()) {
        const QSqlError e = m_prepared->lastError();
        const bool lost = session::lost(m_db, e.nativeErrorCode());
        // The statement stays prepared through a failure of its values; it is prepared afresh
        // when the failure was its own (gone, or its result changed with a table).
        const QString state = e.nativeErrorCode();
        if (lost || state == QLatin1String("26000") || state == QLatin1String("0A000"))
            dropPrepared();
        if (lost)
            throw ConnectionLost(sql, errorText(e), e.nativeErrorCode());
        throwDbError(errorText(e), sql, e.nativeErrorCode(), m_name);
    }
    return *m_prepared;
}

// The session planning kept statements as this one needs: switched only when it plans otherwise
// now, so that a run of statements of one kind (the journal's four shifts, a month's screens)
// costs no extra round trip.
void DataSet::choosePlanning() {
    using session::PlanMode;
    const PlanMode wanted =
        m_plannedOnce && !Transaction::isOpen(m_db) ? PlanMode::Once : PlanMode::ForValues;
    if (session::planMode(m_db) == wanted)
        return;
    const QString sql = wanted == PlanMode::Once
                            ? QStringLiteral("SET plan_cache_mode = force_generic_plan")
                            : QStringLiteral("SET plan_cache_mode = force_custom_plan");
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        fail(m_db, q, sql, QStringLiteral("plan_cache_mode"));
    session::setPlanMode(m_db, wanted);
}

// Outside a transaction a connection the server dropped is made again before the statement.
static void prepareConnection(QSqlDatabase &db) {
    if (!Transaction::isOpen(db))
        session::ensureConnected(db);
}

void DataSet::Open() {
    if (m_active)
        return;
    const QString sql = sqlText();
    prepareConnection(m_db);
    // The statement and the reading of its rows wait for the server within the link's bound.
    const linkwatch::Wait wait(m_db);
    QSqlQuery &q = run(sql);

    m_fields.clear();
    m_fieldAt.clear();
    ++m_fieldsGeneration;
    m_fractional.clear();
    m_rows.reset();
    m_onBase = false;
    m_base.clear();
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i) {
        m_fields << rec.fieldName(i);
        const int type = rec.field(i).metaType().id();
        m_fractional << (type == QMetaType::Double || type == QMetaType::Float);
    }
    // The first field of a name wins, as a walk over the fields would find it.
    for (int i = n - 1; i >= 0; --i) {
        m_fieldAt.insert(m_fields[i], i);
        m_fieldAt.insert(m_fields[i].toLower(), i);
    }
    // The rows kept compactly (row_store.h): a month of a large shop's rows, or a year's report,
    // fits in a fraction of the memory a QVariant for every value takes.
    auto rows = std::make_shared<RowStore>(n);
    if (m_directRead)
        readDirect(q, *rows, n);
    else
        while (q.next()) {
            const int r = rows->addRow();
            for (int i = 0; i < n; ++i) rows->set(r, i, q.value(i));
        }
    rows->squeeze();
    m_rows = std::move(rows);
    finishRun();
    m_active = true;
    applyFilter();
    emit opened();
}

namespace {

// The server's result behind a query of Qt's PostgreSQL driver (the current row's, read row by
// row); null for another driver.
const PGresult *resultOf(const QSqlQuery &q) {
    const QVariant h = q.result()->handle();
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGresult*") != 0 && qstrcmp(h.typeName(), "pg_result*") != 0))
        return nullptr;
    return *static_cast<PGresult *const *>(h.constData());
}

// How a column's values are read directly: as the driver reads them (a text decoded from
// UTF-8, an exact number as its text, an int2 or int4 by atoi, a date from its ISO text, a float
// by its shortest text), or through the driver.
enum class Direct { Driver, Text, Whole, Date, Float };

Direct directOf(Oid type, bool exactAsText) {
    switch (type) {
        case 25:    // text
        case 1043:  // varchar
        case 1042:  // bpchar
        case 19:    // name
            return Direct::Text;
        case 1700:  // numeric, its text kept exactly
            return exactAsText ? Direct::Text : Direct::Driver;
        case 21:  // int2
        case 23:  // int4
            return Direct::Whole;
        case 1082:  // date
            return Direct::Date;
        case 700:  // float4
        case 701:  // float8
            return Direct::Float;
        default:
            return Direct::Driver;
    }
}

bool digits(const char *v, int from, int to) {
    for (int i = from; i < to; ++i)
        if (v[i] < '0' || v[i] > '9')
            return false;
    return true;
}

int number(const char *v, int from, int to) {
    int x = 0;
    for (int i = from; i < to; ++i) x = x * 10 + (v[i] - '0');
    return x;
}

// A date as the server writes it in the ISO style, "2026-11-04", as the driver reads it; false
// for any other form (a year past 9999, BC, infinity, an impossible day), left to the driver.
bool isoDate(const char *v, int size, QDate &date) {
    if (size != 10 || v[4] != '-' || v[7] != '-' || !digits(v, 0, 4) || !digits(v, 5, 7) ||
        !digits(v, 8, 10))
        return false;
    date = QDate(number(v, 0, 4), number(v, 5, 7), number(v, 8, 10));
    return date.isValid();
}

// A float in the server's shortest form, "12.5", "-0.25", "1e-05", read to the nearest double
// as the driver reads it; false for NaN, the infinities and anything not read whole.
bool plainFloat(const char *v, int size, double &x) {
    if (size == 0 || !(std::isdigit(static_cast<unsigned char>(v[0])) ||
                       (v[0] == '-' && size > 1 && std::isdigit(static_cast<unsigned char>(v[1])))))
        return false;
    const auto [end, error] = std::from_chars(v, v + size, x);
    return error == std::errc() && end == v + size;
}

// The row and bytes of the value a column met last: a value with the same bytes is kept as it.
struct LastValue {
    int row = -1;
    bool isNull = false;
    int size = 0;
    char bytes[32];
    bool same(const char *v, int n, bool null) const {
        return row >= 0 && null == isNull && (null || (n == size && std::memcmp(bytes, v, n) == 0));
    }
    void keep(int r, const char *v, int n, bool null) {
        if (!null && n > int(sizeof bytes)) {
            row = -1;
            return;
        }
        row = r;
        isNull = null;
        size = null ? 0 : n;
        if (!null)
            std::memcpy(bytes, v, n);
    }
};

}  // namespace

void DataSet::readDirect(QSqlQuery &q, RowStore &rows, int n) {
    std::vector<Direct> kinds;
    std::vector<LastValue> last(size_t(std::max(n, 0)));
    while (q.next()) {
        const int r = rows.addRow();
        const PGresult *res = resultOf(q);
        const int at = q.isForwardOnly() ? 0 : q.at();
        if (!res || PQnfields(res) != n || at < 0 || at >= PQntuples(res)) {
            for (int i = 0; i < n; ++i) rows.set(r, i, q.value(i));
            continue;
        }
        if (kinds.empty())
            for (int i = 0; i < n; ++i)
                kinds.push_back(
                    directOf(PQftype(res, i), q.numericalPrecisionPolicy() == QSql::HighPrecision));
        for (int i = 0; i < n; ++i) {
            const Direct kind = kinds[size_t(i)];
            const bool null = PQgetisnull(res, at, i);
            const char *v = PQgetvalue(res, at, i);
            const int size = PQgetlength(res, at, i);
            // A value with the same bytes as the one above it (a null, a date, a float, a
            // timestamp, anything the driver reads): the same cell. The driver's value is its
            // bytes' alone.
            LastValue &before = last[size_t(i)];
            const bool keptBefore = null || (kind != Direct::Text && kind != Direct::Whole);
            if (keptBefore && before.same(v, size, null)) {
                rows.copy(r, i, before.row);
                continue;
            }
            bool read = !null;
            if (kind == Direct::Driver || null) {
                rows.set(r, i, q.value(i));
            } else if (kind == Direct::Text) {
                rows.setUtf8(r, i, v, size);
            } else if (kind == Direct::Whole) {
                rows.set(r, i, QVariant(std::atoi(v)));
            } else if (kind == Direct::Date) {
                QDate d;
                read = isoDate(v, size, d);
                rows.set(r, i, read ? QVariant(d) : q.value(i));
            } else {
                double x = 0;
                read = plainFloat(v, size, x);
                rows.set(r, i, read ? QVariant(x) : q.value(i));
            }
            if (keptBefore && (null || read))
                before.keep(r, v, size, null);
        }
    }
}

void DataSet::OpenOn(const DataSet &source, const QVector<int> &rows) {
    Close();
    m_fields = source.m_fields;
    m_fieldAt = source.m_fieldAt;
    m_fractional = source.m_fractional;
    ++m_fieldsGeneration;
    m_rows = source.m_rows;
    m_base = rows;
    m_onBase = true;
    m_active = true;
    applyFilter();
    emit opened();
}

void DataSet::OpenEachOn(const DataSet &source, const QString &key,
                         const QVector<DataSet *> &lists) {
    QVector<QVector<int>> rows(lists.size());
    const int field = source.fieldIndex(key);
    for (int r = 0; r < source.rawRowCount(); ++r) {
        const int k = source.m_rows->value(r, field).toInt();
        if (k >= 1 && k <= lists.size())
            rows[k - 1].append(r);
    }
    for (int i = 0; i < lists.size(); ++i) lists[i]->OpenOn(source, rows[i]);
}

// The result read: a kept statement lets its result go, a plain one goes altogether.
void DataSet::finishRun() {
    if (m_preparedSql.isEmpty())
        m_prepared.reset();
    else if (m_prepared)
        m_prepared->finish();
}

void DataSet::Close() {
    if (!m_active)
        return;
    m_active = false;
    m_rows.reset();
    m_onBase = false;
    m_base.clear();
    m_visible.clear();
    m_cursor = -1;
    emit rowsChanged();
    emit closed();
}

int DataSet::ExecSQL() {
    const QString sql = sqlText();
    prepareConnection(m_db);
    const linkwatch::Wait wait(m_db);
    const int affected = run(sql).numRowsAffected();
    finishRun();
    return affected;
}

void DataSet::Reopen() {
    const int rec = RecNo();
    Close();
    Open();
    if (rec > 0)
        setRecNo(rec);
}

int DataSet::fieldIndex(const QString &name) const {
    // Screens read values by name for every cell: a look-up, not a walk over the fields.
    if (const auto it = m_fieldAt.constFind(name); it != m_fieldAt.cend())
        return *it;
    if (const auto it = m_fieldAt.constFind(name.toLower()); it != m_fieldAt.cend())
        return *it;
    return -1;
}

QVariant DataSet::rowValue(int visibleRow, int field) const {
    if (visibleRow < 0 || visibleRow >= m_visible.size() || field < 0)
        return {};
    return m_rows->value(m_visible[visibleRow], field);
}

QVariant DataSet::FieldByName(const QString &name) const {
    return rowValue(m_cursor, fieldIndex(name));
}

QVariant DataSet::value(int row, const QString &name) const {
    return rowValue(row, fieldIndex(name));
}

quint64 DataSet::valueKey(int visibleRow, int field) const {
    if (!m_rows || visibleRow < 0 || visibleRow >= m_visible.size())
        return RowStore::NoKey;
    return m_rows->key(m_visible[visibleRow], field);
}

int DataSet::rawRowCount() const {
    return m_rows ? m_rows->rowCount() : 0;
}

QVariant DataSet::rawValue(int rawRow, const QString &name) const {
    return m_rows ? m_rows->value(rawRow, fieldIndex(name)) : QVariant();
}

QVariant DataSet::valueAt(int row, int field) const {
    return rowValue(row, field);
}

void DataSet::setRecNo(int recNo) {
    const int count = RecordCount();
    int c = count == 0 ? -1 : std::clamp(recNo, 1, count) - 1;
    if (c == m_cursor)
        return;
    m_cursor = c;
    emit cursorMoved(RecNo());
}

bool DataSet::Locate(const QString &field, const QVariant &value) {
    const int f = fieldIndex(field);
    if (f < 0)
        return false;
    for (int r = 0; r < m_visible.size(); ++r) {
        const QVariant v = rowValue(r, f);
        if (v == value || (!v.isNull() && v.toString() == value.toString())) {
            setRecNo(r + 1);
            return true;
        }
    }
    return false;
}

void DataSet::setFilter(RowFilter filter) {
    // No filter put in place of none changes nothing; a closed data set shows no rows, and its
    // next open applies the filter.
    if (!m_filter && !filter)
        return;
    m_filter = std::move(filter);
    if (m_active)
        applyFilter();
}

void DataSet::setFilterStartsWith(const QString &field, const QString &text) {
    if (text.isEmpty())
        return clearFilter();
    setFilter([field, text](const DataSet &ds, int row) {
        return ds.rawValue(row, field).toString().startsWith(text, Qt::CaseInsensitive);
    });
}

void DataSet::setFilterContains(const QString &field, const QString &text) {
    if (text.isEmpty())
        return clearFilter();
    setFilter([field, text](const DataSet &ds, int row) {
        return ds.rawValue(row, field).toString().contains(text, Qt::CaseInsensitive);
    });
}

void DataSet::applyFilter() {
    m_visible.clear();
    if (m_onBase) {
        m_visible.reserve(m_base.size());
        for (const int r : m_base)
            if (!m_filter || m_filter(*this, r))
                m_visible.push_back(r);
    } else {
        const int rows = rawRowCount();
        m_visible.reserve(rows);
        for (int r = 0; r < rows; ++r)
            if (!m_filter || m_filter(*this, r))
                m_visible.push_back(r);
    }
    m_cursor = m_visible.isEmpty() ? -1 : 0;
    emit rowsChanged();
    emit cursorMoved(RecNo());
}
