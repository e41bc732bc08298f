// The demo shop's months handed to the accounting payroll: by worker and in total the files'
// amounts are the payroll summary's, each kind of record is found under its code, and
// `tabel export --what accruals` writes the same files from the command line.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "data/data_module.h"
#include "data/dataset.h"
#include "rules/timesheets/accrual_file.h"
#include "support/accrual_read.h"
#include "support/db_test.h"

namespace {

QByteArray readAll(const QString &file) {
    QFile f(file);
    // An unopenable file gives an empty array, so a missing export fails the comparisons that
    // follow rather than the read.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstAccrualsDemo : public DbTest {
    Q_OBJECT
    QTemporaryDir dir;
    // Filled once by initTestCase, sorted ascending; both test slots iterate or index it and rely
    // on it holding at least two months.
    QList<QDate> months;

    QStringList codesOf(const QList<QStringList> &lines) {
        QStringList codes;
        for (qsizetype i = 2; i + 1 < lines.size(); ++i) codes << lines[i].value(3);
        // A code seen on many lines is kept once, so the list answers only whether a code occurs.
        codes.removeDuplicates();
        return codes;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        openDatabase();
        QVERIFY(db->loadDemoShop());
        // Collects each distinct month that has records in either smena or fatigue, joined by
        // commas in date order, so a month with only one kind of record is still exported.
        const QVariant list = sqlValue(
            *dm,
            "select string_agg(to_char(m, 'YYYY-MM-DD'), ',' order by m) from (select "
            "distinct date_trunc('month', data)::date m from accounts_dep.smena union "
            "select distinct date_trunc('month', d_date)::date from accounts_dep.fatigue) x");
        // SkipEmptyParts makes an empty or null result yield no months, which the check below then
        // reports with the raw list.
        for (const QString &d : list.toString().split(',', Qt::SkipEmptyParts))
            months << QDate::fromString(d, Qt::ISODate);
        QVERIFY2(months.size() >= 2, qPrintable(list.toString()));
    }

    // Every demo month: 0 differences by worker and in total, in the workbook and the CSV file;
    // the kinds the records hold appear under their codes.
    void demoMonthsMatchThePayrollSummary() {
        for (const QDate &m : months) {
            const QString folder = dir.filePath(m.toString("yyyy-MM"));
            QDir().mkpath(folder);
            const QStringList files =
                accruals::exportMonth(*dm, m.month(), m.year(), folder, accruals::Encoding::Utf8);
            const auto payroll = accrualread::payrollByNumber(*dm, m.month(), m.year());
            const auto csv = accrualread::csvLines(readAll(files[1]));
            const auto sheet = accrualread::xlsxLines(files[0]);
            // differences returns an empty list when every worker's amount and the total agree, so
            // any mismatch prints as the failing list.
            QCOMPARE(accrualread::differences(accrualread::byNumber(csv), payroll), QStringList());
            QCOMPARE(accrualread::differences(accrualread::byNumber(sheet), payroll),
                     QStringList());
            QVERIFY(payroll.value("ИТОГО") > Decimal());

            // Records that can only be of one kind, each with the code the list gives it.
            const QString first = m.toString("dd.MM.yyyy"),
                          next = m.addMonths(1).toString("dd.MM.yyyy");
            // Each kind's SQL counts records in all months; the current month's range is appended
            // below before it is run.
            const struct {
                const char *kind, *records;
            } kinds[] = {
                {"helper", "select count(*) from accounts_dep.smena where o_id = 7779"},
                {"operator", "select count(*) from accounts_dep.smena where o_id in (7780, 7781)"},
                {"maintenance",
                 "select count(*) from accounts_dep.fatigue f where id_o = 7777 "
                 "and not exists (select 1 from accounts_dep.calendar(d_date, "
                 "d_date + 1) c where c.kind = 'H')"},
                {"average",
                 "select count(*) from accounts_dep.fatigue f where id_o = 7778 "
                 "and not exists (select 1 from accounts_dep.calendar(d_date, "
                 "d_date + 1) c where c.kind = 'H')"},
            };
            const QStringList codes = codesOf(csv);
            for (const auto &k : kinds) {
                const QString sql = QString::fromUtf8(k.records);
                // smena rows carry their date in data, fatigue rows in d_date.
                const QString dateCol = sql.contains("smena") ? "data" : "d_date";
                // Appends the month range, e.g. "… where o_id = 7779 and data >= first and data <
                // next", using where only when the query has none yet.
                const bool present =
                    sqlValue(*dm, sql + QString(" %1 %2 >= '%3' and %2 < '%4'")
                                            .arg(sql.contains("where") ? "and" : "where", dateCol,
                                                 first, next))
                        .toInt() > 0;
                const QString code =
                    sqlValue(*dm, QString("select code from accounts_dep.accrual_kind where "
                                          "kind = '%1'")
                                      .arg(k.kind))
                        .toString();
                // Equality in both directions: a kind's code must appear when the month has such
                // records and must be absent when it has none.
                QVERIFY2(
                    codes.contains(code) == present,
                    qPrintable(
                        QString("%1 %2: %3").arg(k.kind, m.toString("MM.yyyy"), codes.join(','))));
            }
        }
    }

    // The command writes the month's files in the encoding asked for; the CSV read back from
    // Windows-1251 agrees with the payroll summary.
    void exportCommand() {
        const QDate m = months.first();
        const QString folder = dir.filePath("command");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Unsets QT_QPA_PLATFORM in the child's environment so that it does not inherit this test
        // process's value.
        env.remove("QT_QPA_PLATFORM");
        // HOME points into the temporary folder, so anything the program writes under the home
        // folder is removed with it.
        env.insert("HOME", dir.path());
        p.setProcessEnvironment(env);
        p.start(TABEL_BINARY,
                {"export", "--month", m.toString("MM.yyyy"), "--what", "accruals", "--out", folder,
                 "--encoding", "windows-1251", db->name(), db->host()});
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // On failure the program's standard error is the message.
        QVERIFY2(p.exitCode() == 0, qPrintable(err));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).contains("записано: "));
        // The command names its files accruals-MM-yyyy-draft in the --out folder.
        const QString base = folder + "/accruals-" + m.toString("MM-yyyy") + "-draft";
        QVERIFY(QFile::exists(base + ".xlsx"));
        // The bytes are decoded as Windows-1251, so a wrong encoding would garble the ЧЕРНОВИК
        // check and the amounts.
        const auto csv = accrualread::csvLines(readAll(base + ".csv"), "windows-1251");
        QVERIFY(csv.value(0).value(0).startsWith("ЧЕРНОВИК"));
        QCOMPARE(accrualread::differences(accrualread::byNumber(csv),
                                          accrualread::payrollByNumber(*dm, m.month(), m.year())),
                 QStringList());

        // A wrong encoding is a usage error: nothing written.
        p.start(TABEL_BINARY,
                {"export", "--month", m.toString("MM.yyyy"), "--what", "accruals", "--out",
                 dir.filePath("bad"), "--encoding", "koi8", db->name(), db->host()});
        QVERIFY(p.waitForFinished(60000));
        // Exit code 2 distinguishes a rejected option from a failed export, and the output folder
        // must not even be created.
        QCOMPARE(p.exitCode(), 2);
        QVERIFY(!QFileInfo::exists(dir.filePath("bad")));
    }
};

// QTest runs initTestCase before the other slots, which is what fills months for them.
QTEST_MAIN(TstAccrualsDemo)
#include "tst_accruals_demo.moc"
