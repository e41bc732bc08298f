#include "data/dataset.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "data/db_error.h"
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
        if (!names.contains(n)) names << n;
    }
    return names;
}

QString errorText(const QSqlError &e) {
    QString t = e.databaseText().trimmed();
    if (t.isEmpty()) t = e.text().trimmed();
    if (t.isEmpty()) t = QStringLiteral("Ошибка выполнения запроса к базе данных.");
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

static void runQuery(const QSqlDatabase &db, QSqlQuery &q, const QString &sql,
                     const QHash<QString, QVariant> &params) {
    const QStringList names = placeholderNames(sql);
    bool ok;
    if (names.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        if (ok) {
            for (const QString &n : names) q.bindValue(QLatin1Char(':') + n, params.value(n));
            ok = q.exec();
        }
    }
    if (!ok) {
        if (session::lost(db)) throw ConnectionLost(sql);
        throw DbError(errorText(q.lastError()), sql, q.lastError().nativeErrorCode());
    }
}

// Outside a transaction a connection the server dropped is made again before the statement.
static void prepareConnection(QSqlDatabase &db) {
    if (!Transaction::isOpen(db)) session::ensureConnected(db);
}

void DataSet::Open() {
    if (m_active) return;
    const QString sql = sqlText();
    prepareConnection(m_db);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    runQuery(m_db, q, sql, m_params);

    m_fields.clear();
    m_fractional.clear();
    m_rows.clear();
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i) {
        m_fields << rec.fieldName(i);
        const int type = rec.field(i).metaType().id();
        m_fractional << (type == QMetaType::Double || type == QMetaType::Float);
    }
    while (q.next()) {
        QVector<QVariant> row(n);
        for (int i = 0; i < n; ++i) row[i] = q.value(i);
        m_rows.push_back(std::move(row));
    }
    m_active = true;
    applyFilter();
    emit opened();
}

void DataSet::Close() {
    if (!m_active) return;
    m_active = false;
    m_rows.clear();
    m_visible.clear();
    m_cursor = -1;
    emit rowsChanged();
    emit closed();
}

int DataSet::ExecSQL() {
    const QString sql = sqlText();
    prepareConnection(m_db);
    QSqlQuery q(m_db);
    runQuery(m_db, q, sql, m_params);
    return q.numRowsAffected();
}

void DataSet::Reopen() {
    const int rec = RecNo();
    Close();
    Open();
    if (rec > 0) setRecNo(rec);
}

int DataSet::fieldIndex(const QString &name) const {
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant DataSet::rowValue(int visibleRow, int field) const {
    if (visibleRow < 0 || visibleRow >= m_visible.size() || field < 0) return {};
    return m_rows[m_visible[visibleRow]].value(field);
}

QVariant DataSet::FieldByName(const QString &name) const {
    return rowValue(m_cursor, fieldIndex(name));
}

QVariant DataSet::value(int row, const QString &name) const {
    return rowValue(row, fieldIndex(name));
}

QVariant DataSet::rawValue(int rawRow, const QString &name) const {
    if (rawRow < 0 || rawRow >= m_rows.size()) return {};
    return m_rows[rawRow].value(fieldIndex(name));
}

QVariant DataSet::valueAt(int row, int field) const { return rowValue(row, field); }

void DataSet::setRecNo(int recNo) {
    const int count = RecordCount();
    int c = count == 0 ? -1 : std::clamp(recNo, 1, count) - 1;
    if (c == m_cursor) return;
    m_cursor = c;
    emit cursorMoved(RecNo());
}

bool DataSet::Locate(const QString &field, const QVariant &value) {
    const int f = fieldIndex(field);
    if (f < 0) return false;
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
    m_filter = std::move(filter);
    applyFilter();
}

void DataSet::setFilterStartsWith(const QString &field, const QString &text) {
    if (text.isEmpty()) return clearFilter();
    setFilter([field, text](const DataSet &ds, int row) {
        return ds.m_rows[row].value(ds.fieldIndex(field)).toString().startsWith(
            text, Qt::CaseInsensitive);
    });
}

void DataSet::setFilterContains(const QString &field, const QString &text) {
    if (text.isEmpty()) return clearFilter();
    setFilter([field, text](const DataSet &ds, int row) {
        return ds.m_rows[row].value(ds.fieldIndex(field)).toString().contains(
            text, Qt::CaseInsensitive);
    });
}

void DataSet::applyFilter() {
    m_visible.clear();
    m_visible.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        if (!m_filter || m_filter(*this, r)) m_visible.push_back(r);
    m_cursor = m_visible.isEmpty() ? -1 : 0;
    emit rowsChanged();
    emit cursorMoved(RecNo());
}
