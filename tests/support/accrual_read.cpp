/*
 * Reads an exported accruals file back into rows of cells, CSV or workbook, and sums the amounts
 * by personnel number. It also sums the payroll query's amounts of the same month in the same way,
 * and lists the keys where the two maps disagree. csvLines or xlsxLines feed byNumber,
 * payrollByNumber gives the other map, and differences compares the two.
 */
#include "support/accrual_read.h"

#include <QDate>
#include <QStringDecoder>

#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/timesheets/payroll_sql.h"
#include "support/workbook.h"

namespace accrualread {

// A character-by-character state machine. Inside quotes, a doubled quote adds one quote and a
// single quote closes the quoting. Outside quotes, ";" ends a field and CR LF ends a line. A lone
// CR or LF stays in the field. Example: "a""b";c followed by CR LF gives one line with the fields
// a"b and c.
QList<QStringList> csvLines(const QByteArray &bytes, const char *encoding) {
    QStringDecoder decode(encoding);
    const QString text = decode(bytes);
    QList<QStringList> lines;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u';') {
            fields << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            lines << fields;
            fields.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    // Text after the last CR LF still makes a line. A file that ends in CR LF adds no empty line.
    if (!field.isEmpty() || !fields.isEmpty())
        lines << (fields << field);
    return lines;
}

QList<QStringList> xlsxLines(const QString &file) {
    const SheetContent sheet = readSheet(file);
    QList<QStringList> lines;
    if (!sheet.ok)
        return lines;
    // Rows are read from 1 down to the first row where none of the cells A to H exists. An
    // unreadable sheet gives no lines.
    for (int row = 1;; ++row) {
        QStringList cells;
        bool any = false;
        for (char col = 'A'; col <= 'H'; ++col) {
            const QString ref = QChar::fromLatin1(col) + QString::number(row);
            any = any || sheet.has(ref);
            cells << sheet.value(ref);
        }
        if (!any)
            break;
        lines << cells;
    }
    return lines;
}

QMap<QString, Decimal> byNumber(const QList<QStringList> &lines) {
    QMap<QString, Decimal> sums;
    // The first two lines are skipped. Each later line with at least 8 cells adds its eighth cell
    // to the sum kept under its first cell. A cell that does not parse counts as -999999.
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QStringList &l = lines[i];
        if (l.size() < 8)
            continue;
        const Decimal amount = Decimal::parse(l[7]).value_or(Decimal::fromInteger(-999999));
        sums[l[0]] = sums.value(l[0]) + amount;
    }
    return sums;
}

QMap<QString, Decimal> payrollByNumber(TDataModule6 &dm, int month, int year) {
    DataSet q(QStringLiteral("payroll"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(payroll::MonthSql));
    // The range from the month's first day to the next month's first day is passed twice, as
    // data1/data2 and as data3/data4.
    const QDate first(year, month, 1);
    q.setParam(QStringLiteral("data1"), first);
    q.setParam(QStringLiteral("data2"), first.addMonths(1));
    q.setParam(QStringLiteral("data3"), first);
    q.setParam(QStringLiteral("data4"), first.addMonths(1));
    q.Open();
    QMap<QString, Decimal> sums;
    // Each row's amount is added under its trimmed number and under "ИТОГО". For example, rows 001
    // 10, 001 5 and 002 3 give 001 = 15, 002 = 3 and ИТОГО = 18.
    for (int r = 0; r < q.RecordCount(); ++r) {
        const QString number = q.value(r, QStringLiteral("tab_no")).toString().trimmed();
        const Decimal amount = Decimal::fromVariant(q.value(r, QStringLiteral("sum_all")));
        sums[number] = sums.value(number) + amount;
        sums[QStringLiteral("ИТОГО")] = sums.value(QStringLiteral("ИТОГО")) + amount;
    }
    return sums;
}

QStringList differences(const QMap<QString, Decimal> &file, const QMap<QString, Decimal> &payroll) {
    QStringList out;
    // The keys of both maps, taken once each. A key that one map lacks compares that map's default
    // value.
    QStringList keys = file.keys() + payroll.keys();
    keys.removeDuplicates();
    for (const QString &k : keys)
        if (file.value(k) != payroll.value(k))
            out << QStringLiteral("%1: file %2, payroll %3")
                       .arg(k, file.value(k).toString(2), payroll.value(k).toString(2));
    return out;
}

}  // namespace accrualread
