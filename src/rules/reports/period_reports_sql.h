#pragma once

// Statements of the printed period reports and of the product summary. Each selects records with
// date >= start and date < end; every subquery carries its own pair of period parameters.
namespace period_sql {

// "Отчет по рабочим": per worker, product group name, operation type, kind and colour, with the
// worker's hourly pay of the period. The period's journal rows are summed first per worker,
// product, operation and colour, its hourly entries once per worker, group and kind, and
// joined to the rows, not summed again for every row; sums of money are
// wide enough for a year of a large shop. Start and end in data1, data2 (journal) and data3,
// data4 (hourly entries).
inline constexpr char Workers[] =
    R"(with f as (
  select f.id_p, f.id_nom, f.id_o, sum(f.cnt*f.price) as money
  from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3
  group by f.id_p, f.id_nom, f.id_o),
w as (select id_p, sum(money) as money from f group by id_p)
select t.fio, t.kolvo, t.vid, t.summa, t.nom, t.naimen, t.color,
  coalesce(f7.money,0)::numeric(15,2) as f_sum7,
  coalesce(f8.money,0)::numeric(15,2) as f_sum8,
  coalesce(w.money,0)::numeric(15,2) as f_sum78,
  (select coalesce(sum(f.money),0)::numeric(15,2) from f where f.id_o=7777) as f_sum7_all,
  (select coalesce(sum(f.money),0)::numeric(15,2) from f where f.id_o=7778) as f_sum8_all
from (
  select person.s_caption fio, sum(smena.q)::numeric(15,2) as kolvo,
    vid_oper.vid, sum(smena.m)::numeric(15,2) as summa,
    izdel.nom, oper.naimen, smena.color, smena.w_id, izdel.id_nom
  from (select s.w_id, s.i_id, s.o_id, s.color, sum(s.kol_vo-s.brak) as q,
          sum((s.kol_vo-s.brak)*s.cena) as m
        from accounts_dep.smena s where s.data<:data2 and s.data>=:data1
        group by s.w_id, s.i_id, s.o_id, s.color) smena,
  cmn_contractor.person person,accounts_dep.izdel,accounts_dep.vid_oper,accounts_dep.oper
  where smena.w_id=person.s_code::integer and izdel.id=smena.i_id
  and vid_oper.id=oper.vid and oper.id=smena.o_id
  group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, smena.color) t
left join f f7 on f7.id_p=t.w_id and f7.id_nom=t.id_nom and f7.id_o=7777
left join f f8 on f8.id_p=t.w_id and f8.id_nom=t.id_nom and f8.id_o=7778
left join w on w.id_p=t.w_id
order by t.fio, t.nom)";

// "Отчет по продукции": per product group name, operation type, kind and colour; data1, data2.
inline constexpr char Products[] =
    R"(select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,
izdel.nom, oper.naimen, color,  round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass
from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid
and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 
group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom)";

// "Детальный отчет по рабочим": per worker, product mark, operation type, kind and colour, with
// the worker's hourly pay and hours by kind and day or night. The period's journal rows are
// summed first per worker, product, operation and colour, its hourly entries once per worker,
// kind and night flag, and joined to the rows; sums are wide enough for
// a year of a large shop. Start and end in data9, data10 (journal) and data1, data2 (hourly
// entries).
inline constexpr char WorkerDetail[] =
    R"(with f as (
  select f.id_p, f.id_o, f.i_night, sum(f.cnt*f.price) as money, sum(f.cnt) as hours
  from accounts_dep.fatigue f where f.d_date<:data2 and f.d_date>=:data1
  group by f.id_p, f.id_o, f.i_night),
k as (
  select id_p,
    sum(money) filter (where id_o=7777 and i_night=0) as m70,
    sum(money) filter (where id_o=7777 and i_night=1) as m71,
    sum(money) filter (where id_o=7778 and i_night=0) as m80,
    sum(money) filter (where id_o=7778 and i_night=1) as m81,
    sum(hours) filter (where id_o=7777 and i_night=0) as h70,
    sum(hours) filter (where id_o=7777 and i_night=1) as h71,
    sum(hours) filter (where id_o=7778 and i_night=0) as h80,
    sum(hours) filter (where id_o=7778 and i_night=1) as h81
  from f group by id_p)
