/*
 * Turns rows of accounts_dep.change_log into Change records and Russian sentences about them.
 * rowHistory and changeLog build one select from kSelect, and read parses each row's before and
 * after JSON. describe and subject then render a change column by column through columnsOf and
 * valueText. Ids are shown by name through the Names tables filled by loadNames, so loadNames must
 * run first; an id missing from those tables reads as №id. Two tables, the closed months and the
 * version stamp, have no column list and get their own sentences in describe.
 */
#include "data/change_history.h"

#include <QJsonDocument>
#include <QLocale>

#include "data/data_module.h"
#include "data/dataset.h"

namespace history {

namespace {

// How a column's value reads.
enum class As {
    Text,
    Number,
    Date,
    Worker,
    Product,
    Operation,
    Type,
    Group,
    Mark,
    YesNo,
    Kind,
    ProductKind,
    DayKind
};

// One shown column: name is the JSON key in the logged row, caption is the label in front of the
// value, and as picks the rendering in valueText.
struct Column {
    const char *name;
    const char *caption;
    As as;
};

// The columns a person reads, in the order the screens show them; the others (links kept for
// other applications, the month and year copies of a date) are left out.
QList<Column> columnsOf(const QString &t) {
    if (t == table::Journal)
        return {{"w_id", "Работник", As::Worker},    {"i_id", "Изделие", As::Product},
                {"o_id", "Операция", As::Operation}, {"data", "Дата", As::Date},
                {"smena", "Смена", As::Number},      {"color", "Цвет", As::Number},
                {"time", "Часы", As::Number},        {"kol_vo", "Количество", As::Number},
                {"brak", "Брак", As::Number},        {"cena", "Цена", As::Number},
                {"ok", "Подтверждение", As::Mark},   {"vvod", "Заведен", As::Date}};
    if (t == table::Hourly)
        return {{"id_p", "Работник", As::Worker},     {"id_o", "Вид работ", As::Kind},
                {"id_nom", "Ном. группа", As::Group}, {"d_date", "Дата", As::Date},
                {"cnt", "Часы", As::Number},          {"price", "Цена часа", As::Number},
                {"i_holiday", "Выходной", As::YesNo}, {"i_night", "Ночные", As::YesNo}};
    if (t == table::Absences)
        return {{"w_id", "Работник", As::Worker},
                {"d_date", "Дата", As::Date},
                {"code", "Код неявки", As::Text}};
    if (t == table::Norms)
        return {{"o_id", "Операция", As::Operation},
                {"norma", "Норматив", As::Number},
                {"prize", "Премия, %", As::Number},
                {"price", "Цена", As::Number}};
    if (t == table::Operations)
        return {{"i_id", "Изделие", As::Product},
                {"vid", "Операция", As::Type},
                {"naimen", "Вид", As::ProductKind},
                {"cena_new", "Цена", As::Number},
                {"cena", "Прежняя цена", As::Number}};
    if (t == table::Workers)
        return {{"fio", "Фамилия И.О.", As::Text},
                {"s_staffpos_hl", "Должность", As::Text},
                {"tab_no", "Табельный номер", As::Text},
                {"d_hire", "Дата приема", As::Date},
                {"d_fire", "Дата увольнения", As::Date},
                {"week_hours", "Рабочая неделя, ч", As::Number}};
    if (t == table::CalendarDays)
        return {{"d", "Дата", As::Date},
                {"kind", "Вид дня", As::DayKind},
                {"source", "Основание", As::Text}};
    if (t == table::CalendarYears)
        return {{"year", "Год", As::Number}, {"source", "Основание", As::Text}};
    if (t == table::AccrualKinds)
        return {{"code", "Код начисления", As::Text}, {"caption", "Наименование", As::Text}};
    if (t == table::AccrualExports)
        return {{"draft", "Черновик", As::YesNo},
                {"format", "Формат", As::Text},
                {"rows", "Строк", As::Number},
                {"total", "Сумма", As::Number},
                {"sha256", "Контрольная сумма SHA-256", As::Text}};
    if (t == table::OperationTypes)
        return {{"vid", "Операция", As::Text}};
    if (t == table::Products)
        return {{"s_caption", "Марка изделия", As::Text},
                {"id_class_item", "Ном. группа", As::Group},
                {"massa", "Масса", As::Number},
                {"s_code", "Код", As::Text}};
    if (t == table::Groups)
        return {{"s_caption", "Наименование", As::Text},
                {"s_code", "Код", As::Text},
                {"s_description", "Описание", As::Text},
                {"b_excluded", "Не используется", As::YesNo}};
    // Tables not listed get no columns, so listing and the column comparison in describe show
    // nothing for them.
    return {};
}

// A key may arrive as a JSON number or as a string; a double is truncated, and a string that is
// not an integer gives 0.
qint64 keyOf(const QJsonValue &v) {
    if (v.isDouble())
        return qint64(v.toDouble());
    return v.toString().toLongLong();
}

// Fifteen significant digits avoid binary noise such as 12.500000000000002, and the point becomes
// a comma, so 12.5 reads "12,5".
QString numberText(const QJsonValue &v) {
    const QString t = v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    return QString(t).replace(QLatin1Char('.'), QLatin1Char(','));
}

// An id missing from the table reads as its number, e.g. 42 gives "№42".
QString named(const QHash<qint64, QString> &names, const QJsonValue &v) {
    const qint64 k = keyOf(v);
    const auto it = names.constFind(k);
    return it != names.constEnd() ? *it : QStringLiteral("№%1").arg(k);
}

QString valueText(const QJsonValue &v, As as, const Names &n) {
    // The dash also stands for a missing side of a comparison, as in "Брак: — → 3".
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("—");
    switch (as) {
        case As::Text:
            return v.toString();
        case As::Number:
            return numberText(v);
        case As::Date: {
            // Only the first ten characters, the yyyy-MM-dd part of a timestamp, are parsed; a
            // text that does not parse is shown as it is.
            const QString t = v.toString().left(10);
            const QDate d = QDate::fromString(t, Qt::ISODate);
            return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : t;
        }
        case As::Worker:
            return named(n.workers, v);
        case As::Product:
            return named(n.products, v);
        case As::Operation:
            return named(n.operations, v);
        case As::Type:
            return named(n.types, v);
        case As::Group:
            return named(n.groups, v);
        case As::Mark: {
            const QString s = v.toString();
            // Only "ok" or "да" counts as confirmed; any other text, the empty one included, reads
            // as not confirmed.
            return s == QLatin1String("ok") || s == QStringLiteral("да")
                       ? QStringLiteral("подтверждена")
                       : QStringLiteral("не подтверждена");
        }
        case As::YesNo:
            if (v.isBool())
                return v.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
            // A non-boolean is read as an integer, so a text such as "true" gives 0 and reads
            // "нет".
            return keyOf(v) != 0 ? QStringLiteral("да") : QStringLiteral("нет");
        case As::Kind:
            // Two codes have names of their own; any other value is shown as a plain number.
            switch (keyOf(v)) {
                case 7777:
                    return QStringLiteral("хоз. работы");
                case 7778:
                    return QStringLiteral("ср. сдельная");
                default:
                    return numberText(v);
            }
        case As::ProductKind:
            // Only 1 is a blank; every other value, 0 and missing keys included, reads as finished
            // goods.
            return keyOf(v) == 1 ? QStringLiteral("Заготовки")
                                 : QStringLiteral("Готовая продукция");
        case As::DayKind: {
            const QString k = v.toString();
            // An unknown day letter is shown as it stands.
            return k == QLatin1String("W")   ? QStringLiteral("рабочий")
                   : k == QLatin1String("S") ? QStringLiteral("сокращенный")
                   : k == QLatin1String("O") ? QStringLiteral("выходной")
                   : k == QLatin1String("H") ? QStringLiteral("праздничный")
                                             : k;
        }
    }
    // Reached only with a value outside the enum.
    return {};
}

// Absent or null fields are skipped rather than dashed, so an inserted row lists only what it
// holds, e.g. "Работник: №7; Часы: 8".
QString listing(const QJsonObject &row, const QString &t, const Names &n) {
    QStringList parts;
    for (const Column &c : columnsOf(t)) {
        const QJsonValue v = row.value(QLatin1String(c.name));
        if (v.isNull() || v.isUndefined())
            continue;
        parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(c.caption), valueText(v, c.as, n));
    }
    return parts.join(QStringLiteral("; "));
}

QString monthOf(const Change &c) {
    // A deletion has no after row, so the month comes from the before row; the month is padded to
    // two digits, so month 3 of 2026 gives "03.2026".
    const QJsonObject r = c.after.isEmpty() ? c.before : c.after;
    return QStringLiteral("%1.%2")
        .arg(keyOf(r.value(QStringLiteral("month"))), 2, 10, QLatin1Char('0'))
        .arg(keyOf(r.value(QStringLiteral("year"))));
}

// Column 0 is the id and column 1 the text; if an id appears twice, the later row replaces the
// earlier one.
QHash<qint64, QString> namesFrom(const QSqlDatabase &db, const QString &sql) {
    DataSet q(QStringLiteral("history_names"));
    q.setDatabase(db);
    q.setSql(sql);
    q.Open();
    QHash<qint64, QString> out;
    for (int r = 0; r < q.RecordCount(); ++r)
        out.insert(q.valueAt(r, 0).toLongLong(), q.valueAt(r, 1).toString());
    return out;
}

// before and after are sent as text for the client to parse as JSON. Reading reason through
// to_jsonb gives null instead of an error when the table has no such column. The trailing space
// lets a where clause follow directly.
const char *const kSelect =
    "select l.id, l.changed_at, l.who_role, l.who_host, l.db_user, l.table_name, l.row_key, "
    "l.action, l.before::text as before_text, l.after::text as after_text, "
    "to_jsonb(l)->>'reason' as reason "
    "from accounts_dep.change_log l ";

// Opens the query itself. A JSON text that does not parse gives an empty object, and an empty
// action gives '?'.
QList<Change> read(DataSet &q) {
    q.Open();
    QList<Change> out;
    for (int r = 0; r < q.RecordCount(); ++r) {
        Change c;
        c.id = q.value(r, QStringLiteral("id")).toLongLong();
        c.when = q.value(r, QStringLiteral("changed_at")).toDateTime();
        c.role = q.value(r, QStringLiteral("who_role")).toString();
        c.host = q.value(r, QStringLiteral("who_host")).toString();
        c.user = q.value(r, QStringLiteral("db_user")).toString();
        c.table = q.value(r, QStringLiteral("table_name")).toString();
        c.key = q.value(r, QStringLiteral("row_key")).toString();
        const QString a = q.value(r, QStringLiteral("action")).toString();
        c.action = a.isEmpty() ? QLatin1Char('?') : a.at(0);
        c.before =
            QJsonDocument::fromJson(q.value(r, QStringLiteral("before_text")).toString().toUtf8())
                .object();
        c.after =
            QJsonDocument::fromJson(q.value(r, QStringLiteral("after_text")).toString().toUtf8())
                .object();
        c.reason = q.value(r, QStringLiteral("reason")).toString();
        out << c;
    }
    return out;
}

}  // namespace

