#include "rules/production/day_cells.h"

#include <climits>
#include <optional>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/production/month_closing.h"

namespace {

// The statements of one key, its values bound: the texts stay the same for every key, so the
// data layer keeps them prepared.
struct CellStatements {
    QString lockScope;
    QVariantList lockKey;
    QVariantMap values;  // the key's values, by parameter name
    QDate date;          // the day whose total is read
    QString count;
    QString total;
    QString where;   // the key's row of the month
    QString insert;  // "%1": the day's column; the value is bound as :v
};

CellStatements statements(const ShiftCell &c) {
    CellStatements st;
    st.lockScope = QStringLiteral("h_tabel.shift");
    st.lockKey = {c.worker, c.shift, c.date.month(), c.date.year()};
    st.values = {{QStringLiteral("w"), c.worker},
                 {QStringLiteral("s"), c.shift},
                 {QStringLiteral("m"), c.date.month()},
                 {QStringLiteral("y"), c.date.year()}};
    st.date = c.date;
    st.where = QStringLiteral(" where w_id=:w and smena=:s and month=:m and year=:y");
    st.count = QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel") + st.where;
    st.total = QStringLiteral(
        "select sum(time) as tim from accounts_dep.smena where w_id=:w and smena=:s "
        "and data=:d group by w_id, smena, data");
    st.insert = QStringLiteral(
        "insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1) "
        "values(:s, :w, :m, :y, :v)");
    return st;
}

CellStatements statements(const HourlyCell &c) {
    CellStatements st;
    st.lockScope = QStringLiteral("h_tabel.hourly");
    st.lockKey = {c.worker, c.kind, c.night, c.group, c.date.month(), c.date.year()};
    st.values = {{QStringLiteral("w"), c.worker},       {QStringLiteral("k"), c.kind},
                 {QStringLiteral("n"), c.night},        {QStringLiteral("g"), c.group},
                 {QStringLiteral("m"), c.date.month()}, {QStringLiteral("y"), c.date.year()}};
    st.date = c.date;
    st.where = QStringLiteral(
        " where w_id=:w and i_type=:k and month=:m and year=:y and i_night=:n and id_nom=:g");
    st.count = QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel") + st.where;
    st.total = QStringLiteral(
        "select sum(f.cnt) as tim from accounts_dep.fatigue f where f.id_p=:w and f.id_o=:k "
        "and i_night=:n and id_nom=:g and f.d_date=:d group by f.id_p, f.d_date");
    st.insert = QStringLiteral(
        "insert into accounts_dep.h_tabel(i_type, w_id, month, year, d%1, i_night, id_nom) "
        "values(:k, :w, :m, :y, :v, :n, :g)");
    return st;
}

// Runs one of the key's statements on the cell data set with the key's values bound, and
// `extra` besides.
DataSet &run(TDataModule6 &dm, const CellStatements &st, const QString &sql,
             const QVariantMap &extra = {}) {
    DataSet &q = dm.kept(sql);
    q.Close();
    for (auto it = st.values.begin(); it != st.values.end(); ++it) q.setParam(it.key(), it.value());
    for (auto it = extra.begin(); it != extra.end(); ++it) q.setParam(it.key(), it.value());
    return q;
}

QVariant lookup(TDataModule6 &dm, const CellStatements &st, const QString &sql,
                const QString &field) {
    DataSet &q = run(dm, st, sql, {{QStringLiteral("d"), st.date}});
    q.Open();
    const QVariant v = q.FieldByName(field);
    q.Close();
    return v;
}

void write(TDataModule6 &dm, const CellStatements &st, const QString &sql, const QVariant &value) {
    run(dm, st, sql, {{QStringLiteral("v"), value}}).ExecSQL();
}

// Null as the cell's integer, not as text: a bound null needs its type to be known.
QVariant cellValue(std::optional<int> hours) {
    return hours ? QVariant(*hours) : QVariant(QMetaType::fromType<int>());
}

void lockCell(Transaction &tx, const CellStatements &st, const QDate &date) {
    daycells::lockMonth(tx, date);
    tx.lock(st.lockScope, st.lockKey);
}

// The day's total hours of the key; nothing when the day has no record at all.
std::optional<int> total(TDataModule6 &dm, const CellStatements &st) {
    const QVariant v = lookup(dm, st, st.total, QStringLiteral("tim"));
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const qint64 t = v.toString().toLongLong(&ok);
    // The cell holds an integer: a total beyond it is refused, never written cut.
    if (!ok || t > INT_MAX || t < INT_MIN)
        throw Refusal(QStringLiteral("Сумма часов за день слишком велика для табеля."));
    return int(t);
}

// The statement that drops the key's row of the month once none of its cells holds hours.
QString dropEmptyRow(const CellStatements &st) {
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("d%1").arg(d);
    return QStringLiteral("delete from accounts_dep.h_tabel") + st.where +
           QStringLiteral(" and num_nonnulls(") + days.join(QLatin1Char(',')) +
           QStringLiteral(")=0");
}

QString updateCell(const CellStatements &st, const QDate &date) {
    return QStringLiteral("update accounts_dep.h_tabel set d%1=:v").arg(date.day()) + st.where;
}

void upsertCell(TDataModule6 &dm, const CellStatements &st, const QDate &date) {
    Transaction tx(dm.ADO_DB);
    lockCell(tx, st, date);
    const int count = lookup(dm, st, st.count, QStringLiteral("cnt")).toInt();
    const int t = total(dm, st).value_or(0);
    write(dm, st, count != 0 ? updateCell(st, date) : st.insert.arg(date.day()), t);
    tx.commit();
}

void recomputeCell(TDataModule6 &dm, const CellStatements &st, const QDate &date) {
    Transaction tx(dm.ADO_DB);
    lockCell(tx, st, date);
    const std::optional<int> t = total(dm, st);
    // A day without records left shows no hours: the one cell is cleared, and a row left
    // without any cell goes, as a rebuild would leave it.
    write(dm, st, updateCell(st, date), cellValue(t));
    if (!t)
        run(dm, st, dropEmptyRow(st)).ExecSQL();
    tx.commit();
}

// The day columns of a timesheet row, "d1, d2, ..., d31".
QString dayColumns() {
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("d%1").arg(d);
    return days.join(QStringLiteral(", "));
}

// The 31 cells of a key from its day totals `days` (day, tim): the day's total where the day
// has records (0 when their hours are empty), null where it has none.
QString dayCells() {
    QStringList cells;
    for (int d = 1; d <= 31; ++d)
        cells << QStringLiteral("max(coalesce(tim, 0)) filter (where day = %1)::integer").arg(d);
    return cells.join(QStringLiteral(",\n       "));
}

// A month rebuild in two statements under the month's exclusive lock: the month's rows of one
// family go, then one row per key is inserted with all its cells, from the records' day totals
// grouped at once. `totals` selects (key columns..., day, tim) of the month's records from
// :first to :next.
void rebuildMonth(TDataModule6 &dm, int month, int year, const QString &family,
                  const QString &keyColumns, const QString &insertColumns, const QString &totals,
                  const std::function<void(int)> &progress) {
    const QDate first(year, month, 1);
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Every writer of a cell of this month holds the month shared: the rebuild waits for
        // the saves under way and the saves that come meanwhile wait for the rebuild.
        daycells::lockMonth(tx, first, true);
        // A closed month keeps its timesheet as it was paid.
        monthclosing::refuseIfClosed(dm, first);
        dm.exec(QStringLiteral("delete from accounts_dep.h_tabel where %1 and month=:m and year=:y")
                    .arg(family),
                {{QStringLiteral("m"), month}, {QStringLiteral("y"), year}});
        // The rebuild's insert: one text per family of timesheets, kept and run again.
        QStringList text;
        text << QStringLiteral("insert into accounts_dep.h_tabel(%1, month, year, %2)")
                    .arg(insertColumns, dayColumns())
             << QStringLiteral("select %1, :m::integer, :y::integer,").arg(keyColumns)
             << QStringLiteral("       ") + dayCells()
             << QStringLiteral("from (") + totals + QStringLiteral(") t")
             << QStringLiteral("group by %1").arg(keyColumns);
        DataSet &ins = dm.kept(text.join(QLatin1Char('\n')));
        ins.setParam(QStringLiteral("m"), month);
        ins.setParam(QStringLiteral("y"), year);
        ins.setParam(QStringLiteral("first"), first);
        ins.setParam(QStringLiteral("next"), first.addMonths(1));
        try {
            ins.ExecSQL();
        } catch (const DbError &e) {
            // A day total past the cell's integer is refused, never written cut.
            if (e.sqlState() == QLatin1String("22003"))
                throw Refusal(QStringLiteral("Сумма часов за день слишком велика для табеля."));
            throw;
        }
        if (progress)
            progress(first.daysInMonth());
    });
}

}  // namespace