select t.fio, t.marka, t.vid, t.naimen, t.sum_time, t.kolvo, t.brk, t.summa, t.color,
  t.s_prize,
  coalesce(k.m70,0)::numeric(15,2) as f_sum7, coalesce(k.m71,0)::numeric(15,2) as f_sum7_n,
  coalesce(k.m80,0)::numeric(15,2) as f_sum8, coalesce(k.m81,0)::numeric(15,2) as f_sum8_n,
  coalesce(k.h70,0)::numeric(15,2) as f_sum7h, coalesce(k.h71,0)::numeric(15,2) as f_sum7h_n,
  coalesce(k.h80,0)::numeric(15,2) as f_sum8h, coalesce(k.h81,0)::numeric(15,2) as f_sum8h_n,
  (select coalesce(sum(f.money),0)::numeric(15,2) from f where f.id_o=7777) as f_sum7_all,
  (select coalesce(sum(f.money),0)::numeric(15,2) from f where f.id_o=7778) as f_sum8_all
from (
  select person.s_caption fio, izdel.marka, vid_oper.vid, oper.naimen,
    sum(smena.hours) as sum_time, sum(smena.kolvo)::numeric(15,2) as kolvo,
    sum(smena.brk) as brk, sum(smena.m)::numeric(15,2) as summa, smena.color,
    sum(smena.pm)::numeric(15,2) as s_prize, smena.w_id
  from (select s.w_id, s.i_id, s.o_id, s.color, sum(s."time") as hours, sum(s.kol_vo) as kolvo,
          sum(s.brak) as brk, sum((s.kol_vo-s.brak)*s.cena) as m,
          sum(s.prize*(s.kol_vo-s.brak)*s.cena/100) as pm
        from accounts_dep.smena s where s.data<:data10 and s.data>=:data9
        group by s.w_id, s.i_id, s.o_id, s.color) smena,
  cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.vid_oper
  where smena.o_id=oper.id and smena.w_id=person.s_code::integer and smena.i_id=izdel.id
  and oper.vid=vid_oper.id
  group by fio, marka, vid_oper.vid, oper.naimen, smena.color, smena.w_id) t
left join k on k.id_p=t.w_id
order by t.fio, t.marka, t.vid, t.naimen)";

// "Детальный отчет по продукции": per product group name, mark, operation type, kind and
// colour; data1, data2.
inline constexpr char ProductDetail[] =
    R"(select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom,
sum(smena.kol_vo)::numeric as kolvo, sum(smena.brak) as brk, 
sum((kol_vo-brak)*smena.cena) as summa, color, round((izdel.massa*sum(smena.kol_vo))::numeric,2) as mass 
from accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper where smena.o_id=oper.id and smena.i_id=izdel.id 
and smena.o_id=oper.id and oper.vid=vid_oper.id and smena.data<:data2 and 
smena.data>=:data1 group by izdel.nom, marka, vid_oper.vid, oper.naimen, color,massa 
order by izdel.nom,marka, vid_oper.vid, oper.naimen)";

// The product summary of the report dialog's spreadsheet; data1, data2.
inline constexpr char ProductSummary[] =
    R"(select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid,
izdel.nom, oper.naimen, color,izdel.massa*sum(smena.kol_vo-smena.brak) as mass 
from accounts_dep.smena,accounts_dep.izdel,accounts_dep.vid_oper, accounts_dep.oper where izdel.id=smena.i_id and vid_oper.id=oper.vid
and oper.id=smena.o_id and smena.data<:data2 and smena.data>=:data1 
group by izdel.nom,color, oper.naimen, vid_oper.vid, izdel.massa order by izdel.nom)";

}  // namespace period_sql
