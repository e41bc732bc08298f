/*
 * Builds the unified T-13 timesheet of one month. load reads the selected workers and their
 * per-day cells from the server, adds the work calendar's days off, and folds everything into a
 * Sheet. build renders that Sheet as a banded landscape report and write puts it into an open
 * workbook. Both lay out each worker the same way: a code line and an hours line for days 1–15,
 * then two more for days 16–31, followed by the half and month totals and the absences.
 */
#include "rules/reports/t13.h"

#include <QDate>
#include <QHash>

#include "data/dataset.h"
#include "data/work_calendar.h"
#include "output/spreadsheet_export.h"
#include "rules/month_year.h"

namespace t13 {

namespace {

const char *const DepartmentsSql =
    "select distinct btrim(s_staffpos_hl) as dept from accounts_dep.person\n"
    "where coalesce(btrim(s_staffpos_hl), '') <> '' order by 1";

// Workers with anything in the month or employed in it (by their hiring and dismissal), of the
// department or of all.
const char *const WorkersSql = R"(
select p.id, btrim(coalesce(p.fio, '')) as fio, coalesce(p.tab_no, '') as tab_no,
       btrim(coalesce(p.s_staffpos_hl, '')) as staff, p.d_hire, p.d_fire
from accounts_dep.person p
where (p.id in (select c.w_id from accounts_dep.t13_cells(:y::integer, :m::integer) c)
       or ((p.d_hire is not null or p.d_fire is not null)
           and coalesce(p.d_hire, :d1::date) < :d2::date
           and coalesce(p.d_fire, :d1b::date) >= :d1c::date))
  and (coalesce(:dept::text, '') = ''
       or btrim(coalesce(p.s_staffpos_hl, '')) = coalesce(:dept2::text, ''))
order by p.fio, p.id)";

const char *const CellsSql =
    "select w_id, day, code, hours from accounts_dep.t13_cells(:y::integer, :m::integer)\n"
    "order by w_id, day, ord, code";

// Formats an hours value with a decimal comma and no trailing zeros: "8.50" becomes "8,5" and
// "8.00" becomes "8".
QString number(const QVariant &v) {
    // Hours are whole in the timesheet's cells; a fraction keeps its decimal comma.
    QString t = v.toString();
    // Zeros are trimmed only after a decimal point, so a whole value such as "10" keeps its zero.
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.')))
            t.chop(1);
    }
    return t.replace(QLatin1Char('.'), QLatin1Char(','));
}

}  // namespace

// Each absence becomes "code days", in first-seen order, joined by commas; an empty list gives an
// empty string.
QString Worker::absencesText() const {
    QStringList parts;
    for (const Absence &a : absences) parts << QStringLiteral("%1 %2").arg(a.code).arg(a.days);
    return parts.join(QStringLiteral(", "));
}

// Returns the trimmed, non-empty, distinct department names in sorted order, one per row of the
// statement.
QStringList departments(const QSqlDatabase &db) {
    DataSet q(QStringLiteral("t13_departments"));
    q.setDatabase(db);
    q.setSql(QString::fromUtf8(DepartmentsSql));
    q.Open();
    QStringList out;
    for (int r = 0; r < q.RecordCount(); ++r) out << q.valueAt(r, 0).toString();
    return out;
}

