/*
 * Produces the month's accruals file for transfer to payroll. load reads every record of the month
 * grouped by worker and accrual kind, refuses on missing codes, missing or shared personnel
 * numbers and any mismatch with the payroll summary, and returns a Month. csv and xlsx render the
 * same Month as bytes. exportMonth runs inside one transaction: it locks the month, loads it,
 * builds both files in memory, logs one row per file with its hash, and only then writes the
 * files. Every failure reaches the caller as a Refusal carrying a message for the user. The
 * accrual kinds list is edited through kinds and saveKinds.
 */
#include "rules/timesheets/accrual_file.h"

#include <xlsxwriter.h>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "data/data_module.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/production/day_cells.h"
#include "rules/production/month_closing.h"
#include "rules/timesheets/payroll_sql.h"

namespace accruals {

namespace {

// The kind of each day of the month: from the production calendar where the database keeps
// one, otherwise Saturday and Sunday are days off.
const char *const CalendarDays =
    "select c.d, c.kind::text as kind from accounts_dep.calendar(:first::date, :next::date) c";
// Gives every day from first to the day before next, with ISO weekdays 6 and 7 as 'O' and the rest
// as 'W'. It returns the same columns d and kind as CalendarDays, so either one can fill the days
// part of LinesSql.
const char *const WeekendDays =
    "select g::date as d, case when extract(isodow from g) >= 6 then 'O' else 'W' end as kind "
    "from generate_series(:first::date, :next::date - 1, interval '1 day') g";

// Every record of the month with its accrual kind, the same records the payroll summary adds
// up (the same joins). Each record falls into one kind:
//     journal rows: operation 7779 helper; 7780 and 7781 operator; else on a day off or a
//     holiday piece_day_off; else shift 3 piece_night, shift 4 overtime, other shifts piece;
//     hourly entries: on a public holiday holiday; else kind 7778 average; else maintenance.
// The payroll summary rounds the money of each worker, group and day, hourly entries and
// journal rows apart; the kinds of one such sum share its rounding: each kind's part is rounded
// and the kopecks left over go to the kind with the largest part, so the kinds of a worker add
// up to the summary's amount exactly.
const char *const LinesSql = R"(
with days as (%1),
rec as (
    select 's' as part, p.id as w, i.id as nom, s.data as d,
           case when s.o_id = 7779 then 'helper'
                when s.o_id in (7780, 7781) then 'operator'
                when dk.kind in ('O', 'H') then 'piece_day_off'
                when s.smena = 3 then 'piece_night'
                when s.smena = 4 then 'overtime'
                else 'piece' end as kind,
           (s.kol_vo - s.brak) * s.cena::numeric as amount,
           coalesce(s."time", 0)::numeric as hours
      from accounts_dep.smena s
      join cmn_gds_and_srv.gds_and_srv g on g.id = s.i_id
      join cmn_classifier.item i on i.id::numeric = g.id_class_item::numeric
      join accounts_dep.person p on p.id = s.w_id
      left join days dk on dk.d = s.data
     where s.data >= :first::date and s.data < :next::date
    union all
    select 'f', p.id, i.id, f.d_date,
           case when dk.kind = 'H' then 'holiday'
                when f.id_o = 7778 then 'average'
                else 'maintenance' end,
           f.cnt * f.price,
           coalesce(f.cnt, 0)::numeric
      from accounts_dep.fatigue f
      join cmn_classifier.item i on i.id = f.id_nom
      join accounts_dep.person p on p.id::numeric = f.id_p::numeric
      left join days dk on dk.d = f.d_date
     where f.d_date >= :first::date and f.d_date < :next::date
),
cell as (
    select part, w, nom, d, kind, sum(amount) as exact, sum(hours) as hours
      from rec group by part, w, nom, d, kind
),
shared as (
    select w, d, kind, hours,
           coalesce(round(exact, 2), 0) as rounded,
           coalesce(round(sum(exact) over whole, 2), 0)
               - sum(coalesce(round(exact, 2), 0)) over whole as left_over,
           row_number() over (partition by part, w, nom, d
                              order by abs(coalesce(exact, 0)) desc, kind) as place
      from cell
    window whole as (partition by part, w, nom, d)
)
select sh.w, p.fio, p.s_staffpos_hl as department, btrim(p.tab_no) as tab_no, sh.kind,
       k.code, k.caption, coalesce(k.ord, 0) as ord,
       count(distinct sh.d) as days, sum(sh.hours) as hours,
       sum(sh.rounded + case when sh.place = 1 then sh.left_over else 0 end) as amount
  from shared sh
  join accounts_dep.person p on p.id = sh.w
  left join accounts_dep.accrual_kind k on k.kind = sh.kind
 group by sh.w, p.fio, p.s_staffpos_hl, p.tab_no, sh.kind, k.code, k.caption, k.ord
 order by p.fio, sh.w, coalesce(k.ord, 0), sh.kind)";

// Workers whose personnel number, trimmed and in capitals, is another's too.
const char *const SharedNumbersSql = R"(
select upper(btrim(tab_no)) as tab_no, string_agg(btrim(fio), ', ' order by fio, id) as names
  from accounts_dep.person
 where btrim(coalesce(tab_no, '')) <> ''
 group by upper(btrim(tab_no))
having count(*) > 1
 order by 1)";

