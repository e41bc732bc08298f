/*
 * Reads a month's pay slips from the database and lays them out for print and for a spreadsheet.
 * load runs two queries: the per-worker totals create one Slip each and fix their order, then the
 * grouped lines are attached to those slips by worker key. After that, load explains differing
 * prices and average-rate lines and adds a rounding line per part. printedRows turns one slip into
 * typed rows of seven texts, build feeds those rows to a banded report with one worker per page,
 * and write walks the same lines into workbook cells row by row. Both outputs put the piece-work
 * part before the hourly part.
 */
#include "rules/reports/pay_slip.h"

#include <QDate>
#include <memory>
#include <utility>
#include <vector>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/shared_sql.h"
#include "output/report_values.h"
#include "output/spreadsheet_export.h"
#include "rules/maintenance/average_rate.h"

namespace payslip {

namespace {

// The records of the month per worker, grouped so that all records of a line share one price:
// piece work by product, operation, shift (1 and 2 alike, 3, overtime), day off and price;
// helpers' and operators' rows by what they served, date, shift and price; hourly entries by
// kind, night, day off and price. A journal row counts as day-off work on a Saturday or Sunday
// or where its price is twice the list price (with the shift's factor). since: the first day
// of the line.
const char *const LinesSql = R"(
select s.w_id, case when s.o_id=7779 then 2 when s.o_id in (7780, 7781) then 3 else 1 end
    as section,
  case when s.o_id=7779 then coalesce(iz.marka,'')
       when s.o_id in (7780, 7781) then coalesce(vo.vid,'')
       else coalesce(iz.marka,'') || '; ' || coalesce(vo.vid,'') end as item,
  case when s.o_id in (7779, 7780, 7781) then s.data end as on_date,
  case when s.o_id in (7779, 7780, 7781) then s.smena when s.smena in (3, 4) then s.smena
       else 1 end as shift,
  case when s.o_id in (7779, 7780, 7781) then 0
       when extract(isodow from s.data) >= 6 then 1
       when n.base > 0 and abs(s.cena / (n.base * case s.smena when 3 then 1.2 when 4 then 1.5
            else 1 end) - 2) < 0.001 then 1 else 0 end as day_off,
  0 as night, 0 as kind,
  sum(s.kol_vo) as qty, sum(s.brak) as rejects, sum(s.kol_vo-s.brak) as paid,
  round(s.cena::numeric, 6) as price, sum(s.time) as hours, min(s.data) as since
from accounts_dep.smena s
left join accounts_dep.izdel iz on iz.id=s.i_id
left join accounts_dep.oper o on o.id=s.o_id
left join accounts_dep.vid_oper vo on vo.id=o.vid
left join (select o_id, min(price) as base from accounts_dep.norm group by o_id) n
  on n.o_id=s.o_id
where s.data<:d_date1 and s.data>=:d_date2 WORKER_S
group by 1, 2, 3, 4, 5, 6, round(s.cena::numeric, 6)
union all
select f.id_p::integer, 4, coalesce(vo.vid,''), null, 0,
  case when f.i_holiday<>0 then 1 else 0 end, case when f.i_night<>0 then 1 else 0 end,
  f.id_o::integer, null, null, sum(f.cnt), round(f.price, 6), sum(f.cnt), min(f.d_date)
from accounts_dep.fatigue f
left join accounts_dep.vid_oper vo on vo.id=f.id_o
where f.d_date<:d_date1 and f.d_date>=:d_date2 WORKER_F
group by f.id_p, vo.vid, f.id_o, f.i_night, f.i_holiday, round(f.price, 6)
order by 1, 2, 3, 4, 5, 6, 7, 14, 12)";

// The totals of every worker of the month from the timesheets' own sums: the journal summed
// per worker as the piece-work timesheet sums it, the hourly entries as the hourly and general
// modes sum them, and the days and hours of his timesheet rows; his department and the groups
// his pay goes to (the groups of the products he made and of his hourly entries, read once for
// all workers, not once for each).
QString totalsSql(bool oneWorker) {
    // Each of the 31 timesheet day columns contributes twice: days adds 1 where the day's summed
    // hours are positive, and hours adds the sum itself, so d1 = 8, d2 = 0, d3 = 4 give days 2 and
    // hours 12. With oneWorker, the :worker condition goes into both branches of g and into the
    // final where; f and t are grouped over all workers and narrowed only by that final condition.
    // total adds the two sums after each is cast to two decimals, the same values printed as the
    // part sums.
    QStringList days, hours;
    for (int d = 1; d <= 31; ++d) {
        days << QStringLiteral("case when sum(coalesce(h.d%1,0))>0 then 1 else 0 end").arg(d);
        hours << QStringLiteral("sum(coalesce(h.d%1,0))").arg(d);
    }
    return QStringLiteral("with ") + sql::journalSums() +
           QStringLiteral(
               ",\nf as (select f.id_p, sum(f.cnt) as hours, sum(f.cnt*f.price) as money,\n"
               "  sum(case when f.id_o=7777 then f.cnt*f.price end) as m7777,\n"
               "  sum(case when f.id_o=7778 then f.cnt*f.price end) as m7778\n"
               "  from accounts_dep.fatigue f where f.d_date<:d_date1 and f.d_date>=:d_date2 "
               "group by f.id_p),\n"
               "g as (select x.id_p, string_agg(i.s_caption, ', ' order by i.s_caption) as "
               "groups\n"
               "  from (select gs.id_class_item as id_nom, s.w_id::numeric(15,0) as id_p\n"
               "    from accounts_dep.smena s join cmn_gds_and_srv.gds_and_srv gs on "
               "gs.id=s.i_id\n"
               "    where s.data<:d_date1 and s.data>=:d_date2") +
           (oneWorker ? QStringLiteral(" and s.w_id=:worker") : QString()) +
           QStringLiteral(
               "\n  union select f.id_nom, f.id_p from accounts_dep.fatigue f\n"
               "    where f.d_date<:d_date1 and f.d_date>=:d_date2") +
           (oneWorker ? QStringLiteral(" and f.id_p=:worker") : QString()) +
           QStringLiteral(
               ") x\n"
               "  join cmn_classifier.item i on i.id=x.id_nom group by x.id_p),\n"
               "t as (select h.w_id, ") +
           days.join(QLatin1Char('+')) + QStringLiteral(" as days, ") +
           hours.join(QLatin1Char('+')) +
           QStringLiteral(
               " as hours\n  from accounts_dep.h_tabel h where h.year=:i_year and "
               "h.month=:i_month group by h.w_id)\n"
               "select p.id, p.s_caption as fio, ap.s_staffpos_hl as staff, "
               "to_jsonb(ap)->>'tab_no' as tab_no, "
               "s.hours as piece_hours, s.money::numeric(10,2) as piece_money,\n"
               "round(s.money::numeric, 6) as piece_exact, "
               "f.hours as hourly_hours, f.money::numeric(10,2) as hourly_money, "
               "f.m7777::numeric(10,2) as m7777, f.m7778::numeric(10,2) as m7778,\n"
               "coalesce(s.money::numeric(10,2),0)+coalesce(f.money::numeric(10,2),0) as total, "
               "t.days, t.hours as t_hours, g.groups\n"
               "from cmn_contractor.person p\n"
               "left join accounts_dep.person ap on ap.id=p.id\n"
               "left join s on s.w_id=p.id left join f on f.id_p=p.id left join t on "
               "t.w_id=p.id left join g on g.id_p=p.id\n"
               "where (s.w_id is not null or f.id_p is not null or t.w_id is not null)") +
           (oneWorker ? QStringLiteral(" and p.id=:worker") : QString()) +
           QStringLiteral("\norder by p.s_caption, p.id");
}

// Keeps a SQL null apart from zero: a null (no records of that kind) gives no value, so the slip
// can leave a cell empty and skip a part's sum.
std::optional<Decimal> optional(const QVariant &v) {
    if (v.isNull())
        return std::nullopt;
    return Decimal::fromVariant(v);
}

// The month is the half-open range d_date2 ≤ date < d_date1, and addMonths carries over the year,
// so month 12 of 2024 gives 2024-12-01 and 2025-01-01. i_month and i_year select the timesheet
// rows directly.
void setMonth(DataSet &q, int month, int year) {
    const QDate start(year, month, 1);
    q.setParam(QStringLiteral("d_date2"), start);
    q.setParam(QStringLiteral("d_date1"), start.addMonths(1));
    q.setParam(QStringLiteral("i_month"), month);
    q.setParam(QStringLiteral("i_year"), year);
}

}  // namespace

