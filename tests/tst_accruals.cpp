// The month handed to the accounting payroll: the accruals file of a small month worked out
// by hand, read back from the workbook and the CSV file; the refusals; closed and open months.
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "data/change_history.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "reference/accrual_kind_list.h"
#include "rules/production/day_cells.h"
#include "rules/timesheets/accrual_file.h"
#include "support/accrual_read.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/pay_month.h"
#include "support/race.h"
#include "support/scripted.h"
#include "timesheets/accrual_window.h"

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing export shows up
// as a failed comparison rather than an exception.
QByteArray readAll(const QString &file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives the row count of the export log and the distinct logins that exported, as one string such
// as "4 t_all". Comparing it before and after a refused export shows that nothing was recorded.
QString exportsRecorded(TDataModule6 &dm) {
    return sqlValue(dm,
                    "select count(*)::text || ' ' || coalesce(string_agg(distinct "
                    "exported_by, ','), '') from accounts_dep.accrual_export")
        .toString();
}

}  // namespace

class TstAccruals : public DbTest {
    Q_OBJECT
    paymonth::Shop shop;
    // Id of the third worker added in initTestCase. His lines carry the codes the small month
    // lacks: 102, 103, 104 and 109.
    int volkov = 0;
    // Every export goes into its own subfolder of this one. This lets a test check that a refused
    // export left its folder empty.
    QTemporaryDir dir;

    // The month's files as exported into a fresh folder; the paths written.
    QStringList exportInto(const QString &sub, TDataModule6 &on,
                           accruals::Encoding e = accruals::Encoding::Utf8) {
        // The month is always 11.2026, the month the shop and the extra rows are built in. Element
        // 0 of the returned list is the workbook and element 1 is the CSV file, as every test
        // reads them.
        const QString path = dir.filePath(sub);
        QDir().mkpath(path);
        return accruals::exportMonth(on, 11, 2026, path, e);
    }

    // Yields the refusal's text, or an empty string when the export went through. The callers'
    // startsWith check then fails on the empty string.
    QString refusalOf(const QString &sub) {
        try {
            exportInto(sub, *dm);
        } catch (const Refusal &r) {
            return r.text();
        }
        return QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // With a test-only organization name, the QSettings cleared here cannot touch real
        // settings. transferWindow therefore starts from defaults before it checks what a second
        // window remembers.
        QCoreApplication::setOrganizationName(QStringLiteral("tabel-test-accruals"));
        QSettings().clear();
        openDatabase();
        shop = paymonth::build(*dm);
        // A third worker with the kinds the small month lacks: a Sunday's piece work, night
        // and overtime shifts, hourly work on the public holiday of 4 November; and, on one
        // group and day, two kinds whose half kopecks the summary rounds once.
        volkov = fixture::worker(*dm, "Волков В. В.");
        const int op = fixture::operation(*dm, "Стеллаж", 2, nullptr);
        const int product = sqlValue(*dm, QString("select i_id from accounts_dep.oper where "
                                                  "id=%1")
                                              .arg(op))
                                .toInt();
        // Writes one journal row for the third worker on the shop's product and operation. The
        // shift numbers used below stand for day (1), night (3) and overtime (4).
        const auto row = [&](QDate d, int shift, int hours, int qty, double price) {
            fixture::journalRow(
                *dm, {volkov, product, op, d, shift, hours, qty, 0, QStringLiteral("no"), price});
        };
        // 10 pieces at 4.00 on a Sunday make 40.00, expected as code 102 with 1 day and 8 hours.
        row(QDate(2026, 11, 8), 1, 8, 10, 4);      // Sunday: 40.00
        // 10 × 1.2 gives 12.00 at night. Together with the 1-hour night row below, this becomes
        // code 103: 2 days, 8 + 1 = 9 hours, 12.01.
        row(QDate(2026, 11, 9), 3, 8, 10, 1.2);    // night: 12.00
        row(QDate(2026, 11, 10), 4, 2, 4, 1.5);    // overtime: 6.00
        row(QDate(2026, 11, 11), 1, 1, 1, 0.005);  // half a kopeck ...
        row(QDate(2026, 11, 11), 3, 1, 1, 0.005);  // ... twice: the summary's 0.01
        // Holiday piece rate: 4 × 600 = 2400.00. The export shows it as code 109 with 1 day and
        // the count 4 in the hours column.
        sqlExec(*dm, QString("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, "
                             "i_mnth, i_year, cnt, price) values (1, 7777, %1, '04.11.2026', "
                             "11, 2026, 4, 600)")
                         .arg(volkov));  // holiday: 2400.00
        // Personnel numbers 0001 to 0003 key every comparison below. The department holds a
        // semicolon, and the CSV read-back must still return it as a single field.
        sqlExec(*dm, QString("update accounts_dep.person set tab_no = case id when %1 then "
                             "'0001' when %2 then '0002' when %3 then '0003' end, "
                             "s_staffpos_hl = 'Цех; сборка' where id in (%1, %2, %3)")
                         .arg(shop.astakhov)
                         .arg(shop.belov)
                         .arg(volkov));
    }