// Pairs of a table name and its caption, in the order they are offered for choosing.
QList<QPair<QString, QString>> kinds() {
    return {{table::Journal, QStringLiteral("Журнал")},
            {table::Hourly, QStringLiteral("Хоз. работы и ср. сдельная")},
            {table::Norms, QStringLiteral("Нормы и цены")},
            {table::Operations, QStringLiteral("Расценки")},
            {table::Workers, QStringLiteral("Рабочие")},
            {table::Products, QStringLiteral("Изделия")},
            {table::OperationTypes, QStringLiteral("Операции")},
            {table::Groups, QStringLiteral("Ном. группы")},
            {table::ClosedMonths, QStringLiteral("Закрытие месяцев")},
            {table::Absences, QStringLiteral("Неявки")},
            {table::CalendarDays, QStringLiteral("Календарь")},
            {table::CalendarYears, QStringLiteral("Основания календаря")},
            {table::Version, QStringLiteral("Версия программы")},
            {table::AccrualKinds, QStringLiteral("Виды начислений")},
            {table::AccrualExports, QStringLiteral("Передача в бухгалтерию")}};
}

// A table not in kinds is shown by its own name.
QString kindCaption(const QString &t) {
    for (const auto &k : kinds())
        if (k.first == t)
            return k.second;
    return t;
}

