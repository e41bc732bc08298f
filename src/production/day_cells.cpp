#include "production/day_cells.h"

#include <climits>
#include <optional>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/dataset.h"
#include "data/transaction.h"

namespace {

QString dmy(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
QString num(qint64 v) { return QString::number(v); }

// The statements of one key; the texts are the ones the program has always sent.
struct CellStatements {
    QString lockScope;
    QVariantList lockKey;
    QString count;
    QString total;
    QString update;  // "%1": day, "%2": value
    QString insert;  // "%1": day, "%2": value
};

CellStatements statements(const ShiftCell &c) {
    const QString w = num(c.worker), s = num(c.shift);
    const QString m = num(c.date.month()), y = num(c.date.year());
    CellStatements st;
    st.lockScope = QStringLiteral("h_tabel.shift");
    st.lockKey = {c.worker, c.shift, c.date.month(), c.date.year()};
    st.count = QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where w_id=") +
               w + QStringLiteral(" and smena=") + s + QStringLiteral(" and month=") + m +
               QStringLiteral(" and year=") + y;
    st.total = QStringLiteral("select sum(time) as tim from accounts_dep.smena where w_id=") + w +
               QStringLiteral(" and smena=") + s + QStringLiteral(" and data=to_date('") +
               dmy(c.date) + QStringLiteral("', 'DD.MM.YYYY') group by w_id, smena, data");
    st.update = QStringLiteral("update accounts_dep.h_tabel set d%1=%2 where w_id=") + w +
                QStringLiteral(" and smena=") + s + QStringLiteral(" and month=") + m +
                QStringLiteral(" and year=") + y;
    st.insert = QStringLiteral("insert into accounts_dep.h_tabel(smena, w_id, month, year, d%1) ") +
                QStringLiteral("values(") + s + QStringLiteral(", ") + w + QStringLiteral(", ") +
                m + QStringLiteral(", ") + y + QStringLiteral(", %2)");
    return st;
}

CellStatements statements(const HourlyCell &c) {
    const QString w = num(c.worker), k = num(c.kind), n = num(c.night), g = num(c.group);
    const QString m = num(c.date.month()), y = num(c.date.year());
    CellStatements st;
    st.lockScope = QStringLiteral("h_tabel.hourly");
    st.lockKey = {c.worker, c.kind, c.night, c.group, c.date.month(), c.date.year()};
    st.count = QStringLiteral("select count(w_id) as cnt from accounts_dep.h_tabel where w_id=") +
               w + QStringLiteral(" and i_type=") + k + QStringLiteral(" and month=") + m +
               QStringLiteral(" and year=") + y + QStringLiteral(" and id_nom=") + g +
               QStringLiteral(" and i_night=") + n;
    st.total = QStringLiteral("select sum(f.cnt) as tim from accounts_dep.fatigue f where f.id_p =") +
               w + QStringLiteral("  and f.id_o=") + k + QStringLiteral(" and i_night=") + n +
               QStringLiteral(" and id_nom=") + g + QStringLiteral(" and f.d_date =to_date('") +
               dmy(c.date) + QStringLiteral("', 'DD.MM.YYYY') group by f.id_p, f.d_date");
    st.update = QStringLiteral("update accounts_dep.h_tabel set d%1=%2 where w_id=") + w +
                QStringLiteral(" and i_type=") + k + QStringLiteral(" and month=") + m +
                QStringLiteral(" and year=") + y + QStringLiteral(" and i_night=") + n +
                QStringLiteral(" and id_nom=") + g;
    st.insert =
        QStringLiteral("insert into accounts_dep.h_tabel(i_type, w_id, month, year, d%1, i_night, "
                       "id_nom) values(") +
        k + QStringLiteral(", ") + w + QStringLiteral(", ") + m + QStringLiteral(", ") + y +
        QStringLiteral(", %2, ") + n + QStringLiteral(", ") + g + QStringLiteral(")");
    return st;
}

// Set while a month rebuild holds its month exclusively: no other writer can touch its cells,
// so the cells need no lock of their own (and a large month does not run out of locks).
thread_local int exclusiveMonths = 0;

void lockCell(Transaction &tx, const CellStatements &st, const QDate &date) {
    daycells::lockMonth(tx, date);
    if (exclusiveMonths == 0) tx.lock(st.lockScope, st.lockKey);
}

// The day's total hours of the key; nothing when the day has no record at all.
std::optional<int> total(TDataModule6 &dm, const CellStatements &st) {
    const QVariant v = dm.lookup(st.total, QStringLiteral("tim"));
    if (v.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 t = v.toString().toLongLong(&ok);
    // The cell holds an integer: a total beyond it is refused, never written cut.
    if (!ok || t > INT_MAX || t < INT_MIN)
        throw Refusal(QStringLiteral("Сумма часов за день слишком велика для табеля."));
    return int(t);
}

// The statement that drops the key's row of the month once none of its cells holds hours.
QString dropEmptyRow(const CellStatements &st) {
    QString where = st.update.mid(st.update.indexOf(QStringLiteral(" where ")));
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QStringLiteral("d%1").arg(d);
    return QStringLiteral("delete from accounts_dep.h_tabel") + where +
           QStringLiteral(" and num_nonnulls(") + days.join(QLatin1Char(',')) +
           QStringLiteral(")=0");
}

void write(TDataModule6 &dm, const QString &sql) {
    dm.H_Tabel_ins->SQL.clear();
    dm.H_Tabel_ins->SQL << sql;
    dm.H_Tabel_ins->ExecSQL();
}

void upsertCell(TDataModule6 &dm, const CellStatements &st, const QDate &date) {
    Transaction tx(dm.ADO_DB);
    lockCell(tx, st, date);
    const int count = dm.lookup(st.count, QStringLiteral("cnt")).toInt();
    const int t = total(dm, st).value_or(0);
    const QString day = QString::number(date.day());
    write(dm, (count != 0 ? st.update : st.insert).arg(day, QString::number(t)));
    tx.commit();
}

void recomputeCell(TDataModule6 &dm, const CellStatements &st, const QDate &date) {
    Transaction tx(dm.ADO_DB);
    lockCell(tx, st, date);
    const std::optional<int> t = total(dm, st);
    // A day without records left shows no hours: the one cell is cleared, and a row left
    // without any cell goes, as a rebuild would leave it.
    write(dm, st.update.arg(QString::number(date.day()),
                            t ? QString::number(*t) : QStringLiteral("null")));
    if (!t) write(dm, dropEmptyRow(st));
    tx.commit();
}

// Deletes the month's rows matching `family`, then upserts the cell of every key dayQuery lists
// for each day.
void rebuildMonth(TDataModule6 &dm, int month, int year, const QString &family, DataSet &dayQuery,
                  const std::function<void(TDataModule6 &, const DataSet &, int row, QDate)> &upsertRow,
                  const std::function<void(int)> &progress) {
    const int days = QDate(year, month, 1).daysInMonth();
    dayQuery.Close();
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Every writer of a cell of this month holds the month shared: the rebuild waits for
        // the saves under way and the saves that come meanwhile wait for the rebuild.
        daycells::lockMonth(tx, QDate(year, month, 1), true);
        ++exclusiveMonths;
        struct Release {
            ~Release() { --exclusiveMonths; }
        } release;
        dm.DelSmena->SQL.clear();
        dm.DelSmena->SQL << QStringLiteral(
                                "delete from accounts_dep.h_tabel where %1 and month=%2 and "
                                "year=%3")
                                .arg(family)
                                .arg(month)
                                .arg(year);
        dm.DelSmena->ExecSQL();
        try {
            for (int day = 1; day <= days; ++day) {
                const QDate date(year, month, day);
                dayQuery.setParam(QStringLiteral("data"), date);
                dayQuery.Open();
                for (int r = 0; r < dayQuery.RecordCount(); ++r) upsertRow(dm, dayQuery, r, date);
                dayQuery.Close();
                if (progress) progress(day);
            }
        } catch (...) {
            dayQuery.Close();
            throw;
        }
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

void rebuildShiftMonth(TDataModule6 &dm, int month, int year, DataSet &dayQuery,
                       const std::function<void(int)> &progress) {
    rebuildMonth(dm, month, year, QStringLiteral("smena>0"), dayQuery,
                 [](TDataModule6 &d, const DataSet &q, int r, QDate date) {
                     upsert(d, ShiftCell{q.value(r, QStringLiteral("w_id")).toInt(),
                                         q.value(r, QStringLiteral("smena")).toInt(), date});
                 },
                 progress);
}

void rebuildHourlyMonth(TDataModule6 &dm, int month, int year, DataSet &dayQuery,
                        const std::function<void(int)> &progress) {
    rebuildMonth(dm, month, year, QStringLiteral("smena=0"), dayQuery,
                 [](TDataModule6 &d, const DataSet &q, int r, QDate date) {
                     HourlyCell cell;
                     cell.worker = q.value(r, QStringLiteral("id_p")).toInt();
                     cell.kind = q.value(r, QStringLiteral("id_o")).toInt();
                     cell.night = q.value(r, QStringLiteral("i_night")).toInt();
                     cell.group = q.value(r, QStringLiteral("id_nom")).toLongLong();
                     cell.date = date;
                     upsert(d, cell);
                 },
                 progress);
}


void upsert(TDataModule6 &dm, const ShiftCell &c) { upsertCell(dm, statements(c), c.date); }
void upsert(TDataModule6 &dm, const HourlyCell &c) { upsertCell(dm, statements(c), c.date); }
void recompute(TDataModule6 &dm, const ShiftCell &c) { recomputeCell(dm, statements(c), c.date); }
void recompute(TDataModule6 &dm, const HourlyCell &c) { recomputeCell(dm, statements(c), c.date); }
int dayTotal(TDataModule6 &dm, const ShiftCell &c) { return total(dm, statements(c)).value_or(0); }
int dayTotal(TDataModule6 &dm, const HourlyCell &c) {
    return total(dm, statements(c)).value_or(0);
}

}  // namespace daycells