    // Every line of the month under its kind, as the records give it; the amounts by worker
    // and in total those of the payroll summary, in the workbook and in the CSV file alike.
    void linesOfTheMonth() {
        // One export writes exactly two files, the workbook and the CSV file.
        const QStringList files = exportInto("lines", *dm);
        QCOMPARE(files.size(), 2);
        // Row 0 is the title line and row 1 the header, so the data lines start at index 2.
        const QList<QStringList> csv = accrualread::csvLines(readAll(files[1]));
        const QList<QStringList> sheet = accrualread::xlsxLines(files[0]);
        QCOMPARE(csv.value(1),
                 QStringList({"Таб. №", "Фамилия И.О.", "Подразделение", "Код начисления",
                              "Вид начисления", "Дни", "Часы", "Сумма"}));
        // Each line is joined with '|' after the kind's name is dropped. Only the code identifies
        // the kind here, so a renamed kind in the list would not change this comparison.
        QStringList got;
        for (qsizetype i = 2; i < csv.size(); ++i) {
            QStringList l = csv[i];
            l.removeAt(4);  // the kind's name
            got << l.join(QLatin1Char('|'));
        }
        const QString dep = QStringLiteral("Цех; сборка");
        // Total row: the days 2+1+1+1+1+1+1+1+2+1+1 = 13, the hours 14+8+4+3+8+8+1+8+9+2+4 = 69,
        // and the amounts add to 7705.61. The CSV file writes amounts with a decimal comma.
        const QStringList expected{
            "0001|Астахов А. А.|" + dep + "|101|2|14|25,00",
            "0001|Астахов А. А.|" + dep + "|105|1|8|2580,00",
            "0001|Астахов А. А.|" + dep + "|106|1|4|2560,00",
            "0001|Астахов А. А.|" + dep + "|107|1|3|21,00",
            "0001|Астахов А. А.|" + dep + "|108|1|8|40,60",
            "0002|Белов Б. Б.|" + dep + "|101|1|8|21,00",
            "0003|Волков В. В.|" + dep + "|101|1|1|0,00",
            "0003|Волков В. В.|" + dep + "|102|1|8|40,00",
            "0003|Волков В. В.|" + dep + "|103|2|9|12,01",
            "0003|Волков В. В.|" + dep + "|104|1|2|6,00",
            "0003|Волков В. В.|" + dep + "|109|1|4|2400,00",
            "ИТОГО||||13|69|7705,61",
        };
        QCOMPARE(got, expected);

        // The summary's amount for each personnel number. For 0001 it must equal the total the
        // shop fixture was built to.
        const auto payroll = accrualread::payrollByNumber(*dm, 11, 2026);
        QCOMPARE(payroll.value("0001"), Decimal::parse(shop.total).value());
        // An empty list of differences means every worker's sum of lines equals the summary. This
        // is checked for both the CSV file and the workbook.
        QCOMPARE(accrualread::differences(accrualread::byNumber(csv), payroll), QStringList());
        QCOMPARE(accrualread::differences(accrualread::byNumber(sheet), payroll), QStringList());
        // The workbook holds the same lines, numbers as numbers and the number as text.
        QCOMPARE(sheet.size(), csv.size());
        // The number stays text with its leading zeros, while the amount is a real number, read
        // back as "7705.61" with a point.
        QCOMPARE(sheet[2][0], QStringLiteral("0001"));
        QCOMPARE(sheet.last()[7], QStringLiteral("7705.61"));
    }

