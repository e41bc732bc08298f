/*
 * Records and reverses month closings of the production timesheet, and reports the checklist
 * findings that are shown before a month is closed. Closing and opening take the timesheet month's
 * exclusive lock from daycells, so they wait for that month's cell writers and rebuilds, and those
 * wait for them; a month rebuild in turn calls refuseIfClosed. Where the database has the closing
 * functions, the server functions do the work and their own checks; otherwise the code reads and
 * writes accounts_dep.closed_month directly. Findings are code and count pairs, stored on the
 * server as JSON and read back in the checklist's fixed order.
 */
#include "rules/production/month_closing.h"

#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/production/day_cells.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace monthclosing {

namespace {

// Year and month are formatted into the text as integers, so each month gives its own statement
// text.
const char *const kIsClosed =
    "select count(*) as cnt from accounts_dep.closed_month where year=%1 and month=%2";

// Any matching row counts as closed, so duplicate rows still read as one closed month.
bool closedNow(TDataModule6 &dm, int month, int year) {
    return dm.lookup(QString::fromLatin1(kIsClosed).arg(year).arg(month), QStringLiteral("cnt"))
               .toInt() > 0;
}

// Checked before any statement runs, so a month of 0 or 13 is refused as missing input rather than
// reaching the server.
void refuseBadMonth(int month, int year) {
    if (month < 1 || month > 12 || year < 1900 || year > 9999)
        throw Refusal(QStringLiteral("Укажите месяц и год."));
}

// The month is zero-padded to two digits: month 3 gives "03", then a dot and the year.
QString monthText(int month, int year) {
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

}  // namespace

bool available(TDataModule6 &dm) {
    return changetracking::available(dm.ADO_DB).closing;
}

// False for an invalid date or a database without closings, so callers need no availability check
// of their own.
bool isClosed(TDataModule6 &dm, const QDate &date) {
    if (!date.isValid() || !available(dm))
        return false;
    return closedNow(dm, date.month(), date.year());
}

void refuseIfClosed(TDataModule6 &dm, const QDate &date) {
    if (isClosed(dm, date))
        throw MonthClosed(MonthClosed::textFor(date.month(), date.year()));
}

// An unknown code comes back as its own text, so new server codes still show instead of being
// dropped.
QString findingCaption(const QString &code) {
    static const QHash<QString, QString> captions{
        {QStringLiteral("unconfirmed"), QStringLiteral("Неподтвержденные позиции журнала")},
        {QStringLiteral("timesheet"),
         QStringLiteral("Ячейки табеля расходятся с записями (месяц не перестроен)")},
        {QStringLiteral("zero_price"), QStringLiteral("Позиции с ценой 0")},
        {QStringLiteral("no_hours"), QStringLiteral("Позиции без часов")},
        {QStringLiteral("bad_entries"),
         QStringLiteral("Хоз. работы и ср. сдельная без часов или цены")},
        {QStringLiteral("open_lists"), QStringLiteral("Незакрытые рабочие списки операторов")},
        {QStringLiteral("hours_no_pay"), QStringLiteral("Работники с часами без оплаты")},
        {QStringLiteral("pay_no_hours"), QStringLiteral("Работники с оплатой без часов")},
        {QStringLiteral("unmarked_days"),
         QStringLiteral("Рабочие дни без часов и без кода неявки")}};
    return captions.value(code, code);
}

// Clears the fingerprint first, so it is empty whenever no rows come back or the closing functions
// are missing.
QVector<Finding> findings(TDataModule6 &dm, int month, int year, QString *records) {
    refuseBadMonth(month, year);
    if (records)
        records->clear();
    const changetracking::Availability a = changetracking::available(dm.ADO_DB);
    if (!a.closingFunctions)
        return {};
    DataSet q(QStringLiteral("month_findings"));
    q.setDatabase(dm.ADO_DB);
    // The counts and the fingerprint in one statement: both read the same records.
    q.setSql(QStringLiteral("select code, cnt, %1 as records from "
                            "accounts_dep.month_findings(:y::integer, :m::integer)")
                 .arg(a.monthFingerprint
                          ? QStringLiteral("(select accounts_dep.month_fingerprint(:y::integer, "
                                           ":m::integer))")
                          : QStringLiteral("null::text")));
    q.setParam(QStringLiteral("y"), year);
    q.setParam(QStringLiteral("m"), month);
    q.Open();
    QVector<Finding> f;
    for (int r = 0; r < q.RecordCount(); ++r)
        f.append({q.valueAt(r, 0).toString(), q.valueAt(r, 1).toLongLong()});
    // The fingerprint column repeats on every row, so row 0 is enough; a null fingerprint reads as
    // an empty string.
    if (records && q.RecordCount() > 0)
        *records = q.valueAt(0, 2).toString();
    return f;
}

// Zero counts are left out: findings {unconfirmed 3, zero_price 0} give just the unconfirmed
// caption followed by ": 3".
QString findingsText(const QVector<Finding> &f) {
    QStringList parts;
    for (const Finding &x : f)
        if (x.count)
            parts << QStringLiteral("%1: %2").arg(findingCaption(x.code)).arg(x.count);
    return parts.join(QStringLiteral("; "));
}

namespace {

// The findings with a count as the server keeps them: {"unconfirmed": 3}; with the records'
// fingerprint under "records" when there is one.
QString findingsJson(const QVector<Finding> &f, const QString &records = {}) {
    QJsonObject o;
    for (const Finding &x : f)
        if (x.count)
            o.insert(x.code, x.count);
    // The fingerprint goes in only when non-empty, so a database without it stores counts alone.
    if (!records.isEmpty())
        o.insert(QStringLiteral("records"), records);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Invalid or null JSON gives an empty object and so no findings; codes outside the fixed list are
// ignored.
QVector<Finding> findingsFromJson(const QString &json) {
    QVector<Finding> f;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    // In the checklist's order.
    for (const char *code : {"unconfirmed", "timesheet", "zero_price", "no_hours", "bad_entries",
                             "open_lists", "hours_no_pay", "pay_no_hours", "unmarked_days"}) {
        const QString c = QString::fromLatin1(code);
        if (o.contains(c))
            f.append({c, qint64(o.value(c).toDouble())});
    }
    return f;
}

}  // namespace

QVector<Closing> closings(TDataModule6 &dm) {
    DataSet q(QStringLiteral("closed_months"));
    q.setDatabase(dm.ADO_DB);
    // Without the closing functions the findings column is always null, so every closing reads as
    // unchecked.
    const bool kept = changetracking::available(dm.ADO_DB).closingFunctions;
    q.setSql(QStringLiteral("select year, month, closed_at, closed_by, %1 as findings "
                            "from accounts_dep.closed_month order by year, month")
                 .arg(kept ? QStringLiteral("findings::text") : QStringLiteral("null::text")));
    q.Open();
    QVector<Closing> c;
    for (int r = 0; r < q.RecordCount(); ++r) {
        Closing x;
        x.year = q.valueAt(r, 0).toInt();
        x.month = q.valueAt(r, 1).toInt();
        x.at = q.valueAt(r, 2).toDateTime();
        x.by = q.valueAt(r, 3).toString().trimmed();
        // Checked means the server stored findings, even an empty object, which still yields no
        // findings.
        x.checked = !q.valueAt(r, 4).isNull();
        x.findings = findingsFromJson(q.valueAt(r, 4).toString());
        c.append(x);
    }
    return c;
}

// `seen` and `seenRecords` are what the user was shown; the server function receives them as JSON,
// or a typed null when `seen` is null.
void closeMonth(TDataModule6 &dm, int month, int year, const QString &by,
                const QVector<Finding> *seen, const QString &seenRecords) {
    refuseBadMonth(month, year);
    // Through the owner's function where the database has it: the server checks the role, that
    // the month is not closed yet, and names who closed.
    const bool viaFunction = changetracking::available(dm.ADO_DB).closingFunctions;
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Taken before the closed check, so two workstations closing one month cannot both pass
        // it, and no cell save is left half done.
        daycells::lockMonth(tx, QDate(year, month, 1), true);
        if (!viaFunction && closedNow(dm, month, year))
            throw Refusal(QStringLiteral("Месяц %1 уже закрыт.").arg(monthText(month, year)));
        DataSet ins(QStringLiteral("close_month"));
        ins.setDatabase(dm.ADO_DB);
        ins.setSql(viaFunction
                       ? QStringLiteral("select accounts_dep.close_month(:y::integer, :m::integer, "
                                        ":by::text, :seen::jsonb)")
                       : QStringLiteral("insert into accounts_dep.closed_month(year, month, "
                                        "closed_by) values(:y::integer, :m::integer, :by)"));
        ins.setParam(QStringLiteral("y"), year);
        ins.setParam(QStringLiteral("m"), month);
        ins.setParam(QStringLiteral("by"), by);
        if (viaFunction)
            ins.setParam(QStringLiteral("seen"), seen ? QVariant(findingsJson(*seen, seenRecords))
                                                      : QVariant(QMetaType(QMetaType::QString)));
        ins.ExecSQL();
    });
}

