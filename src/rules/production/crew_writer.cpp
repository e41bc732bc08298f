/*
 * Checks, reads and writes crews: groups of journal rows that share date, shift, product,
 * operation and colour. writeCrew first validates the lines with crewLineError. It then turns each
 * line whose worker was changed into a new row plus a removal of its old row. In one transaction
 * it takes locks in a fixed order: shared locks on workers, products and operations, then the
 * months, then each line's position key. It counts duplicates for every line before it deletes the
 * removed rows and writes the lines through writePosition. readCrew and lastCrew read crews back
 * into lines with their row images, and usualShiftHours proposes default hours for a new line.
 */
#include "rules/production/crew_writer.h"

#include <QSet>
#include <algorithm>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "rules/production/day_cells.h"

namespace {

// Lines are numbered from 1 for the user, so index 0 gives "Строка 1, ...".
QString lineName(int index, const QString &fio) {
    return QStringLiteral("Строка %1, %2: ").arg(index + 1).arg(fio.trimmed());
}

// The same field list feeds both advisoryKey and tx.lock, so the sorted keys and the locks taken
// refer to the same position.
QVariantList keyOf(const PositionRecord &r) {
    return {r.worker, r.operation, r.product, r.date, r.shift, r.color};
}

// The journal's columns a crew line is read with (the row's image and its worker's name).
const char *const CrewRowsSql =
    "select s.id, s.w_id, s.i_id, s.o_id, s.cena, s.kol_vo, s.brak, s.data, s.smena, s.color, "
    "s.time, s.ok, p.fio from accounts_dep.smena s join accounts_dep.person p on p.id=s.w_id "
    "where s.data=:data and s.smena=:smena::integer and s.i_id=:i_id::integer and "
    "s.o_id=:o_id::integer and s.color=:color::integer order by s.id";

// Moving the cursor with setRecNo (counted from 1) changes the dataset's state, hence the
// const_cast. FieldByName and journalImage read the current record, and that image later supplies
// the key, w_id and data that writeCrew reads.
QVector<CrewLine> linesOf(const DataSet &q) {
    QVector<CrewLine> lines;
    DataSet &rows = const_cast<DataSet &>(q);
    for (int i = 0; i < rows.RecordCount(); ++i) {
        rows.setRecNo(i + 1);
        CrewLine l;
        PositionRecord &r = l.record;
        r.worker = rows.FieldByName(QStringLiteral("w_id")).toInt();
        r.product = rows.FieldByName(QStringLiteral("i_id")).toInt();
        r.operation = rows.FieldByName(QStringLiteral("o_id")).toInt();
        r.price = Decimal::fromVariant(rows.FieldByName(QStringLiteral("cena")));
        r.quantity = rows.FieldByName(QStringLiteral("kol_vo")).toLongLong();
        r.rejects = rows.FieldByName(QStringLiteral("brak")).toLongLong();
        r.hours = rows.FieldByName(QStringLiteral("time")).toLongLong();
        r.date = rows.FieldByName(QStringLiteral("data")).toDate();
        r.shift = rows.FieldByName(QStringLiteral("smena")).toInt();
        r.color = rows.FieldByName(QStringLiteral("color")).toInt();
        l.fio = rows.FieldByName(QStringLiteral("fio")).toString().trimmed();
        l.row = journalImage(rows);
        lines << l;
    }
    return lines;
}

}  // namespace

// line is set before the checks, so on failure it points at the failing line, and it is -1 when
// every line passes. A worker of 0 means the line was not filled. When a worker appears twice, the
// second occurrence is reported, because the worker is added to seen only after the check. The
// first failing check of the first failing line wins.
QString crewLineError(const QVector<CrewLine> &lines, int *line) {
    QSet<int> seen;
    for (int i = 0; i < lines.size(); ++i) {
        const PositionRecord &r = lines[i].record;
        if (line)
            *line = i;
        if (r.worker == 0)
            return lineName(i, lines[i].fio) + QStringLiteral("Все поля должны быть заполнены!");
        if (seen.contains(r.worker))
            return lineName(i, lines[i].fio) + QStringLiteral("работник уже есть в бригаде!");
        seen.insert(r.worker);
        if (r.rejects > r.quantity)
            return lineName(i, lines[i].fio) +
                   QStringLiteral("Брак не может превышать количество!");
        if (const QString limit = positionLimitError(r); !limit.isEmpty())
            return lineName(i, lines[i].fio) + limit;
    }
    if (line)
        *line = -1;
    return {};
}

