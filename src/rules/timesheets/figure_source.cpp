/*
 * Builds and runs the SQL behind a drill-down figure. A Source picks the journal of piece work
 * (accounts_dep.smena), the hourly entries (accounts_dep.fatigue) or both, together with filters,
 * a basis and the figure wanted. journalWhere and hourlyWhere add one condition for each filter
 * that is set, and journalRowsSql and hourlyRowsSql turn them into row listings. sumsSql puts
 * those listings in a with-clause and reduces them to one row of totals. bind must give values to
 * the same filters the builders tested, because the statements carry only named placeholders. sums
 * runs the statement and figureText formats its figure, while pieceWork is a separate total for
 * one worker.
 */
#include "rules/timesheets/figure_source.h"

#include <QLocale>
#include <QStringList>

#include "data/data_module.h"
#include "data/dataset.h"

namespace drill {

namespace {

// The conditions every statement of a source shares. Values are bound, never written in.
QString journalWhere(const Source &s) {
    // The range is half-open: from is included and to is not, so a month runs from its first day
    // to the first day of the next.
    QString w = QStringLiteral("where s.data>=:d_from and s.data<:d_to");
    if (s.worker)
        w += QStringLiteral(" and s.w_id=:worker");
    if (s.shift)
        w += QStringLiteral(" and s.smena=:shift");
    if (s.group)
        w += QStringLiteral(" and g.id_class_item=:grp");
    if (s.operationType >= 0)
        w += QStringLiteral(" and coalesce(o.vid,0)=:optype");
    if (s.madeOnly)
        w += QStringLiteral(" and s.o_id not in (7779, 7780, 7781)");
    if (s.basis == Basis::Payroll) {
        // The payroll summary counts the workers of the workers' list, and its piece work by
        // the group of the product made.
        w += QStringLiteral(" and ap.id is not null and g.id is not null");
    }
    // Keeps only rows whose id the month_findings_rows function lists under the code. bind takes
    // its year and month from s.from, so the findings read are those of the month the range starts
    // in.
    if (!s.finding.isEmpty())
        w += QStringLiteral(
            " and s.id in (select d.journal_id from accounts_dep.month_findings_rows("
            ":f_year::integer, :f_month::integer) d where d.code=:finding)");
    return w;
}

QString hourlyWhere(const Source &s) {
    QString w = QStringLiteral("where f.d_date>=:d_from and f.d_date<:d_to");
    if (s.worker)
        w += QStringLiteral(" and f.id_p=:worker");
    if (s.kind)
        w += QStringLiteral(" and f.id_o=:kind");
    if (s.night >= 0)
        w += QStringLiteral(" and f.i_night=:night");
    if (s.group)
        w += QStringLiteral(" and f.id_nom=:grp");
    if (s.basis == Basis::Payroll) {
        // Same rule as the journal's: the worker must be on the workers' list and the classifier
        // item named by f.id_nom must exist.
        w += QStringLiteral(" and ap.id is not null and i.id is not null");
    }
    if (!s.finding.isEmpty())
        w += QStringLiteral(
            " and f.id in (select d.entry_id from accounts_dep.month_findings_rows("
            ":f_year::integer, :f_month::integer) d where d.code=:finding)");
    return w;
}

}  // namespace

// Left joins keep a journal row even when its worker, product or operation is missing, unless the
// payroll condition requires them. money is the raw product, money_n casts cena to numeric, and
// summa is rounded to kopecks. sumsSql sums money and money_n.
QString journalRowsSql(const Source &s) {
    return QStringLiteral(
               "select s.id, s.data, s.smena, s.i_id, s.o_id, s.w_id, s.cena, p.s_caption fio, "
               "ap.fio as person_fio, iz.marka, vo.vid, "
               "case o.naimen when 0 then 'Готовая продукция' else 'Заготовки' end as nmn, "
               "o.naimen, s.brak, s.kol_vo::numeric as kol_vo, s.color, s.time, s.ok, "
               "case when s.ok in ('ok', 'да') then 'да' else 'нет' end as s_ok, "
               "(s.kol_vo-s.brak)*s.cena as money, "
               "(s.kol_vo-s.brak)*s.cena::numeric as money_n, "
               "round(((s.kol_vo-s.brak)*s.cena)::numeric, 2) as summa, "
               "g.id_class_item as id_nom\n"
               "from accounts_dep.smena s\n"
               "left join cmn_contractor.person p on p.id=s.w_id\n"
               "left join accounts_dep.person ap on ap.id=s.w_id\n"
               "left join accounts_dep.izdel iz on iz.id=s.i_id\n"
               "left join accounts_dep.oper o on o.id=s.o_id\n"
               "left join accounts_dep.vid_oper vo on vo.id=o.vid\n"
               "left join cmn_gds_and_srv.gds_and_srv g on g.id=s.i_id\n") +
           journalWhere(s) + QStringLiteral("\norder by s.data, s.smena, fio, s.id");
}

// An hourly entry's hours are its cnt. Here money and money_n are the same expression, so sums
// over either agree.
QString hourlyRowsSql(const Source &s) {
    return QStringLiteral(
               "select f.id, f.d_date, f.id_o, vo.vid, f.id_nom, i.s_caption, f.id_p, "
               "ap.fio, ap.fio as person_fio, f.cnt, f.price, f.i_night, f.i_holiday, f.i_smena, "
               "f.i_mnth, f.i_year, f.cnt*f.price as money, f.cnt*f.price as money_n, "
               "case when f.i_night=0 then '' else '+' end as s_night, "
               "case when f.i_holiday=0 then '' else '+' end as s_holiday\n"
               "from accounts_dep.fatigue f\n"
               "left join accounts_dep.person ap on ap.id=f.id_p\n"
               "left join accounts_dep.vid_oper vo on vo.id=f.id_o\n"
               "left join cmn_classifier.item i on i.id=f.id_nom\n") +
           hourlyWhere(s) + QStringLiteral("\norder by f.d_date, ap.fio, f.id");
}

QString sumsSql(const Source &s) {
    QStringList with, cols;
    const QString none = QStringLiteral("null::numeric");
    QString jh = none, jm = none, jraw = none, hh = none, hm = none, hraw = none;
    if (s.journal) {
        with << QStringLiteral("j as (") + journalRowsSql(s) + QStringLiteral(")");
        jh = QStringLiteral("(select sum(time) from j)");
        jraw = QStringLiteral("(select sum(money) from j)");
        // Payroll money rounds each worker's group of a day to kopecks before adding, as the
        // summary does. For example, three days of 10.005 give 10.01 each and 30.03 in all, where
        // rounding the total would give 30.02.
        jm = s.basis == Basis::Payroll
                 ? QStringLiteral(
                       "(select sum(m) from (select sum(money_n)::numeric(15,2) m from "
                       "j group by w_id, id_nom, data) x)")
                 : QStringLiteral("(select sum(money)::numeric(15,2) from j)");
    }
    if (s.hourly) {
        with << QStringLiteral("h as (") + hourlyRowsSql(s) + QStringLiteral(")");
        hh = QStringLiteral("(select sum(cnt) from h)");
        hraw = QStringLiteral("(select sum(money) from h)");
        if (s.basis == Basis::Payroll)
            hm = QStringLiteral(
                "(select sum(m) from (select sum(money_n)::numeric(15,2) m from h "
                "group by id_p, id_nom, d_date) x)");
        else if (s.basis == Basis::Groups)
            hm = QStringLiteral(
                "(select sum(m) from (select sum(money)::numeric(15,2) m from h "
                "group by id_p, i_night, id_nom) x)");
        else
            hm = QStringLiteral("(select sum(money)::numeric(15,2) from h)");
    }
    // When both sources are read, a side with no rows counts as zero, so the sum is a number. With
    // one source, its null passes through.
    const bool both = s.journal && s.hourly;
    const auto add = [both](const QString &a, const QString &b, bool journal) {
        if (both)
            return QStringLiteral("coalesce(%1,0)+coalesce(%2,0)").arg(a, b);
        return journal ? a : b;
    };
    // Divides money by hours and rounds to kopecks, giving 0 when there are no hours. For example,
    // 1234.567 over 8 hours gives 154.32.
    const auto rate = [](const QString &hours, const QString &raw) {
        return QStringLiteral("case when coalesce(%1,0)=0 then 0 else (%2/%1)::numeric(15,2) end")
            .arg(hours, raw);
    };
    QString figure;
    switch (s.figure) {
        case Figure::Hours:
            figure = add(jh, hh, s.journal);
            break;
        case Figure::Money:
            figure = add(jm, hm, s.journal);
            break;
        case Figure::Rate:
            // When both sources are read, the rate is the journal's alone.
            figure = s.journal ? rate(jh, jraw) : rate(hh, hraw);
            break;
        case Figure::Pieces:
            // Pieces are the journal's alone: an hourly entry makes none.
            figure = s.journal ? QStringLiteral("(select sum(kol_vo) from j)") : none;
            break;
        case Figure::MoneyWithoutCoefficient: {
            // Each worker's money of the group, as a row of the summary shows it.
            QStringList parts;
            if (s.journal)
                parts << QStringLiteral(
                    "select w_id as who, id_nom, sum(money_n)::numeric(15,2) "
                    "m from j group by w_id, id_nom, data");
            if (s.hourly)
                parts << QStringLiteral(
                    "select id_p as who, id_nom, sum(money_n)::numeric(15,2) "
                    "m from h group by id_p, id_nom, d_date");
            // Adds each worker's day totals of a group, which are already rounded, then divides by
            // 1.2 and rounds per worker and group before summing. A group total of 120.00 gives
            // 100.00. Union all keeps equal rows that come from both sources.
            figure = QStringLiteral(
                         "(select sum((t/1.2)::numeric(15,2)) from (select sum(m) t "
                         "from (") +
                     parts.join(QStringLiteral(" union all ")) +
                     QStringLiteral(") d group by who, id_nom) n)");
            break;
        }
    }
    // Columns of a source not read stay null::numeric, so sums reports them as absent.
    cols << jh + QStringLiteral(" as journal_hours") << jm + QStringLiteral(" as journal_money")
         << hh + QStringLiteral(" as hourly_hours") << hm + QStringLiteral(" as hourly_money")
         << figure + QStringLiteral(" as figure");
    // Both listings sit in one statement, so a single bind call fills their placeholders.
    return QStringLiteral("with ") + with.join(QStringLiteral(",\n")) +
           QStringLiteral("\nselect ") + cols.join(QStringLiteral(",\n"));
}

// Each parameter is set only under the same test that added its placeholder in a builder. kind and
// night serve only the hourly conditions, and shift and optype only the journal's.
void bind(DataSet &ds, const Source &s) {
    ds.setParam(QStringLiteral("d_from"), s.from);
    ds.setParam(QStringLiteral("d_to"), s.to);
    if (s.worker)
        ds.setParam(QStringLiteral("worker"), s.worker);
    if (s.shift)
        ds.setParam(QStringLiteral("shift"), s.shift);
    if (s.kind)
        ds.setParam(QStringLiteral("kind"), s.kind);
    if (s.night >= 0)
        ds.setParam(QStringLiteral("night"), s.night);
    if (s.group)
        ds.setParam(QStringLiteral("grp"), s.group);
    if (s.operationType >= 0)
        ds.setParam(QStringLiteral("optype"), s.operationType);
    if (!s.finding.isEmpty()) {
        ds.setParam(QStringLiteral("f_year"), s.from.year());
        ds.setParam(QStringLiteral("f_month"), s.from.month());
        ds.setParam(QStringLiteral("finding"), s.finding);
    }
}

namespace {
// A null from a sum over no rows, or from a side not read, becomes nullopt, so an empty selection
// stays distinct from zero.
std::optional<Decimal> optionalNumber(const QVariant &v) {
    if (v.isNull())
        return std::nullopt;
    return Decimal::fromVariant(v);
}
}  // namespace

// The statement is a select of scalar subqueries with no from clause, so it yields one row and the
// fields are read without checking for rows.
Sums sums(TDataModule6 &dm, const Source &s) {
    DataSet q(QStringLiteral("drill_sums"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(sumsSql(s));
    bind(q, s);
    q.Open();
    Sums r;
    r.journalHours = optionalNumber(q.FieldByName(QStringLiteral("journal_hours")));
    r.journalMoney = optionalNumber(q.FieldByName(QStringLiteral("journal_money")));
    r.hourlyHours = optionalNumber(q.FieldByName(QStringLiteral("hourly_hours")));
    r.hourlyMoney = optionalNumber(q.FieldByName(QStringLiteral("hourly_money")));
    r.figure = optionalNumber(q.FieldByName(QStringLiteral("figure")));
    q.Close();
    return r;
}

QString figureText(const Source &s, const std::optional<Decimal> &figure) {
    if (!figure)
        return {};
    // Hours and pieces show as whole numbers, so 37.25 becomes "37". Money and rates keep two
    // places.
    if (s.figure == Figure::Hours || s.figure == Figure::Pieces)
        return figure->round(0).toString(0);
    return figure->toString(2);
}

// Unlike sums, applies none of a Source's filters or the payroll rule. It takes all journal rows
// of the worker in [from, to), rounds the money to six places and sums s.time as hours.
rate::PieceWork pieceWork(TDataModule6 &dm, int worker, const QDate &from, const QDate &to) {
    DataSet q(QStringLiteral("piece_work"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QStringLiteral(
        "select round(sum((s.kol_vo-s.brak)*s.cena)::numeric, 6) as money, sum(s.time) as hours "
        "from accounts_dep.smena s where s.w_id=:worker and s.data>=:d_from and s.data<:d_to"));
    q.setParam(QStringLiteral("worker"), worker);
    q.setParam(QStringLiteral("d_from"), from);
    q.setParam(QStringLiteral("d_to"), to);
    q.Open();
    rate::PieceWork p{Decimal::fromVariant(q.FieldByName(QStringLiteral("money"))),
                      Decimal::fromVariant(q.FieldByName(QStringLiteral("hours")))};
    q.Close();
    return p;
}

}  // namespace drill