    // The same text in Windows-1251; a character that code page lacks refuses the export.
    void windows1251() {
        const QStringList utf = exportInto("utf", *dm);
        const QStringList cp = exportInto("cp", *dm, accruals::Encoding::Windows1251);
        // Decoded as Windows-1251, the CSV file must give the same cells as the UTF-8 one. The raw
        // bytes must still differ, which shows the encoding really changed.
        QCOMPARE(accrualread::csvLines(readAll(cp[1]), "windows-1251"),
                 accrualread::csvLines(readAll(utf[1])));
        QVERIFY(readAll(cp[1]) != readAll(utf[1]));

        // 'Ł' has no place in Windows-1251. The name is put back before the checks, because a
        // failed QVERIFY returns at once and would otherwise leave the bad name for later tests.
        sqlExec(*dm, QString("update accounts_dep.person set fio = 'Łazarev Ł. Ł.' where id=%1")
                         .arg(shop.belov));
        QString why;
        try {
            exportInto("cp-bad", *dm, accruals::Encoding::Windows1251);
        } catch (const Refusal &r) {
            why = r.text();
        }
        sqlExec(*dm, QString("update accounts_dep.person set fio = 'Белов Б. Б.' where id=%1")
                         .arg(shop.belov));
        // The refusal must name both the code page and the worker whose name cannot be written.
        // The folder stays empty, so the check happens before any file is written.
        QVERIFY2(why.contains("Windows-1251") && why.contains("Łazarev"), qPrintable(why));
        QVERIFY(QDir(dir.filePath("cp-bad")).isEmpty());
    }

    // Refused with the workers named, nothing written and nothing recorded.
    void refusals_data() {
        // Three quoted SQL values, one for each of the three workers in the order noted. null and
        // quoted text are pasted straight into the update.
        QTest::addColumn<QString>("numbers");  // Астахов, Белов, Волков
        QTest::addColumn<QStringList>("named");
        QTest::newRow("missing") << "null,null,'0003'"
                                 << QStringList{"нет табельного номера", "Астахов А. А.",
                                                "Белов Б. Б."};
        // Two spaces count as no personnel number, the same as null.
        QTest::newRow("blank") << "'  ','0002','0003'"
                               << QStringList{"нет табельного номера", "Астахов А. А."};
        // '17' and ' 17' are treated as one number. The refusal groups the workers that share it
        // after the number: "17 - …, …".
        QTest::newRow("shared") << "'17','0002',' 17'"
                                << QStringList{"один табельный номер",
                                               "17 - Астахов А. А., "
                                               "Волков В. В."};
    }
    void refusals() {
        QFETCH(QString, numbers);
        QFETCH(QStringList, named);
        const QString before = exportsRecorded(*dm);
        // The data tag also serves as the export's subfolder, so each row checks a folder of its
        // own.
        const QStringList n = numbers.split(',');
        sqlExec(*dm, QString("update accounts_dep.person set tab_no = case id when %1 then %4 "
                             "when %2 then %5 when %3 then %6 end where id in (%1, %2, %3)")
                         .arg(shop.astakhov)
                         .arg(shop.belov)
                         .arg(volkov)
                         .arg(n[0], n[1], n[2]));
        const QString why = refusalOf(QTest::currentDataTag());
        // The numbers 0001 to 0003 are restored before any check. A failing check would otherwise
        // leave bad numbers for the tests that follow.
        sqlExec(*dm, QString("update accounts_dep.person set tab_no = case id when %1 then "
                             "'0001' when %2 then '0002' when %3 then '0003' end where id in "
                             "(%1, %2, %3)")
                         .arg(shop.astakhov)
                         .arg(shop.belov)
                         .arg(volkov));
        QVERIFY2(why.startsWith("Передача не выполнена"), qPrintable(why));
        for (const QString &s : named) QVERIFY2(why.contains(s), qPrintable(why));
        QVERIFY(QDir(dir.filePath(QTest::currentDataTag())).isEmpty());
        // Neither the count nor the exporters in the log may change when an export is refused.
        QCOMPARE(exportsRecorded(*dm), before);
    }