QString totalsStatement(bool oneWorker) {
    return totalsSql(oneWorker);
}

// Titles of the section numbers the lines query produces; any other number gives an empty title.
QString sectionTitle(int section) {
    switch (section) {
        case 1:
            return QStringLiteral("Сдельная работа");
        case 2:
            return QStringLiteral("Подсобные работы");
        case 3:
            return QStringLiteral("Оператор");
        case 4:
            return QStringLiteral("Повременная работа");
    }
    return {};
}

// Rounds to four decimals, then chops trailing zeros while three or more digits follow the point,
// so at least two decimals remain: 90.0360 becomes 90.036 and 12.5000 becomes 12.50. The point is
// searched for as '.', and the printed slip localizes the text afterwards.
QString priceText(const Decimal &price) {
    QString t = price.round(4).toString(4);
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 3) t.chop(1);
    return t;
}

namespace {

// Shift 4 reads as overtime; any other number, including 3, is printed as "смена N".
QString shiftText(int shift) {
    return shift == 4 ? QStringLiteral("переработка") : QStringLiteral("смена %1").arg(shift);
}

// Lines of the same work and the same reasons that still differ in price (a price changed in
// the month) name the first day of their price.
void explainPrices(QVector<Line> &lines) {
    // All pairs are marked first and only then extended, so appending to why cannot change which
    // lines compare equal. Sections 2 and 3 are left out because their why already carries the
    // date and shift. For example, two section-1 lines of one item with an empty why, priced
    // 90.036 and 95, each get "цена с dd.MM" from their own since. The check is quadratic in the
    // slip's lines.
    QVector<bool> differs(lines.size());
    for (int i = 0; i < lines.size(); ++i)
        for (int j = 0; j < lines.size(); ++j) {
            const Line &a = lines.at(i), &b = lines.at(j);
            if (i != j && a.section == b.section && a.item == b.item && a.why == b.why &&
                a.price != b.price && a.section != 2 && a.section != 3)
                differs[i] = true;
        }
    for (int i = 0; i < lines.size(); ++i) {
        if (!differs.at(i))
            continue;
        Line &l = lines[i];
        const QString since =
            QStringLiteral("цена с %1").arg(l.since.toString(QStringLiteral("dd.MM")));
        l.why = l.why.isEmpty() ? since : l.why + QStringLiteral(", ") + since;
    }
}

// The part's sum less its lines: the one line that makes them add up.
void addRounding(Slip &s, bool pieceWork, const std::optional<Decimal> &sum) {
    // Only lines of the chosen part are summed, and a missing part sum counts as zero.
    Decimal lines;
    for (const Line &l : std::as_const(s.lines))
        if (isPieceWork(l.section) == pieceWork)
            lines = lines + l.amount;
    const Decimal diff = sum.value_or(Decimal()) - lines;
    // A part sum of 2971.20 against lines adding to 2971.19 gives a rounding line of 0.01; equal
    // totals add nothing.
    if (diff.isZero())
        return;
    Line r;
    // Section 3 keeps the line inside the piece-work part and section 4 inside the hourly part;
    // the rounding flag keeps it from printing a section title.
    r.section = pieceWork ? 3 : 4;
    r.rounding = true;
    r.item = QStringLiteral("Округление суммы месяца (сумма округляется один раз)");
    r.amount = diff;
    // Hourly rounding goes at the end. Piece rounding goes before the first non-piece line, which
    // follows all piece lines because the lines query orders by section and section 4 comes last.
    int at = int(s.lines.size());
    if (pieceWork)
        for (at = 0; at < s.lines.size() && isPieceWork(s.lines.at(at).section); ++at) {
        }
    s.lines.insert(at, r);
}

}  // namespace

