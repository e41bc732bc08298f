#pragma once

#include <QDate>
#include <QString>
#include <span>

#include "output/banded_report.h"

class DataSet;
class QObject;
class QSqlDatabase;

// The registry of printed reports read from one statement: each report is one entry with its
// statement, its layout and the name of its file. The report dialog, the print of the hours
// timesheet, the preview and printing (which take the report it lays out) and `tabel export`
// read it. Adding a report is its statement and layout plus one entry here.
namespace reports {

enum class ReportKind {
    Workers,         // "Отчет по рабочим"
    Products,        // "Отчет по продукции"
    WorkerDetail,    // "Детальный отчет по рабочим"
    ProductDetail,   // "Детальный отчет по продукции"
    HoursTimesheet,  // the printed hours timesheet of a month
};

// The period of a report: its first day and the day after its last (a month: the first of the
// month and the first of the next).
struct Period {
    QDate start, end;
    static Period month(const QDate &anyDay);
};

// Which set of `tabel export --what` writes the report.
enum class ExportSet {
    Reports,  // --what reports
    Hours,    // --what hours
};

struct ReportEntry {
    ReportKind kind;
    const char *file;  // the file `tabel export` writes, before the month ("workers")
    ExportSet exportSet;
    // The report's own name.
    QString (*name)();
    // The statement of the report's rows on a connection, not yet open.
    DataSet *(*statement)(const QSqlDatabase &db, QObject *parent);
    // Binds the period to the statement.
    void (*bind)(DataSet &query, const Period &period);
    // The report laid out over the rows, named for its print job and its PDF.
    report::Report (*build)(const report::Rows &rows, const Period &period);
};

// Every report, in the order of the kinds.
std::span<const ReportEntry> all();
const ReportEntry &entry(ReportKind kind);

// Reads the report's rows of the period on the connection and lays the report out; rowCount
// answers how many rows were read.
report::Report make(ReportKind kind, const QSqlDatabase &db, const Period &period,
                    int *rowCount = nullptr);

}  // namespace reports
