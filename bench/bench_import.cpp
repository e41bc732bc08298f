// What bringing in a shop's lists costs: 300 workers, 2,000 products, 50 operation types and
// 20,000 norm rows, each a dry run and an import, then the same files again (nothing to change).
// Prints the times; never fails.
#include <xlsxwriter.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include "data/connection.h"
#include "data/data_module.h"
#include "rules/import/importer.h"

using namespace importing;

namespace {

// Joins the lines with CRLF, ends the file with one more CRLF and writes UTF-8; a file that cannot
// be opened is skipped without a message.
void writeCsv(const QString &path, const QStringList &lines) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// Writes every cell, the header row 0 included, as a string on the first sheet, so figures such as
// "100" reach the importer as text.
void writeXlsx(const QString &path, const QList<QStringList> &rows) {
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), rows[r][c].toUtf8().constData(),
                                   nullptr);
    workbook_close(wb);
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_import DATABASE SOCKET_DIR\n";
        return 2;
    }
    TDataModule6 dm;
    dm.connectTo(connection::connectionStringFor(args[1], args[2]));
    // Seeds classifier items 901 to 910 captioned "Группа 1" to "Группа 10", the groups that the
    // products refer to through i % 10 + 1; on conflict do nothing lets the bench run again over
    // the same database.
    QSqlQuery(dm.ADO_DB).exec(
        "insert into cmn_classifier.item(id, id_level, s_caption) select 900 + g, 2, "
        "'Группа ' || g from generate_series(1, 10) g on conflict do nothing");

    // The directory and the four files in it go away when dir is destroyed at the end of main.
    QTemporaryDir dir;
    QStringList workers{"ФИО;Табельный номер;Должность;Дата приема;Часов в неделю"};
    // Worker i gets personnel number 5000 + i, section i % 6 and hire month i % 12 + 1
    // zero-padded: i = 11 gives 5011, section 5, 01.12.2020.
    for (int i = 1; i <= 300; ++i)
        workers << QStringLiteral("Работник %1 А.Б.;%2;Участок %3;01.%4.2020;40")
                       .arg(i)
                       .arg(5000 + i)
                       .arg(i % 6)
                       .arg(i % 12 + 1, 2, 10, QChar(u'0'));
    QList<QStringList> products{{"Марка изделия", "Номенклатурная группа", "Коробки"}};
    for (int i = 1; i <= 2000; ++i)
        products << QStringList{QStringLiteral("ИЗД-%1").arg(i),
                                QStringLiteral("Группа %1").arg(i % 10 + 1),
                                QString::number(i % 7)};
    QStringList types{"Операции"};
    for (int i = 1; i <= 50; ++i) types << QStringLiteral("Операция %1").arg(i);
    // 2000 products x 5 operations x 2 kinds give 20,000 rows; (i + t) % 50 + 1 over five
    // consecutive t gives each product five different operations (i = 1 gives 3 to 7), with norm
    // 100 x t and a price with a decimal comma, i = 91 giving "1,5".
    QList<QStringList> norms{{"Марка", "Операция", "Вид", "Норматив", "Цена", "Премия, %"}};
    for (int i = 1; i <= 2000; ++i)
        for (int t = 1; t <= 5; ++t)
            for (int n = 1; n <= 2; ++n)
                norms << QStringList{QStringLiteral("ИЗД-%1").arg(i),
                                     QStringLiteral("Операция %1").arg((i + t) % 50 + 1),
                                     n == 1 ? "Готовая продукция" : "Заготовки",
                                     QString::number(100 * t),
                                     QStringLiteral("%1,5").arg(i % 90),
                                     "10"};
    writeCsv(dir.filePath("workers.csv"), workers);
    writeXlsx(dir.filePath("products.xlsx"), products);
    writeCsv(dir.filePath("types.csv"), types);
    writeXlsx(dir.filePath("operations.xlsx"), norms);

    const QList<std::pair<Kind, QString>> files{{Kind::Workers, "workers.csv"},
                                                {Kind::Products, "products.xlsx"},
                                                {Kind::OperationTypes, "types.csv"},
                                                {Kind::Operations, "operations.xlsx"}};
    for (int pass = 1; pass <= 2; ++pass) {
        out << (pass == 1 ? "== first import (rows | read | dry run | import)\n"
                          : "== the same files again (rows | read | dry run | import)\n");
        for (const auto &[kind, name] : files) {
            QElapsedTimer t;
            t.start();
            // The read time covers parsing the file only; matching the header is left out of every
            // timer.
            const tablefile::Sheet s = tablefile::read(dir.filePath(name));
            const double read = t.nsecsElapsed() / 1e6;
            const Mapping m = matchHeader(kind, s.rows.first());
            t.restart();
            const Plan plan = dryRun(dm.ADO_DB, kind, s, m);
            const double dry = t.nsecsElapsed() / 1e6;
            t.restart();
            // Stays -1 when the import is refused, and then prints as -1.0 ms.
            double done = -1;
            try {
                const Plan p = runImport(dm.ADO_DB, kind, s, m);
                done = t.nsecsElapsed() / 1e6;
                if (pass == 2 && p.counts.added + p.counts.changed > 0)
                    out << "  (second import changed rows!)\n";
            } catch (const Refusal &e) {
                out << "  refused: " << e.text() << "\n";
            }
            // The row count printed is the dry run's plan, not the import's, so a refused import
            // still shows how many rows were planned.
            out << QStringLiteral("%1 | %2 | %3 ms | %4 ms | %5 ms\n")
                       .arg(kindTitle(kind), -18)
                       .arg(plan.rows.size(), 6)
                       .arg(read, 8, 'f', 1)
                       .arg(dry, 8, 'f', 1)
                       .arg(done, 8, 'f', 1);
            out.flush();
        }
    }
    return 0;
}