// Joins the role, user and host that are present: role "Мастер", user "user1" and host "pc1" give
// "Мастер (user1), pc1"; with no role it is "user1, pc1"; with only a host, just the host.
QString who(const Change &c) {
    QString person = c.role;
    if (!c.user.isEmpty())
        person =
            person.isEmpty() ? c.user : person + QStringLiteral(" (") + c.user + QLatin1Char(')');
    if (person.isEmpty())
        return c.host;
    if (c.host.isEmpty())
        return person;
    return person + QStringLiteral(", ") + c.host;
}

Names loadNames(TDataModule6 &dm) {
    return loadNames(dm.ADO_DB);
}

// Each lookup reads its whole table once; describe and subject then only read these hashes.
Names loadNames(const QSqlDatabase &db) {
    Names n;
    n.workers = namesFrom(db, QStringLiteral("select id, fio from accounts_dep.person"));
    n.products = namesFrom(db, QStringLiteral("select id, marka from accounts_dep.izdel"));
    n.types = namesFrom(db, QStringLiteral("select id, vid from accounts_dep.vid_oper"));
    // coalesce drops the missing parts: an operation without a product reads as its type alone,
    // and one without a type reads as " (марка)".
    n.operations = namesFrom(
        db, QStringLiteral("select o.id, coalesce(v.vid, '') || coalesce(' (' || i.marka || ')', "
                           "'') from accounts_dep.oper o left join accounts_dep.vid_oper v on "
                           "v.id=o.vid left join accounts_dep.izdel i on i.id=o.i_id"));
    n.groups = namesFrom(db, QStringLiteral("select id, s_caption from cmn_classifier.item"));
    return n;
}