// Workers are read first and indexed by id, so every cell row can find its worker with one hash
// lookup; the cells are then folded into that worker's days.
Sheet load(const QSqlDatabase &db, int month, int year, const QString &department) {
    Sheet s;
    s.month = month;
    s.year = year;
    s.department = department.trimmed();
    // next is the exclusive end of the month; daysInMonth bounds every later day loop and the
    // check on cell days.
    const QDate first(year, month, 1), next = first.addMonths(1);
    s.daysInMonth = first.daysInMonth();

    DataSet w(QStringLiteral("t13_workers"));
    w.setDatabase(db);
    w.setSql(QString::fromUtf8(WorkersSql));
    w.setParam(QStringLiteral("y"), year);
    w.setParam(QStringLiteral("m"), month);
    // The statement names each placeholder once, so the first day is bound under three names and
    // the department under two.
    w.setParam(QStringLiteral("d1"), first);
    w.setParam(QStringLiteral("d1b"), first);
    w.setParam(QStringLiteral("d1c"), first);
    w.setParam(QStringLiteral("d2"), next);
    w.setParam(QStringLiteral("dept"), s.department);
    w.setParam(QStringLiteral("dept2"), s.department);
    w.Open();

    DataSet c(QStringLiteral("t13_cells"));
    c.setDatabase(db);
    c.setSql(QString::fromUtf8(CellsSql));
    c.setParam(QStringLiteral("y"), year);
    c.setParam(QStringLiteral("m"), month);
    c.Open();

    // Indexed by day minus one; only the first daysInMonth entries are read.
    const std::array<bool, 31> dayOff = workcal::daysOff(db, year, month);

    QHash<int, int> at;  // worker key -> index
    for (int r = 0; r < w.RecordCount(); ++r) {
        Worker x;
        x.id = w.valueAt(r, 0).toInt();
        x.fio = w.valueAt(r, 1).toString();
        x.tabNo = w.valueAt(r, 2).toString().trimmed();
        x.staff = w.valueAt(r, 3).toString();
        // The index is taken before append, so it equals the worker's position in s.workers.
        at.insert(x.id, s.workers.size());
        s.workers.append(x);
    }
    for (int r = 0; r < c.RecordCount(); ++r) {
        const auto it = at.constFind(c.valueAt(r, 0).toInt());
        const int day = c.valueAt(r, 1).toInt();
        // Skips cells of workers outside the selection, for example of another department, and
        // days outside 1..daysInMonth.
        if (it == at.constEnd() || day < 1 || day > s.daysInMonth)
            continue;
        Worker &x = s.workers[*it];
        Day &d = x.days[size_t(day - 1)];
        const QString code = c.valueAt(r, 2).toString().trimmed();
        const QVariant hours = c.valueAt(r, 3);
        d.codes << code;
        // A cell with hours is a work code: its formatted hours go next to its code and its value
        // adds to the total of the day's half.
        if (!hours.isNull()) {
            d.hours << number(hours);
            x.halfHours[size_t(halfOf(day))] += hours.toLongLong();
            continue;
        }
        // A cell without hours is an absence. Each such cell adds one day to its code's count, and
        // a new code is appended, so absences keep first-seen order.
        auto a = std::find_if(x.absences.begin(), x.absences.end(),
                              [&code](const Absence &y) { return y.code == code; });
        if (a == x.absences.end())
            x.absences.append({code, 1});
        else
            ++a->days;
    }
    // Days worked; the days off of the calendar within the worker's employment show В.
    for (int r = 0; r < w.RecordCount(); ++r) {
        // s.workers was filled from w in row order, so row r of w still holds this worker's hiring
        // and dismissal dates.
        Worker &x = s.workers[r];
        const QDate hired = w.valueAt(r, 4).toDate(), fired = w.valueAt(r, 5).toDate();
        for (int day = 1; day <= s.daysInMonth; ++day) {
            Day &d = x.days[size_t(day - 1)];
            // Any hours on the day count it once as worked, so two work codes of 4 and 4 hours
            // still add one day.
            if (d.worked())
                ++x.halfDays[size_t(halfOf(day))];
            const QDate date(year, month, day);
            const bool employed =
                (hired.isNull() || date >= hired) && (fired.isNull() || date <= fired);
            // В is added only to a day without codes that the calendar marks off and that lies
            // within hiring and dismissal, both ends inclusive. A missing date leaves that side
            // open.
            if (d.codes.isEmpty() && dayOff[size_t(day - 1)] && employed)
                d.codes << QStringLiteral("В");
        }
    }
    return s;
}

