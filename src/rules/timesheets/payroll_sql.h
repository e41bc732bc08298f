#pragma once

// The payroll summary's statement, read by its window and by the accruals file, which must
// agree with it to the kopeck. Parameters: data1 and data3 the first day of the month, data2
// and data4 the first day of the next.
namespace payroll {

// Each worker's money of the month per group: the day sums of the hourly entries and of the
// piece work, added up per worker and group. The two parts are joined with UNION ALL: an
// hourly day and a piece-work day of equal amount are two payments, not one. Workers are told
// apart by their key: two workers of one name are two rows.
inline const char *const MonthSql =
    "select slct.id_p, slct.fio, slct.s_caption s_nom, slct.id id_nom, "
    "(select to_jsonb(pp)->>'tab_no' from accounts_dep.person pp where pp.id = slct.id_p) "
    "as tab_no, "
    "sum(slct.sum)::numeric(15,2) sum_all, (sum(slct.sum)/1.2)::numeric(15,2) sum_all_12 from \n"
    "(SELECT p.id AS id_p, p.fio,\n"
    "    i.s_caption,\n"
    "    i.id,\n"
    "    sum(nf.f_sum)::numeric(15,2) AS sum,\n"
    "    nf.d_date\n"
    "   FROM accounts_dep.v_nom_f nf,\n"
    "    cmn_classifier.item i,\n"
    "    accounts_dep.person p\n"
    "  WHERE i.id = nf.id_nom AND p.id::numeric = nf.id_p::numeric and nf.d_date<:data2 and "
    "nf.d_date>=:data1 \n"
    "  GROUP BY i.id, i.s_caption, p.id, p.fio, nf.d_date\n"
    "UNION ALL\n"
    " SELECT p.id AS id_p, p.fio,\n"
    "    i.s_caption,\n"
    "    i.id,\n"
    "    sum(ns.f_sum)::numeric(15,2) AS sum,\n"
    "    ns.d_date\n"
    "   FROM accounts_dep.v_nom_s ns,\n"
    "    cmn_classifier.item i,\n"
    "    accounts_dep.person p\n"
    "  WHERE i.id::numeric = ns.id_nom::numeric AND p.id = ns.id_p and ns.d_date<:data4 and "
    "ns.d_date>=:data3 \n"
    "  GROUP BY i.id, i.s_caption, p.id, p.fio, ns.d_date) slct  group by slct.id_p, slct.fio, "
    "slct.s_caption, slct.id order by slct.s_caption, slct.fio, slct.id_p;";

}  // namespace payroll
