/*
 * Reads and writes workers' absences through the data module's connection. kinds lists the codes.
 * refusal checks a range against closed months on the workstation, then asks the server for the
 * first blocking day. enter writes one row per day inside a transaction that holds the worker's
 * lock. changeCode and remove change or delete rows by key. monthHours full-joins the calendar
 * norm with the hours timesheet, so a worker who has only a norm or only hours still appears;
 * addMonthHours turns one of its rows into an entry, and monthHoursStatement hands out the same
 * text for a combined read.
 */
#include "rules/production/absences.h"

#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/transaction.h"
#include "rules/production/month_closing.h"

namespace absences {

namespace {

// With enterable_only false the condition holds for every row, so all kinds come back; with true
// only the enterable ones do.
const char *const KindsSql =
    "select code, digit, caption, enterable, reduces_norm from accounts_dep.absence_kind\n"
    "where enterable or not :enterable_only::boolean order by digit";

// The first day of the range that cannot take an absence and why, in the server's words: the
// worker unknown, before hiring, after dismissal, an absence already there, hours recorded.
const char *const RefusalSql = R"(
with w as (select p.id, btrim(coalesce(p.fio, '')) as fio, p.d_hire, p.d_fire
           from accounts_dep.person p where p.id = :worker::integer),
d as (select g::date as d from generate_series(:d1::date, :d2::date, interval '1 day') g),
why as (
  select d.d, 1 as ord, format('%s, %s: день раньше приема на работу (%s).', w.fio,
         to_char(d.d, 'DD.MM.YYYY'), to_char(w.d_hire, 'DD.MM.YYYY')) as t
  from w, d where w.d_hire is not null and d.d < w.d_hire
  union all
  select d.d, 2, format('%s, %s: день после увольнения (%s).', w.fio,
         to_char(d.d, 'DD.MM.YYYY'), to_char(w.d_fire, 'DD.MM.YYYY'))
  from w, d where w.d_fire is not null and d.d > w.d_fire
  union all
  select a.d_date, 3, format('%s, %s: неявка «%s» уже введена.', w.fio,
         to_char(a.d_date, 'DD.MM.YYYY'), a.code)
  from w join accounts_dep.absence a on a.w_id = w.id
  where a.d_date between :d3::date and :d4::date
  union all
  select x.d, 4, format('%s, %s: есть часы (%s). Неявку на этот день ввести нельзя.', w.fio,
         to_char(x.d, 'DD.MM.YYYY'), string_agg(x.t, ', ' order by x.k))
  from w, (select s.data as d, 1 as k, format('в журнале %s ч.', sum(coalesce(s."time", 0))) as t
           from accounts_dep.smena s
           where s.w_id = :worker2::integer and s.data between :d5::date and :d6::date
           group by s.data
           union all
           select f.d_date, 2, format('в хоз. работах и ср. сдельной %s ч.',
                                      sum(coalesce(f.cnt, 0)))
           from accounts_dep.fatigue f
           where f.id_p = :worker3::integer and f.d_date between :d7::date and :d8::date
           group by f.d_date) x
  group by w.fio, x.d)
select coalesce((select t from why order by d, ord limit 1),
                case when not exists (select 1 from w) then 'Работник не найден.' end) as t)";

// One row a day; the trigger checks each.
const char *const InsertSql =
    "insert into accounts_dep.absence (w_id, d_date, code)\n"
    "select :worker::integer, g::date, :code::varchar\n"
    "from generate_series(:d1::date, :d2::date, interval '1 day') g";

// The norm of every worker employed in the month and every worker's hours in its timesheet.
const char *const MonthHoursSql = R"(
select coalesce(n.w_id, h.w_id) as w_id, n.norm, coalesce(h.hours, 0) as worked,
       n.w_id is not null as employed
from accounts_dep.norm_hours(:hy::integer, :hm::integer) n
full join (
  select t.w_id, sum(coalesce(t.d1,0)+coalesce(t.d2,0)+coalesce(t.d3,0)+coalesce(t.d4,0)+
    coalesce(t.d5,0)+coalesce(t.d6,0)+coalesce(t.d7,0)+coalesce(t.d8,0)+coalesce(t.d9,0)+
    coalesce(t.d10,0)+coalesce(t.d11,0)+coalesce(t.d12,0)+coalesce(t.d13,0)+coalesce(t.d14,0)+
    coalesce(t.d15,0)+coalesce(t.d16,0)+coalesce(t.d17,0)+coalesce(t.d18,0)+coalesce(t.d19,0)+
    coalesce(t.d20,0)+coalesce(t.d21,0)+coalesce(t.d22,0)+coalesce(t.d23,0)+coalesce(t.d24,0)+
    coalesce(t.d25,0)+coalesce(t.d26,0)+coalesce(t.d27,0)+coalesce(t.d28,0)+coalesce(t.d29,0)+
    coalesce(t.d30,0)+coalesce(t.d31,0))::bigint as hours
  from accounts_dep.h_tabel t where t.year = :y2::integer and t.month = :m2::integer
  group by t.w_id) h on h.w_id = n.w_id)";

}  // namespace

