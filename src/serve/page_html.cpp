/*
 * Builds the worker page's HTML as UTF-8 bytes: the sign-in form, a plain notice, the month page,
 * the style sheet and the kiosk script. Every text taken from data passes through esc() before it
 * enters markup. Months are addressed by one index, year * 12 + month - 1; monthKey and
 * monthFromKey turn it into the "YYYY-MM" path segment and back. The month page draws its
 * warnings, day grid, journal, hourly and payroll tables and the pay slip from a Month value. The
 * CSS class names it writes (n, q, m, unconf, weekend, here, total) are the ones styleSheet()
 * styles.
 */
#include "serve/page_html.h"

#include <QRegularExpression>
#include <QStringList>

#include "output/report_values.h"

namespace workerpage::html {

namespace {

QString esc(const QString &t) {
    // Every name, product, title and figure goes through this before it is placed in markup, so a
    // "<" or "&" in data stays text.
    return t.toHtmlEscaped();
}

const QStringList MonthNames{
    QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
    QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
    QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
    QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};

QString monthTitle(int month, int year) {
    // QStringList::value gives an empty string for an index out of range, so a month outside 1..12
    // prints the year alone rather than failing.
    return MonthNames.value(month - 1) + QLatin1Char(' ') + QString::number(year);
}

QString money(const Decimal &v) {
    return report::masked(v, 2);
}

// head() opens body, and each page closes body and html itself after adding its main content.
QString head(const QString &title, bool kiosk) {
    QString h = QStringLiteral(
                    "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                    "<title>%1</title><link rel=\"stylesheet\" href=\"/style.css\">")
                    .arg(esc(title));
    // A kiosk signs out after a minute without a touch: the script counts touches; without
    // script the page leaves after a minute whatever was done.
    if (kiosk)
        h += QStringLiteral(
            "<script src=\"/kiosk.js\" defer></script>"
            "<noscript><meta http-equiv=\"refresh\" content=\"60;url=/sign-out\"></noscript>");
    return h + QStringLiteral("</head><body>");
}

QString cell(const QString &text, const char *cls = nullptr) {
    // Only the text is escaped; cls is a literal class list from this file, such as "n" for
    // right-aligned numbers or "n q" for columns a phone hides.
    return cls ? QStringLiteral("<td class=\"%1\">%2</td>").arg(QLatin1String(cls), esc(text))
               : QStringLiteral("<td>%1</td>").arg(esc(text));
}

QString slipTable(const payslip::Slip &s) {
    QString h = QStringLiteral("<div class=\"scroll\"><table class=\"slip\"><thead><tr>");
    const QStringList titles = payslip::columnTitles();
    // Column 0 is the item name, columns 1 to 5 are numbers that the phone layout hides (class q),
    // and any later column is a number that stays visible.
    for (int i = 0; i < titles.size(); ++i)
        h += QStringLiteral("<th%1>%2</th>")
                 .arg(i == 0  ? QString()
                      : i < 6 ? QStringLiteral(" class=\"n q\"")
                              : QStringLiteral(" class=\"n\""),
                      esc(titles[i]));
    h += QStringLiteral("</tr></thead><tbody>");
    for (const payslip::Printed &p : payslip::printedRows(s)) {
        switch (p.kind) {
            case payslip::Printed::Section:
                // Section, note and info lines carry their text in cells[0] and span all seven
                // columns.
                h += QStringLiteral("<tr class=\"section\"><td colspan=\"7\">%1</td></tr>")
                         .arg(esc(p.cells[0]));
                break;
            case payslip::Printed::Note:
                h += QStringLiteral("<tr class=\"note\"><td colspan=\"7\">%1</td></tr>")
                         .arg(esc(p.cells[0]));
                break;
            case payslip::Printed::Info:
                h += QStringLiteral("<tr class=\"info\"><td colspan=\"7\">%1</td></tr>")
                         .arg(esc(p.cells[0]));
                break;
            default: {
                // Any printed kind other than Item or Sum is drawn as a total line. Every kind
                // handled here reads cells 0 to 6, so its row must carry seven cells.
                const char *cls = p.kind == payslip::Printed::Item  ? "item"
                                  : p.kind == payslip::Printed::Sum ? "sum"
                                                                    : "total";
                h += QStringLiteral("<tr class=\"%1\">").arg(QLatin1String(cls));
                // A line with an amount only (the month's rounding) spans the columns before.
                const bool amountOnly = p.cells[1].isEmpty() && p.cells[3].isEmpty() &&
                                        p.cells[4].isEmpty() && p.cells[5].isEmpty();
                if (amountOnly) {
                    // The first six columns merge into one cell holding the label, and the amount
                    // follows in the seventh.
                    h += QStringLiteral("<td colspan=\"6\">%1</td>").arg(esc(p.cells[0]));
                } else {
                    // On a phone the columns but the amount give way: the item says
                    // "paid × price" under its name instead.
                    QString item = esc(p.cells[0]);
                    // The span is shown only below 600 pixels (class m in the style sheet), where
                    // columns 1 to 5 are hidden.
                    if (!p.cells[5].isEmpty())
                        item += QStringLiteral("<span class=\"m\">%1 %2</span>")
                                    .arg(esc(p.cells[4]), esc(p.cells[5]));
                    h += QStringLiteral("<td>%1</td>").arg(item);
                    for (int i = 1; i < 6; ++i) h += cell(p.cells[i], "n q");
                }
                h += QStringLiteral("<td class=\"n amount\">%1</td></tr>").arg(esc(p.cells[6]));
            }
        }
    }
    return h + QStringLiteral("</tbody></table></div>");
}

}  // namespace

QString monthKey(int m) {
    // For an index whose remainder by 12 is 0, this prints month "01"; the quotient is the year,
    // padded to four digits.
    return QStringLiteral("%1-%2")
        .arg(m / 12, 4, 10, QLatin1Char('0'))
        .arg(m % 12 + 1, 2, 10, QLatin1Char('0'));
}

int monthFromKey(const QString &key) {
    // Only exactly four digits, a dash and two digits match, so extra text, signs or short forms
    // give -1 before any number is read.
    static const QRegularExpression shape(QStringLiteral("^([0-9]{4})-([0-9]{2})$"));
    const auto m = shape.match(key);
    if (!m.hasMatch())
        return -1;
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt();
    // Months outside 1..12 and years before 1900 are refused. An accepted key returns the same
    // index that monthKey formats.
    if (month < 1 || month > 12 || year < 1900)
        return -1;
    return year * 12 + month - 1;
}

QByteArray signIn(const QString &message, bool kiosk) {
    // The sign-in page never gets the kiosk timer; on a kiosk, only the hidden field below carries
    // the flag into the posted form.
    QString h = head(QStringLiteral("Вход - Табель"), false);
    h += QStringLiteral(
        "<main class=\"signin\"><h1>Табель</h1>"
        "<p class=\"lead\">Часы, позиции и расчетный листок рабочего</p>");
    // The message is escaped and marked as an alert, so a screen reader announces a failed
    // sign-in.
    if (!message.isEmpty())
        h += QStringLiteral("<p class=\"error\" role=\"alert\">%1</p>").arg(esc(message));
    h += QStringLiteral(
        "<form method=\"post\" action=\"/sign-in\" autocomplete=\"off\">"
        "<label for=\"tab_no\">Табельный номер</label>"
        "<input id=\"tab_no\" name=\"tab_no\" inputmode=\"numeric\" maxlength=\"20\" required "
        "autofocus>"
        "<label for=\"pin\">PIN</label>"
        "<input id=\"pin\" name=\"pin\" type=\"password\" inputmode=\"numeric\" maxlength=\"8\" "
        "required>");
    // The hidden field is sent with tab_no and pin, so the sign-in request learns that the page
    // came from a kiosk.
    if (kiosk)
        h += QStringLiteral("<input type=\"hidden\" name=\"kiosk\" value=\"1\">");
    h += QStringLiteral(
        "<button type=\"submit\">Войти</button></form>"
        "<p class=\"hint\">PIN выдает и сбрасывает отдел кадров (Офис).</p></main></body></html>");
    return h.toUtf8();
}

QByteArray notice(const QString &title, const QString &text) {
    // A notice has only a link back to the root and no kiosk timer.
    QString h = head(title + QStringLiteral(" - Табель"), false);
    h += QStringLiteral(
             "<main class=\"signin\"><h1>%1</h1><p>%2</p><p><a href=\"/\">На главную"
             "</a></p></main></body></html>")
             .arg(esc(title), esc(text));
    return h.toUtf8();
}

QByteArray month(const Who &who, const Month &m, const QVector<int> &offered) {
    const QString title = monthTitle(m.month, m.year);
    QString h = head(title + QStringLiteral(" - Табель"), who.kiosk);
    h += QStringLiteral(
             "<header><div class=\"who\"><b>%1</b> <span>Таб. № %2</span></div>"
             "<a class=\"out\" href=\"/sign-out\">Выход</a></header>")
             .arg(esc(who.fio), esc(who.tabNo));
    h += QStringLiteral("<nav>");
    // Each offered index becomes a link to /month/<key>. The one equal to the shown month's index
    // gets class here and aria-current.
    for (int o : offered) {
        const bool here = o == m.year * 12 + m.month - 1;
        h += QStringLiteral("<a href=\"/month/%1\"%2>%3</a>")
                 .arg(monthKey(o),
                      here ? QStringLiteral(" class=\"here\" aria-current=\"page\"") : QString(),
                      esc(monthTitle(o % 12 + 1, o / 12)));
    }
    h += QStringLiteral("</nav><main><h1>%1</h1>").arg(esc(title));

    // What the figures are worth yet.
    QStringList warnings;
    // The warnings are gathered first, so that the closed note is written above them and each
    // warning is escaped once when written.
    if (!m.closed)
        warnings << QStringLiteral("Месяц не закрыт: цифры могут измениться.");
    if (m.unconfirmed)
        warnings << QStringLiteral("Не подтверждено позиций: %1. Их суммы могут измениться.")
                        .arg(m.unconfirmed);
    if (!m.behindDays.isEmpty()) {
        QStringList days;
        for (int d : m.behindDays) days << QString::number(d);
        warnings << QStringLiteral(
                        "Табель не пересчитан: часы по табелю расходятся с записями "
                        "(дни %1).")
                        .arg(days.join(QStringLiteral(", ")));
    }
    if (m.closed)
        h += QStringLiteral("<p class=\"ok\">Месяц закрыт.</p>");
    for (const QString &w : warnings) h += QStringLiteral("<p class=\"warn\">%1</p>").arg(esc(w));

    // With no slip, the summary shows zero days and zero hours, and the slip section says there
    // are no accruals.
    const payslip::Slip *s = m.slip ? &*m.slip : nullptr;
    h += QStringLiteral(
             "<section class=\"summary\"><div><span>Начислено (общий табель ЗП)</span>"
             "<b id=\"total\">%1</b></div>"
             "<div><span>Отработано по табелю</span><b>дней %2, часов %3</b></div>"
             "</section>")
             .arg(money(m.payrollTotal))
             .arg(s ? s->days : 0)
             .arg(s ? s->timesheetHours : 0);

    // Days and hours as the hours timesheet has them.
    h += QStringLiteral("<section><h2>Дни и часы</h2><ol class=\"days\">");
    for (const Day &d : m.days) {
        // A weekend day's item gets class weekend, which the style sheet tints; other days get no
        // class attribute at all.
        QString cls = d.weekend ? QStringLiteral("weekend") : QString();
        h += QStringLiteral("<li%1><span class=\"d\">%2</span><span class=\"h\">%3</span></li>")
                 .arg(cls.isEmpty() ? QString() : QStringLiteral(" class=\"%1\"").arg(cls))
                 .arg(d.day)
                 .arg(esc(!d.absence.isEmpty() ? d.absence
                          : d.hours            ? QString::number(*d.hours)
                                               : QStringLiteral("·")));
    }
    h += QStringLiteral("</ol></section>");

    // Journal rows.
    h += QStringLiteral("<section><h2>Позиции журнала</h2>");
    if (m.journal.isEmpty()) {
        h += QStringLiteral("<p>Позиций нет.</p>");
    } else {
        h += QStringLiteral(
            "<div class=\"scroll\"><table class=\"rows\"><thead><tr><th>Дата</th><th>Смена</th>"
            "<th>Изделие</th><th>Операция</th><th class=\"n\">Кол-во</th>"
            "<th class=\"n\">Брак</th><th class=\"n\">Цена</th><th class=\"n\">Сумма</th>"
            "<th>Отметка</th></tr></thead><tbody>");
        // An unconfirmed row gets class unconf, which the style sheet tints yellow. Its last cell
        // also says so in words, so the state stays readable without colour.
        for (const JournalRow &r : m.journal)
            h += QStringLiteral("<tr%1>").arg(r.confirmed ? QString()
                                                          : QStringLiteral(" class=\"unconf\"")) +
                 cell(r.date.toString(QStringLiteral("dd.MM"))) + cell(QString::number(r.shift)) +
                 cell(r.product) + cell(r.operation) + cell(report::plain(r.quantity), "n") +
                 cell(report::plain(r.rejects), "n") +
                 cell(report::localized(payslip::priceText(r.price)), "n") +
                 cell(money(r.amount), "n") +
                 cell(r.confirmed ? QStringLiteral("подтверждена")
                                  : QStringLiteral("не подтверждена")) +
                 QStringLiteral("</tr>");
        h += QStringLiteral("</tbody></table></div>");
    }
    h += QStringLiteral("</section>");

    // Hourly work.
    h += QStringLiteral("<section><h2>Повременная работа</h2>");
    if (m.hourly.isEmpty()) {
        h += QStringLiteral("<p>Записей нет.</p>");
    } else {
        h += QStringLiteral(
            "<div class=\"scroll\"><table class=\"rows\"><thead><tr><th>Дата</th><th>Вид</th>"
            "<th class=\"n\">Часы</th><th class=\"n\">Цена</th><th class=\"n\">Сумма</th>"
            "</tr></thead><tbody>");
        for (const HourlyRow &r : m.hourly) {
            QStringList why;
            // The night and day-off flags follow the kind in parentheses; for example, a night
            // entry on a day off reads "kind (ночь, выходной)".
            if (r.night)
                why << QStringLiteral("ночь");
            if (r.dayOff)
                why << QStringLiteral("выходной");
            h += QStringLiteral("<tr>") + cell(r.date.toString(QStringLiteral("dd.MM"))) +
                 cell(why.isEmpty() ? r.kind
                                    : r.kind + QStringLiteral(" (") +
                                          why.join(QStringLiteral(", ")) + QLatin1Char(')')) +
                 cell(report::plain(r.hours), "n") +
                 cell(report::localized(payslip::priceText(r.price)), "n") +
                 cell(money(r.amount), "n") + QStringLiteral("</tr>");
        }
        h += QStringLiteral("</tbody></table></div>");
    }
    h += QStringLiteral("</section>");

    // His rows of the payroll summary: the money of each nomenclature group.
    if (!m.payroll.isEmpty()) {
        h += QStringLiteral(
            "<section><h2>Общий табель ЗП</h2><div class=\"scroll\">"
            "<table class=\"rows\" id=\"payroll\"><thead><tr>"
            "<th>Ном. группа</th><th class=\"n\">Сумма</th></tr></thead><tbody>");
        for (const GroupPay &g : m.payroll)
            h += QStringLiteral("<tr>") + cell(g.group) + cell(money(g.amount), "n") +
                 QStringLiteral("</tr>");
        h += QStringLiteral(
                 "<tr class=\"total\"><td>Итого</td><td class=\"n\">%1</td></tr>"
                 "</tbody></table></div>")
                 .arg(esc(money(m.payrollTotal)));
        // The slip rounds the month once, while the payroll summary rounds per day and group, so
        // the two totals can differ. The note shows slip total minus payroll total, so a slip
        // larger by 0.01 shows 0.01.
        if (s && s->total != m.payrollTotal)
            h += QStringLiteral(
                     "<p class=\"note\">В расчетном листке сумма месяца округляется "
                     "один раз, в общем табеле ЗП - по дням и группам: разница %1 р."
                     "</p>")
                     .arg(esc(money(s->total - m.payrollTotal)));
        h += QStringLiteral("</section>");
    }

    // The pay slip, line by line as on paper.
    h += QStringLiteral("<section><h2>Расчетный листок %1</h2>")
             .arg(esc(payslip::monthText(m.month, m.year)));
    if (s) {
        h += QStringLiteral("<p class=\"who2\">%1</p>").arg(esc(payslip::whoText(*s)));
        h += slipTable(*s);
        // The PDF link uses the same month index as the navigation links, under
        // /month/<key>/slip.pdf.
        h += QStringLiteral(
                 "<p><a class=\"button\" href=\"/month/%1/slip.pdf\">"
                 "Расчетный листок (PDF)</a></p>")
                 .arg(monthKey(m.year * 12 + m.month - 1));
    } else {
        h += QStringLiteral("<p>Начислений за месяц нет.</p>");
    }
    h += QStringLiteral("</section></main></body></html>");
    return h.toUtf8();
}

QByteArray styleSheet() {
    // Below 600 pixels the slip's q columns are hidden, m spans show, and each row becomes a flex
    // line with the first cell taking the spare width. From 900 pixels the day grid has 16
    // columns, so a month fills two rows.
    return QByteArrayLiteral(R"css(
*{box-sizing:border-box}
body{margin:0;font:16px/1.4 "DejaVu Sans","Liberation Sans",Arial,sans-serif;color:#1b1b1b;
 background:#f3f4f6}
header{display:flex;justify-content:space-between;align-items:center;gap:8px;
 padding:10px 14px;background:#1f4e79;color:#fff}
header .who span{opacity:.85;margin-left:6px;white-space:nowrap}
header a.out{color:#fff;border:1px solid #fff;border-radius:6px;padding:6px 12px;
 text-decoration:none;white-space:nowrap}
nav{display:flex;gap:6px;padding:8px 14px;background:#dde6f0;flex-wrap:wrap}
nav a{padding:6px 12px;border-radius:6px;color:#1f4e79;text-decoration:none;background:#fff}
nav a.here{background:#1f4e79;color:#fff}
main{max-width:1100px;margin:0 auto;padding:8px 14px 40px}
h1{font-size:1.5em;margin:.4em 0}
h2{font-size:1.15em;margin:1.2em 0 .4em;border-bottom:2px solid #1f4e79;padding-bottom:2px}
.warn{background:#fff4ce;border-left:5px solid #d29200;padding:8px 10px;margin:6px 0}
.ok{background:#dff6dd;border-left:5px solid #107c10;padding:8px 10px;margin:6px 0}
.error{background:#fde7e9;border-left:5px solid #a80000;padding:8px 10px}
.summary{display:flex;flex-wrap:wrap;gap:10px;margin:10px 0}
.summary div{flex:1 1 150px;background:#fff;border-radius:8px;padding:10px 12px;
 box-shadow:0 1px 2px #0002}
.summary span{display:block;font-size:.85em;color:#555}
.summary b{font-size:1.3em}
ol.days{list-style:none;margin:0;padding:0;display:grid;
 grid-template-columns:repeat(auto-fill,minmax(42px,1fr));gap:4px}
ol.days li{background:#fff;border-radius:6px;text-align:center;padding:3px 0;
 box-shadow:0 1px 2px #0002}
ol.days li.weekend{background:#fbe3e3}
ol.days .d{display:block;font-size:.75em;color:#666}
ol.days .h{display:block;font-weight:bold}
.scroll{overflow-x:auto;-webkit-overflow-scrolling:touch;background:#fff;border-radius:8px;
 box-shadow:0 1px 2px #0002}
table{border-collapse:collapse;width:100%;font-size:.9em}
th,td{padding:5px 7px;border-bottom:1px solid #e3e3e3;text-align:left;vertical-align:top}
th{background:#e8edf3;white-space:nowrap}
td.n,th.n{text-align:right;white-space:nowrap}
table.rows td:first-child{white-space:nowrap}
tr.unconf td{background:#fff4ce}
table.slip tr.section td{font-weight:bold;background:#f4f6f9}
table.slip tr.note td{font-style:italic;font-size:.85em;padding-left:22px;color:#444}
table.slip tr.item td:first-child{padding-left:14px}
table.slip tr.sum td,table.slip tr.total td{font-weight:bold}
table.slip tr.total td{font-size:1.1em;border-top:2px solid #1f4e79}
table.rows tr.total td{font-weight:bold;border-top:2px solid #1f4e79}
p.note{color:#444;font-size:.9em}
.who2{color:#444}
a.button,button{display:inline-block;background:#1f4e79;color:#fff;border:0;
 border-radius:6px;padding:10px 16px;font-size:1em;text-decoration:none;cursor:pointer}
main.signin{max-width:380px;padding-top:30px}
.signin form{display:flex;flex-direction:column;gap:6px;background:#fff;padding:16px;
 border-radius:8px;box-shadow:0 1px 3px #0003}
.signin input{font-size:1.2em;padding:8px;border:1px solid #999;border-radius:6px}
.signin button{margin-top:10px}
.lead,.hint{color:#555}
.m{display:none}
@media (max-width:600px){table.slip .q{display:none}
 table.slip .m{display:block;color:#444;font-size:.9em;white-space:nowrap}
 table.slip,table.slip thead,table.slip tbody{display:block}
 table.slip tr{display:flex}
 table.slip th:first-child,table.slip td:first-child{flex:1}}
@media (min-width:900px){body{font-size:17px}ol.days{grid-template-columns:repeat(16,1fr)}}
)css");
}

// The script restarts a 60-second timer on each pointer, key, scroll or touch event, and goes to
// /sign-out when the timer runs out. This matches the noscript refresh head() writes for kiosks,
// which leaves after 60 seconds whatever is done.
QByteArray kioskScript() {
    return QByteArrayLiteral(R"js(// A kiosk signs out after a minute without a touch.
(function () {
  var timer;
  function arm() {
    clearTimeout(timer);
    timer = setTimeout(function () { location.href = '/sign-out'; }, 60000);
  }
  ['pointerdown', 'keydown', 'scroll', 'touchstart'].forEach(function (e) {
    addEventListener(e, arm, {passive: true});
  });
  arm();
})();
)js");
}

}  // namespace workerpage::html
