#pragma once

// Statement texts of the shared queries, as the program has always sent them.

#include <QString>

namespace sql {

inline const char *const Workers = "select * from accounts_dep.person order by fio";

inline const char *const Izdel = "select *  from accounts_dep.IZDEL order by marka";

inline const char *const Oper =
    R"(select izdel.MARKA, vid_oper.VID, oper.NAIMEN, i.s_caption  , (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, count(o_id) norma, min(price)::numeric cena, oper.id, oper.i_id, oper.VID as oper_vid
from accounts_dep.norm,accounts_dep.OPER,accounts_dep.IZDEL,accounts_dep.VID_OPER, cmn_classifier.item i
where OPER.i_id=IZDEL.id and norm.o_id=oper.id and oper.vid=vid_oper.id and i.id =izdel.id_class_item
group by izdel.MARKA, vid_oper.VID, oper.NAIMEN, oper.id, oper.i_id, oper.VID, i.s_caption
order by izdel.marka, vid_oper.vid, oper.naimen)";

inline const char *const Vid_oper = "select * from accounts_dep.VID_OPER order by vid";

inline const char *const Oper_ins =
    "insert into accounts_dep.oper(vid, naimen, i_id, cena_new)\n"
    "values (:oper_vid, :naimen, :i_id, :cena_new)";

inline const char *const Oper_ed =
    "update accounts_dep.oper set vid=:oper_vid, naimen=:naimen,  i_id=:i_id, "
    "cena_new=:cena_new where id=:id";

inline const char *const Oper_del = "delete from accounts_dep.oper where id=:id";

inline const char *const Smena1 =
    R"(select smena.id, smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, smena.cena,person.s_caption fio, izdel.marka, vid_oper.vid, (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, oper.naimen,  smena.brak, smena.kol_vo::numeric, round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, color,time, smena.ok, vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use
from cmn_contractor.person person, accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper
where smena.i_id=izdel.id and smena.o_id=oper.id and (w_id=person.id or s_code::t_id=w_id) and oper.vid=vid_oper.id and smena.smena=1 and smena.data=:data and ok!=:ok
order by fio, izdel.marka, vid_oper.vid, oper.naimen, color)";

// Shifts 2, 3 and 4 differ only in the shift number.
inline QString smenaN(int shift) {
    return QStringLiteral(
               R"(select smena.data, smena.smena, smena.i_id, smena.o_id, smena.w_id, smena.cena, s_caption fio, izdel.marka, vid_oper.vid, (SELECT (CASE naimen WHEN 0 THEN 'Готовая продукция' ELSE 'Заготовки' END)) as nmn, oper.naimen, smena.kol_vo::numeric, smena.brak, round((kol_vo-brak)*smena.cena::numeric, 2) as summa, smena.prize, smena.id, color,time,smena.ok,vvod, smena.id_doc, smena.id_doc_item, smena.f_gds_qty_use, smena.id_gds_use, smena.id_cons_use
from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper
where smena.i_id=izdel.id and smena.o_id=oper.id and (w_id=person.id or s_code::t_id=w_id) and oper.vid=vid_oper.id and smena.smena=%1 and smena.data=:data and ok<>:ok
order by fio)")
        .arg(shift);
}

// Monthly timesheet of one shift (1 to 3) with each worker's hours, earnings and pay per hour.
inline QString hTabelN(int shift) {
    QString s;
    for (int k = 1; k <= 31; ++k) {
        if (k > 1)
            s += QLatin1Char('+');
        s += QStringLiteral("coalesce(d%1,0)").arg(k);
    }
    return QStringLiteral("select person.s_caption fio, (") + s +
           QStringLiteral(") as summ, case when (") + s +
           QStringLiteral(")=0 then 0 else (sum(s.cena*(kol_vo-brak))/(") + s +
           QStringLiteral(
               ")) end ::numeric(10,2) as average_price, sum(s.cena*(kol_vo-brak))::numeric(10,2) "
               "as cena_all, h_tabel.*\nfrom accounts_dep.h_tabel, cmn_contractor.person, "
               "accounts_dep.smena s\nwhere h_tabel.w_id=person.s_code::integer and "
               "h_tabel.smena=") +
           QString::number(shift) +
           QStringLiteral(
               " and month=:mnth and s.w_id = h_tabel.w_id and h_tabel.year=:yea and s.data "
               ">=:date1 and s.data <:date2\ngroup by "
               "person.s_caption,h_tabel.w_id,h_tabel.month,h_tabel.year,h_tabel.smena,h_tabel.id"
               "\norder by fio");
}

// The month's hours timesheet H_Tabel: per worker (fio) the day totals sd1 ... sd31 of all his
// timesheet rows of the month; parameters mnth (1-12) and yea. Shown by the timesheet by shifts
// and printed as the hours timesheet.
inline const char *const HoursTimesheet =
    R"(select person.s_caption fio,sum(d1) as sd1,sum(d2) as sd2,sum(d3) as sd3,sum(d4) as sd4,
sum(d5) as sd5,sum(d6) as sd6,sum(d7) as sd7,sum(d8) as sd8,sum(d9) as sd9,
sum(d10) as sd10,sum(d11) as sd11,sum(d12) as sd12,sum(d13) as sd13,
sum(d14) as sd14,sum(d15) as sd15,sum(d16) as sd16,sum(d17) as sd17,
sum(d18) as sd18,sum(d19) as sd19,sum(d20) as sd20,sum(d21) as sd21,
sum(d22) as sd22,sum(d23) as sd23,sum(d24) as sd24,sum(d25) as sd25,
sum(d26) as sd26,sum(d27) as sd27,sum(d28) as sd28,sum(d29) as sd29,
sum(d30) as sd30,sum(d31) as sd31 from accounts_dep.h_tabel, cmn_contractor.person person where
h_tabel.w_id=person.s_code::t_integer and month=:mnth and
year=:yea group by fio order by fio)";

// The pay views read the month's records once: the journal summed per worker (hours, money),
// the hourly entries per worker and night flag of a kind, and join those sums to the workers'
// timesheet rows; no figure is summed again for each row.
inline QString journalSums() {
    return QStringLiteral(
        "s as (select s.w_id, sum(s.time) as hours, sum((s.kol_vo-s.brak)*s.cena) as money\n"
        "  from accounts_dep.smena s where s.data<:d_date1 and s.data>=:d_date2 "
        "group by s.w_id)");
}

}  // namespace sql