namespace {

// Columns in millimetres across the 277 mm of a landscape A4 page inside its margins.
constexpr double NoX = 0, NoW = 8;
constexpr double NameX = 8, NameW = 50;
constexpr double TabX = 58, TabW = 14;
// Sixteen day columns per half: days 1–15 plus a crossed-out cell in the first line, and days
// 16–31 in the second.
constexpr double DaysX = 72, DayW = 8.5;  // 16 columns a half
// 72 + 16 × 8.5 = 208 mm. The month column then starts at 224, and the absences run from 242 to
// the 277 mm edge, 35 mm wide.
constexpr double HalfX = DaysX + 16 * DayW, HalfW = 16;
constexpr double MonthX = HalfX + HalfW, MonthW = 18;
constexpr double AbsX = MonthX + MonthW, AbsW = 277 - AbsX;
constexpr double Right = 277;
constexpr double Line = 4.5;

// Every band of the form uses this font family, in the given size.
QFont font(int points, bool bold = false) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(bold);
    return f;
}

// The lines between the columns; those between the days from daysTop down.
void verticals(report::Band &b, double height, double daysTop = 0) {
    // The column borders run the full height. Day separators start at daysTop, so in the header
    // they stay below the title that spans all day columns.
    for (double x : {NoX, NameX, TabX, DaysX, HalfX, MonthX, AbsX, Right}) b.line(x, 0, x, height);
    for (int i = 1; i < 16; ++i) b.line(DaysX + i * DayW, daysTop, DaysX + i * DayW, height);
}

QString periodText(const Sheet &s) {
    const QDate first(s.year, s.month, 1);
    return QStringLiteral("Отчетный период: с %1 по %2")
        .arg(first.toString(QStringLiteral("dd.MM.yyyy")),
             first.addDays(s.daysInMonth - 1).toString(QStringLiteral("dd.MM.yyyy")));
}

QString departmentText(const Sheet &s) {
    return QStringLiteral("Подразделение: ") +
           (s.department.isEmpty() ? QStringLiteral("все подразделения") : s.department);
}

}  // namespace