QVector<Slip> load(TDataModule6 &dm, int month, int year, int worker) {
    // Uses the module's ADO_DB connection with no statement rewriting.
    return load(dm.ADO_DB, month, year, worker);
}

QVector<Slip> load(const QSqlDatabase &db, int month, int year, int worker,
                   const std::function<QString(const QString &)> &through) {
    // sent passes each complete statement through the rewriter when one is given, after the worker
    // filter is already in the text.
    const auto sent = [&through](const QString &sql) { return through ? through(sql) : sql; };
    DataSet totals(QStringLiteral("slip_totals"));
    totals.setDatabase(db);
    totals.setSql(sent(totalsSql(worker != 0)));
    setMonth(totals, month, year);
    if (worker)
        totals.setParam(QStringLiteral("worker"), worker);
    totals.Open();
    QVector<Slip> slips;
    // at maps a worker key to his slip's index in slips. It is filled from the totals and then
    // used to place each line, so the totals have to be read first.
    QHash<int, int> at;
    // Each field's place is found once, not for every row.
    const auto fieldOf = [](const DataSet &q) {
        // The returned lookup holds q by reference, so it is valid only while that DataSet lives;
        // both are locals of load.
        return [&q](const char *f) { return q.fieldIndex(QString::fromLatin1(f)); };
    };
    const auto t = fieldOf(totals);
    const int tId = t("id"), tFio = t("fio"), tStaff = t("staff"), tTabNo = t("tab_no"),
              tGroups = t("groups"), tPieceHours = t("piece_hours"), tPieceMoney = t("piece_money"),
              tPieceExact = t("piece_exact"), tHourlyHours = t("hourly_hours"),
              tHourlyMoney = t("hourly_money"), tM7777 = t("m7777"), tM7778 = t("m7778"),
              tTotal = t("total"), tDays = t("days"), tHours = t("t_hours");
    for (int r = 0; r < totals.RecordCount(); ++r) {
        const auto v = [&](int f) { return totals.valueAt(r, f); };
        Slip s;
        s.worker = v(tId).toInt();
        s.fio = v(tFio).toString().trimmed();
        s.staff = v(tStaff).toString().trimmed();
        s.tabNo = v(tTabNo).toString().trimmed();
        const QString groups = v(tGroups).toString();
        // string_agg joins the groups with ", ", so splitting on the same separator gives them
        // back; a null or empty value leaves the list empty.
        if (!groups.isEmpty())
            s.groups = groups.split(QStringLiteral(", "));
        s.pieceHours = optional(v(tPieceHours));
        s.pieceMoney = optional(v(tPieceMoney));
        s.pieceMoneyExact = Decimal::fromVariant(v(tPieceExact));
        s.hourlyHours = optional(v(tHourlyHours));
        s.hourlyMoney = optional(v(tHourlyMoney));
        s.maintenance = optional(v(tM7777));
        s.averageRate = optional(v(tM7778));
        // total is never null in the query, because both parts are coalesced to 0 before adding.
        s.total = Decimal::fromVariant(v(tTotal));
        s.days = v(tDays).toInt();
        s.timesheetHours = v(tHours).toLongLong();
        at.insert(s.worker, int(slips.size()));
        slips << s;
    }
    QString text = QString::fromUtf8(LinesSql);
    // The placeholders become the worker condition or vanish, so one text serves both a single
    // worker and every worker.
    text.replace(QStringLiteral("WORKER_S"),
                 worker ? QStringLiteral("and s.w_id=:worker") : QString());
    text.replace(QStringLiteral("WORKER_F"),
                 worker ? QStringLiteral("and f.id_p=:worker") : QString());
    DataSet lines(QStringLiteral("slip_lines"));
    lines.setDatabase(db);
    lines.setSql(sent(text));
    setMonth(lines, month, year);
    if (worker)
        lines.setParam(QStringLiteral("worker"), worker);
    lines.Open();
    const auto l = fieldOf(lines);
    const int lWorker = l("w_id"), lSection = l("section"), lItem = l("item"), lQty = l("qty"),
              lRejects = l("rejects"), lHours = l("hours"), lPaid = l("paid"), lPrice = l("price"),
              lShift = l("shift"), lDate = l("on_date"), lNight = l("night"),
              lDayOff = l("day_off"), lSince = l("since"), lKind = l("kind");
    for (int r = 0; r < lines.RecordCount(); ++r) {
        const auto v = [&](int f) { return lines.valueAt(r, f); };
        const auto it = at.constFind(v(lWorker).toInt());
        // A line whose worker has no row in the totals has no slip and is dropped.
        if (it == at.constEnd())
            continue;
        Slip &s = slips[*it];
        Line l;
        l.section = v(lSection).toInt();
        l.item = v(lItem).toString().trimmed();
        l.qty = optional(v(lQty));
        l.rejects = optional(v(lRejects));
        l.hours = optional(v(lHours));
        l.paid = Decimal::fromVariant(v(lPaid));
        // The line holds as printed: the price it shows times what is paid, to the kopeck with
        // halves up as on a calculator; the month's rounding line takes what the sum differs.
        l.price = Decimal::fromVariant(v(lPrice)).round(4);
        // Example: 33 paid at 90.036 gives 2971.188, kept as 2971.19. Because the price was
        // rounded to four decimals first, the printed factors give this very amount.
        l.amount = (l.paid * l.price).roundHalfUp(2);
        QStringList why;
        const int shift = v(lShift).toInt();
        // Helper and operator lines are grouped per date and shift, so both go into why.
        // Piece-work lines name the shift only when it is not 1, since the query merges shifts 1
        // and 2 into 1. Hourly lines carry shift 0 and get no shift text.
        if (l.section == 2 || l.section == 3) {
            why << v(lDate).toDate().toString(QStringLiteral("dd.MM")) << shiftText(shift);
        } else if (l.section == 1) {
            if (shift != 1)
                why << shiftText(shift);
        }
        l.night = v(lNight).toInt() != 0;
        l.dayOff = v(lDayOff).toInt() != 0;
        if (l.night)
            why << QStringLiteral("ночь");
        if (l.dayOff)
            why << QStringLiteral("выходной");
        l.why = why.join(QStringLiteral(", "));
        // since is the earliest record date of the group, used by explainPrices for the "цена с"
        // text.
        l.since = v(lSince).toDate();
        l.kind = v(lKind).toInt();
        s.lines << l;
    }
    for (Slip &s : slips) {
        // Prices are explained before any rounding line exists, so rounding lines never take part
        // in the comparison.
        explainPrices(s.lines);
        // The average piece rate: how the price of each line was worked out.
        for (Line &l : s.lines)
            if (l.kind == 7778) {
                const rate::PieceWork p{s.pieceMoneyExact, s.pieceHours.value_or(Decimal())};
                const bool night = l.night, dayOff = l.dayOff;
                l.note = rate::averageRateText(p, night, dayOff);
                if (rate::averageRate(p, night, dayOff) != l.price)
                    l.note += QStringLiteral("; в записях %1: ср. сдельная не пересчитана")
                                  .arg(report::localized(priceText(l.price)));
            }
        // Piece rounding comes first: its insertion point is found among the piece lines, and the
        // hourly line is then appended at the end.
        addRounding(s, true, s.pieceMoney);
        addRounding(s, false, s.hourlyMoney);
    }
    return slips;
}

