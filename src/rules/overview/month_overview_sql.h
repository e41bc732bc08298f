#pragma once

// The statements of the month at a glance; the benchmark runs the same texts. Parameters:
// d_from the month's first day, d_to the next month's first day; y and m the month.
namespace overview {

// Products made per day and shift: pieces and their money, rounded per day and shift as the
// records behind them add up. The pay rows of helpers and operators make no pieces.
inline const char *const OutputSql = R"(
select s.data, s.smena, sum(s.kol_vo) as pieces,
       sum((s.kol_vo-s.brak)*s.cena)::numeric(15,2) as money
from accounts_dep.smena s
where s.data>=:d_from and s.data<:d_to and s.o_id not in (7779, 7780, 7781)
group by s.data, s.smena)";

// Hours per day: the journal's (kind 0) and each kind of hourly work.
inline const char *const HoursSql = R"(
select s.data, 0 as kind, sum(s.time) as hours
from accounts_dep.smena s where s.data>=:d_from and s.data<:d_to group by s.data
union all
select f.d_date, f.id_o, sum(f.cnt)
from accounts_dep.fatigue f where f.d_date>=:d_from and f.d_date<:d_to group by f.d_date, f.id_o)";

// Money per operation type of the journal rows, then per kind of hourly work, largest first.
inline const char *const PayByTypeSql = R"(
select x.id, x.name, x.hourly, x.money from (
  select coalesce(o.vid,0) as id, coalesce(max(vo.vid), 'Без вида') as name, false as hourly,
         sum((s.kol_vo-s.brak)*s.cena)::numeric(15,2) as money
  from accounts_dep.smena s
  left join accounts_dep.oper o on o.id=s.o_id
  left join accounts_dep.vid_oper vo on vo.id=o.vid
  where s.data>=:d_from and s.data<:d_to
  group by coalesce(o.vid,0)
  union all
  select f.id_o, coalesce(max(vo.vid), f.id_o::text), true,
         sum(f.cnt*f.price)::numeric(15,2)
  from accounts_dep.fatigue f
  left join accounts_dep.vid_oper vo on vo.id=f.id_o
  where f.d_date>=:d_from and f.d_date<:d_to
  group by f.id_o) x
order by x.money desc, x.name)";

// Every worker's hours of the month as the hours timesheet holds them.
inline const char *const WorkerHoursSql = R"(
select t.w_id, max(p.fio) as fio,
  sum(coalesce(t.d1,0)+coalesce(t.d2,0)+coalesce(t.d3,0)+coalesce(t.d4,0)+coalesce(t.d5,0)+
    coalesce(t.d6,0)+coalesce(t.d7,0)+coalesce(t.d8,0)+coalesce(t.d9,0)+coalesce(t.d10,0)+
    coalesce(t.d11,0)+coalesce(t.d12,0)+coalesce(t.d13,0)+coalesce(t.d14,0)+
    coalesce(t.d15,0)+coalesce(t.d16,0)+coalesce(t.d17,0)+coalesce(t.d18,0)+
    coalesce(t.d19,0)+coalesce(t.d20,0)+coalesce(t.d21,0)+coalesce(t.d22,0)+
    coalesce(t.d23,0)+coalesce(t.d24,0)+coalesce(t.d25,0)+coalesce(t.d26,0)+
    coalesce(t.d27,0)+coalesce(t.d28,0)+coalesce(t.d29,0)+coalesce(t.d30,0)+
    coalesce(t.d31,0)) as hours
from accounts_dep.h_tabel t
left join accounts_dep.person p on p.id=t.w_id
where t.year=:y::integer and t.month=:m::integer
group by t.w_id)";

// The norm of hours of every worker employed in the month (production calendar).
inline const char *const NormSql = R"(
select n.w_id, p.fio, n.norm
from accounts_dep.norm_hours(:y::integer, :m::integer) n
left join accounts_dep.person p on p.id=n.w_id)";

}  // namespace overview