// The report's rows carry only each worker's id, one row per worker in sheet order. The detail
// band gets the row index and looks the worker up in its own copy of the sheet.
report::Report build(const Sheet &sheet) {
    using namespace report;
    Report r;
    r.layout = a4(QPageLayout::Landscape, 10);
    r.rows.setFields({QStringLiteral("id")});
    for (const Worker &w : sheet.workers) r.rows.append({w.id});
    r.repeatHeader = true;
    const QString monthText = monthyear::monthName(sheet.month) + QLatin1Char(' ') +
                              QString::number(sheet.year) + QStringLiteral(" г.");

    // The bands capture the sheet by value, so the report does not depend on the caller's Sheet
    // staying alive.
    r.title = [sheet, monthText] {
        Band b;
        b.height = 16;
        b.text(0, 0, Right, 6,
               QStringLiteral("ТАБЕЛЬ УЧЕТА РАБОЧЕГО ВРЕМЕНИ (форма Т-13) за ") + monthText,
               font(11, true), Qt::AlignLeft | Qt::AlignVCenter);
        b.text(0, 6, 160, 5, departmentText(sheet), font(9), Qt::AlignLeft | Qt::AlignVCenter);
        b.text(0, 11, 160, 5, periodText(sheet), font(9), Qt::AlignLeft | Qt::AlignVCenter);
        return b;
    };

    r.header = [](Range) {
        Band b;
        b.height = 15;
        const QFont f = font(7, true);
        b.text(NoX, 0, NoW, 15, QStringLiteral("№"), f);
        b.text(NameX, 0, NameW, 15, QStringLiteral("Фамилия, инициалы, должность"), f);
        b.text(TabX, 0, TabW, 15, QStringLiteral("Таб. №"), f);
        b.text(DaysX, 0, 16 * DayW, 6,
               QStringLiteral("Отметки о явках и неявках на работу по числам месяца"), f);
        // The header mirrors the detail's two lines: 1–15 and X on the first, 16–31 on the second.
        for (int i = 0; i < 16; ++i) {
            b.text(DaysX + i * DayW, 6, DayW, Line,
                   i < 15 ? QString::number(i + 1) : QStringLiteral("X"), f);
            b.text(DaysX + i * DayW, 6 + Line, DayW, Line, QString::number(i + 16), f);
        }
        b.text(HalfX, 0, HalfW, 15, QStringLiteral("За половину месяца: дни, часы"), f);
        b.text(MonthX, 0, MonthW, 15, QStringLiteral("За месяц: дни, часы"), f);
        b.text(AbsX, 0, AbsW, 15, QStringLiteral("Неявки по причинам: код, дни"), f);
        b.line(0, 0, Right, 0);
        b.line(DaysX, 6, HalfX, 6);
        b.line(DaysX, 6 + Line, HalfX, 6 + Line);
        b.line(0, 15, Right, 15);
        verticals(b, 15, 6);
        return b;
    };

    r.detail = [sheet](int row) {
        Band b;
        b.height = 4 * Line;
        const Worker &w = sheet.workers[row];
        const QFont f = font(7), bold = font(7, true);
        const auto left = Qt::AlignLeft | Qt::AlignVCenter;
        b.text(NoX, 0, NoW, 4 * Line, QString::number(row + 1), f);
        b.text(NameX, 0, NameW, 2 * Line, w.fio, bold, left);
        b.text(NameX, 2 * Line, NameW, 2 * Line, w.staff, f, left);
        b.text(TabX, 0, TabW, 4 * Line, w.tabNo, f);
        for (int half = 0; half < 2; ++half) {
            const double top = half * 2 * Line;
            for (int i = 0; i < 16; ++i) {
                // In the first half i = 0..14 gives days 1–15 and i = 15 is the X cell; in the
                // second half i = 0..15 gives days 16–31. Days past the month's end are also
                // crossed, so a 28-day month shows X for 29–31.
                const int day = half * 15 + i + 1;
                const double x = DaysX + i * DayW;
                if ((half == 0 && i == 15) || day > sheet.daysInMonth) {
                    b.text(x, top, DayW, 2 * Line, QStringLiteral("X"), f);
                    continue;
                }
                const Day &d = w.days[size_t(day - 1)];
                b.text(x, top, DayW, Line, d.codeText(), f);
                b.text(x, top + Line, DayW, Line, d.hoursText(), f);
                // A dotted rule separates the code line from the hours line of each day.
                b.line(x, top + Line, x + DayW, top + Line, Qt::DotLine);
            }
            b.text(HalfX, top, HalfW, Line, QString::number(w.halfDays[size_t(half)]), f);
            b.text(HalfX, top + Line, HalfW, Line, QString::number(w.halfHours[size_t(half)]), f);
            b.line(HalfX, top + Line, MonthX, top + Line, Qt::DotLine);
        }
        b.text(MonthX, 0, MonthW, 2 * Line, QString::number(w.monthDays()), bold);
        b.text(MonthX, 2 * Line, MonthW, 2 * Line, QString::number(w.monthHours()), bold);
        b.text(AbsX, 0, AbsW, 4 * Line, w.absencesText(), f, left);
        // A solid rule between the two halves, drawn across the day columns and the half and month
        // totals.
        b.line(DaysX, 2 * Line, MonthX + MonthW, 2 * Line);
        b.line(0, 4 * Line, Right, 4 * Line);
        verticals(b, 4 * Line);
        return b;
    };

    r.pageFooter = [](int page) {
        Band b;
        b.height = 6;
        b.text(Right - 30, 0, 30, 6, QString::number(page), font(9),
               Qt::AlignRight | Qt::AlignVCenter);
        return b;
    };
    r.name = QStringLiteral("Табель Т-13 за ") + monthText;
    // The month is zero-padded to two digits, so month 3 gives "03." before the year.
    r.fileName = QStringLiteral("Табель Т-13 за %1.%2")
                     .arg(sheet.month, 2, 10, QLatin1Char('0'))
                     .arg(sheet.year);
    return r;
}

