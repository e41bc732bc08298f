#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <functional>

#include "data/db_error.h"
#include "rules/import/import_kinds.h"
#include "rules/import/table_file.h"

// Reference rows brought in from the shop's own lists. A dry run tells, row by row, what an
// import would do and writes nothing; the import itself runs as one transaction and writes
// either every row or none (or, when asked, every row but the refused ones).
//
// Rows are matched with the stored ones by key, so that the same file imported again changes
// nothing:
//  - a worker by personnel number; a worker whose number no one holds yet, or a row without a
//    number, by name (letter case aside) when exactly one stored worker without a number, or for
//    a row without a number exactly one stored worker, has that name;
//  - a product by mark, an operation type by name (both letter case aside);
//  - an operation by product, operation type and product kind, and its norm row by norm.
// A column the file does not have keeps the stored value; norm rows the file does not name stay.
namespace importing {

enum class Outcome { New, Changed, Unchanged, Refused };
QString outcomeText(Outcome o);  // "новая", "изменится", "без изменений", "отказ"

// Why a row is refused: where and what.
struct RowRefusal {
    QString sheet;
    int row = 0;
    QString column;  // "C «Цена»"; empty when the row as a whole is refused
    QString value;
    QString rule;
    QString text() const;  // one line in Russian
};

struct ValueChange {
    QString field;  // caption
    QString before, after;
};

struct PlannedRow {
    int row = 0;  // sheet row number
    QString key;  // what the row is: a name, a mark, "марка / операция / вид / норма"
    Outcome outcome = Outcome::Unchanged;
    QVector<ValueChange> changes;
    QVector<RowRefusal> refusals;
};

struct Counts {
    int added = 0, changed = 0, unchanged = 0, refused = 0;
    int newOperations = 0;  // operations made for new norm rows
};

struct Plan {
    Kind kind = Kind::Workers;
    tablefile::Sheet sheet;  // the sheet as read (format, encoding, separator)
    Mapping mapping;
    QString error;  // the file as a whole cannot be imported: why
    QVector<PlannedRow> rows;
    Counts counts;
    QString report() const;  // the dry run as text, one line a row, counts at the end
};

// The file's rows against the database: what an import would do. Reads, writes nothing.
Plan dryRun(QSqlDatabase db, Kind kind, const tablefile::Sheet &sheet, const Mapping &mapping);

// The import was cancelled: nothing of it stays.
class Cancelled : public Refusal {
public:
    Cancelled() : Refusal(QStringLiteral("Импорт прерван, ничего не записано.")) {}
};

struct ImportOptions {
    bool leaveOutRefused = false;
    // Told the rows written so far and the rows to write; answers false to cancel.
    std::function<bool(int done, int total)> progress;
};

// The import as one transaction: the rows are planned again under the locks of the keys and
// rows they touch and written when no row is refused (or the refused ones are left out). Throws
// Refusal with the reason when nothing was written (refused rows, the lists changed by another
// workstation meanwhile, no rights, Cancelled); answers the plan it carried out.
Plan runImport(QSqlDatabase db, Kind kind, const tablefile::Sheet &sheet, const Mapping &mapping,
               const ImportOptions &options = {});

// The refused rows as a CSV next to the source: SOURCE.отказы.csv (UTF-8, ';'). Answers its path;
// empty when it could not be written.
QString writeRefusals(const Plan &plan, const QString &sourcePath);

}  // namespace importing
