#include "reports/pay_slip.h"

#include <QDate>

#include "data/data_module.h"
#include "data/dataset.h"
#include "reports/report_values.h"
#include "timesheets/spreadsheet_export.h"
#include "timesheets/timesheet_sql.h"

#include <QRegularExpression>

namespace payslip {

namespace {

// The lines of the month per worker: piece work by product, operation and price; helpers' rows
// by the product served; operators' rows by kind; hourly entries by kind, night, day off and
// price. The journal's money is worked out as the timesheets work it out.
const char *const LinesSql = R"(
select s.w_id, 1 as section, coalesce(iz.marka,'') || '; ' || coalesce(vo.vid,'') as item,
  sum(s.kol_vo) as qty, sum(s.brak) as rejects, s.cena::numeric as price, sum(s.time) as hours,
  sum((s.kol_vo-s.brak)*s.cena)::numeric(15,2) as amount
from accounts_dep.smena s
left join accounts_dep.izdel iz on iz.id=s.i_id
left join accounts_dep.oper o on o.id=s.o_id
left join accounts_dep.vid_oper vo on vo.id=o.vid
where s.data<:d_date1 and s.data>=:d_date2 and s.o_id not in (7779, 7780, 7781) WORKER_S
group by s.w_id, iz.marka, vo.vid, s.cena
union all
select s.w_id, 2, coalesce(iz.marka,''), null, null, null, sum(s.time),
  sum((s.kol_vo-s.brak)*s.cena)::numeric(15,2)
from accounts_dep.smena s
left join accounts_dep.izdel iz on iz.id=s.i_id
where s.data<:d_date1 and s.data>=:d_date2 and s.o_id=7779 WORKER_S
group by s.w_id, iz.marka
union all
select s.w_id, 3, coalesce(vo.vid,''), null, null, null, sum(s.time),
  sum((s.kol_vo-s.brak)*s.cena)::numeric(15,2)
from accounts_dep.smena s
left join accounts_dep.oper o on o.id=s.o_id
left join accounts_dep.vid_oper vo on vo.id=o.vid
where s.data<:d_date1 and s.data>=:d_date2 and s.o_id in (7780, 7781) WORKER_S
group by s.w_id, vo.vid
union all
select f.id_p::integer, 4, coalesce(vo.vid,'') ||
  case when f.i_night<>0 then ', ночь' else '' end ||
  case when f.i_holiday<>0 then ', выходной' else '' end,
  null, null, f.price, sum(f.cnt), sum(f.cnt*f.price)::numeric(15,2)
from accounts_dep.fatigue f
left join accounts_dep.vid_oper vo on vo.id=f.id_o
where f.d_date<:d_date1 and f.d_date>=:d_date2 WORKER_F
group by f.id_p, vo.vid, f.i_night, f.i_holiday, f.price
order by 1, 2, 3, 6)";

// The totals of every worker of the month from the timesheets' own sums: the journal summed
// per worker as the piece-work timesheet sums it, the hourly entries as the hourly and general
// modes sum them, and the days and hours of his timesheet rows.
QString totalsSql(bool oneWorker) {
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
               "t as (select h.w_id, ") +
           days.join(QLatin1Char('+')) + QStringLiteral(" as days, ") +
           hours.join(QLatin1Char('+')) +
           QStringLiteral(
               " as hours\n  from accounts_dep.h_tabel h where h.year=:i_year and "
               "h.month=:i_month group by h.w_id)\n"
               "select p.id, p.s_caption as fio, s.hours as piece_hours, "
               "s.money::numeric(10,2) as piece_money,\n"
               "f.hours as hourly_hours, f.money::numeric(10,2) as hourly_money, "
               "f.m7777::numeric(10,2) as m7777, f.m7778::numeric(10,2) as m7778,\n"
               "coalesce(s.money::numeric(10,2),0)+coalesce(f.money::numeric(10,2),0) as total, "
               "t.days, t.hours as t_hours\n"
               "from cmn_contractor.person p\n"
               "left join s on s.w_id=p.id left join f on f.id_p=p.id left join t on "
               "t.w_id=p.id\n"
               "where (s.w_id is not null or f.id_p is not null or t.w_id is not null)") +
           (oneWorker ? QStringLiteral(" and p.id=:worker") : QString()) +
           QStringLiteral("\norder by p.s_caption, p.id");
}

std::optional<Decimal> optional(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    return Decimal::fromVariant(v);
}

void setMonth(DataSet &q, int month, int year) {
    const QDate start(year, month, 1);
    q.setParam(QStringLiteral("d_date2"), start);
    q.setParam(QStringLiteral("d_date1"), start.addMonths(1));
    q.setParam(QStringLiteral("i_month"), month);
    q.setParam(QStringLiteral("i_year"), year);
}

}  // namespace

QString sectionTitle(int section) {
    switch (section) {
        case 1: return QStringLiteral("Сдельная работа");
        case 2: return QStringLiteral("Подсобные работы");
        case 3: return QStringLiteral("Оператор");
        case 4: return QStringLiteral("Повременная работа");
    }
    return {};
}

