#include "data/row_image.h"

#include "data/dataset.h"
#include "data/db_error.h"

namespace {

QString quoted(const QString &column) {
    return QLatin1Char('"') + column + QLatin1Char('"');
}

}  // namespace

RowImage::RowImage(const QString &table, const QString &keyColumn, const QVariant &key)
    : m_table(table), m_keyColumn(keyColumn), m_key(key) {}

RowImage RowImage::fromDataSet(const QString &table, const QString &keyColumn, const DataSet &ds,
                               const QStringList &columns) {
    RowImage image(table, keyColumn, ds.FieldByName(keyColumn));
    for (const QString &c : columns) {
        const int eq = c.indexOf(QLatin1Char('='));
        const QString column = eq < 0 ? c : c.left(eq);
        const QString field = eq < 0 ? c : c.mid(eq + 1);
        image.add(column, ds.FieldByName(field));
    }
    return image;
}

void RowImage::add(const QString &column, const QVariant &value) {
    m_values.append({column, value});
}

QVariant RowImage::value(const QString &column) const {
    for (const auto &v : m_values)
        if (v.first.compare(column, Qt::CaseInsensitive) == 0)
            return v.second;
    return {};
}

QString RowImage::condition() const {
    QString out;
    for (int i = 0; i < m_values.size(); ++i)
        out += QStringLiteral(" and %1 is not distinct from :_ri%2")
                   .arg(quoted(m_values[i].first))
                   .arg(i);
    return out;
}

void RowImage::bind(DataSet &cmd) const {
    for (int i = 0; i < m_values.size(); ++i)
        cmd.setParam(QStringLiteral("_ri%1").arg(i), m_values[i].second);
}

std::optional<RowImage> RowImage::reread(const QSqlDatabase &db) const {
    QStringList columns;
    for (const auto &v : m_values) columns << quoted(v.first);
    DataSet q(QStringLiteral("row_reread"));
    q.setDatabase(db);
    q.setSql(QStringLiteral("select %1 from %2 where %3=:_key")
                 .arg(columns.isEmpty() ? QStringLiteral("1") : columns.join(QLatin1Char(',')),
                      m_table, quoted(m_keyColumn)));
    q.setParam(QStringLiteral("_key"), m_key);
    q.Open();
    if (q.IsEmpty())
        return std::nullopt;
    RowImage fresh(m_table, m_keyColumn, m_key);
    for (int i = 0; i < m_values.size(); ++i) fresh.add(m_values[i].first, q.valueAt(0, i));
    return fresh;
}

namespace {

// The statement's last line gets the image's condition (before "returning" when there is one)
// for one run; the data set's own text is given back afterwards.
class OverImage {
public:
    OverImage(DataSet &cmd, const RowImage &image) : m_cmd(cmd), m_saved(cmd.SQL) {
        QString &last = cmd.SQL.last();
        const int returning = last.indexOf(QStringLiteral(" returning "), 0, Qt::CaseInsensitive);
        if (returning < 0)
            last += image.condition();
        else
            last.insert(returning, image.condition());
        image.bind(cmd);
    }
    ~OverImage() { m_cmd.SQL = m_saved; }

private:
    DataSet &m_cmd;
    QStringList m_saved;
};

StaleRow staleFor(const DataSet &cmd, const RowImage &image) {
    return StaleRow(!image.reread(cmd.database()).has_value());
}

}  // namespace

int execOver(DataSet &cmd, const RowImage &image) {
    int n = 0;
    {
        OverImage over(cmd, image);
        n = cmd.ExecSQL();
    }
    if (n == 0)
        throw staleFor(cmd, image);
    return n;
}

void openOver(DataSet &cmd, const RowImage &image) {
    {
        OverImage over(cmd, image);
        cmd.Close();
        cmd.Open();
    }
    if (cmd.IsEmpty())
        throw staleFor(cmd, image);
}