// cell writes to sheet 1 and fails only when WriteCell returns -1. Every write is chained through
// ok, so the first failure stops all later writes and write returns false.
bool write(ExcelApp &xl, const Sheet &sheet) {
    const auto cell = [&xl](int col, int row, const QString &v, bool text, bool bold) {
        return WriteCell(xl, 1, col, row, v, text, true, bold) != -1;
    };
    const QString monthText =
        monthyear::monthName(sheet.month) + QLatin1Char(' ') + QString::number(sheet.year);
    bool ok = cell(1, 1, QStringLiteral("Табель учета рабочего времени (форма Т-13), ") + monthText,
                   true, true) &&
              cell(1, 2, departmentText(sheet), true, false) &&
              cell(1, 3, periodText(sheet), true, false);
    // Header: A №, B name, C personnel number, D position, E..T the 16 day columns, U and V the
    // half's days and hours, W and X the month's, Y the absences.
    const QStringList titles{QStringLiteral("№"), QStringLiteral("Фамилия И.О."),
                             QStringLiteral("Таб. №"), QStringLiteral("Должность")};
    // Row 5 takes the titles of columns 1–4.
    for (int i = 0; ok && i < titles.size(); ++i) ok = cell(i + 1, 5, titles[i], true, true);
    // Columns 5–20 are the day columns, with two header rows (5 and 6) like the printed header.
    for (int i = 0; ok && i < 16; ++i) {
        ok = cell(5 + i, 5, i < 15 ? QString::number(i + 1) : QStringLiteral("X"), true, true) &&
             cell(5 + i, 6, QString::number(i + 16), true, true);
    }
    const QStringList totals{QStringLiteral("Дни"), QStringLiteral("Часы"),
                             QStringLiteral("Дни за месяц"), QStringLiteral("Часы за месяц"),
                             QStringLiteral("Неявки (код, дни)")};
    // Columns 21–25 take the totals and the absences.
    for (int i = 0; ok && i < totals.size(); ++i) ok = cell(21 + i, 5, totals[i], true, true);
    // Workers start at row 7 with four rows each: row and row+1 for the first half, row+2 and
    // row+3 for the second.
    int row = 7;
    for (int n = 0; ok && n < sheet.workers.size(); ++n, row += 4) {
        const Worker &w = sheet.workers[n];
        ok = cell(1, row, QString::number(n + 1), false, false) &&
             cell(2, row, w.fio, true, true) && cell(3, row, w.tabNo, true, false) &&
             cell(4, row, w.staff, true, false);
        for (int half = 0; ok && half < 2; ++half) {
            const int top = row + 2 * half;
            for (int i = 0; ok && i < 16; ++i) {
                const int day = half * 15 + i + 1;
                if ((half == 0 && i == 15) || day > sheet.daysInMonth) {
                    ok = cell(5 + i, top, QStringLiteral("X"), true, false);
                    continue;
                }
                const Day &d = w.days[size_t(day - 1)];
                // One code's hours are a number; several ("4/4") stay text.
                ok = cell(5 + i, top, d.codeText(), true, false) &&
                     cell(5 + i, top + 1, d.hoursText(), d.hours.size() > 1, false);
            }
            // The half's days go in column 21 on the code row, its hours in column 22 on the hours
            // row below.
            ok = ok && cell(21, top, QString::number(w.halfDays[size_t(half)]), false, false) &&
                 cell(22, top + 1, QString::number(w.halfHours[size_t(half)]), false, false);
        }
        // The month totals and the absences go on the worker's first row only.
        ok = ok && cell(23, row, QString::number(w.monthDays()), false, true) &&
             cell(24, row, QString::number(w.monthHours()), false, true) &&
             cell(25, row, w.absencesText(), true, false);
    }
    return ok;
}

}  // namespace t13