QVector<Slip> load(TDataModule6 &dm, int month, int year, int worker) {
    return load(dm.ADO_DB, month, year, worker);
}

QVector<Slip> load(const QSqlDatabase &db, int month, int year, int worker) {
    DataSet totals(QStringLiteral("slip_totals"));
    totals.setDatabase(db);
    totals.setSql(totalsSql(worker != 0));
    setMonth(totals, month, year);
    if (worker) totals.setParam(QStringLiteral("worker"), worker);
    totals.Open();
    QVector<Slip> slips;
    QHash<int, int> at;
    for (int r = 0; r < totals.RecordCount(); ++r) {
        const auto v = [&](const char *f) { return totals.value(r, QString::fromLatin1(f)); };
        Slip s;
        s.worker = v("id").toInt();
        s.fio = v("fio").toString().trimmed();
        s.pieceHours = optional(v("piece_hours"));
        s.pieceMoney = optional(v("piece_money"));
        s.hourlyHours = optional(v("hourly_hours"));
        s.hourlyMoney = optional(v("hourly_money"));
        s.maintenance = optional(v("m7777"));
        s.averageRate = optional(v("m7778"));
        s.total = Decimal::fromVariant(v("total"));
        s.days = v("days").toInt();
        s.timesheetHours = v("t_hours").toLongLong();
        at.insert(s.worker, slips.size());
        slips << s;
    }
    QString text = QString::fromUtf8(LinesSql);
    text.replace(QStringLiteral("WORKER_S"), worker ? QStringLiteral("and s.w_id=:worker") : QString());
    text.replace(QStringLiteral("WORKER_F"), worker ? QStringLiteral("and f.id_p=:worker") : QString());
    DataSet lines(QStringLiteral("slip_lines"));
    lines.setDatabase(db);
    lines.setSql(text);
    setMonth(lines, month, year);
    if (worker) lines.setParam(QStringLiteral("worker"), worker);
    lines.Open();
    for (int r = 0; r < lines.RecordCount(); ++r) {
        const auto v = [&](const char *f) { return lines.value(r, QString::fromLatin1(f)); };
        const auto it = at.constFind(v("w_id").toInt());
        if (it == at.constEnd()) continue;
        Line l;
        l.section = v("section").toInt();
        l.item = v("item").toString().trimmed();
        l.qty = optional(v("qty"));
        l.rejects = optional(v("rejects"));
        l.price = optional(v("price"));
        l.hours = optional(v("hours"));
        l.amount = optional(v("amount"));
        slips[*it].lines << l;
    }
    return slips;
}

namespace {

using namespace report;

constexpr double Width = 190;
constexpr Qt::Alignment Left = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment Right = Qt::AlignRight | Qt::AlignVCenter;

QFont arial(int points, bool bold = false) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(bold);
    return f;
}

QString money(const std::optional<Decimal> &v) { return v ? masked(*v, 2) : QString(); }
QString whole(const std::optional<Decimal> &v) { return v ? plain(*v) : QString(); }

// Columns of a line: item, quantity, rejects, price, hours, amount.
struct Col {
    double x, w;
};
const Col Cols[] = {{0, 88}, {88, 18}, {106, 16}, {122, 22}, {144, 16}, {160, 30}};

// One report row per printed line of a slip: its kind and its texts.
enum Kind { Section, Item, Sum, Info, Total };

}  // namespace