// The lines are validated before any transaction is opened, so a line error costs no round trip.
QVector<int> writeCrew(TDataModule6 &dm, const QVector<CrewLine> &given,
                       const QVector<RowImage> &removedGiven) {
    int bad = -1;
    if (const QString error = crewLineError(given, &bad); !error.isEmpty())
        throw CrewRefusal(error, bad);
    // A line whose worker was changed is a new row: its old row goes.
    QVector<CrewLine> lines = given;
    QVector<RowImage> removed = removedGiven;
    for (CrewLine &l : lines) {
        // For example, a line read from a row of worker 12 that now names worker 15 puts that row
        // among the removed ones, and the line is written as a new row.
        if (!l.row.isNull() && l.row.value(QStringLiteral("w_id")).toInt() != l.record.worker) {
            removed << l.row;
            l.row = RowImage();
        }
    }
    // The rows this save changes or deletes are not duplicates of its own lines (their ids,
    // numbers the program read, as an array of the server's).
    QStringList own;
    // These are the ids of rows being updated or deleted. Leaving them out of the duplicate count
    // keeps a line from clashing with the row it replaces. Ids 3 and 9 become the array literal
    // "{3,9}", and an empty list gives "{}", for which "<> all" holds for every row.
    for (const CrewLine &l : lines)
        if (!l.row.isNull())
            own << QString::number(l.row.key().toInt());
    for (const RowImage &r : removed) own << QString::number(r.key().toInt());

    return atomically(dm.ADO_DB, [&](Transaction &tx) {
        // The program's lock order: reference rows, the months, the keys of the rows.
        QList<int> workers;
        for (const CrewLine &l : lines) workers << l.record.worker;
        for (const RowImage &r : removed) workers << r.value(QStringLiteral("w_id")).toInt();
        std::sort(workers.begin(), workers.end());
        workers.erase(std::unique(workers.begin(), workers.end()), workers.end());
        for (const int w : workers) tx.lockShared(lockscope::Worker, {w});
        QList<int> products, operations;
        for (const CrewLine &l : lines) {
            products << l.record.product;
            operations << l.record.operation;
        }
        for (QList<int> *ids : {&products, &operations}) {
            std::sort(ids->begin(), ids->end());
            ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
        }
        for (const int p : products) tx.lockShared(lockscope::Product, {p});
        for (const int o : operations) tx.lockShared(lockscope::Operation, {o});
        // A month is locked for each line's new date, for the date its row had (a correction can
        // move a row to another month) and for each removed row, all as first days, sorted and
        // deduplicated.
        QList<QDate> months;
        for (const CrewLine &l : lines) {
            months << QDate(l.record.date.year(), l.record.date.month(), 1);
            if (!l.row.isNull()) {
                const QDate d = l.row.value(QStringLiteral("data")).toDate();
                months << QDate(d.year(), d.month(), 1);
            }
        }
        for (const RowImage &r : removed) {
            const QDate d = r.value(QStringLiteral("data")).toDate();
            months << QDate(d.year(), d.month(), 1);
        }
        std::sort(months.begin(), months.end());
        months.erase(std::unique(months.begin(), months.end()), months.end());
        for (const QDate &m : months) daycells::lockMonth(tx, m);
        // The keys are locked in ascending order of their advisory number, with the line index
        // breaking ties, so concurrent saves lock them in the same sequence.
        QVector<QPair<qint64, int>> keys;
        for (int i = 0; i < lines.size(); ++i)
            keys.append({advisoryKey(QStringLiteral("smena.position"), keyOf(lines[i].record)), i});
        std::sort(keys.begin(), keys.end());
        for (const auto &k : keys)
            tx.lock(QStringLiteral("smena.position"), keyOf(lines[k.second].record));

        // Every line is checked before anything is written.
        DataSet &dup = dm.kept(QStringLiteral(
            "select count(id) as cnt from accounts_dep.SMENA where w_id=:w_id and o_id=:o_id and "
            "i_id=:i_id and data=:data and smena=:smena and color=:color and "
            "id <> all(:own::integer[])"));
        dup.setParam(QStringLiteral("own"), QStringLiteral("{%1}").arg(own.join(',')));
        for (int i = 0; i < lines.size(); ++i) {
            bindJournalValues(dup, lines[i].record);
            dup.Open();
            const int count = dup.FieldByName(QStringLiteral("cnt")).toInt();
            dup.Close();
            if (count > 0)
                throw CrewRefusal(lineName(i, lines[i].fio) + duplicatePositionText(), i);
        }
        // Deletions come first, then the line writes, all inside the same transaction.
        for (const RowImage &r : removed) deletePosition(dm, r);
        QVector<int> ids;
        // writePosition answers an optional id, and an empty one is treated as a duplicate. The
        // ids come back in line order.
        for (int i = 0; i < lines.size(); ++i) {
            const auto id = writePosition(dm, lines[i].record, lines[i].row);
            // Checked above under the same locks: a duplicate cannot appear here.
            if (!id)
                throw CrewRefusal(lineName(i, lines[i].fio) + duplicatePositionText(), i);
            ids << *id;
        }
        return ids;
    });
}