// Takes month before year, unlike the other readers here. The statement names the year and month
// twice (hy/hm for norm_hours, y2/m2 for the timesheet), so each pair gets the same values. It is
// closed before opening so that the kept dataset runs again with these parameters rather than
// keeping an earlier result open.
QHash<int, MonthHours> monthHours(TDataModule6 &dm, int month, int year) {
    DataSet &q = dm.kept(QString::fromUtf8(MonthHoursSql));
    q.setParam(QStringLiteral("hy"), year);
    q.setParam(QStringLiteral("hm"), month);
    q.setParam(QStringLiteral("y2"), year);
    q.setParam(QStringLiteral("m2"), month);
    q.Close();
    q.Open();
    QHash<int, MonthHours> out;
    // A worker with hours but no norm comes with employed false. A worker with a norm but no
    // timesheet rows comes with worked 0, through the coalesce in the statement.
    for (int r = 0; r < q.RecordCount(); ++r)
        addMonthHours(out, q.valueAt(r, 0), q.valueAt(r, 1), q.valueAt(r, 2), q.valueAt(r, 3));
    q.Close();
    return out;
}

// Returns the very text monthHours runs, so a combined read and monthHours cannot drift apart.
QString monthHoursStatement() {
    return QString::fromUtf8(MonthHoursSql);
}

// insert replaces an earlier entry for the same worker. worked is read as a 64-bit integer to
// match the bigint cast of the statement.
void addMonthHours(QHash<int, MonthHours> &hours, const QVariant &worker, const QVariant &norm,
                   const QVariant &worked, const QVariant &employed) {
    hours.insert(worker.toInt(),
                 {Decimal::fromVariant(norm), worked.toLongLong(), employed.toBool()});
}

// Only the separator changes: "158.4" becomes "158,4". Whatever digits Decimal's text has are
// kept.
QString hoursText(const Decimal &hours) {
    return hours.toString().replace(QLatin1Char('.'), QLatin1Char(','));
}

bool available(TDataModule6 &dm) {
    // Asked once, when the connection was made.
    return changetracking::available(dm.ADO_DB).absences;
}