namespace daycells {

void lockMonth(Transaction &tx, const QDate &date, bool exclusive) {
    const QVariantList key{date.year(), date.month()};
    if (exclusive)
        tx.lock(QStringLiteral("h_tabel.month"), key);
    else
        tx.lockShared(QStringLiteral("h_tabel.month"), key);
}

// Shift rows from the journal: one row per shift and worker with records in the month.
void rebuildShiftMonth(TDataModule6 &dm, int month, int year,
                       const std::function<void(int)> &progress) {
    rebuildMonth(dm, month, year, QStringLiteral("smena>0"), QStringLiteral("smena, w_id"),
                 QStringLiteral("smena, w_id"),
                 QStringLiteral("select smena, w_id, extract(day from data)::integer as day, "
                                "sum(\"time\") as tim from accounts_dep.smena "
                                "where data >= :first and data < :next and smena > 0 "
                                "and w_id is not null group by smena, w_id, data"),
                 progress);
}

// Hourly rows from the maintenance and average-rate entries: one row per worker, kind, night
// flag and group with entries in the month.
void rebuildHourlyMonth(TDataModule6 &dm, int month, int year,
                        const std::function<void(int)> &progress) {
    rebuildMonth(dm, month, year, QStringLiteral("smena=0"),
                 QStringLiteral("id_o, id_p, i_night, id_nom"),
                 QStringLiteral("i_type, w_id, i_night, id_nom"),
                 QStringLiteral("select f.id_p, f.id_o, f.i_night, f.id_nom, "
                                "extract(day from f.d_date)::integer as day, sum(f.cnt) as tim "
                                "from accounts_dep.fatigue f "
                                "where f.d_date >= :first and f.d_date < :next "
                                "and f.id_p is not null and f.id_o is not null "
                                "and f.i_night is not null and f.id_nom is not null "
                                "group by f.id_p, f.id_o, f.i_night, f.id_nom, f.d_date"),
                 progress);
}

void upsert(TDataModule6 &dm, const ShiftCell &c) {
    upsertCell(dm, statements(c), c.date);
}
void upsert(TDataModule6 &dm, const HourlyCell &c) {
    upsertCell(dm, statements(c), c.date);
}
void recompute(TDataModule6 &dm, const ShiftCell &c) {
    recomputeCell(dm, statements(c), c.date);
}
void recompute(TDataModule6 &dm, const HourlyCell &c) {
    recomputeCell(dm, statements(c), c.date);
}
int dayTotal(TDataModule6 &dm, const ShiftCell &c) {
    return total(dm, statements(c)).value_or(0);
}
int dayTotal(TDataModule6 &dm, const HourlyCell &c) {
    return total(dm, statements(c)).value_or(0);
}

}  // namespace daycells