report::Report build(const QVector<Slip> &slips, int month, int year) {
    Report r;
    r.layout = a4(QPageLayout::Portrait, 10);
    r.rows.setFields({QStringLiteral("w"), QStringLiteral("fio"), QStringLiteral("kind"),
                      QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"),
                      QStringLiteral("c3"), QStringLiteral("c4"), QStringLiteral("c5")});
    const auto add = [&r](const Slip &s, Kind k, const QStringList &c) {
        QVector<QVariant> row{s.worker, s.fio, int(k)};
        for (int i = 0; i < 6; ++i) row << (i < c.size() ? c.at(i) : QString());
        r.rows.append(row);
    };
    for (const Slip &s : slips) {
        int section = 0;
        for (const Line &l : s.lines) {
            if (l.section != section) {
                section = l.section;
                add(s, Section, {sectionTitle(section)});
            }
            add(s, Item, {l.item, whole(l.qty), whole(l.rejects), money(l.price), whole(l.hours),
                          money(l.amount)});
        }
        add(s, Sum, {QStringLiteral("Сдельно (табель сделка)"), {}, {}, {}, whole(s.pieceHours),
                     money(s.pieceMoney)});
        add(s, Sum, {QStringLiteral("Хоз. работы"), {}, {}, {}, {}, money(s.maintenance)});
        add(s, Sum, {QStringLiteral("Ср. сдельная"), {}, {}, {}, {}, money(s.averageRate)});
        add(s, Sum, {QStringLiteral("Повременно всего"), {}, {}, {}, whole(s.hourlyHours),
                     money(s.hourlyMoney)});
        add(s, Info, {QStringLiteral("Отработано по табелю: дней %1, часов %2")
                          .arg(s.days)
                          .arg(s.timesheetHours)});
        add(s, Total, {QStringLiteral("Итого начислено"), {}, {}, {}, {}, masked(s.total, 2)});
    }
    const QString when = QStringLiteral("за %1 %2 г.").arg(
        QStringList{QStringLiteral("январь"), QStringLiteral("февраль"), QStringLiteral("март"),
                    QStringLiteral("апрель"), QStringLiteral("май"), QStringLiteral("июнь"),
                    QStringLiteral("июль"), QStringLiteral("август"), QStringLiteral("сентябрь"),
                    QStringLiteral("октябрь"), QStringLiteral("ноябрь"),
                    QStringLiteral("декабрь")}.value(month - 1)).arg(year);
    const Rows rows = r.rows;  // the bands keep their own copy: the report is handed on
    Group worker;
    worker.newPage = true;
    worker.key = [rows](int row) { return rows.value(row, QStringLiteral("w")); };
    worker.header = [rows, when](Range range) {
        Band b;
        b.height = 24;
        b.text(0, 0, Width, 8, QStringLiteral("Расчетный листок ") + when, arial(13, true));
        b.text(0, 9, Width, 7, rows.value(range.begin, QStringLiteral("fio")).toString(),
               arial(12, true), Left);
        const QStringList titles{QStringLiteral("Изделие; операция"), QStringLiteral("Кол-во"),
                                 QStringLiteral("Брак"), QStringLiteral("Цена"),
                                 QStringLiteral("Часы"), QStringLiteral("Сумма")};
        for (int i = 0; i < 6; ++i)
            b.text(Cols[i].x, 17, Cols[i].w, 6, titles[i], arial(9, true), i ? Right : Left,
                   QColor(230, 230, 230));
        b.line(0, 23.5, Width, 23.5);
        return b;
    };
    r.groups << worker;
    r.detail = [rows](int row) {
        const int kind = rows.value(row, QStringLiteral("kind")).toInt();
        const auto c = [&](int i) { return rows.value(row, QStringLiteral("c%1").arg(i)).toString(); };
        Band b;
        b.height = kind == Total ? 9 : 5.5;
        if (kind == Section || kind == Info) {
            b.text(0, 0.5, Width, 5, c(0), arial(10, kind == Section), Left);
            return b;
        }
        const bool bold = kind != Item;
        const int points = kind == Total ? 12 : 9;
        for (int i = 0; i < 6; ++i)
            b.text(Cols[i].x + (i == 0 && kind == Item ? 3 : 0), kind == Total ? 2 : 0.25,
                   Cols[i].w - (i == 0 && kind == Item ? 3 : 0), kind == Total ? 6 : 5, c(i),
                   arial(points, bold), i ? Right : Left);
        if (kind == Total) b.line(0, 1, Width, 1);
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
    const auto cell = [&xl, &row](int col, const QString &v, bool text, bool bold) {
        return WriteCell(xl, 1, col, row, v, text, true, bold) == 1;
    };
    const QString when = QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
    const auto num = [](const std::optional<Decimal> &v, int decimals) {
        return v ? v->round(decimals).toString(decimals) : QString();
    };
    for (const Slip &s : slips) {
        bool ok = cell(1, QStringLiteral("Расчетный листок за ") + when, true, true) &&
                  cell(2, s.fio, true, true);
        ++row;
        const QStringList titles{QStringLiteral("Изделие; операция"), QStringLiteral("Кол-во"),
                                 QStringLiteral("Брак"), QStringLiteral("Цена"),
                                 QStringLiteral("Часы"), QStringLiteral("Сумма")};
        for (int i = 0; i < 6 && ok; ++i) ok = cell(i + 1, titles[i], true, true);
        ++row;
        int section = 0;
        for (const Line &l : s.lines) {
            if (!ok) return false;
            if (l.section != section) {
                section = l.section;
                ok = cell(1, sectionTitle(section), true, true);
                ++row;
            }
            ok = ok && cell(1, l.item, true, false) && cell(2, num(l.qty, 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))), false, false) &&
                 cell(3, num(l.rejects, 0), false, false) && cell(4, num(l.price, 2), false, false) &&
                 cell(5, num(l.hours, 0), false, false) && cell(6, num(l.amount, 2), false, false);
            ++row;
        }
        const std::pair<QString, std::optional<Decimal>> sums[] = {
            {QStringLiteral("Сдельно (табель сделка)"), s.pieceMoney},
            {QStringLiteral("Хоз. работы"), s.maintenance},
            {QStringLiteral("Ср. сдельная"), s.averageRate},
            {QStringLiteral("Повременно всего"), s.hourlyMoney},
            {QStringLiteral("Итого начислено"), s.total}};
        for (const auto &[title, v] : sums) {
            ok = ok && cell(1, title, true, true) && cell(6, num(v, 2), false, true);
            ++row;
        }
        ok = ok && cell(1, QStringLiteral("Дней по табелю"), true, false) &&
             cell(2, QString::number(s.days), false, false);
        ++row;
        ok = ok && cell(1, QStringLiteral("Часов по табелю"), true, false) &&
             cell(2, QString::number(s.timesheetHours), false, false);
        row += 2;
        if (!ok) return false;
    }
    return true;
}

}  // namespace payslip