// A fresh dataset on each call. The text fields are trimmed and the two flags are read as
// booleans, in the statement's digit order.
QVector<Kind> kinds(TDataModule6 &dm, bool enterableOnly) {
    DataSet q(QStringLiteral("absence_kind"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(KindsSql));
    q.setParam(QStringLiteral("enterable_only"), enterableOnly);
    q.Open();
    QVector<Kind> out;
    for (int r = 0; r < q.RecordCount(); ++r)
        out.append({q.valueAt(r, 0).toString().trimmed(), q.valueAt(r, 1).toString().trimmed(),
                    q.valueAt(r, 2).toString().trimmed(), q.valueAt(r, 3).toBool(),
                    q.valueAt(r, 4).toBool()});
    return out;
}

// The months are walked by their first days. For a range from the 15th of one month to the 2nd of
// the month after next, three months are checked, because the first of the last month still lies
// before to. The first closed month wins, with its month padded to two digits: 3 gives "03".
QString refusal(TDataModule6 &dm, int worker, const QDate &from, const QDate &to) {
    for (QDate m(from.year(), from.month(), 1); m <= to; m = m.addMonths(1))
        if (monthclosing::isClosed(dm, m))
            return QStringLiteral("Месяц %1.%2 закрыт. Изменения запрещены.")
                .arg(m.month(), 2, 10, QLatin1Char('0'))
                .arg(m.year());
    // The text names the worker three times and the range four times, so each name is bound on its
    // own. The loop with i = 1, 3, 5, 7 sets d1/d2 through d7/d8 to from and to. The statement
    // always yields one row. Its reasons are ordered by day, then by hiring, dismissal, existing
    // absence and hours. A null (nothing in the way) reads as an empty string.
    DataSet q(QStringLiteral("absence_refusal"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(RefusalSql));
    for (const char *w : {"worker", "worker2", "worker3"})
        q.setParam(QString::fromLatin1(w), worker);
    for (int i = 1; i <= 8; i += 2) {
        q.setParam(QStringLiteral("d%1").arg(i), from);
        q.setParam(QStringLiteral("d%1").arg(i + 1), to);
    }
    q.Open();
    return q.FieldByName(QStringLiteral("t")).toString();
}

// The exclusive worker lock is taken before the insert, so the worker's days cannot change between
// the lock and the write. When from is after to, generate_series yields no days and nothing is
// inserted.
void enter(TDataModule6 &dm, int worker, const QDate &from, const QDate &to, const QString &code) {
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // The worker's days are written by one workstation at a time; journal writers of the
        // worker wait meanwhile.
        tx.lock(lockscope::Worker, {worker});
        DataSet ins(QStringLiteral("absence_ins"));
        ins.setDatabase(dm.ADO_DB);
        ins.setSql(QString::fromUtf8(InsertSql));
        ins.setParam(QStringLiteral("worker"), worker);
        ins.setParam(QStringLiteral("code"), code);
        ins.setParam(QStringLiteral("d1"), from);
        ins.setParam(QStringLiteral("d2"), to);
        ins.ExecSQL();
    });
}

// The old code is part of the condition: if another workstation changed or removed the row, zero
// rows match and the answer is false. The id is the key, so at most one row changes.
bool changeCode(TDataModule6 &dm, int id, const QString &oldCode, const QString &code) {
    return atomically(dm.ADO_DB, [&](Transaction &) {
        DataSet up(QStringLiteral("absence_upd"));
        up.setDatabase(dm.ADO_DB);
        up.setSql(
            QStringLiteral("update accounts_dep.absence set code = :code::varchar "
                           "where id = :id::integer and code = :old::varchar"));
        up.setParam(QStringLiteral("code"), code);
        up.setParam(QStringLiteral("id"), id);
        up.setParam(QStringLiteral("old"), oldCode);
        return up.ExecSQL() == 1;
    });
}

// An empty list returns 0 without opening a transaction and without building an invalid "in ()".
// Ids 4 and 17 give "in (4,17)". The answer counts only rows that still existed, and a repeated id
// counts once.
int remove(TDataModule6 &dm, const QVector<int> &ids) {
    if (ids.isEmpty())
        return 0;
    QStringList keys;
    for (const int id : ids) keys << QString::number(id);
    return atomically(dm.ADO_DB, [&](Transaction &) {
        DataSet del(QStringLiteral("absence_del"));
        del.setDatabase(dm.ADO_DB);
        // Integers formatted as integers.
        del.setSql(QStringLiteral("delete from accounts_dep.absence where id in (%1)")
                       .arg(keys.join(QLatin1Char(','))));
        return del.ExecSQL();
    });
}

}  // namespace absences