namespace {

using namespace report;

// 190 mm is the width of portrait A4 inside 10 mm margins.
constexpr double Width = 190;
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

QFont arial(int points, bool bold = false, bool italic = false) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QString whole(const std::optional<Decimal> &v) {
    return v ? plain(*v) : QString();
}

// Columns of a line: item, quantity, rejects, hours, paid, price, amount.
struct Col {
    double x, w;
};
// Each column starts where the previous one ends, and the last ends at 160 + 30 = Width; the seven
// entries match ColumnCount.
const Col Cols[] = {{0, 74}, {74, 16}, {90, 12}, {102, 14}, {116, 18}, {134, 26}, {160, 30}};
constexpr int ColCount = ColumnCount;

QStringList titles() {
    return {QStringLiteral("Изделие; операция"),
            QStringLiteral("Кол-во"),
            QStringLiteral("Брак"),
            QStringLiteral("Часы"),
            QStringLiteral("К оплате"),
            QStringLiteral("× Цена"),
            QStringLiteral("= Сумма")};
}

QString itemText(const Line &l) {
    return l.why.isEmpty() ? l.item : l.item + QStringLiteral(" (") + l.why + QLatin1Char(')');
}

// The texts of a line's columns: "33", "", "8", "33", "× 90,036", "= 2971,19".
QStringList lineTexts(const Line &l) {
    // A rounding line shows only its text and amount, so columns 1 to 5 stay empty and the detail
    // band gives its text the width of all of them.
    if (l.rounding)
        return {l.item, {}, {}, {}, {}, {}, masked(l.amount, 2)};
    return {itemText(l),
            whole(l.qty),
            whole(l.rejects),
            whole(l.hours),
            plain(l.paid),
            QStringLiteral("× ") + localized(priceText(l.price)),
            QStringLiteral("= ") + masked(l.amount, 2)};
}

}  // namespace