// Month zero-padded, then the year: month 3 gives "03." followed by the year.
QString monthText(int month, int year) {
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

// Prefixes a reason with the message that the transfer was not done.
QString refused(const QString &why) {
    return QStringLiteral("Передача не выполнена: ") + why;
}

// Null becomes an empty string and anything else is trimmed, so a missing personnel number or code
// reads as empty.
QString text(const QVariant &v) {
    return v.isNull() ? QString() : v.toString().trimmed();
}

// to_regprocedure yields null when no function with that exact signature exists, so the answer is
// false on databases without the production calendar.
bool calendarKept(TDataModule6 &dm) {
    DataSet q(QStringLiteral("accrual_calendar"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QStringLiteral(
        "select to_regprocedure('accounts_dep.calendar(date,date)') is not null as ok"));
    q.Open();
    return q.FieldByName(QStringLiteral("ok")).toBool();
}

// The amounts by worker of the payroll summary of the month.
QHash<int, Decimal> payrollByWorker(TDataModule6 &dm, int month, int year) {
    DataSet q(QStringLiteral("accrual_payroll"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(payroll::MonthSql));
    const QDate first(year, month, 1);
    q.setParam(QStringLiteral("data1"), first);
    q.setParam(QStringLiteral("data2"), first.addMonths(1));
    q.setParam(QStringLiteral("data3"), first);
    q.setParam(QStringLiteral("data4"), first.addMonths(1));
    q.Open();
    QHash<int, Decimal> sums;
    for (int r = 0; r < q.RecordCount(); ++r) {
        const int w = q.value(r, QStringLiteral("id_p")).toInt();
        sums[w] = sums.value(w) + Decimal::fromVariant(q.value(r, QStringLiteral("sum_all")));
    }
    return sums;
}

// The workers of the month without a personnel number, and the numbers held by several.
void checkNumbers(TDataModule6 &dm, const Month &m) {
    QStringList missing;
    QHash<int, bool> seen;
    for (const Line &l : m.lines) {
        // seen is updated after the test, so a worker with several lines is listed once.
        if (l.tabNo.isEmpty() && !seen.contains(l.worker))
            missing << l.fio;
        seen.insert(l.worker, true);
    }
    if (!missing.isEmpty())
        throw Refusal(refused(QStringLiteral("нет табельного номера у работников: ") +
                              missing.join(QStringLiteral(", ")) + QLatin1Char('.')));
    QHash<QString, bool> used;
    // Upper-cased to match the statement's upper(btrim(tab_no)); tabNo was already trimmed by
    // text.
    for (const Line &l : m.lines) used.insert(l.tabNo.toUpper(), true);
    DataSet q(QStringLiteral("accrual_numbers"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(SharedNumbersSql));
    q.Open();
    QStringList shared;
    for (int r = 0; r < q.RecordCount(); ++r) {
        // The statement returns the number trimmed and in capitals, so it compares directly with
        // the keys of used.
        const QString number = text(q.value(r, QStringLiteral("tab_no")));
        if (used.contains(number))
            shared << number + QStringLiteral(" - ") + text(q.value(r, QStringLiteral("names")));
    }
    if (!shared.isEmpty())
        throw Refusal(refused(QStringLiteral("один табельный номер у нескольких работников: ") +
                              shared.join(QStringLiteral("; ")) + QLatin1Char('.')));
}

// The file's amounts by worker and in total against the payroll summary's.
void checkAgainstPayroll(TDataModule6 &dm, const Month &m) {
    const QHash<int, Decimal> summary = payrollByWorker(dm, m.month, m.year);
    QMap<int, Decimal> file;
    QHash<int, QString> names;
    for (const Line &l : m.lines) {
        file[l.worker] = file.value(l.worker) + l.amount;
        names.insert(l.worker, l.fio);
    }
    QStringList differ;
    Decimal summaryTotal;
    for (auto it = summary.cbegin(); it != summary.cend(); ++it) {
        summaryTotal = summaryTotal + it.value();
        // A worker present in the summary but absent from the file gets zero, so the gap is
        // reported as a difference.
        if (!file.contains(it.key()))
            file.insert(it.key(), Decimal());
    }
    for (auto it = file.cbegin(); it != file.cend(); ++it) {
        // A worker in the file but not in the summary compares against a default Decimal.
        const Decimal there = summary.value(it.key());
        if (it.value() != there)
            differ << QStringLiteral("%1 (в файле %2, в общем табеле ЗП %3)")
                          .arg(names.value(it.key(), QString::number(it.key())),
                               it.value().toString(2), there.toString(2));
    }
    // The total is compared only when every worker already matches, so the message names either
    // the workers or the total, never both.
    if (differ.isEmpty() && summaryTotal != m.total)
        differ << QStringLiteral("итог (в файле %1, в общем табеле ЗП %2)")
                      .arg(m.total.toString(2), summaryTotal.toString(2));
    if (!differ.isEmpty())
        throw Refusal(refused(QStringLiteral("суммы не сходятся с общим табелем ЗП: ") +
                              differ.join(QStringLiteral(", ")) + QLatin1Char('.')));
}

// A negative decimals uses Decimal's own text form; otherwise the given number of places. The
// point then becomes a comma for the CSV.
QString commaNumber(const Decimal &d, int decimals) {
    QString s = decimals < 0 ? d.toString() : d.toString(decimals);
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// Fields are separated by semicolons. A field holding a semicolon, a quote, CR or LF is quoted,
// with inner quotes doubled: a"b becomes "a""b". Any other field is written as is.
QString csvField(const QString &v) {
    if (!v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('"')) &&
        !v.contains(QLatin1Char('\n')) && !v.contains(QLatin1Char('\r')))
        return v;
    QString q = v;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Built once and shared by csv and xlsx; the eight columns match the order of each line's fields
// in both files.
const QStringList &captions() {
    static const QStringList c{QStringLiteral("Таб. №"),         QStringLiteral("Фамилия И.О."),
                               QStringLiteral("Подразделение"),  QStringLiteral("Код начисления"),
                               QStringLiteral("Вид начисления"), QStringLiteral("Дни"),
                               QStringLiteral("Часы"),           QStringLiteral("Сумма")};
    return c;
}

}  // namespace

// True only when both the accrual kinds table and the export log table exist.
bool available(TDataModule6 &dm) {
    DataSet q(QStringLiteral("accrual_available"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(
        QStringLiteral("select to_regclass('accounts_dep.accrual_kind') is not null "
                       "and to_regclass('accounts_dep.accrual_export') is not null as ok"));
    q.Open();
    return q.FieldByName(QStringLiteral("ok")).toBool();
}

// Kinds in display order, with ties broken by kind name.
QVector<Kind> kinds(TDataModule6 &dm) {
    DataSet q(QStringLiteral("accrual_kind"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(
        QStringLiteral("select kind, code, caption, ord from accounts_dep.accrual_kind "
                       "order by ord, kind"));
    q.Open();
    QVector<Kind> out;
    for (int r = 0; r < q.RecordCount(); ++r)
        out.append(Kind{text(q.value(r, QStringLiteral("kind"))),
                        text(q.value(r, QStringLiteral("code"))),
                        text(q.value(r, QStringLiteral("caption"))),
                        q.value(r, QStringLiteral("ord")).toInt()});
    return out;
}

// Every change is validated before anything is written, so one bad entry saves nothing. Codes are
// limited to 20 characters and captions to 254, both after trimming.
void saveKinds(TDataModule6 &dm, const QVector<KindChange> &changes) {
    for (const KindChange &c : changes) {
        const QString code = c.code.trimmed(), caption = c.caption.trimmed();
        const QString of = QStringLiteral(" (%1)").arg(c.read.caption);
        if (code.isEmpty())
            throw Refusal(QStringLiteral("Укажите код начисления") + of + QLatin1Char('.'));
        if (caption.isEmpty())
            throw Refusal(QStringLiteral("Укажите наименование начисления (код %1).").arg(code));
        if (code.size() > 20)
            throw Refusal(QStringLiteral("Код начисления длиннее 20 знаков") + of +
                          QLatin1Char('.'));
        if (caption.size() > 254)
            throw Refusal(
                QStringLiteral("Наименование начисления длиннее 254 знаков (код %1).").arg(code));
    }
    // Everything below runs inside one transaction, after taking the lock.
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Two workstations saving the list: one after the other.
        tx.lock(QStringLiteral("accrual_kind"), {});
        DataSet deferred(QStringLiteral("accrual_kind_deferred"));
        deferred.setDatabase(dm.ADO_DB);
        // Deferring the unique check on code lets one save swap two kinds' codes, for example A↔B,
        // without failing at the first update. The check then runs at commit.
        deferred.setSql(
            QStringLiteral("set constraints accounts_dep.accrual_kind_code_key deferred"));
        deferred.ExecSQL();
        for (const KindChange &c : changes) {
            DataSet upd(QStringLiteral("accrual_kind_save"));
            upd.setDatabase(dm.ADO_DB);
            // The update also matches the code and caption the list was read with. If another
            // workstation changed them since, no row matches.
            upd.setSql(QStringLiteral(
                "update accounts_dep.accrual_kind set code = :code, caption = :caption "
                "where kind = :kind and code = :was_code and caption = :was_caption"));
            upd.setParam(QStringLiteral("code"), c.code.trimmed());
            upd.setParam(QStringLiteral("caption"), c.caption.trimmed());
            upd.setParam(QStringLiteral("kind"), c.read.kind);
            upd.setParam(QStringLiteral("was_code"), c.read.code);
            upd.setParam(QStringLiteral("was_caption"), c.read.caption);
            // Zero rows updated means the row no longer has the values it was read with, and the
            // save stops.
            if (upd.ExecSQL() == 0)
                throw Refusal(QStringLiteral("Начисление «%1» изменено на другом рабочем месте. "
                                             "Откройте список заново.")
                                  .arg(c.read.caption));
        }
        // A duplicate code is looked for explicitly after all updates, to name the code and its
        // captions before the deferred constraint would reject the commit.
        DataSet twice(QStringLiteral("accrual_code_twice"));
        twice.setDatabase(dm.ADO_DB);
        twice.setSql(QStringLiteral(
            "select code, string_agg(caption, ', ' order by ord, kind) as captions "
            "from accounts_dep.accrual_kind group by code having count(*) > 1 order by code"));
        twice.Open();
        if (!twice.IsEmpty())
            throw Refusal(QStringLiteral("Код %1 у нескольких начислений: %2.")
                              .arg(text(twice.FieldByName(QStringLiteral("code"))),
                                   text(twice.FieldByName(QStringLiteral("captions")))));
    });
}

// Checks the month range and the kinds table first. A month that is not closed is loaded as a
// draft. Lines are then read and summed, and the number and payroll checks run last. Each check
// throws Refusal.
Month load(TDataModule6 &dm, int month, int year) {
    if (month < 1 || month > 12 || year < 1900 || year > 9999)
        throw Refusal(QStringLiteral("Неверный месяц: %1.").arg(monthText(month, year)));
    if (!available(dm))
        throw Refusal(
            QStringLiteral("В базе данных нет списка «Виды начислений»: нужна команда "
                           "tabel db upgrade."));
    Month m;
    m.month = month;
    m.year = year;
    const QDate first(year, month, 1);
    m.draft = !monthclosing::isClosed(dm, first);

    DataSet q(QStringLiteral("accrual_lines"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(LinesSql).arg(
        QString::fromUtf8(calendarKept(dm) ? CalendarDays : WeekendDays)));
    q.setParam(QStringLiteral("first"), first);
    q.setParam(QStringLiteral("next"), first.addMonths(1));
    q.Open();
    for (int r = 0; r < q.RecordCount(); ++r) {
        const auto v = [&](const char *name) { return q.value(r, QLatin1String(name)); };
        Line l;
        l.worker = v("w").toInt();
        l.tabNo = text(v("tab_no"));
        l.fio = text(v("fio"));
        l.department = text(v("department"));
        l.kind = text(v("kind"));
        l.code = text(v("code"));
        l.caption = text(v("caption"));
        l.days = v("days").toInt();
        l.hours = Decimal::fromVariant(v("hours"));
        l.amount = Decimal::fromVariant(v("amount"));
        // An empty code means the left join found no accrual_kind row for the line's kind.
        if (l.code.isEmpty())
            throw Refusal(refused(
                QStringLiteral("в списке «Виды начислений» нет начисления «%1».").arg(l.kind)));
        // The totals are accumulated as lines are read; they become the total row of both files
        // and the total of the payroll check.
        m.days += l.days;
        m.hours = m.hours + l.hours;
        m.total = m.total + l.amount;
        m.lines.append(l);
    }
    // A month with no records is refused rather than written as a file holding only headers.
    if (m.lines.isEmpty())
        throw Refusal(
            QStringLiteral("За %1 нет начислений: файл не записан.").arg(monthText(month, year)));
    checkNumbers(dm, m);
    checkAgainstPayroll(dm, m);
    return m;
}

// This text is also what rememberEncoding stores and what the export log records after "csv ".
QString encodingName(Encoding e) {
    return e == Encoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("Windows-1251");
}

// A draft month gets a marker before and after the title, which appears in both files.
QString titleLine(const Month &m) {
    const QString t = QStringLiteral("Начисления за ") + monthText(m.month, m.year);
    return m.draft ? QStringLiteral("ЧЕРНОВИК. ") + t + QStringLiteral(" (месяц не закрыт)") : t;
}

// For example "accruals-03-" plus the year, with "-draft" when the month is not closed; the file's
// extension is added by the caller.
QString baseName(const Month &m) {
    return QStringLiteral("accruals-") + monthText(m.month, m.year).replace(QLatin1Char('.'), '-') +
           (m.draft ? QStringLiteral("-draft") : QString());
}

// CRLF line endings. The file holds the title, the captions, one line per Line, then the total
// row. Hours are written in Decimal's own form and amounts with two places.
QByteArray csv(const Month &m, Encoding e) {
    QString out;
    const auto line = [&out](const QStringList &fields) {
        QStringList f;
        for (const QString &v : fields) f << csvField(v);
        out += f.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    };
    line({titleLine(m)});
    line(captions());
    for (const Line &l : m.lines)
        line({l.tabNo, l.fio, l.department, l.code, l.caption, QString::number(l.days),
              commaNumber(l.hours, -1), commaNumber(l.amount, 2)});
    line({QStringLiteral("ИТОГО"), QString(), QString(), QString(), QString(),
          QString::number(m.days), commaNumber(m.hours, -1), commaNumber(m.total, 2)});
    if (e == Encoding::Utf8)
        return out.toUtf8();
    // Encoding to Windows-1251 is checked by decoding the bytes back and comparing with the
    // original text, so any character without a mapping is caught. The first line that differs is
    // named in the refusal.
    QStringEncoder encode("windows-1251");
    if (!encode.isValid())
        throw Refusal(QStringLiteral("Кодировка Windows-1251 недоступна."));
    const QByteArray bytes = encode(out);
    QStringDecoder decode("windows-1251");
    const QString back = decode(bytes);
    if (encode.hasError() || back != out) {
        const QStringList wrote = out.split(QStringLiteral("\r\n"));
        const QStringList read = back.split(QStringLiteral("\r\n"));
        QString bad;
        // Split at CRLF on both sides. i beyond the decoded lines also counts as a difference.
        for (qsizetype i = 0; i < wrote.size(); ++i)
            if (i >= read.size() || wrote[i] != read[i]) {
                bad = wrote[i];
                break;
            }
        throw Refusal(
            refused(QStringLiteral("в кодировке Windows-1251 нет знаков строки «%1».").arg(bad)));
    }
    return bytes;
}

// libxlsxwriter writes to a path, so the workbook is built in a temporary directory and read back
// as bytes. QTemporaryDir removes the directory when dir goes out of scope.
QByteArray xlsx(const Month &m) {
    QTemporaryDir dir;
    if (!dir.isValid())
        throw Refusal(QStringLiteral("Не удалось создать временную папку."));
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("accruals.xlsx")));
    lxw_workbook *wb = workbook_new(path.constData());
    if (!wb)
        throw Refusal(QStringLiteral("Ошибка открытия файла Microsoft Excel."));
    // The workbook's dates are the month's, never the moment of writing: the same month gives
    // the same bytes.
    QByteArray title = titleLine(m).toUtf8(), author("Tabel");
    lxw_doc_properties props{};
    props.title = title.data();
    props.author = author.data();
    // Midnight UTC of the month's first day, so the property does not depend on when or where the
    // file is written.
    props.created = QDateTime(QDate(m.year, m.month, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    workbook_set_properties(wb, &props);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Начисления");
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format *textCell = workbook_add_format(wb);
    format_set_num_format(textCell, "@");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "0.00");
    lxw_format *boldMoney = workbook_add_format(wb);
    format_set_num_format(boldMoney, "0.00");
    format_set_bold(boldMoney);

    // Column widths, in caption order.
    const double widths[] = {10, 30, 24, 10, 44, 6, 8, 14};
    for (int c = 0; c < 8; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
    // Empty strings are not written, so their cells stay blank instead of holding empty text.
    const auto str = [ws](int row, int col, const QString &v, lxw_format *f) {
        if (!v.isEmpty())
            worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(col), v.toUtf8().constData(), f);
    };
    // Numbers are written as doubles converted from Decimal.
    const auto num = [ws](int row, int col, const Decimal &v, lxw_format *f) {
        worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(col), v.toDouble(), f);
    };
    str(0, 0, titleLine(m), bold);
    for (int c = 0; c < captions().size(); ++c) str(1, c, captions()[c], bold);
    int row = 2;
    for (const Line &l : m.lines) {
        // Personnel number and code use the text format "@", so numeric-looking values keep
        // leading zeros.
        str(row, 0, l.tabNo, textCell);
        str(row, 1, l.fio, nullptr);
        str(row, 2, l.department, nullptr);
        str(row, 3, l.code, textCell);
        str(row, 4, l.caption, nullptr);
        num(row, 5, Decimal(l.days), nullptr);
        num(row, 6, l.hours, nullptr);
        num(row, 7, l.amount, money);
        ++row;
    }
    str(row, 0, QStringLiteral("ИТОГО"), bold);
    num(row, 5, Decimal(m.days), bold);
    num(row, 6, m.hours, bold);
    num(row, 7, m.total, boldMoney);
    // The workbook's file is written when it is closed; an error here is refused before the file
    // is read back.
    if (workbook_close(wb) != LXW_NO_ERROR)
        throw Refusal(QStringLiteral("Ошибка при записи книги Excel."));
    QFile f(QFile::decodeName(path));
    if (!f.open(QIODevice::ReadOnly))
        throw Refusal(QStringLiteral("Ошибка при записи книги Excel."));
    return f.readAll();
}

// Returns the written paths. If anything throws, the files already written are removed and the
// exception goes on to the caller.
QStringList exportMonth(TDataModule6 &dm, int month, int year, const QString &dir, Encoding e) {
    QStringList written;
    try {
        atomically(dm.ADO_DB, [&](Transaction &tx) {
            // Emptied each time the body runs, so it lists only the files of the current run.
            written.clear();
            // The month held as a rebuild holds it: nobody closes or opens it, and no record
            // of it is saved, between the lines read and their check against the summary.
            daycells::lockMonth(tx, QDate(year, month, 1), true);
            const Month m = load(dm, month, year);
            const struct {
                QString format;
                QByteArray bytes;
            } files[] = {{QStringLiteral("xlsx"), xlsx(m)}, {QStringLiteral("csv"), csv(m, e)}};
            const auto pathOf = [&](const QString &format) {
                return QDir(dir).filePath(baseName(m) + QLatin1Char('.') + format);
            };
            // The records first: a refusal of the server leaves no file behind.
            for (const auto &f : files) {
                DataSet ins(QStringLiteral("accrual_export"));
                ins.setDatabase(dm.ADO_DB);
                ins.setSql(QStringLiteral(
                    "insert into accounts_dep.accrual_export (year, month, draft, format, sha256, "
                    "rows, total) values (:y::integer, :m::integer, :draft::boolean, :format, "
                    ":sha, :rows::integer, :total::numeric)"));
                ins.setParam(QStringLiteral("y"), year);
                ins.setParam(QStringLiteral("m"), month);
                ins.setParam(QStringLiteral("draft"), m.draft);
                // The CSV's log row records its encoding, for example "csv UTF-8"; the xlsx row
                // records only "xlsx".
                ins.setParam(QStringLiteral("format"),
                             f.format == QLatin1String("csv")
                                 ? QStringLiteral("csv ") + encodingName(e)
                                 : f.format);
                // Hex SHA-256 of exactly the bytes written to disk.
                ins.setParam(
                    QStringLiteral("sha"),
                    QString::fromLatin1(
                        QCryptographicHash::hash(f.bytes, QCryptographicHash::Sha256).toHex()));
                ins.setParam(QStringLiteral("rows"), int(m.lines.size()));
                // The total is passed as two-decimal text and cast to numeric by the statement.
                ins.setParam(QStringLiteral("total"), m.total.toString(2));
                ins.ExecSQL();
            }
            for (const auto &f : files) {
                const QString path = pathOf(f.format);
                // QSaveFile writes to a temporary file and replaces the target only on commit, so
                // a failed write leaves no partial file at path. A file written earlier in the
                // loop is removed by the catch below.
                QSaveFile out(path);
                if (!out.open(QIODevice::WriteOnly) || out.write(f.bytes) != f.bytes.size() ||
                    !out.commit())
                    throw Refusal(QStringLiteral("Не удалось записать файл %1.").arg(path));
                written << path;
            }
        });
    } catch (...) {
        // Removes only the files already committed in this run, then rethrows the original
        // exception.
        for (const QString &f : written) QFile::remove(f);
        throw;
    }
    return written;
}

// The most recent export of the month by id, with its time, user and a draft mark. An empty string
// means the month was never exported.
QString lastExport(TDataModule6 &dm, int month, int year) {
    DataSet q(QStringLiteral("accrual_last_export"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QStringLiteral(
        "select to_char(exported_at, 'DD.MM.YYYY HH24:MI') as at, exported_by, draft "
        "from accounts_dep.accrual_export where year = :y::integer and month = :m::integer "
        "order by id desc limit 1"));
    q.setParam(QStringLiteral("y"), year);
    q.setParam(QStringLiteral("m"), month);
    q.Open();
    if (q.IsEmpty())
        return QString();
    return QStringLiteral("Последняя передача: %1, %2%3")
        .arg(text(q.FieldByName(QStringLiteral("at"))),
             text(q.FieldByName(QStringLiteral("exported_by"))),
             q.FieldByName(QStringLiteral("draft")).toBool() ? QStringLiteral(" (черновик)")
                                                             : QString());
}

// Any stored value other than exactly "Windows-1251", including none, gives UTF-8.
Encoding rememberedEncoding() {
    return QSettings().value(QStringLiteral("accruals/encoding")).toString() ==
                   QLatin1String("Windows-1251")
               ? Encoding::Windows1251
               : Encoding::Utf8;
}

void rememberEncoding(Encoding e) {
    QSettings().setValue(QStringLiteral("accruals/encoding"), encodingName(e));
}

}  // namespace accruals
