#pragma once

#include <QDate>
#include <QString>

#include "output/banded_report.h"

class DataSet;
class QObject;
class QSqlDatabase;

// The four printed reports of a period, two by worker and two by product. Each is a query with
// its period parameters and a report laid out over the query's rows.
namespace period_reports {

enum class Kind {
    Workers,        // "Отчет по рабочим"
    Products,       // "Отчет по продукции"
    WorkerDetail,   // "Детальный отчет по рабочим"
    ProductDetail,  // "Детальный отчет по продукции"
};

// The query of the report on the program's connection (t_Report, w_Report, i_Report).
DataSet *makeQuery(Kind kind, const QSqlDatabase &db, QObject *parent);
// Puts the period into every pair of period parameters: odd-numbered the start, even the end.
void setPeriod(DataSet &query, Kind kind, const QDate &start, const QDate &end);

// The title text of the report followed by the period: "   Отчет по рабочим за период с
// 01.03.2024 по 01.04.2024".
QString title(Kind kind, const QDate &start, const QDate &end);

// The report's own name: "Отчет по рабочим".
QString name(Kind kind);
// The name a PDF of the report is suggested under (without ".pdf"): the report and its month,
// "Отчет по рабочим за 03.2024", or its period where that is no calendar month.
QString fileName(Kind kind, const QDate &start, const QDate &end);

// The report over the rows of its query; the print job and the PDF are named by its title.
report::Report build(Kind kind, const report::Rows &rows, const QString &title);
// The same with the title and file name of the period.
report::Report prepare(Kind kind, const report::Rows &rows, const QDate &start, const QDate &end);

}  // namespace period_reports