QString describe(const Change &c, const Names &n) {
    // For closed months, a deletion means the month was opened again, and any other action means
    // it was closed.
    if (c.table == table::ClosedMonths) {
        if (c.action == QLatin1Char('D'))
            return c.reason.isEmpty()
                       ? QStringLiteral("Месяц %1 открыт").arg(monthOf(c))
                       : QStringLiteral("Месяц %1 открыт, причина: %2").arg(monthOf(c), c.reason);
        // The findings the month was closed with.
        const QJsonValue f = c.after.value(QLatin1String("findings"));
        // The counts in the findings object are summed; a value that is not a number adds 0, so
        // {"a":2,"b":1} gives 3. When findings is missing or is not an object, the plain sentence
        // is used.
        qint64 findings = 0;
        for (const QJsonValue v : f.toObject()) findings += qint64(v.toDouble());
        if (f.isObject())
            return findings ? QStringLiteral("Месяц %1 закрыт, замечаний при закрытии: %2")
                                  .arg(monthOf(c))
                                  .arg(findings)
                            : QStringLiteral("Месяц %1 закрыт без замечаний").arg(monthOf(c));
        return QStringLiteral("Месяц %1 закрыт").arg(monthOf(c));
    }
    if (c.table == table::Version) {
        // A stamp reads as its d and t fields joined by a point, each drawn through numberText.
        const auto stamp = [](const QJsonObject &r) {
            return QStringLiteral("%1.%2").arg(numberText(r.value(QLatin1String("d"))),
                                               numberText(r.value(QLatin1String("t"))));
        };
        const QString text = QStringLiteral("Отметка версии возвращена: %1 → %2")
                                 .arg(stamp(c.before), stamp(c.after));
        return c.reason.isEmpty() ? text : text + QStringLiteral(", причина: ") + c.reason;
    }
    // Inserts and deletions list the whole row; any other action is compared column by column
    // below.
    if (c.action == QLatin1Char('I'))
        return QStringLiteral("Добавлена: ") + listing(c.after, c.table, n);
    if (c.action == QLatin1Char('D'))
        return QStringLiteral("Удалена: ") + listing(c.before, c.table, n);
    QStringList parts;
    for (const Column &col : columnsOf(c.table)) {
        const QJsonValue b = c.before.value(QLatin1String(col.name));
        const QJsonValue a = c.after.value(QLatin1String(col.name));
        // Raw JSON that is equal is skipped first. Then values that read the same are skipped too,
        // such as 1 and "1", or two ids that share one name.
        if (b == a)
            continue;
        const QString bt = valueText(b, col.as, n), at = valueText(a, col.as, n);
        if (bt == at)
            continue;
        parts << QStringLiteral("%1: %2 → %3").arg(QString::fromUtf8(col.caption), bt, at);
    }
    // Changes only in columns that columnsOf leaves out end up here.
    return parts.isEmpty() ? QStringLiteral("Без изменений видимых полей")
                           : parts.join(QStringLiteral("; "));
}