    // The office's login exports; the server refuses the foreman's and the storekeeper's:
    // no file, no record.
    void rolesOnTheServer_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("office") << "t_office" << true;
        QTest::newRow("foreman") << "t_foreman" << false;
        QTest::newRow("storekeeper") << "t_storekeeper" << false;
    }
    void rolesOnTheServer() {
        QFETCH(QString, login);
        QFETCH(bool, allowed);
        // Counted through dm, the test's own connection, so the check does not depend on what the
        // tested login may read.
        const int before =
            sqlValue(*dm, "select count(*) from accounts_dep.accrual_export").toInt();
        // A separate session under the given role; the export runs through it and not through dm.
        auto session = db->connect(login);
        bool refused = false;
        try {
            // Any exception counts as refused here. The role check happens on the server, not in
            // the window.
            exportInto(login, *session);
        } catch (const std::exception &) {
            refused = true;
        }
        QCOMPARE(refused, !allowed);
        // An allowed export writes two files and logs two records under that login, one for each
        // file. A refused one leaves neither.
        QCOMPARE(QDir(dir.filePath(login)).entryList(QDir::Files).size(), allowed ? 2 : 0);
        QCOMPARE(sqlValue(*dm, QString("select count(*) from accounts_dep.accrual_export where "
                                       "exported_by = '%1'")
                                   .arg(login))
                     .toInt(),
                 allowed ? 2 : 0);
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.accrual_export").toInt(),
                 before + (allowed ? 2 : 0));
    }

    // An open month is a draft in its name and first line; a closed one gives the same bytes
    // every time, each export recorded with the login and the file's checksum.
    void draftThenClosed() {
        // November is not yet in closed_month, so this export is a draft. Its name and title line
        // say so.
        const QStringList draft = exportInto("draft", *dm);
        QVERIFY2(draft[0].endsWith("accruals-11-2026-draft.xlsx"), qPrintable(draft[0]));
        QVERIFY(draft[1].endsWith("accruals-11-2026-draft.csv"));
        QCOMPARE(accrualread::csvLines(readAll(draft[1])).first().first(),
                 QStringLiteral("ЧЕРНОВИК. Начисления за 11.2026 (месяц не закрыт)"));
        QCOMPARE(accrualread::xlsxLines(draft[0]).first().first(),
                 QStringLiteral("ЧЕРНОВИК. Начисления за 11.2026 (месяц не закрыт)"));

        // Closing the month changes the file names and the title line. 'Офис' only fills
        // closed_by.
        sqlExec(*dm,
                "insert into accounts_dep.closed_month(year, month, closed_by) "
                "values (2026, 11, 'Офис')");
        const int before = sqlValue(*dm,
                                    "select count(*) from accounts_dep.accrual_export "
                                    "where not draft")
                               .toInt();
        const QStringList first = exportInto("closed1", *dm);
        // Waits longer than two seconds, the resolution of time stamps inside a zip archive such
        // as a workbook. If the export took any time from the clock, the two workbooks would
        // differ.
        QTest::qWait(2100);  // the workbook's times must not follow the clock
        const QStringList second = exportInto("closed2", *dm);
        QVERIFY(first[0].endsWith("accruals-11-2026.xlsx"));
        QCOMPARE(accrualread::csvLines(readAll(first[1])).first().first(),
                 QStringLiteral("Начисления за 11.2026"));
        // Both files of the two closed exports must be non-empty and byte for byte equal.
        for (int i = 0; i < 2; ++i) {
            QVERIFY(!readAll(first[i]).isEmpty());
            QCOMPARE(readAll(second[i]), readAll(first[i]));
        }
        const QString xlsxSum = QString::fromLatin1(
            QCryptographicHash::hash(readAll(first[0]), QCryptographicHash::Sha256).toHex());
        // Both closed exports logged their workbook with the same checksum, 11 lines and the
        // 7705.61 total. The login is t_all, the login of the test's own connection.
        QCOMPARE(sqlValue(*dm, QString("select count(*) from accounts_dep.accrual_export where "
                                       "not draft and format = 'xlsx' and sha256 = '%1' and "
                                       "exported_by = 't_all' and rows = 11 and total = 7705.61")
                                   .arg(xlsxSum))
                     .toInt(),
                 2);
        // Two closed exports with two records each make four new non-draft records.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.accrual_export where not draft")
                     .toInt(),
                 before + 4);
        // The history names who exported.
        QVERIFY(sqlValue(*dm,
                         "select count(*) from accounts_dep.change_log where table_name = "
                         "'accounts_dep.accrual_export' and db_user = 't_all'")
                    .toInt() >= 4);
        // As the change log shows it: the month, who, the file's checksum.
        const QVariant id = sqlValue(*dm, QString("select max(id) from accounts_dep."
                                                  "accrual_export where sha256 = '%1'")
                                              .arg(xlsxSum));
        // The newest record with this checksum must have exactly one change, its insertion, named
        // by month and login. Its description includes the draft flag and the checksum.
        const QList<history::Change> changes =
            history::rowHistory(*dm, history::table::AccrualExports, id);
        QCOMPARE(changes.size(), 1);
        const history::Names names = history::loadNames(*dm);
        QCOMPARE(history::subject(changes[0], names), QStringLiteral("Начисления за 11.2026"));
        QVERIFY(history::who(changes[0]).contains("t_all"));
        const QString said = history::describe(changes[0], names);
        QVERIFY2(said.contains("Черновик: нет") && said.contains(xlsxSum), qPrintable(said));
        // Reopens November so that the later tests export drafts again.
        sqlExec(*dm, "delete from accounts_dep.closed_month where year = 2026 and month = 11");
    }

    // The list "Виды начислений": the service saves codes and names together (two kinds may
    // swap their codes); an empty value, one code for two kinds, or a kind changed on another
    // workstation refuses the whole save; other roles only read it.
    void accrualKindList() {
        // Holds the texts of the messages the window shows, so the test can read refusals without
        // a dialog.
        ScriptedPrompter prompter;
        AccrualKindList list(dm);
        // true loads the list as editable. Nine kinds are expected, with code 101 first.
        list.load(true);
        QCOMPARE(list.KindGrid->rowCount(), 9);
        QCOMPARE(list.KindGrid->item(0, 1)->text(), QStringLiteral("101"));
        const auto set = [&](int row, int col, const QString &v) {
            list.KindGrid->item(row, col)->setText(v);
        };
        // Codes and names of the first two kinds by ord, as stored in the database. Any change to
        // them shows up as a different string.
        const auto codes = [&] {
            return sqlValue(*dm,
                            "select string_agg(code || '=' || caption, ',' order by ord) "
                            "from accounts_dep.accrual_kind where ord <= 2")
                .toString();
        };
        const QString before = codes();
        // Refused, nothing written, what was typed stays in the grid.
        const struct {
            int row, col;
            QString value, said;
        } bad[] = {{0, 1, "  ", "Укажите код начисления"},
                   {1, 2, "", "Укажите наименование"},
                   {0, 1, "103", "Код 103 у нескольких начислений"},
                   {0, 1, QString(21, QChar('7')), "длиннее 20 знаков"}};
        // Each bad value goes next to a valid name change on row 1. The refusal must drop that
        // valid change too: the stored codes stay the same and the typed value stays in the grid.
        for (const auto &b : bad) {
            list.load(true);
            set(1, 2, "Сдельная в выходные");  // a good change beside the bad one
            set(b.row, b.col, b.value);
            prompter.clear();
            list.SaveButton->click();
            QVERIFY2(prompter.texts().join("").contains(b.said),
                     qPrintable(prompter.texts().join("|") + prompter.shown.value(0).details));
            QCOMPARE(codes(), before);
            QCOMPARE(list.KindGrid->item(b.row, b.col)->text(), b.value);
        }
        // Changed on another workstation meanwhile.
        list.load(true);
        // Changed behind the loaded list. Saving code 201 over it must be refused as changed on
        // another workstation, and the outside caption 'Сдельно' stays.
        sqlExec(*dm,
                "update accounts_dep.accrual_kind set caption = 'Сдельно' where kind = "
                "'piece'");
        set(0, 1, "201");
        prompter.clear();
        list.SaveButton->click();
        QVERIFY(prompter.texts().join("").contains("изменено на другом рабочем месте"));
        // A swap of two codes in one save.
        list.load(true);
        set(0, 1, "102");
        set(1, 1, "101");
        prompter.clear();
        list.SaveButton->click();
        QCOMPARE(prompter.texts(), QStringList());
        QCOMPARE(codes(), QStringLiteral("102=Сдельно,101=Сдельная оплата в выходные и "
                                         "праздничные дни"));
        // Puts the first two kinds' codes and the first kind's name back as they were, so that
        // codes() matches the value taken at the start.
        sqlExec(*dm,
                "update accounts_dep.accrual_kind set code = case kind when 'piece' then "
                "'101' else '102' end, caption = case kind when 'piece' then 'Сдельная "
                "оплата' else caption end where kind in ('piece', 'piece_day_off')");
        QCOMPARE(codes(), before);
        // Read-only for the other roles.
        list.load(false);
        QVERIFY(!list.SaveButton->isVisible() && !list.SaveButton->isEnabled());
        QVERIFY(!(list.KindGrid->item(0, 1)->flags() & Qt::ItemIsEditable));
        // The office's login may read the kinds, not change them: the server refuses.
        auto office = db->connect(QStringLiteral("t_office"));
        QCOMPARE(accruals::kinds(*office).size(), 9);
        bool refused = false;
        try {
            // The list is readable through the office login, but saving through it must raise an
            // exception from the server and leave the codes unchanged.
            accruals::saveKinds(*office, {{accruals::kinds(*office).first(), "1", "x"}});
        } catch (const std::exception &) {
            refused = true;
        }
        QVERIFY(refused);
        QCOMPARE(codes(), before);
    }

    // The window "Передача в бухгалтерию": the month before today's, its state, the encoding
    // and the folder remembered, the files written and named in the message.
    void transferWindow() {
        ScriptedPrompter prompter;
        AccrualTransfer w(dm);
        // With today as 15.12.2026, the window offers the month before. Index 10 of the zero-based
        // month box is November.
        w.prepare(QDate(2026, 12, 15));
        QCOMPARE(w.MonthBox->currentIndex(), 10);
        QCOMPARE(w.YearBox->currentText(), QStringLiteral("2026"));
        QVERIFY(w.StateLabel->text().startsWith(
            QStringLiteral("Месяц 11.2026 не закрыт: файлы будут черновиком.")));
        w.FolderEdit->setText(dir.filePath("no-such-folder"));
        // A folder that does not exist gives no files and a single message.
        QVERIFY(w.transfer().isEmpty());
        QCOMPARE(prompter.texts(), QStringList{"Укажите существующую папку."});

        const QString folder = dir.filePath("window");
        QDir().mkpath(folder);
        w.FolderEdit->setText(folder);
        // Index 1 is Windows-1251, as the second window shows when it reads the choice back.
        w.EncodingBox->setCurrentIndex(1);
        prompter.clear();
        const QStringList files = w.transfer();
        QCOMPARE(files.size(), 2);
        QVERIFY(prompter.texts().value(0).startsWith("Записано:"));
        QCOMPARE(accrualread::csvLines(readAll(files[1]), "windows-1251").first().first(),
                 QStringLiteral("ЧЕРНОВИК. Начисления за 11.2026 (месяц не закрыт)"));

        // A new window gets the encoding and folder that the previous transfer remembered. This
        // holds whatever date it is prepared with.
        AccrualTransfer again(dm);
        again.prepare(QDate(2026, 12, 1));
        QCOMPARE(again.EncodingBox->currentText(), QStringLiteral("Windows-1251"));
        QCOMPARE(again.FolderEdit->text(), folder);
        sqlExec(*dm,
                "insert into accounts_dep.closed_month(year, month, closed_by) "
                "values (2026, 11, 'Офис')");
        // showState re-reads the state after the month is closed. Line two names the last
        // transfer: the draft written through the window by t_all.
        again.showState();
        const QStringList state = again.StateLabel->text().split('\n');
        QCOMPARE(state.value(0), QStringLiteral("Месяц 11.2026 закрыт."));
        QVERIFY2(state.value(1).startsWith("Последняя передача: ") &&
                     state.value(1).endsWith(", t_all (черновик)."),
                 qPrintable(state.value(1)));
        sqlExec(*dm, "delete from accounts_dep.closed_month where year = 2026 and month = 11");
    }

    // Another workstation saving a journal row of the month: the export waits for the save and
    // its file holds the row, still equal to the summary.
    void waitsForASaveOfTheMonth() {
        const QString folder = dir.filePath("race");
        QDir().mkpath(folder);
        QStringList files;
        {
            // The transaction locks November through the same day-cell lock a journal save uses
            // and inserts a row without committing it yet.
            Transaction tx(dm->ADO_DB);
            daycells::lockMonth(tx, QDate(2026, 11, 20));
            DataSet ins("race_row");
            ins.setDatabase(dm->ADO_DB);
            // 4 pieces at 2.50 give 10.00 for the second worker, on the lowest operation id from
            // 10000 up.
            ins.setSql(
                "insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, "
                "data, smena, \"time\") select :w::integer, i_id, id, 2.5, 4, 0, "
                "'2026-11-20', 1, 3 from accounts_dep.oper where id = (select min(id) "
                "from accounts_dep.oper where id >= 10000)");
            ins.setParam("w", shop.belov);
            QCOMPARE(ins.ExecSQL(), 1);
            // A second connection runs the export while the month is still locked.
            race::Workstation other(db->connectionString(), [&](TDataModule6 &d) {
                files = accruals::exportMonth(d, 11, 2026, folder, accruals::Encoding::Utf8);
            });
            // Passes only if that connection's process is seen waiting on the lock. The export has
            // therefore not read the month before the commit.
            QVERIFY(race::waitsOnLock(*dm, other.pid()));
            tx.commit();
            // finish must return an empty string once the export, no longer blocked, has run to
            // its end.
            QCOMPARE(other.finish(), QString());
        }
        QCOMPARE(files.size(), 2);
        const auto csv = accrualread::csvLines(readAll(files[1]));
        // The second worker's 21.00 plus the committed 10.00 give 31.00, so the file holds the row
        // that was saved meanwhile.
        QCOMPARE(accrualread::byNumber(csv).value("0002"), Decimal::parse("31.00").value());
        QCOMPARE(accrualread::differences(accrualread::byNumber(csv),
                                          accrualread::payrollByNumber(*dm, 11, 2026)),
                 QStringList());
        // Removes the row dated 20 November so the month is back to the state the other tests
        // expect.
        sqlExec(*dm, "delete from accounts_dep.smena where data = '2026-11-20'");
    }
};

QTEST_MAIN(TstAccruals)
#include "tst_accruals.moc"
