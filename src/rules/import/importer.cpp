/*
 * Plans and runs the import of one sheet into one of four reference tables. Each kind's planner
 * copies the stored rows into lookup tables and reads every data row through RowReader. It matches
 * the row to a stored row by key, records refusals and value changes, and gathers JSON batches of
 * updates and inserts together with the advisory lock keys that guard them. dryRun only plans.
 * runImport plans once outside the transaction to learn its locks, takes them inside the
 * transaction, plans again and runs the writes in batches of 1000. It aborts when a batch touches
 * fewer rows than it carried. Plan::report and writeRefusals turn a plan into a text report and a
 * CSV of refusals.
 */
#include "rules/import/importer.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "data/dataset.h"
#include "data/transaction.h"

namespace importing {

namespace {

using tablefile::Cell;
using tablefile::Row;
using tablefile::Sheet;

// Fixed rows of maintenance works, average piece rate, helpers and operators: never changed.
bool fixedKey(qint64 id) {
    // Inclusive range of five ids. planProducts and planTypes refuse to change such a row, and
    // planOperations refuses any row whose stored operation has such an id.
    return id >= 7777 && id <= 7781;
}

QString numberText(double v) {
    // Six decimals, then trailing zeros and a trailing dot are chopped: 2.5 gives "2.500000" and
    // then "2.5", and 40 gives "40". The loop runs only while a dot remains, so "100" keeps its
    // zeros.
    QString t = QString::number(v, 'f', 6);
    while (t.contains(u'.') && (t.endsWith(u'0') || t.endsWith(u'.'))) t.chop(1);
    return t;
}

bool sameNumber(double a, double b) {
    // The tolerance is 1e-9 relative to |a|, and never below an absolute 1e-9. For a=1000 and
    // b=1000.0000005 the difference 5e-7 is within 1e-6, so the two count as the same number.
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

QString dateText(const QDate &d) {
    // An invalid date (an empty cell or a stored NULL) gives empty text, so two missing dates
    // compare equal and list no change.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QJsonValue jsonDate(const QDate &d) {
    // An invalid date becomes JSON null, which json_to_recordset turns into a NULL date column.
    return d.isValid() ? QJsonValue(d.toString(Qt::ISODate)) : QJsonValue();
}

// A read statement's rows.
struct Rows {
    DataSet q{QStringLiteral("import_read")};
    // The statement is opened in the constructor. Each planner keeps a Rows only inside a brace
    // block, long enough to copy the values out.
    Rows(QSqlDatabase db, const QString &sql) {
        q.setDatabase(db);
        q.setSql(sql);
        q.Open();
    }
    int size() const { return q.RecordCount(); }
    // Reads a column by its name in the select list. The planners alias computed columns
    // (week_hours, sig, grp, grp_caption) so that these names match.
    QVariant v(int row, const char *name) const { return q.value(row, QLatin1String(name)); }
};

// Binds each entry of params by its name and returns ExecSQL's result, which runImport reads as
// the number of rows the statement touched.
int exec(QSqlDatabase db, const QString &sql, const QVariantMap &params = {}) {
    DataSet cmd(QStringLiteral("import_write"));
    cmd.setDatabase(db);
    cmd.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) cmd.setParam(it.key(), it.value());
    return cmd.ExecSQL();
}

QString json(const QJsonArray &rows) {
    // Compact JSON text, handed to each statement as the :rows string and cast to json there.
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

// The writes a plan leads to, in the order they run: each statement takes its rows as one JSON
// parameter :rows, and must touch every row it is given (an update over a row another
// workstation changed meanwhile touches none).
struct Write {
    QString statement;
    QJsonArray rows;
    // When set, runImport aborts the import if a batch of this write touches fewer rows than it
    // carried. Every write the planners build sets it.
    bool mustTouchAll = false;
};

// The advisory locks the import takes before it reads again: reference rows shared first, then
// the keys exclusive, as the dialogs take them.
struct Locks {
    // Pairs of scope and key text. Being sets, they hold a key once, however many rows name it: a
    // group shared by a hundred products is locked once.
    QSet<QPair<QString, QString>> shared, exclusive;
    void share(const QString &scope, const QVariant &key) {
        shared.insert({scope, key.toString()});
    }
    void own(const QString &scope, const QVariant &key) {
        exclusive.insert({scope, key.toString()});
    }
};

// An empty set sends no statement. Otherwise each pair becomes a 64-bit key, the keys are sorted
// ascending so every import asks for them in the same order, and the given lock function is called
// for each key in one select.
void take(QSqlDatabase db, const QSet<QPair<QString, QString>> &locks, const char *function) {
    if (locks.isEmpty())
        return;
    QVector<qint64> keys;
    for (const auto &l : locks) keys << advisoryKey(l.first, {l.second});
    std::sort(keys.begin(), keys.end());
    QStringList text;
    for (qint64 k : keys) text << QString::number(k);
    exec(db,
         QStringLiteral("select count(*) from (select %1(k) from unnest(:keys::bigint[]) k) s")
             .arg(QLatin1String(function)),
         {{QStringLiteral("keys"), QStringLiteral("{") + text.join(u',') + u'}'}});
}

// One sheet row being planned: its cells by field, refusals told where they are.
class RowReader {
public:
    // Keeps references to the plan, the sheet row and the planned row, so it must not outlive
    // them. Every refusal it makes lands in out.refusals.
    RowReader(const Plan &plan, const Row &row, PlannedRow &out)
        : m_plan(plan), m_row(row), m_out(out) {}

    // A field is present only when the mapping gives it a column. planAll has already failed the
    // sheet if a required field had none.
    bool has(const QString &field) const { return m_plan.mapping.contains(field); }

    // The trimmed text of the field's cell; nothing (after refusing) for a formula or a merged
    // cell, nothing for a field without a column.
    std::optional<QString> text(const QString &field) {
        if (!has(field))
            return std::nullopt;
        // The checks on formula and merged cells come before the text is read, so such a cell is
        // refused even when its shown text looks fine.
        const Cell &c = cell(field);
        if (c.formula) {
            refuse(field, QStringLiteral("формула в ячейке: нужно значение, а не формула"));
            return std::nullopt;
        }
        if (c.merged) {
            refuse(field, QStringLiteral("объединенная ячейка: разъедините ячейки"));
            return std::nullopt;
        }
        // Trimmed, so "  Иванов " and "Иванов" read alike. An empty cell comes back as an empty
        // string, not as nothing.
        return c.text.trimmed();
    }

    // A text that must be there, of at most `length` characters.
    std::optional<QString> required(const QString &field, int length) {
        // A field without a column gives nothing here without a refusal. Only a present but blank
        // cell is refused as empty.
        const auto t = text(field);
        if (!t)
            return std::nullopt;
        if (t->isEmpty()) {
            refuse(field, QStringLiteral("пустое значение: поле нужно заполнить"));
            return std::nullopt;
        }
        // Length is counted in QString characters. The planners use 254 for names and marks and 50
        // for operation types and kinds.
        return limited(field, *t, length);
    }

    // The refusal alone is enough to make the row Refused, so an over-long value is never written
    // even when the caller keeps using the text (as planWorkers does with pos).
    std::optional<QString> limited(const QString &field, const QString &t, int length) {
        if (t.size() > length) {
            refuse(field, QStringLiteral("длиннее %1 знаков").arg(length));
            return std::nullopt;
        }
        return t;
    }

    // A number of at least `low`, whole when `whole`; an empty cell is nothing without refusal.
    std::optional<double> number(const QString &field, double low, double high, bool whole,
                                 bool &empty) {
        // Reset on every call because callers reuse one flag across fields: planOperations passes
        // the same `empty` for norma and then for price.
        empty = false;
        const auto t = text(field);
        if (!t)
            return std::nullopt;
        if (t->isEmpty()) {
            empty = true;
            return std::nullopt;
        }
        // Checks run in order: not a number, below low, above high, not whole. With low 1 and high
        // 40, "0.5" gives "число меньше 1" and "45" gives "число больше 40".
        const auto v = importing::number(*t);
        if (!v) {
            refuse(field, QStringLiteral("не число"));
            return std::nullopt;
        }
        if (*v < low) {
            refuse(field, low == 0 ? QStringLiteral("число меньше нуля")
                                   : QStringLiteral("число меньше %1").arg(numberText(low)));
            return std::nullopt;
        }
        if (*v > high) {
            refuse(field, QStringLiteral("число больше %1").arg(numberText(high)));
            return std::nullopt;
        }
        // With whole set, "12.5" is refused, while "12.0" parses to 12 and passes.
        if (whole && *v != std::floor(*v)) {
            refuse(field, QStringLiteral("нужно целое число"));
            return std::nullopt;
        }
        return v;
    }

    // A date, or an invalid date for an empty cell; nothing (after refusing) for other text.
    std::optional<QDate> date(const QString &field) {
        const auto t = text(field);
        if (!t)
            return std::nullopt;
        // An invalid QDate stands for an empty cell, which is different from nothing. Callers
        // assign it, so an empty cell clears a stored date.
        if (t->isEmpty())
            return QDate();
        const auto d = importing::date(*t);
        if (!d)
            refuse(field, QStringLiteral("не дата: нужна дата вида ДД.ММ.ГГГГ"));
        // On bad text this is nothing after the refusal, so callers keep the stored date while the
        // row itself is Refused.
        return d;
    }

    // An empty field name, or a field without a column, gives a refusal for the whole row with no
    // column or value. Otherwise the column is named by its letters and the header text in «», and
    // the value is the raw untrimmed cell text.
    void refuse(const QString &field, const QString &rule) {
        RowRefusal r;
        r.sheet = m_plan.sheet.name;
        r.row = m_row.number;
        if (!field.isEmpty() && has(field)) {
            const int c = m_plan.mapping.value(field);
            // The first sheet row is the header. planAll returns before planning when the sheet
            // has no rows, so first() always has a row here.
            r.column = tablefile::columnLetters(c) + QStringLiteral(" «") +
                       m_plan.sheet.rows.first().at(c).text.trimmed() + QStringLiteral("»");
            r.value = cell(field).text;
        }
        r.rule = rule;
        m_out.refusals << r;
    }

    bool refused() const { return !m_out.refusals.isEmpty(); }

private:
    const Cell &cell(const QString &field) const {
        // Both text() and refuse() check has() first, so the -1 fallback is not reached through
        // them.
        return m_row.at(m_plan.mapping.value(field, -1));
    }
    const Plan &m_plan;
    const Row &m_row;
    PlannedRow &m_out;
};

// The stored row a file row's key names, or -1. A key the file has had already is refused at its
// field (`repeated` takes the row it stood in first) and names no stored row.
int storedOnce(RowReader &r, const QString &field, const QString &key, int rowNumber,
               QHash<QString, int> &inFile, const QHash<QString, int> &stored,
               const QString &repeated) {
    // Example: mark "ab-1" in row 3 and "AB-1" in row 7 share the key "AB-1". Row 7 is refused
    // with "…уже в строке 3" and gets -1, so it is planned as new but stays Refused and is not
    // written.
    if (inFile.contains(key)) {
        r.refuse(field, repeated.arg(inFile.value(key)));
        return -1;
    }
    // The first occurrence is recorded before the stored lookup, so a key that matches no stored
    // row still blocks later repeats in the file.
    inFile[key] = rowNumber;
    return stored.value(key, -1);
}

// Compares texts only, so numbers and dates go through numberText or dateText first. Equal texts
// add no ValueChange.
void compare(PlannedRow &r, const QString &caption, const QString &before, const QString &after) {
    if (before != after)
        r.changes << ValueChange{caption, before, after};
}

QString upperKey(const QString &s) {
    // Keys are trimmed and upper-cased, so " изделие а" and "ИЗДЕЛИЕ А" reach the same stored row.
    return s.trimmed().toUpper();
}

// What a planning pass leads to: the plan, the writes, the locks that guard them.
struct Planned {
    Plan plan;
    // Writes run in vector order. Each planner appends its updates before its inserts.
    QVector<Write> writes;
    Locks locks;
};

// Refusals win: a row with both changes and a refusal is Refused. Planners write only New or
// Changed rows, so its values never reach the database.
void finish(PlannedRow &r, bool isNew) {
    if (!r.refusals.isEmpty())
        r.outcome = Outcome::Refused;
    else if (isNew)
        r.outcome = Outcome::New;
    else
        r.outcome = r.changes.isEmpty() ? Outcome::Unchanged : Outcome::Changed;
}

// ---------------------------------------------------------------------------------------------
// Workers

void planWorkers(QSqlDatabase db, Planned &p) {
    // Mirrors one accounts_dep.person row. sig is the md5 of the whole row text, sent back with an
    // update so the update matches only a row still as it was read.
    struct Worker {
        qint64 id;
        QString fio, pos, tab;
        QDate hire, fire;
        double hours;
        QString sig;
    };
    QVector<Worker> stored;
    QHash<QString, int> byTab;
    QHash<QString, QVector<int>> byName;
    {
        // Ordered by id, so stored indexes follow ids. Every byName entry lists namesakes in id
        // order.
        Rows rows(db, QStringLiteral("select id, fio, s_staffpos_hl, tab_no, d_hire, d_fire, "
                                     "week_hours::float8 as week_hours, md5(p::text) as sig "
                                     "from accounts_dep.person p order by id"));
        for (int i = 0; i < rows.size(); ++i) {
            stored << Worker{rows.v(i, "id").toLongLong(),          rows.v(i, "fio").toString(),
                             rows.v(i, "s_staffpos_hl").toString(), rows.v(i, "tab_no").toString(),
                             rows.v(i, "d_hire").toDate(),          rows.v(i, "d_fire").toDate(),
                             rows.v(i, "week_hours").toDouble(),    rows.v(i, "sig").toString()};
            // Workers without a tab number stay out of byTab. If two stored workers share a tab
            // number, the later one (the higher id) overwrites the earlier and is the one matched.
            if (!stored.last().tab.isEmpty())
                byTab[stored.last().tab] = i;
            byName[upperKey(stored.last().fio)] << i;
        }
    }
    // tabInFile maps a tab number to the first sheet row that gave it. newNameInFile maps an
    // upper-cased name to the first row where it appeared without a tab number and matched no
    // stored worker.
    QHash<QString, int> tabInFile, newNameInFile;
    QHash<int, int> matchedInFile;  // stored index → sheet row
    QJsonArray inserts, updates;
    Plan &plan = p.plan;
    // Index 0 is the header. row.number is the sheet's own row number, used in every message.
    for (int i = 1; i < plan.sheet.rows.size(); ++i) {
        const Row &row = plan.sheet.rows[i];
        PlannedRow out;
        out.row = row.number;
        RowReader r(plan, row, out);
        const auto fio = r.required(QStringLiteral("fio"), 254);
        out.key = fio.value_or(QString());
        std::optional<QString> tab = r.text(QStringLiteral("tab_no"));
        // The length check runs only when a text was read. A formula or merged cell leaves tab
        // empty-handed and already refused.
        if (tab)
            tab = r.limited(QStringLiteral("tab_no"), *tab, 20);
        // A tab number repeated in the file is refused and cleared, so the later row matches
        // nobody.
        if (tab && !tab->isEmpty()) {
            if (tabInFile.contains(*tab)) {
                r.refuse(QStringLiteral("tab_no"),
                         QStringLiteral("табельный номер повторяется: он уже в строке %1")
                             .arg(tabInFile.value(*tab)));
                tab.reset();
            } else {
                tabInFile[*tab] = row.number;
            }
        }
        const auto pos = r.text(QStringLiteral("pos"));
        if (pos)
            r.limited(QStringLiteral("pos"), *pos, 254);
        const auto hire = r.date(QStringLiteral("d_hire"));
        const auto fire = r.date(QStringLiteral("d_fire"));
        if (hire && fire && hire->isValid() && fire->isValid() && *fire < *hire)
            r.refuse(QStringLiteral("d_fire"),
                     QStringLiteral("дата увольнения раньше даты приема"));
        bool noHours = false;
        const auto hours = r.number(QStringLiteral("week_hours"), 1, 40, false, noHours);

        // The stored worker the row is.
        int match = -1;
        if (fio) {
            const QString name = upperKey(*fio);
            // A tab number found in byTab wins. Otherwise the row takes the one stored namesake
            // who has no tab number. Example: "Иванов И.И." stored without a number and given
            // "105" in the file is matched and gets the number. With two such namesakes there is
            // no match and the row is new.
            if (tab && !tab->isEmpty()) {
                match = byTab.value(*tab, -1);
                if (match < 0) {
                    QVector<int> free;
                    for (int k : byName.value(name))
                        if (stored[k].tab.isEmpty())
                            free << k;
                    if (free.size() == 1)
                        match = free.first();
                }
            } else if (!r.has(QStringLiteral("tab_no")) || tab) {
                const QVector<int> same = byName.value(name);
                if (same.size() == 1)
                    match = same.first();
                else if (same.size() > 1)
                    r.refuse(QStringLiteral("fio"),
                             QStringLiteral("это ФИО у нескольких работников: укажите табельный "
                                            "номер"));
                else if (newNameInFile.contains(name))
                    r.refuse(QStringLiteral("fio"),
                             QStringLiteral("ФИО без табельного номера повторяется: оно уже в "
                                            "строке %1")
                                 .arg(newNameInFile.value(name)));
                else
                    newNameInFile[name] = row.number;
            }
            // One stored worker per file. If row 4 reaches a worker by tab number and row 9
            // reaches the same worker by name, row 9 is refused and names row 4.
            if (match >= 0 && matchedInFile.contains(match)) {
                r.refuse(QString(), QStringLiteral("тот же работник уже в строке %1")
                                        .arg(matchedInFile.value(match)));
                match = -1;
            } else if (match >= 0) {
                matchedInFile[match] = row.number;
            }
        }
        // A new worker starts empty with 40 week hours, and only cells that were read overwrite
        // it. An empty hours cell keeps the old value, an empty position cell sets empty text, and
        // an empty date cell clears the date.
        Worker now =
            match >= 0 ? stored[match] : Worker{0, QString(), QString(), QString(), {}, {}, 40, {}};
        if (fio)
            now.fio = *fio;
        if (pos)
            now.pos = *pos;
        // An empty tab cell never clears a stored tab number. Only a non-empty one replaces it.
        if (tab && !tab->isEmpty())
            now.tab = *tab;
        if (hire)
            now.hire = *hire;
        if (fire)
            now.fire = *fire;
        if (hours)
            now.hours = *hours;
        if (match >= 0) {
            const Worker &was = stored[match];
            compare(out, QStringLiteral("ФИО"), was.fio, now.fio);
            compare(out, QStringLiteral("Табельный номер"), was.tab, now.tab);
            compare(out, QStringLiteral("Должность"), was.pos, now.pos);
            compare(out, QStringLiteral("Дата приема"), dateText(was.hire), dateText(now.hire));
            compare(out, QStringLiteral("Дата увольнения"), dateText(was.fire), dateText(now.fire));
            compare(out, QStringLiteral("Часов в неделю"), numberText(was.hours),
                    numberText(now.hours));
        }
        finish(out, match < 0);
        // Updates carry id and sig and take the worker's reference lock shared. Inserts need no
        // row lock.
        if (out.outcome == Outcome::New || out.outcome == Outcome::Changed) {
            QJsonObject o{
                {QStringLiteral("fio"), now.fio},
                {QStringLiteral("pos"), now.pos},
                {QStringLiteral("tab_no"), now.tab.isEmpty() ? QJsonValue() : QJsonValue(now.tab)},
                {QStringLiteral("d_hire"), jsonDate(now.hire)},
                {QStringLiteral("d_fire"), jsonDate(now.fire)},
                {QStringLiteral("week_hours"), now.hours}};
            if (match >= 0) {
                o[QStringLiteral("id")] = now.id;
                o[QStringLiteral("sig")] = now.sig;
                updates << o;
                p.locks.share(lockscope::Worker, now.id);
            } else {
                inserts << o;
            }
            // Each written tab number is locked exclusively, including an unchanged one on a
            // changed worker. Two imports giving out the same number therefore wait for each
            // other.
            if (!now.tab.isEmpty())
                p.locks.own(QStringLiteral("person.tab_no"), now.tab);
        }
        plan.rows << out;
    }
    // The record columns shared by the update and the insert.
    const QString columns = QStringLiteral(
        "fio varchar, pos varchar, tab_no varchar, d_hire date, d_fire date, week_hours numeric");
    // Numbers handed over first to the workers that keep them, so that two workers may swap.
    p.writes << Write{QStringLiteral("update accounts_dep.person p set fio=r.fio, "
                                     "s_staffpos_hl=r.pos, tab_no=r.tab_no, d_hire=r.d_hire, "
                                     "d_fire=r.d_fire, week_hours=r.week_hours "
                                     "from json_to_recordset(:rows::json) as r(id integer, "
                                     "sig text, ") +
                          columns + QStringLiteral(") where p.id=r.id and md5(p::text)=r.sig"),
                      updates, true};
    // Inserts run after the updates. New workers get their ids from the table.
    p.writes << Write{QStringLiteral("insert into accounts_dep.person(fio, s_staffpos_hl, tab_no, "
                                     "d_hire, d_fire, week_hours) select fio, pos, tab_no, "
                                     "d_hire, d_fire, week_hours from "
                                     "json_to_recordset(:rows::json) as r(") +
                          columns + u')',
                      inserts, true};
}

// ---------------------------------------------------------------------------------------------
// Products

void planProducts(QSqlDatabase db, Planned &p) {
    struct Group {
        qint64 id;
        QString caption;
    };
    // Groups no longer used are taken too: the shop brings in its old products as they are.
    QHash<QString, Group> groups;
    {
        // Only level-2 items. They are ordered with active ones first (false sorts before true),
        // then by id, and the first per upper-cased caption is kept, so an active group wins over
        // an excluded namesake.
        Rows rows(db, QStringLiteral("select id, s_caption, b_excluded from cmn_classifier.item "
                                     "where id_level=2 order by b_excluded, id"));
        for (int i = 0; i < rows.size(); ++i) {
            const QString key = upperKey(rows.v(i, "s_caption").toString());
            if (!groups.contains(key))
                groups[key] = Group{rows.v(i, "id").toLongLong(),
                                    rows.v(i, "s_caption").toString().trimmed()};
        }
    }
    struct Product {
        qint64 id;
        QString mark;
        double massa;
        qint64 group;
        QString groupCaption;
        QString sig;
    };
    QVector<Product> stored;
    // Holds the first stored product per upper-cased mark, which is the one with the lowest id.
    QHash<QString, int> byMark;
    {
        // The left join keeps products without a group. Their NULL grp reads as 0, and their
        // caption reads as empty.
        Rows rows(db, QStringLiteral(
                          "select g.id, g.s_caption, g.massa::float8 as massa, "
                          "g.id_class_item::bigint as grp, i.s_caption as grp_caption, "
                          "md5(g::text) as sig from cmn_gds_and_srv.gds_and_srv g "
                          "left join cmn_classifier.item i on i.id=g.id_class_item order by g.id"));
        for (int i = 0; i < rows.size(); ++i) {
            stored << Product{rows.v(i, "id").toLongLong(),
                              rows.v(i, "s_caption").toString(),
                              rows.v(i, "massa").toDouble(),
                              rows.v(i, "grp").toLongLong(),
                              rows.v(i, "grp_caption").toString().trimmed(),
                              rows.v(i, "sig").toString()};
            const QString key = upperKey(stored.last().mark);
            if (!byMark.contains(key))
                byMark[key] = i;
        }
    }
    QHash<QString, int> inFile;
    QJsonArray inserts, updates;
    Plan &plan = p.plan;
    for (int i = 1; i < plan.sheet.rows.size(); ++i) {
        const Row &row = plan.sheet.rows[i];
        PlannedRow out;
        out.row = row.number;
        RowReader r(plan, row, out);
        const auto mark = r.required(QStringLiteral("marka"), 254);
        out.key = mark.value_or(QString());
        const int match =
            mark ? storedOnce(r, QStringLiteral("marka"), upperKey(*mark), row.number, inFile,
                              byMark,
                              QStringLiteral("марка изделия повторяется: она уже в строке %1"))
                 : -1;
        std::optional<Group> group;
        // The group is required and must name a level-2 group by trimmed, upper-cased caption.
        if (const auto g = r.required(QStringLiteral("group"), 254)) {
            if (!groups.contains(upperKey(*g)))
                r.refuse(QStringLiteral("group"),
                         QStringLiteral("нет такой номенклатурной группы"));
            else
                group = groups.value(upperKey(*g));
        }
        bool empty = false;
        // Not whole, from 0 to 1e15. Unlike the workers' hours, an empty mass cell is refused
        // here.
        const auto massa = r.number(QStringLiteral("massa"), 0, 1e15, false, empty);
        if (empty)
            r.refuse(QStringLiteral("massa"),
                     QStringLiteral("пустое значение: поле нужно заполнить"));

        // A new product starts with mass 0 and group 0. A refused cell keeps the stored value in
        // the comparison, but the row is Refused anyway.
        Product now = match >= 0 ? stored[match] : Product{0, {}, 0, 0, {}, {}};
        if (mark)
            now.mark = *mark;
        if (group) {
            now.group = group->id;
            now.groupCaption = group->caption;
        }
        if (massa)
            now.massa = *massa;
        if (match >= 0) {
            const Product &was = stored[match];
            compare(out, QStringLiteral("Марка изделия"), was.mark, now.mark);
            compare(out, QStringLiteral("Номенклатурная группа"), was.groupCaption,
                    now.groupCaption);
            // Compared with tolerance, so a stored value and a file value that differ only in
            // float rounding show no change.
            if (!sameNumber(was.massa, now.massa))
                compare(out, QStringLiteral("Коробки"), numberText(was.massa),
                        numberText(now.massa));
            // A fixed product is refused only when something would change. An unchanged fixed row
            // stays Unchanged.
            if (fixedKey(now.id) && !out.changes.isEmpty())
                r.refuse(QString(), QStringLiteral("служебное изделие импортом не меняется"));
        }
        finish(out, match < 0);
        if (out.outcome == Outcome::New || out.outcome == Outcome::Changed) {
            QJsonObject o{{QStringLiteral("marka"), now.mark},
                          {QStringLiteral("massa"), now.massa},
                          {QStringLiteral("grp"), now.group}};
            if (match >= 0) {
                o[QStringLiteral("id")] = now.id;
                o[QStringLiteral("sig")] = now.sig;
                updates << o;
                p.locks.share(lockscope::Product, now.id);
            } else {
                inserts << o;
            }
            // Every written product shares its group's lock and takes its upper-cased mark
            // exclusively, so two imports bringing the same new mark wait for each other.
            p.locks.share(lockscope::Group, now.group);
            p.locks.own(QStringLiteral("izdel.marka"), upperKey(now.mark));
        }
        plan.rows << out;
    }
    // The update also writes the same fixed s_description and id_msm_bs values the insert gives
    // new rows.
    p.writes << Write{
        QStringLiteral("update cmn_gds_and_srv.gds_and_srv g set s_caption=r.marka, "
                       "s_description='', id_msm_bs=6, massa=r.massa, id_class_item=r.grp "
                       "from json_to_recordset(:rows::json) as r(id integer, sig text, "
                       "marka varchar, massa numeric, grp numeric) "
                       "where g.id=r.id and md5(g::text)=r.sig"),
        updates, true};
    p.writes << Write{
        QStringLiteral("insert into cmn_gds_and_srv.gds_and_srv(s_caption, s_description, "
                       "id_msm_bs, massa, id_class_item) select marka, '', 6, massa, grp "
                       "from json_to_recordset(:rows::json) as r(marka varchar, "
                       "massa numeric, grp numeric)"),
        inserts, true};
}

// ---------------------------------------------------------------------------------------------
// Operation types

void planTypes(QSqlDatabase db, Planned &p) {
    struct Type {
        qint64 id;
        QString name, sig;
    };
    QVector<Type> stored;
    QHash<QString, int> byName;
    {
        Rows rows(db, QStringLiteral("select id, vid, md5(v::text) as sig "
                                     "from accounts_dep.vid_oper v order by id"));
        for (int i = 0; i < rows.size(); ++i) {
            stored << Type{rows.v(i, "id").toLongLong(), rows.v(i, "vid").toString(),
                           rows.v(i, "sig").toString()};
            const QString key = upperKey(stored.last().name);
            if (!byName.contains(key))
                byName[key] = i;
        }
    }
    QHash<QString, int> inFile;
    QJsonArray inserts, updates;
    Plan &plan = p.plan;
    for (int i = 1; i < plan.sheet.rows.size(); ++i) {
        const Row &row = plan.sheet.rows[i];
        PlannedRow out;
        out.row = row.number;
        RowReader r(plan, row, out);
        // Operation type names are limited to 50 characters.
        const auto name = r.required(QStringLiteral("vid"), 50);
        out.key = name.value_or(QString());
        const int match =
            name ? storedOnce(r, QStringLiteral("vid"), upperKey(*name), row.number, inFile, byName,
                              QStringLiteral("вид операции повторяется: он уже в строке %1"))
                 : -1;
        if (match >= 0) {
            // The match is by upper-cased key, so the only possible change is in case or inner
            // spacing, for example "сборка" becoming "Сборка".
            compare(out, QStringLiteral("Операции"), stored[match].name, *name);
            if (fixedKey(stored[match].id) && !out.changes.isEmpty())
                r.refuse(QString(), QStringLiteral("служебный вид операции импортом не меняется"));
        }
        finish(out, match < 0);
        if (out.outcome == Outcome::New || out.outcome == Outcome::Changed) {
            QJsonObject o{{QStringLiteral("vid"), *name}};
            if (match >= 0) {
                o[QStringLiteral("id")] = stored[match].id;
                o[QStringLiteral("sig")] = stored[match].sig;
                updates << o;
                p.locks.share(lockscope::OperationType, stored[match].id);
            } else {
                inserts << o;
            }
            // The upper-cased name is locked exclusively for both new and renamed types.
            p.locks.own(QStringLiteral("vid_oper.vid"), upperKey(*name));
        }
        plan.rows << out;
    }
    p.writes << Write{
        QStringLiteral("update accounts_dep.vid_oper v set vid=r.vid "
                       "from json_to_recordset(:rows::json) as r(id integer, "
                       "sig text, vid varchar) where v.id=r.id and md5(v::text)=r.sig"),
        updates, true};
    p.writes << Write{QStringLiteral("insert into accounts_dep.vid_oper(vid) select vid "
                                     "from json_to_recordset(:rows::json) as r(vid varchar)"),
                      inserts, true};
}

// ---------------------------------------------------------------------------------------------
// Operations with their norm rows

void planOperations(QSqlDatabase db, Planned &p) {
    // Lookups from an upper-cased product mark or type name to the first stored id. Only existing
    // products and types may be named.
    QHash<QString, qint64> products, types;
    QHash<qint64, QString> productMarks, typeNames;
    {
        Rows rows(db, QStringLiteral("select id, s_caption from cmn_gds_and_srv.gds_and_srv "
                                     "order by id"));
        for (int i = 0; i < rows.size(); ++i) {
            const QString key = upperKey(rows.v(i, "s_caption").toString());
            if (!products.contains(key))
                products[key] = rows.v(i, "id").toLongLong();
        }
    }
    {
        Rows rows(db, QStringLiteral("select id, vid from accounts_dep.vid_oper order by id"));
        for (int i = 0; i < rows.size(); ++i) {
            const QString key = upperKey(rows.v(i, "vid").toString());
            if (!types.contains(key))
                types[key] = rows.v(i, "id").toLongLong();
        }
    }
    // An operation is identified by product, type and kind. Product 12, type 3 and kind 1 give
    // "12/3/1".
    auto operKey = [](qint64 product, qint64 type, int kind) {
        return QStringLiteral("%1/%2/%3").arg(product).arg(type).arg(kind);
    };
    QHash<QString, qint64> opers;
    {
        Rows rows(db, QStringLiteral("select id, i_id, vid, naimen from accounts_dep.oper "
                                     "order by id"));
        for (int i = 0; i < rows.size(); ++i) {
            const QString key = operKey(rows.v(i, "i_id").toLongLong(),
                                        rows.v(i, "vid").toLongLong(), rows.v(i, "naimen").toInt());
            if (!opers.contains(key))
                opers[key] = rows.v(i, "id").toLongLong();
        }
    }
    struct Norm {
        qint64 id;
        double price;
        int prize;
        QString sig;
    };
    // Keyed by operation id and norm, for example "40/100". The first stored row per key is kept.
    QHash<QString, Norm> norms;  // "oper/norma"
    {
        Rows rows(db, QStringLiteral("select id, o_id, norma, price, prize, md5(n::text) as sig "
                                     "from accounts_dep.norm n order by id"));
        for (int i = 0; i < rows.size(); ++i) {
            const QString key = QStringLiteral("%1/%2")
                                    .arg(rows.v(i, "o_id").toLongLong())
                                    .arg(rows.v(i, "norma").toLongLong());
            if (!norms.contains(key))
                norms[key] = Norm{rows.v(i, "id").toLongLong(), rows.v(i, "price").toDouble(),
                                  rows.v(i, "prize").toInt(), rows.v(i, "sig").toString()};
        }
    }
    // The first sheet row and price seen for each full key (operation key plus norm).
    struct Seen {
        int row;
        double price;
    };
    QHash<QString, Seen> inFile;
    QSet<QString> newOpers;
    QJsonArray normInserts, normUpdates, operNorms;
    Plan &plan = p.plan;
    for (int i = 1; i < plan.sheet.rows.size(); ++i) {
        const Row &row = plan.sheet.rows[i];
        PlannedRow out;
        out.row = row.number;
        RowReader r(plan, row, out);
        std::optional<qint64> product, type;
        std::optional<int> kind;
        const auto mark = r.required(QStringLiteral("marka"), 254);
        if (mark) {
            if (products.contains(upperKey(*mark)))
                product = products.value(upperKey(*mark));
            else
                r.refuse(QStringLiteral("marka"), QStringLiteral("нет такого изделия"));
        }
        const auto vid = r.required(QStringLiteral("vid"), 50);
        if (vid) {
            if (types.contains(upperKey(*vid)))
                type = types.value(upperKey(*vid));
            else
                r.refuse(QStringLiteral("vid"), QStringLiteral("нет такого вида операции"));
        }
        if (const auto k = r.required(QStringLiteral("kind"), 50)) {
            kind = productKind(*k);
            if (!kind)
                r.refuse(QStringLiteral("kind"),
                         QStringLiteral("вид должен быть «Готовая продукция» или «Заготовки»"));
        }
        bool empty = false;
        // A whole number from 0 to 2147483647, the range of an integer column. Price is not whole,
        // up to 1e12. Prize is whole, from 0 to 1000, and may be left empty.
        const auto norma = r.number(QStringLiteral("norma"), 0, 2147483647, true, empty);
        if (empty)
            r.refuse(QStringLiteral("norma"),
                     QStringLiteral("пустое значение: поле нужно заполнить"));
        const auto price = r.number(QStringLiteral("price"), 0, 1e12, false, empty);
        if (empty)
            r.refuse(QStringLiteral("price"),
                     QStringLiteral("пустое значение: поле нужно заполнить"));
        bool noPrize = false;
        const auto prize = r.number(QStringLiteral("prize"), 0, 1000, true, noPrize);
        // The report key joins the four parts with " / ". A part that could not be read is left
        // blank.
        out.key = QStringLiteral("%1 / %2 / %3 / %4")
                      .arg(mark.value_or(QString()), vid.value_or(QString()),
                           kind ? productKindText(*kind) : QString(),
                           norma ? QString::number(qint64(*norma)) : QString());

        // All five parts are needed to place the row. Without them nothing is written for it.
        const bool whole = product && type && kind && norma && price;
        bool isNew = true;
        if (whole) {
            const QString ok = operKey(*product, *type, *kind);
            const QString key = ok + u'/' + QString::number(qint64(*norma));
            // A repeated full key is refused at the price. With the same price it is named a
            // repeat, and with another price a conflict, both naming the first row.
            if (inFile.contains(key)) {
                const Seen seen = inFile.value(key);
                r.refuse(QStringLiteral("price"),
                         sameNumber(seen.price, *price)
                             ? QStringLiteral("повторяет строку %1").arg(seen.row)
                             : QStringLiteral("две цены для одной операции и норматива: другая "
                                              "цена в строке %1")
                                   .arg(seen.row));
            } else {
                inFile[key] = Seen{row.number, *price};
            }
            // 0 means no stored operation with this product, type and kind yet.
            const qint64 oper = opers.value(ok, 0);
            // A fixed operation is refused outright, even when the norm row would not change.
            if (oper && fixedKey(oper))
                r.refuse(QString(), QStringLiteral("служебная операция импортом не меняется"));
            const QString nk = QStringLiteral("%1/%2").arg(oper).arg(qint64(*norma));
            const bool stored = oper && norms.contains(nk);
            isNew = !stored;
            // An empty or refused prize keeps the stored one, or 0 for a new norm. With a stored
            // prize of 15 and an empty cell, the value stays 15 and no change is listed.
            const int newPrize = prize ? int(*prize) : (stored ? norms.value(nk).prize : 0);
            if (stored) {
                const Norm &was = norms.value(nk);
                if (!sameNumber(was.price, *price))
                    compare(out, QStringLiteral("Цена"), numberText(was.price), numberText(*price));
                compare(out, QStringLiteral("Премия, %"), QString::number(was.prize),
                        QString::number(newPrize));
            }
            finish(out, isNew);
            QJsonObject o{{QStringLiteral("norma"), qint64(*norma)},
                          {QStringLiteral("price"), *price},
                          {QStringLiteral("prize"), newPrize}};
            // Changed goes to a norm update by id and sig. New with an existing operation goes to
            // a norm insert with o_id. New without one goes to operNorms, carrying product, type
            // and kind for the combined statement. Refused and Unchanged rows are written nowhere.
            if (out.outcome == Outcome::Changed) {
                o[QStringLiteral("id")] = norms.value(nk).id;
                o[QStringLiteral("sig")] = norms.value(nk).sig;
                normUpdates << o;
                p.locks.share(lockscope::Operation, oper);
            } else if (out.outcome == Outcome::New && oper) {
                o[QStringLiteral("o_id")] = oper;
                normInserts << o;
                p.locks.share(lockscope::Operation, oper);
            } else if (out.outcome == Outcome::New) {
                o[QStringLiteral("i_id")] = *product;
                o[QStringLiteral("vid")] = *type;
                o[QStringLiteral("naimen")] = *kind;
                operNorms << o;
                // Counts distinct new operations: norms 100 and 200 for the same new triple make
                // one operation.
                newOpers.insert(ok);
                // Creating operations for a product takes that product's key exclusively, so two
                // imports making operations for it wait for each other.
                p.locks.own(QStringLiteral("accounts_dep.oper"), *product);
            }
            if (out.outcome == Outcome::New || out.outcome == Outcome::Changed) {
                p.locks.share(lockscope::Product, *product);
                p.locks.share(lockscope::OperationType, *type);
            }
        } else {
            finish(out, true);
        }
        plan.rows << out;
    }
    plan.counts.newOperations = newOpers.size();
    p.writes << Write{QStringLiteral("update accounts_dep.norm n set price=r.price, prize=r.prize "
                                     "from json_to_recordset(:rows::json) as r(id integer, "
                                     "sig text, price float8, prize integer) "
                                     "where n.id=r.id and md5(n::text)=r.sig"),
                      normUpdates, true};
    p.writes << Write{QStringLiteral("insert into accounts_dep.norm(o_id, norma, price, prize) "
                                     "select o_id, norma, price, prize from "
                                     "json_to_recordset(:rows::json) as r(o_id integer, "
                                     "norma integer, price float8, prize integer)"),
                      normInserts, true};
    // New operations with their first norm rows in one statement: the operations made here are
    // the ones the norm rows join.
    p.writes << Write{
        QStringLiteral("with r as (select * from json_to_recordset(:rows::json) as r("
                       "i_id integer, vid integer, naimen smallint, norma integer, "
                       "price float8, prize integer)), "
                       "o as (insert into accounts_dep.oper(vid, naimen, i_id, cena_new) "
                       "select distinct vid, naimen, i_id, 0 from r "
                       "returning id, vid, naimen, i_id) "
                       "insert into accounts_dep.norm(o_id, norma, price, prize) "
                       "select o.id, r.norma, r.price, r.prize from r join o "
                       "on o.vid=r.vid and o.naimen=r.naimen and o.i_id=r.i_id"),
        operNorms, true};
}

// Any early error leaves the plan with no rows, writes or locks. Counts are tallied from the
// outcomes only after the kind's planner has run.
Planned planAll(QSqlDatabase db, Kind kind, const Sheet &sheet, const Mapping &mapping) {
    Planned p;
    Plan &plan = p.plan;
    plan.kind = kind;
    // The whole sheet is kept in the plan, so refusals and the report can read the header texts
    // later.
    plan.sheet = sheet;
    plan.mapping = mapping;
    if (!sheet.error.isEmpty()) {
        plan.error = sheet.error;
        return p;
    }
    if (sheet.rows.isEmpty()) {
        plan.error = QStringLiteral("В файле нет строки заголовка.");
        return p;
    }
    QStringList missing;
    // Every required field needs a column. The missing ones are listed by caption in «», joined
    // with commas.
    for (const Field &f : fields(kind))
        if (f.required && !mapping.contains(f.key))
            missing << QStringLiteral("«") + f.caption + QStringLiteral("»");
    if (!missing.isEmpty()) {
        plan.error = QStringLiteral("В строке заголовка нет столбцов: ") +
                     missing.join(QStringLiteral(", ")) +
                     QStringLiteral(". Назовите столбцы так или задайте соответствие.");
        return p;
    }
    switch (kind) {
        case Kind::Workers:
            planWorkers(db, p);
            break;
        case Kind::Products:
            planProducts(db, p);
            break;
        case Kind::OperationTypes:
            planTypes(db, p);
            break;
        case Kind::Operations:
            planOperations(db, p);
            break;
    }
    // Each planned row adds to exactly one count, by its outcome.
    for (const PlannedRow &r : plan.rows) {
        switch (r.outcome) {
            case Outcome::New:
                ++plan.counts.added;
                break;
            case Outcome::Changed:
                ++plan.counts.changed;
                break;
            case Outcome::Unchanged:
                ++plan.counts.unchanged;
                break;
            case Outcome::Refused:
                ++plan.counts.refused;
                break;
        }
    }
    return p;
}

}  // namespace

QString outcomeText(Outcome o) {
    switch (o) {
        case Outcome::New:
            return QStringLiteral("новая");
        case Outcome::Changed:
            return QStringLiteral("изменится");
        case Outcome::Unchanged:
            return QStringLiteral("без изменений");
        case Outcome::Refused:
            return QStringLiteral("отказ");
    }
    return {};
}

// Example with no column: sheet "Лист1", row 5 gives "лист «Лист1», строка 5: " followed by the
// rule. With a column, the column and the value in «» come before the colon.
QString RowRefusal::text() const {
    QString where = QStringLiteral("лист «%1», строка %2").arg(sheet).arg(row);
    if (!column.isEmpty())
        where += QStringLiteral(", столбец ") + column + QStringLiteral(", значение «") + value +
                 QStringLiteral("»");
    return where + QStringLiteral(": ") + rule;
}

// The first line names the file format, plus encoding and separator for csv, and the sheet. An
// error ends the report there. Otherwise the report lists the mapped columns in field order, one
// line per row with its key and changes, each refusal indented by four spaces, and the totals
// last.
QString Plan::report() const {
    QString out;
    QTextStream s(&out);
    s << QStringLiteral("Файл: ") << sheet.format;
    if (sheet.format == QLatin1String("csv"))
        s << QStringLiteral(", кодировка ") << sheet.encoding << QStringLiteral(", разделитель «")
          << sheet.separator << QStringLiteral("»");
    s << QStringLiteral(", лист «") << sheet.name << QStringLiteral("»\n");
    if (!error.isEmpty()) {
        s << error << u'\n';
        return out;
    }
    s << QStringLiteral("Столбцы:");
    for (const Field &f : fields(kind))
        if (mapping.contains(f.key))
            s << QStringLiteral(" ") << f.caption << QStringLiteral(" ← ")
              << tablefile::columnLetters(mapping.value(f.key));
    s << u'\n';
    for (const PlannedRow &r : rows) {
        s << QStringLiteral("строка ") << r.row << QStringLiteral(": ") << outcomeText(r.outcome);
        if (!r.key.isEmpty())
            s << QStringLiteral(" — ") << r.key;
        for (const ValueChange &c : r.changes)
            s << QStringLiteral("; ") << c.field << QStringLiteral(": «") << c.before
              << QStringLiteral("» → «") << c.after << QStringLiteral("»");
        s << u'\n';
        for (const RowRefusal &f : r.refusals) s << QStringLiteral("    ") << f.text() << u'\n';
    }
    s << kindTitle(kind) << QStringLiteral(": новых ") << counts.added
      << QStringLiteral(", изменится ") << counts.changed << QStringLiteral(", без изменений ")
      << counts.unchanged << QStringLiteral(", отказов ") << counts.refused;
    if (kind == Kind::Operations)
        s << QStringLiteral(", новых операций ") << counts.newOperations;
    s << u'\n';
    return out;
}

// Reads only: no transaction, no locks, no writes. A later runImport plans again and may differ if
// the data changed meanwhile.
Plan dryRun(QSqlDatabase db, Kind kind, const Sheet &sheet, const Mapping &mapping) {
    return planAll(db, kind, sheet, mapping).plan;
}

Plan runImport(QSqlDatabase db, Kind kind, const Sheet &sheet, const Mapping &mapping,
               const ImportOptions &options) {
    // This first pass only finds errors and the lock keys. A sheet or header error throws before
    // any transaction starts.
    const Planned first = planAll(db, kind, sheet, mapping);
    if (!first.plan.error.isEmpty())
        throw Refusal(first.plan.error);
    // All reads and writes below use the same db inside the callback given to atomically.
    return atomically(db, [&](Transaction &) {
        // Reference rows shared before keys exclusive; then everything is read again.
        take(db, first.locks.shared, "pg_advisory_xact_lock_shared");
        take(db, first.locks.exclusive, "pg_advisory_xact_lock");
        // The rows written come from this second pass, read after the locks. The locks themselves
        // come from the first pass.
        Planned p = planAll(db, kind, sheet, mapping);
        // Unless leaveOutRefused is set, any refused row stops the import. With it, refused rows
        // are simply absent from the writes.
        if (p.plan.counts.refused > 0 && !options.leaveOutRefused)
            throw Refusal(QStringLiteral("Отказано строк: %1. Ничего не импортировано.")
                              .arg(p.plan.counts.refused));
        int total = 0, done = 0;
        for (const Write &w : p.writes) total += w.rows.size();
        // progress receives (done, total), counted in JSON rows over all writes. Returning false
        // throws Cancelled, both before the first batch and after each one.
        if (options.progress && !options.progress(0, total))
            throw Cancelled();
        // The history trigger runs once per row written: its statements are planned once for
        // the import instead of once per row (the session plans for each statement's values).
        exec(db, QStringLiteral("SET LOCAL plan_cache_mode = auto"));
        // Rows per statement: 2500 updates run as three statements of 1000, 1000 and 500.
        constexpr int Batch = 1000;
        for (const Write &w : p.writes) {
            for (int from = 0; from < w.rows.size(); from += Batch) {
                QJsonArray part;
                for (int k = from; k < std::min<int>(w.rows.size(), from + Batch); ++k)
                    part << w.rows[k];
                // For updates, the touched rows are those whose id and sig still matched.
                const int touched = exec(db, w.statement, {{QStringLiteral("rows"), json(part)}});
                // An operation's norm rows count, not the operation made with them.
                if (w.mustTouchAll && touched < part.size())
                    throw Refusal(QStringLiteral(
                        "Справочник изменен другим пользователем во время импорта. Ничего не "
                        "импортировано; проверьте файл еще раз."));
                done += part.size();
                if (options.progress && !options.progress(done, total))
                    throw Cancelled();
            }
        }
        // Returns the second plan, the one whose writes were run.
        return p.plan;
    });
}

// Writes "<source>.отказы.csv" next to the source file: semicolon-separated, every text field
// quoted, CRLF line ends, UTF-8 text.
QString writeRefusals(const Plan &plan, const QString &sourcePath) {
    const QString path = sourcePath + QStringLiteral(".отказы.csv");
    QFile f(path);
    // An empty path means the file could not be opened.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    auto field = [](QString t) {
        // Quotes inside are doubled: ab"c becomes "ab""c".
        t.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + t + u'"';
    };
    QString text = QStringLiteral("Лист;Строка;Столбец;Значение;Причина\r\n");
    for (const PlannedRow &r : plan.rows)
        for (const RowRefusal &x : r.refusals)
            text += field(x.sheet) + u';' + QString::number(x.row) + u';' + field(x.column) + u';' +
                    field(x.value) + u';' + field(x.rule) + QStringLiteral("\r\n");
    f.write("\xEF\xBB\xBF");
    f.write(text.toUtf8());
    // A failed write shows in f.error() and also gives an empty path.
    return f.error() == QFile::NoError ? path : QString();
}

}  // namespace importing