QString subject(const Change &c, const Names &n) {
    // As in monthOf, a deleted row is named from its before side.
    const QJsonObject r = c.after.isEmpty() ? c.before : c.after;
    const auto v = [&](const char *col, As as) {
        return valueText(r.value(QLatin1String(col)), as, n);
    };
    if (c.table == table::Journal)
        return QStringLiteral("%1, %2, смена %3")
            .arg(v("w_id", As::Worker), v("data", As::Date), v("smena", As::Number));
    if (c.table == table::Hourly)
        return QStringLiteral("%1, %2").arg(v("id_p", As::Worker), v("d_date", As::Date));
    if (c.table == table::Absences)
        return QStringLiteral("%1, %2").arg(v("w_id", As::Worker), v("d_date", As::Date));
    if (c.table == table::Workers)
        return v("fio", As::Text);
    if (c.table == table::Products || c.table == table::Groups)
        return v("s_caption", As::Text);
    if (c.table == table::OperationTypes)
        return v("vid", As::Text);
    // Operations are named from the row key through the operation names, not from the row's own
    // fields.
    if (c.table == table::Operations)
        return named(n.operations, QJsonValue(c.key.toLongLong()));
    if (c.table == table::Norms)
        return v("o_id", As::Operation);
    if (c.table == table::ClosedMonths)
        return monthOf(c);
    if (c.table == table::CalendarDays)
        return v("d", As::Date);
    if (c.table == table::CalendarYears)
        return v("year", As::Number);
    if (c.table == table::Version)
        return QStringLiteral("Версия программы");
    if (c.table == table::AccrualKinds)
        return v("caption", As::Text);
    if (c.table == table::AccrualExports)
        return QStringLiteral("Начисления за %1.%2")
            .arg(r.value(QLatin1String("month")).toInt(), 2, 10, QLatin1Char('0'))
            .arg(r.value(QLatin1String("year")).toInt());
    // Other tables fall back to the raw row key.
    return c.key;
}

// Newest first by log id; the key is compared as text.
QList<Change> rowHistory(TDataModule6 &dm, const QString &t, const QVariant &key) {
    DataSet q(QStringLiteral("row_history"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(
        QString::fromLatin1(kSelect) +
        QStringLiteral("where l.table_name=:t::text and l.row_key=:k::text order by l.id desc"));
    q.setParam(QStringLiteral("t"), t);
    q.setParam(QStringLiteral("k"), key.toString());
    return read(q);
}

QList<Change> changeLog(TDataModule6 &dm, const LogFilter &f) {
    return changeLog(dm.ADO_DB, f);
}

// The end day is inclusive through "< :to + 1". A worker or product of 0 and an empty table each
// mean no filter on that field.
QList<Change> changeLog(const QSqlDatabase &db, const LogFilter &f) {
    DataSet q(QStringLiteral("change_log"));
    q.setDatabase(db);
    q.setSql(QString::fromLatin1(kSelect) +
             QStringLiteral("where l.changed_at >= :from::date and l.changed_at < :to::date + 1 "
                            "and (:w::bigint = 0 or :w::bigint = any(l.workers)) "
                            "and (:p::bigint = 0 or :p::bigint = any(l.products)) "
                            "and (:t::text = '' or l.table_name = :t::text) order by l.id desc"));
    // For example, a "to" of the 31st takes in changes made at any time on the 31st.
    q.setParam(QStringLiteral("from"), f.from);
    q.setParam(QStringLiteral("to"), f.to);
    q.setParam(QStringLiteral("w"), f.worker);
    q.setParam(QStringLiteral("p"), f.product);
    // A null table is passed as an empty string, because null = '' is null in SQL, and every row
    // would then be dropped instead of all tables being kept.
    q.setParam(QStringLiteral("t"), f.table.isNull() ? QString(QLatin1String("")) : f.table);
    return read(q);
}

}  // namespace history