// The reason is required on both paths, though only the server function receives it.
void openMonth(TDataModule6 &dm, int month, int year, const QString &reason) {
    refuseBadMonth(month, year);
    if (reason.trimmed().isEmpty())
        throw Refusal(QStringLiteral("Укажите причину открытия месяца."));
    // The owner's function refuses a month that is not closed itself.
    const bool viaFunction = changetracking::available(dm.ADO_DB).closingFunctions;
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        // Exclusive for the same reason as closing: saves to the month wait until it is open
        // again.
        daycells::lockMonth(tx, QDate(year, month, 1), true);
        DataSet del(QStringLiteral("open_month"));
        del.setDatabase(dm.ADO_DB);
        del.SQL << (viaFunction ? QStringLiteral("select accounts_dep.open_month(%1, %2, :reason)")
                                : QStringLiteral("delete from accounts_dep.closed_month where "
                                                 "year=%1 and month=%2"))
                       .arg(year)
                       .arg(month);
        if (viaFunction)
            del.setParam(QStringLiteral("reason"), reason.trimmed());
        // With no function, zero deleted rows means the month was not closed; the function path
        // leaves that refusal to the server.
        if (del.ExecSQL() == 0 && !viaFunction)
            throw Refusal(QStringLiteral("Месяц %1 не закрыт.").arg(monthText(month, year)));
    });
}

// An invalid date never reaches the database and yields the caption without any mark.
QString captionWithState(const QString &caption, TDataModule6 &dm, const QDate &date) {
    return captionWithState(caption, date.isValid() && isClosed(dm, date), date);
}

QString captionWithState(const QString &caption, bool closed, const QDate &date) {
    static const QString mark = QStringLiteral(" — месяц ");
    QString base = caption;
    // Any earlier mark is cut off first, so calling this again on its own result never stacks
    // marks.
    if (const int at = base.indexOf(mark); at >= 0)
        base.truncate(at);
    if (!date.isValid() || !closed)
        return base;
    return base + mark + date.toString(QStringLiteral("MM.yyyy")) + QStringLiteral(" закрыт");
}

}  // namespace monthclosing