QString whoText(const Slip &s) {
    // Falls back to the worker's key where he has no personnel number; staff and groups are added
    // only when present.
    QString t =
        QStringLiteral("Таб. № %1").arg(s.tabNo.isEmpty() ? QString::number(s.worker) : s.tabNo);
    if (!s.staff.isEmpty())
        t += QStringLiteral(", ") + s.staff;
    if (!s.groups.isEmpty())
        t += QStringLiteral("; номенкл. группы: ") + s.groups.join(QStringLiteral(", "));
    return t;
}

namespace {
const QString PieceSum = QStringLiteral("Сдельно (табель сделка)");
const QString HourlySum = QStringLiteral("Повременно всего");
}  // namespace

QVector<Printed> printedRows(const Slip &s) {
    QVector<Printed> out;
    const auto add = [&out](Printed::Kind k, QStringList c) {
        while (c.size() < ColumnCount) c << QString();
        out.push_back({k, std::move(c)});
    };
    // Each part: its lines under their section titles, then its sum.
    for (const bool piece : {true, false}) {
        int section = 0;
        bool any = false;
        for (const Line &l : s.lines) {
            if (isPieceWork(l.section) != piece)
                continue;
            any = true;
            // A title is printed each time the section number changes, which relies on the lines
            // of one section being consecutive. The rounding line neither prints a title nor
            // changes the current section.
            if (!l.rounding && l.section != section) {
                section = l.section;
                add(Printed::Section, {sectionTitle(section)});
            }
            add(Printed::Item, lineTexts(l));
            if (!l.note.isEmpty())
                add(Printed::Note, {l.note});
        }
        const auto &sum = piece ? s.pieceMoney : s.hourlyMoney;
        // A part with neither lines nor a sum gets no sum row; a sum without lines is still
        // printed.
        if (!any && !sum)
            continue;
        add(Printed::Sum, {piece ? PieceSum : HourlySum,
                           {},
                           {},
                           whole(piece ? s.pieceHours : s.hourlyHours),
                           {},
                           {},
                           masked(sum.value_or(Decimal()), 2)});
    }
    // The timesheet info and the grand total are printed for every slip, even one with no lines.
    add(Printed::Info, {QStringLiteral("Отработано по табелю: дней %1, часов %2")
                            .arg(s.days)
                            .arg(s.timesheetHours)});
    add(Printed::Total,
        {QStringLiteral("Итого начислено"), {}, {}, {}, {}, {}, masked(s.total, 2)});
    return out;
}