// Rows are ordered by id, which is the order of entry. The inner join to person leaves out any row
// whose worker has no person record.
QVector<CrewLine> readCrew(TDataModule6 &dm, const CrewKey &key) {
    DataSet q(QStringLiteral("crew_rows"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(CrewRowsSql));
    q.setParam(QStringLiteral("data"), key.date);
    q.setParam(QStringLiteral("smena"), key.shift);
    q.setParam(QStringLiteral("i_id"), key.product);
    q.setParam(QStringLiteral("o_id"), key.operation);
    q.setParam(QStringLiteral("color"), key.color);
    q.Open();
    return linesOf(q);
}

// The newest row by id on the product and operation, outside the given date and shift, supplies
// the date, shift and colour of the crew to copy.
QVector<CrewLine> lastCrew(TDataModule6 &dm, int product, int operation, const QDate &date,
                           int shift) {
    // The crew of the row entered last on the product and operation, elsewhere than here.
    DataSet last(QStringLiteral("last_crew"));
    last.setDatabase(dm.ADO_DB);
    last.setSql(QStringLiteral(
        "select data, smena, color from accounts_dep.smena where i_id=:i_id::integer and "
        "o_id=:o_id::integer and not (data=:data and smena=:smena::integer) order by id desc "
        "limit 1"));
    last.setParam(QStringLiteral("i_id"), product);
    last.setParam(QStringLiteral("o_id"), operation);
    last.setParam(QStringLiteral("data"), date);
    last.setParam(QStringLiteral("smena"), shift);
    last.Open();
    if (last.IsEmpty())
        return {};
    QVector<CrewLine> lines =
        readCrew(dm, CrewKey{last.FieldByName(QStringLiteral("data")).toDate(),
                             last.FieldByName(QStringLiteral("smena")).toInt(), product, operation,
                             last.FieldByName(QStringLiteral("color")).toInt()});
    // Quantities and rejects are zeroed and the row images cleared, so saving creates new rows.
    // Worker, price and hours are kept.
    for (CrewLine &l : lines) {
        l.record.quantity = 0;
        l.record.rejects = 0;
        l.row = RowImage();
    }
    return lines;
}

// The window runs from one month before the date through the date itself. Hours are summed per
// worker and day, leaving out operations 7777 to 7781. Only positive sums are grouped. The most
// frequent sum wins, and on a tie the larger one, so sums 8, 8, 11, 11, 12 give 11. A value above
// MaxRowHours is ignored, and the fallback is 4 for shift 4 and 8 for any other shift.
int usualShiftHours(TDataModule6 &dm, int shift, const QDate &date) {
    DataSet q(QStringLiteral("usual_hours"));
    q.setDatabase(dm.ADO_DB);
    // A worker's hours of a day in the shift (his rows together), the most frequent first.
    q.setSql(QStringLiteral(
        "select time from (select sum(time) as time from accounts_dep.smena where "
        "smena=:smena::integer and data>=:since and data<=:data and o_id not between 7777 and "
        "7781 group by w_id, data) d where time>0 group by time order by count(*) desc, "
        "time desc limit 1"));
    q.setParam(QStringLiteral("smena"), shift);
    q.setParam(QStringLiteral("since"), date.addMonths(-1));
    q.setParam(QStringLiteral("data"), date);
    q.Open();
    if (!q.IsEmpty()) {
        const int h = q.FieldByName(QStringLiteral("time")).toInt();
        if (h > 0 && h <= MaxRowHours)
            return h;
    }
    return shift == 4 ? 4 : 8;
}