QStringList columnTitles() {
    return titles();
}

QString monthText(int month, int year) {
    // QStringList::value gives an empty name for a month outside 1–12 instead of failing.
    return QStringLiteral("за %1 %2 г.")
        .arg(QStringList{QStringLiteral("январь"), QStringLiteral("февраль"),
                         QStringLiteral("март"), QStringLiteral("апрель"), QStringLiteral("май"),
                         QStringLiteral("июнь"), QStringLiteral("июль"), QStringLiteral("август"),
                         QStringLiteral("сентябрь"), QStringLiteral("октябрь"),
                         QStringLiteral("ноябрь"), QStringLiteral("декабрь")}
                 .value(month - 1))
        .arg(year);
}

namespace {
using Kind = Printed::Kind;
constexpr Kind Section = Printed::Section, Item = Printed::Item, Note = Printed::Note,
               Sum = Printed::Sum, Info = Printed::Info, Total = Printed::Total;
}  // namespace

report::Report build(const QVector<Slip> &slips, int month, int year) {
    Report r;
    r.name =
        QStringLiteral("Расчетные листки за %1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    r.fileName = r.name;
    r.layout = a4(QPageLayout::Portrait, 10);
    // The printed lines, kept by the bands as they are: a row's worker and kind are its
    // report row; its texts and the slip's header are read from here by place, not by name.
    struct Row {
        int slip;
        Kind kind;
        QStringList cells;
    };
    // The rows and headers live in shared vectors captured by the band lambdas, so they stay valid
    // after build returns.
    auto printed = std::make_shared<std::vector<Row>>();
    auto heads = std::make_shared<std::vector<std::pair<QString, QString>>>();  // name, who
    r.rows.setFields({QStringLiteral("w"), QStringLiteral("kind")});
    int slip = -1;
    for (const Slip &s : slips) {
        ++slip;
        heads->emplace_back(s.fio, whoText(s));
        for (Printed &p : printedRows(s)) {
            r.rows.append({s.worker, int(p.kind)});
            printed->push_back({slip, p.kind, std::move(p.cells)});
        }
    }
    const QString when = monthText(month, year);
    Group worker;
    worker.newPage = true;
    // Grouping by slip index rather than worker key starts a new page for every slip.
    worker.key = [printed](int row) { return (*printed)[row].slip; };
    worker.header = [printed, heads, when](Range range) {
        // A slip's header finds its name and who text through the first printed row of its range.
        const auto &[fio, who] = (*heads)[(*printed)[range.begin].slip];
        Band b;
        b.height = 30;
        b.text(0, 0, Width, 8, QStringLiteral("Расчетный листок ") + when, arial(13, true));
        b.text(0, 9, Width, 7, fio, arial(12, true), Left);
        b.text(0, 16, Width, 6, who, arial(9), Left);
        const QStringList t = titles();
        for (int i = 0; i < ColCount; ++i)
            b.text(Cols[i].x, 23, Cols[i].w, 6, t[i], arial(9, true), i ? Right : Left,
                   QColor(230, 230, 230));
        b.line(0, 29.5, Width, 29.5);
        return b;
    };
    r.groups << worker;
    r.detail = [printed](int row) {
        const Row &p = (*printed)[row];
        const Kind kind = p.kind;
        const auto c = [&p](int i) -> const QString & { return p.cells[i]; };
        Band b;
        // Heights in millimetres: 9 for the grand total, 4.5 for notes and 5.5 for the rest.
        b.height = kind == Total ? 9 : kind == Note ? 4.5 : 5.5;
        if (kind == Section || kind == Info) {
            b.text(0, 0.5, Width, 5, c(0), arial(10, kind == Section), Left);
            return b;
        }
        if (kind == Note) {
            b.text(6, 0, Width - 6, 4.5, c(0), arial(8, false, true), Left);
            return b;
        }
        const bool bold = kind != Item;
        const int points = kind == Total ? 12 : 9;
        const double indent = kind == Item ? 3 : 0;
        // A line with only an amount (the rounding) has the room of every column before it; a
        // long item wraps onto a second line rather than shrinking.
        const bool amountOnly =
            c(1).isEmpty() && c(3).isEmpty() && c(4).isEmpty() && c(5).isEmpty();
        // Sum rows without hours and the total row count as amount-only too, so their text gets
        // the 160 mm before the amount column.
        const double itemWidth = amountOnly ? Cols[6].x : Cols[0].w;
        // Past 44 characters, the band grows from 5.5 to 9.5 mm so the item can take a second
        // line.
        if (kind == Item && !amountOnly && c(0).size() > 44)
            b.height = 9.5;
        // The total row is drawn 2 mm down and 3 mm shorter than its band, leaving room under the
        // dotted rule; other rows keep a quarter millimetre above and below.
        const double top = kind == Total ? 2 : 0.25;
        const double height = b.height - (kind == Total ? 3 : 0.5);
        const QFont font = arial(points, bold);
        b.text(indent, top, itemWidth - indent, height, c(0), font, Left);
        for (int i = 1; i < ColCount; ++i)
            b.text(Cols[i].x, top, Cols[i].w, height, c(i), font, Right);
        if (kind == Total || kind == Sum)
            b.line(0, 0.1, Width, 0.1, Qt::DotLine);
        return b;
    };
    r.pageFooter = [](int page) {
        Band b;
        b.height = 6;
        b.text(0, 0, Width, 5, QStringLiteral("Лист %1").arg(page), arial(8), Right);
        return b;
    };
    return r;
}

bool write(ExcelApp &xl, const QVector<Slip> &slips, int month, int year) {
    int row = 1;
    // cell writes at the current row and counts only a return of 1 from WriteCell as success. Each
    // write is chained with &&, so the first failure stops all further writes.
    const auto cell = [&xl, &row](int col, const QString &v, bool text, bool bold) {
        return WriteCell(xl, 1, col, row, v, text, true, bold) == 1;
    };
    // The title gives the month as MM.YYYY, for example 03.2024.
    const QString when = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    // An absent quantity, reject count or hours value leaves its cell empty; numbers are written
    // as Decimal text without passing through localized.
    const auto num = [](const std::optional<Decimal> &v) { return v ? v->toString() : QString(); };
    const QStringList head{QStringLiteral("Изделие; операция"),
                           QStringLiteral("Кол-во"),
                           QStringLiteral("Брак"),
                           QStringLiteral("Часы"),
                           QStringLiteral("К оплате"),
                           QStringLiteral("Цена"),
                           QStringLiteral("Сумма")};
    for (const Slip &s : slips) {
        bool ok = cell(1, QStringLiteral("Расчетный листок за ") + when, true, true) &&
                  cell(2, s.fio, true, true) && cell(4, whoText(s), true, false);
        ++row;
        for (int i = 0; i < ColCount && ok; ++i) ok = cell(i + 1, head[i], true, true);
        ++row;
        for (const bool piece : {true, false}) {
            int section = 0;
            bool any = false;
            for (const Line &l : s.lines) {
                // Checked at the top of each line, so a failure in the previous line ends the
                // export before more rows are written.
                if (!ok)
                    return false;
                if (isPieceWork(l.section) != piece)
                    continue;
                any = true;
                if (!l.rounding && l.section != section) {
                    section = l.section;
                    ok = cell(1, sectionTitle(section), true, true);
                    ++row;
                }
                if (l.rounding) {
                    ok = ok && cell(1, l.item, true, false) &&
                         cell(7, l.amount.toString(2), false, false);
                } else {
                    ok = ok && cell(1, itemText(l), true, false) &&
                         cell(2, num(l.qty), false, false) &&
                         cell(3, num(l.rejects), false, false) &&
                         cell(4, num(l.hours), false, false) &&
                         cell(5, l.paid.toString(), false, false) &&
                         cell(6, priceText(l.price), false, false) &&
                         cell(7, l.amount.toString(2), false, false);
                }
                ++row;
                if (!l.note.isEmpty()) {
                    ok = ok && cell(1, l.note, true, false);
                    ++row;
                }
            }
            const auto &sum = piece ? s.pieceMoney : s.hourlyMoney;
            if (!any && !sum)
                continue;
            ok = ok && cell(1, piece ? PieceSum : HourlySum, true, true) &&
                 cell(7, sum.value_or(Decimal()).toString(2), false, true);
            ++row;
        }
        ok = ok && cell(1, QStringLiteral("Итого начислено"), true, true) &&
             cell(7, s.total.toString(2), false, true);
        ++row;
        // Days and hours go on separate rows here, while the printed slip shows them in one info
        // line.
        ok = ok && cell(1, QStringLiteral("Дней по табелю"), true, false) &&
             cell(2, QString::number(s.days), false, false);
        ++row;
        ok = ok && cell(1, QStringLiteral("Часов по табелю"), true, false) &&
             cell(2, QString::number(s.timesheetHours), false, false);
        // One blank row separates consecutive slips.
        row += 2;
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace payslip
