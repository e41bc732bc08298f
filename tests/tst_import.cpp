// Reference lists brought in from the shop's own files: what a dry run tells and leaves alone,
// all-or-nothing imports, files of each format and encoding, the server's rights.
#include <xlsxwriter.h>
#include <zip.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "data/data_module.h"
#include "data/transaction.h"
#include "reference/import_window.h"
#include "rules/import/importer.h"
#include "support/db_test.h"
#include "support/race.h"
#include "support/scripted.h"

using namespace importing;

namespace {

// Every row of the reference tables and of the history, as one checksum.
const char *const Checksum =
    "select md5(string_agg(t, '|' order by t)) from ("
    " select 'p'||p::text t from accounts_dep.person p"
    " union all select 'g'||g::text from cmn_gds_and_srv.gds_and_srv g"
    " union all select 'i'||i::text from cmn_classifier.item i"
    " union all select 'v'||v::text from accounts_dep.vid_oper v"
    " union all select 'o'||o::text from accounts_dep.oper o"
    " union all select 'n'||n::text from accounts_dep.norm n"
    " union all select 'h'||h::text from accounts_dep.change_log h) s";

// A cell of a workbook made for a test: text, a number, a formula or a merged range.
struct XCell {
    // Zero-based row and column, as libxlsxwriter counts them. Row 0 is the header, so a cell at
    // row r shows in a refusal as sheet row r + 1: the formula at row 5 is reported on row "6".
    int row, col;
    QString text;
    enum Type { Text, Number, Formula, Merge, Date } type = Text;
    int lastCol = 0;  // Merge: the range ends here
};

// Writes the cells in the given order to a single sheet, then closes the workbook, which is when
// the file reaches the disk. A failed QCOMPARE here returns from this helper only, so the calling
// test goes on and fails later, when it reads the file.
void writeXlsx(const QString &path, const QString &sheet, const QVector<XCell> &cells) {
    // QFile::encodeName gives the path in the local file-system encoding, so a temporary directory
    // with non-ASCII characters still works.
    lxw_workbook *wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
    lxw_format *dateFormat = workbook_add_format(wb);
    // Without this number format a datetime cell has nothing to show it as a date; fileFormats
    // checks that the reader gives back 01.03.2024.
    format_set_num_format(dateFormat, "dd.mm.yyyy");
    for (const XCell &c : cells) {
        const QByteArray t = c.text.toUtf8();
        switch (c.type) {
            case XCell::Text:
                worksheet_write_string(ws, c.row, c.col, t.constData(), nullptr);
                break;
            case XCell::Number:
                worksheet_write_number(ws, c.row, c.col, c.text.toDouble(), nullptr);
                break;
            case XCell::Formula:
                worksheet_write_formula(ws, c.row, c.col, t.constData(), nullptr);
                break;
            case XCell::Merge:
                // One row, from col to lastCol, with the text in the first cell. seededFaults
                // expects one refusal for each covered column: C and D of row 7.
                worksheet_merge_range(ws, c.row, c.col, c.row, c.lastCol, t.constData(), nullptr);
                break;
            case XCell::Date: {
                const QDate d = QDate::fromString(c.text, Qt::ISODate);
                // Time of day stays at midnight, since only the date is under test.
                lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                worksheet_write_datetime(ws, c.row, c.col, &dt, dateFormat);
                break;
            }
        }
    }
    QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
}

// Rows of texts as cells from row 0 on.
QVector<XCell> grid(const QList<QStringList> &rows) {
    QVector<XCell> cells;
    // An empty string adds no cell at all. This leaves positions such as Орлов's department (5, 2)
    // free for the Formula and Merge cells the test appends afterwards.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].isEmpty())
                cells << XCell{r, c, rows[r][c]};
    return cells;
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A failed open returns from this helper only; the test then fails when the importer cannot
    // read the file.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An ods workbook: content.xml (and the mimetype) zipped with libzip.
void writeOds(const QString &path, const QByteArray &content) {
    int error = 0;
    // ZIP_TRUNCATE replaces an archive left at the same path by an earlier run.
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    // mimetype is added before content.xml, the order OpenDocument asks for. sizeof mime - 1
    // leaves out the terminating zero.
    static const char mime[] = "application/vnd.oasis.opendocument.spreadsheet";
    zip_source_t *m = zip_source_buffer(z, mime, sizeof mime - 1, 0);
    zip_file_add(z, "mimetype", m, ZIP_FL_ENC_UTF_8);
    // With freep set to 0, zip_source_buffer takes the bytes without freeing them, and libzip
    // reads them in zip_close. The copy therefore lives on the heap until after the close and is
    // deleted only then.
    QByteArray *kept = new QByteArray(content);
    zip_source_t *c = zip_source_buffer(z, kept->constData(), zip_uint64_t(kept->size()), 0);
    zip_file_add(z, "content.xml", c, ZIP_FL_ENC_UTF_8);
    QCOMPARE(zip_close(z), 0);
    delete kept;
}

// Quotes a field for the ';'-separated files demoRoundTrip writes. A field containing ';', '"' or
// a newline is wrapped in quotes with each inner quote doubled, so a"b becomes "a""b". Commas stay
// bare because ';' is the separator.
QString csvField(QString t) {
    if (t.contains(u';') || t.contains(u'"') || t.contains(u'\n'))
        return u'"' + t.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return t;
}

}  // namespace

// QtTest runs the slots in declaration order against the one database opened in initTestCase. The
// rows seeded there, and the changes made by earlier slots, are visible to later ones, for
// instance the Гибка type or Петров's new position.
class TestImport : public DbTest {
    Q_OBJECT

    QTemporaryDir dir;

    // Every file a test writes lives in dir and goes away with it; command() also uses dir as the
    // child program's HOME.
    QString path(const QString &name) const { return dir.filePath(name); }

    // Reads the file and plans it against dm without writing. An empty sheet gets an empty
    // Mapping, because it has no header row to match.
    Plan dry(Kind kind, const QString &file) {
        const tablefile::Sheet s = tablefile::read(file);
        return dryRun(dm->ADO_DB, kind, s,
                      s.rows.isEmpty() ? Mapping() : matchHeader(kind, s.rows.first()));
    }

    // Writes through the given module's connection, so a test can import as another role or into
    // another database. leaveOut lets refused rows be skipped; without it, any refusal stops the
    // whole import.
    Plan import(TDataModule6 &module, Kind kind, const QString &file, bool leaveOut = false) {
        const tablefile::Sheet s = tablefile::read(file);
        ImportOptions o;
        o.leaveOutRefused = leaveOut;
        return runImport(module.ADO_DB, kind, s, matchHeader(kind, s.rows.first()), o);
    }

    // Equal checksums before and after a step show that no reference row and no history row
    // changed.
    QString checksum() { return sqlValue(*dm, QString::fromUtf8(Checksum)).toString(); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Column choices remembered by an earlier run are not this run's.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
        openDatabase();
        // Two level-2 groups. Шкафы is an ordinary group; Старые has b_excluded set, yet products
        // may still name it (the products case accepts row 4).
        sqlExec(*dm,
                "insert into cmn_classifier.item(id, id_level, s_caption, b_excluded) values "
                "(101, 2, 'Шкафы', 0), (102, 2, 'Старые', 1)");
        // Product ШК-1 with id 20001 and massa 2. Operation rows name it by mark, window() expects
        // its massa to go from 2 to 3, and productDeletedMeanwhile locks and deletes it by id.
        sqlExec(*dm,
                "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, massa, id_class_item) "
                "values (20001, 'ШК-1', 2, 101)");
        // Сварка is the only operation type the operation rows may name, so Резка is refused as an
        // unknown type.
        sqlExec(*dm, "insert into accounts_dep.vid_oper(id, vid) values (20001, 'Сварка')");
        // Петров carries table number 7, which workersMatched matches on. The two Сидоров С.С.
        // without a number make a name-only row match more than one person, giving refusal "8 A
        // нескольких".
        sqlExec(*dm,
                "insert into accounts_dep.person(fio, s_staffpos_hl, tab_no) values "
                "('Петров П.П.', 'Цех', '7'), ('Сидоров С.С.', 'Цех', null), "
                "('Сидоров С.С.', 'Склад', null)");
    }

    // Each fault on a row of its own: exactly one refusal, at its row and column, and the dry
    // run (and the refused import) leaves every reference row and the history as they were.
    void seededFaults_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVector<XCell>>("cells");
        // The rule fragment is matched as a substring, so only a telling part of the message is
        // given.
        QTest::addColumn<QStringList>("expected");  // "ROW COLUMN rule fragment"; "ROW -" is fine

        // Sheet rows 2–9, one fault each. Row 3 has no name; row 4 repeats number 101 from row 2;
        // row 5 has 31 February; row 8 is the ambiguous Сидоров; row 9 has 200 hours a week. Row 2
        // is the one clean row.
        QVector<XCell> workers =
            grid({{"ФИО", "Таб. №", "Подразделение", "Дата приема", "Часов в неделю"},
                  {"Иванов И.И.", "101", "Цех", "01.02.2024", "40"},
                  {"", "102", "Цех", "", ""},
                  {"Смирнов А.А.", "101", "Цех", "", ""},
                  {"Козлов К.К.", "103", "Цех", "31.02.2024", ""},
                  {"Орлов О.О.", "104", "", "", ""},
                  {"Титов Т.Т.", "105", "", "", ""},
                  {"Сидоров С.С.", "", "Цех", "", ""},
                  {"Лосев Л.Л.", "106", "Цех", "", "200"}});
        // The formula fills Орлов's empty department (sheet row 6, column C). The merge spans C–D
        // of Титов's row 7 and yields two refusals.
        workers << XCell{5, 2, "=A5", XCell::Formula} << XCell{6, 2, "Цех", XCell::Merge, 3};
        QTest::newRow("workers")
            << int(Kind::Workers) << workers
            << QStringList{"2 -",         "3 A пустое",       "4 B повторяется",  "5 D не дата",
                           "6 C формула", "7 C объединенная", "7 D объединенная", "8 A нескольких",
                           "9 E больше"};
        // "1,5" with a decimal comma is accepted. The unknown group Столы is refused. The excluded
        // group Старые passes. "ст-1" repeats СТ-1 despite the case. The lower-case "шкафы" still
        // finds its group, so СТ-4 is refused only for its negative count.
        QTest::newRow("products") << int(Kind::Products)
                                  << grid({{"Марка изделия", "Ном. группа", "Коробки"},
                                           {"СТ-1", "Шкафы", "1,5"},
                                           {"СТ-2", "Столы", "1"},
                                           {"СТ-3", "Старые", "1"},
                                           {"ст-1", "Шкафы", "1"},
                                           {"СТ-4", "шкафы", "-1"}})
                                  << QStringList{"2 -", "3 B нет такой", "4 -", "5 A повторяется",
                                                 "6 C меньше нуля"};
        // Row 6 repeats product, type, kind and norm 100 of row 2 with another price, so it is
        // refused as a second price. Row 3 differs from row 2 in its norm, so only its price text
        // is refused. Брак is not a kind an operation may have, and 10.5 is not a whole norm.
        QTest::newRow("operations")
            << int(Kind::Operations)
            << grid({{"Марка", "Операция", "Вид", "Норматив", "Цена", "Премия, %"},
                     {"ШК-1", "Сварка", "Готовая продукция", "100", "12,5", "10"},
                     {"ШК-1", "Сварка", "Готовая продукция", "200", "дорого", ""},
                     {"ШК-1", "Сварка", "Заготовки", "100", "-3", ""},
                     {"ШК-9", "Сварка", "Заготовки", "100", "3", ""},
                     {"ШК-1", "Сварка", "Готовая продукция", "100", "13", ""},
                     {"ШК-1", "Резка", "Заготовки", "100", "3", ""},
                     {"ШК-1", "Сварка", "Брак", "100", "3", ""},
                     {"ШК-1", "Сварка", "Заготовки", "10.5", "3", ""}})
            << QStringList{"2 -",
                           "3 E не число",
                           "4 E меньше нуля",
                           "5 A нет такого изделия",
                           "6 E две цены",
                           "7 B нет такого вида",
                           "8 C вид должен",
                           "9 D целое"};
    }

    void seededFaults() {
        QFETCH(int, kind);
        QFETCH(QVector<XCell>, cells);
        QFETCH(QStringList, expected);
        // The kind number in the file name keeps the three cases from sharing one file.
        const QString file = path(QStringLiteral("faults%1.xlsx").arg(kind));
        writeXlsx(file, QStringLiteral("Лист1"), cells);
        const QString before = checksum();
        const Plan plan = dry(Kind(kind), file);
        // An empty error means the file was read and its header matched; the faults appear only as
        // row refusals.
        QCOMPARE(plan.error, QString());
        QCOMPARE(checksum(), before);

        QStringList got;
        for (const PlannedRow &r : plan.rows) {
            // A row with no refusal is listed as "ROW -", so accepted rows keep their place in the
            // order compared.
            if (r.refusals.isEmpty())
                got << QStringLiteral("%1 -").arg(r.row);
            for (const RowRefusal &f : r.refusals) {
                QCOMPARE(f.sheet, QStringLiteral("Лист1"));
                got << QStringLiteral("%1 %2 %3")
                           .arg(r.row)
                           .arg(f.column.section(u' ', 0, 0), f.rule);
            }
        }
        QCOMPARE(got.size(), expected.size());
        // The first two words must agree exactly and the rest must appear in the rule. For "2 -",
        // the rest is empty and always matches.
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(got[i].startsWith(expected[i].section(u' ', 0, 1)) &&
                         got[i].contains(expected[i].section(u' ', 2)),
                     qPrintable(got[i] + QStringLiteral(" <> ") + expected[i]));

        // All or nothing: the refused rows stop the whole import.
        QVERIFY_THROWS_EXCEPTION(Refusal, import(*dm, Kind(kind), file));
        // A refused import writes nothing, not even the rows that passed.
        QCOMPARE(checksum(), before);
    }

    // With the refused rows left out, the good ones are written and the refused ones listed in
    // a file beside the source.
    void leaveOutRefused() {
        const QString file = path(QStringLiteral("types.csv"));
        // Sheet row 2 is Гибка. Row 3 is a name of 51 characters. Row 4, ГИБКА, differs from row 2
        // only in case.
        writeFile(file, (QStringLiteral("Операция\nГибка\n") + QString(51, u'ж') +
                         QStringLiteral("\nГИБКА\n"))
                            .toUtf8());
        const Plan done = import(*dm, Kind::OperationTypes, file, true);
        // Only Гибка is written; the long name and the upper-case repeat are the two refusals.
        QCOMPARE(done.counts.added, 1);
        QCOMPARE(done.counts.refused, 2);
        // The case-insensitive count shows that ГИБКА did not become a second type.
        QCOMPARE(
            sqlValue(*dm, "select count(*) from accounts_dep.vid_oper where upper(vid)='ГИБКА'")
                .toInt(),
            1);
        // writeRefusals answers the path of the list it writes beside the source file.
        const QString list = writeRefusals(done, file);
        QFile f(list);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("повторяется: он уже в строке 2")));
        // The list is written with CRLF line endings, three of them for these two refusals.
        QCOMPARE(text.count(QStringLiteral("\r\n")), 3);
        // Who imported is in the history.
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from accounts_dep.change_log "
                          "where db_user='t_all' and table_name like '%vid_oper'")
                     .toInt(),
                 1);
    }

    // Windows-1251 and UTF-8 text, either separator, quotes; an ods sheet.
    void fileFormats() {
        QStringEncoder cp1251("windows-1251");
        // One header row and one data row. The quoted field holds the separator itself, so the
        // reader must honour quotes when it detects ';' as the separator.
        const QString text = QStringLiteral("ФИО;Должность\r\nЁлкин Ж.Щ.;\"Цех; №2\"\r\n");
        writeFile(path("w1251.csv"), cp1251.encode(text));
        tablefile::Sheet s = tablefile::read(path("w1251.csv"));
        QCOMPARE(s.encoding, QStringLiteral("Windows-1251"));
        QCOMPARE(s.separator, QChar(u';'));
        // rows.value(1) is the first data row; row 0 is the header.
        QCOMPARE(s.rows.value(1).at(0).text, QStringLiteral("Ёлкин Ж.Щ."));
        QCOMPARE(s.rows.value(1).at(1).text, QStringLiteral("Цех; №2"));

        // The leading bytes ahead of the UTF-8 text, together with the comma separator, must be
        // detected. The second field has doubled quotes and a newline inside quotes.
        writeFile(path("utf8.csv"),
                  "\xEF\xBB\xBF" +
                      QStringLiteral("ФИО,Должность\n\"Юн, Я.\",\"а \"\"б\"\"\nв\"\n").toUtf8());
        s = tablefile::read(path("utf8.csv"));
        QCOMPARE(s.encoding, QStringLiteral("UTF-8"));
        QCOMPARE(s.separator, QChar(u','));
        QCOMPARE(s.rows.value(1).at(0).text, QStringLiteral("Юн, Я."));
        // The doubled quotes come back single and the newline stays in the field instead of
        // starting a row.
        QCOMPARE(s.rows.value(1).at(1).text, QStringLiteral("а \"б\"\nв"));

        // The content has a header row, then two repeated empty rows (sheet rows 2–3), Щукин with
        // a date and a formula cell, Ягодин with a name spanning two columns, and a large block of
        // repeated empty rows.
        writeOds(path("list.ods"),
                 QStringLiteral(
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                     "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
                     "<office:spreadsheet><table:table table:name=\"Рабочие\">"
                     "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>ФИО"
                     "</text:p></table:table-cell><table:table-cell><text:p>Дата приема</text:p>"
                     "</table:table-cell><table:table-cell><text:p>Часов в неделю</text:p>"
                     "</table:table-cell></table:table-row>"
                     "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
                     "table:number-columns-repeated=\"3\"/></table:table-row>"
                     "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"
                     "Щукин Э.Ю.</text:p></table:table-cell><table:table-cell "
                     "office:value-type=\"date\" office:date-value=\"2023-04-05\"><text:p>5 апр"
                     "</text:p></table:table-cell><table:table-cell office:value-type=\"float\" "
                     "office:value=\"36\" table:formula=\"of:=30+6\"><text:p>36</text:p>"
                     "</table:table-cell></table:table-row>"
                     "<table:table-row><table:table-cell table:number-columns-spanned=\"2\" "
                     "office:value-type=\"string\"><text:p>Ягодин</text:p></table:table-cell>"
                     "<table:covered-table-cell/><table:table-cell office:value-type=\"float\" "
                     "office:value=\"40\"><text:p>40</text:p></table:table-cell></table:table-row>"
                     "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
                     "table:number-columns-repeated=\"1024\"/></table:table-row>"
                     "</table:table></office:spreadsheet></office:body></office:document-content>")
                     .toUtf8());
        s = tablefile::read(path("list.ods"));
        QCOMPARE(s.error, QString());
        QCOMPARE(s.name, QStringLiteral("Рабочие"));
        // Empty rows are dropped, the large trailing block included, but sheet numbering still
        // counts them: Щукин comes after two empty rows and is number 4.
        QCOMPARE(s.rows.size(), 3);
        QCOMPARE(s.rows[1].number, 4);
        QCOMPARE(s.rows[1].at(0).text, QStringLiteral("Щукин Э.Ю."));
        // A date cell reads as its office:date-value in dd.MM.yyyy, not as its shown text "5 апр".
        QCOMPARE(s.rows[1].at(1).text, QStringLiteral("05.04.2023"));
        // The formula cell is flagged even though it carries a plain value.
        QVERIFY(s.rows[1].at(2).formula);
        // Both the spanning cell and the covered cell behind it count as merged; the third cell
        // does not.
        QVERIFY(s.rows[2].at(0).merged && s.rows[2].at(1).merged && !s.rows[2].at(2).merged);

        // A date cell of a workbook is read as the date it shows.
        writeXlsx(path("dates.xlsx"), "Л",
                  {XCell{0, 0, "ФИО"}, XCell{0, 1, "Дата приема"}, XCell{1, 0, "Ёжиков"},
                   XCell{1, 1, "2024-03-01", XCell::Date}});
        s = tablefile::read(path("dates.xlsx"));
        // The datetime written by writeXlsx comes back as dd.MM.yyyy text.
        QCOMPARE(s.rows.value(1).at(1).text, QStringLiteral("01.03.2024"));
    }

    // Workers matched by number, then by a unique name; a second import changes nothing.
    void workersMatched() {
        const QString file = path("workers.csv");
        // Петров's row carries his number 7 with a new position and a fire date. Новиков's number
        // 8 is unknown, so he is added.
        writeFile(file, QStringLiteral("ФИО;Табельный номер;Должность;Дата увольнения\n"
                                       "Петров П.П.;7;Склад;31.12.2025\n"
                                       "Новиков Н.Н.;8;Цех;\n")
                            .toUtf8());
        const Plan first = import(*dm, Kind::Workers, file);
        QCOMPARE(first.counts.changed, 1);
        QCOMPARE(first.counts.added, 1);
        // Петров's two changes are position and fire date, with the position first and its old
        // value Цех from initTestCase.
        QCOMPARE(first.rows[0].changes.size(), 2);
        QCOMPARE(first.rows[0].changes[0].before, QStringLiteral("Цех"));
        QCOMPARE(sqlValue(*dm,
                          "select s_staffpos_hl||d_fire::text from accounts_dep.person "
                          "where tab_no='7'")
                     .toString(),
                 QStringLiteral("Склад2025-12-31"));
        // A dry run of the same file after the import finds both rows equal to the database.
        const Plan again = dry(Kind::Workers, file);
        QCOMPARE(again.counts.unchanged, 2);
    }

    // The demo shop's lists written out in the import's layout and brought into an empty
    // database come out equal row for row; a second import changes nothing.
    void demoRoundTrip() {
        // A database of its own for the demo lists, so the shared one is left as it is.
        TestDb demoDb;
        auto demo = demoDb.connect();
        QProcess psql;
        // -X skips any psqlrc, and ON_ERROR_STOP makes psql stop at the first failing statement
        // with a non-zero exit code, so a broken demo.sql fails here with its error text.
        psql.start("psql",
                   {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", demoDb.host(), "-U", "sys", "-d",
                    demoDb.name(), "-f", QStringLiteral(TABEL_SOURCE_DIR) + "/db/demo.sql"});
        QVERIFY(psql.waitForFinished(300000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
        // Even ids gain a table number, a hire date and weekly hours while odd ids keep theirs.
        // This puts a variety of filled and empty values into the workers file.
        sqlExec(*demo,
                "update accounts_dep.person set tab_no=(1000+id)::text, "
                "d_hire=date '2020-01-01' + id, week_hours=36 where id % 2 = 0");

        TestDb emptyDb;
        auto target = emptyDb.connect();
        QSqlQuery groups(demo->ADO_DB);
        // Products are refused unless their group exists, so the demo's level-2 groups are copied
        // into the empty target first.
        QVERIFY(
            groups.exec("select id, s_caption, b_excluded from cmn_classifier.item "
                        "where id_level=2 and id not in (select id from cmn_classifier.item "
                        "where id < 2)"));
        // $q$ dollar quoting keeps captions containing quotes from breaking the statement, and on
        // conflict skips groups the target already holds.
        while (groups.next())
            sqlExec(*target, QStringLiteral("insert into cmn_classifier.item(id, id_level, "
                                            "s_caption, b_excluded) values (%1, 2, $q$%2$q$, %3) "
                                            "on conflict (id) do nothing")
                                 .arg(groups.value(0).toInt())
                                 .arg(groups.value(1).toString())
                                 .arg(groups.value(2).toInt()));

        // One query per kind: the file's rows (header first) and what is compared.
        struct Part {
            Kind kind;
            QString file, rows, compare;
        };
        // The list order matters. Operations come last because each operation row must find its
        // product and operation type already imported into the target.
        const QList<Part> parts{
            {Kind::Workers, "workers.xlsx",
             "select 'ФИО', 'Табельный номер', 'Должность', 'Дата приема', 'Дата увольнения', "
             "'Часов в неделю' union all (select fio, coalesce(tab_no, ''), "
             "coalesce(s_staffpos_hl, ''), coalesce(to_char(d_hire, 'DD.MM.YYYY'), ''), "
             "coalesce(to_char(d_fire, 'DD.MM.YYYY'), ''), week_hours::text "
             "from accounts_dep.person order by id)",
             "select fio||'|'||coalesce(tab_no,'')||'|'||coalesce(s_staffpos_hl,'')||'|'||"
             "coalesce(d_hire::text,'')||'|'||coalesce(d_fire::text,'')||'|'||week_hours "
             "from accounts_dep.person order by 1"},
            {Kind::OperationTypes, "types.csv",
             "select 'Операции' union all (select vid from accounts_dep.vid_oper "
             "where id not between 7777 and 7781 order by id)",
             "select vid from accounts_dep.vid_oper order by 1"},
            {Kind::Products, "products.csv",
             "select 'Марка изделия', 'Номенклатурная группа', 'Коробки' union all "
             "(select marka, nom, massa::text from accounts_dep.izdel "
             "where id not between 7777 and 7781 order by id)",
             "select marka||'|'||coalesce(nom,'')||'|'||massa::float8 from accounts_dep.izdel "
             "order by 1"},
            {Kind::Operations, "operations.xlsx",
             "select 'Марка', 'Операция', 'Вид', 'Норматив', 'Цена', 'Премия, %' union all "
             "(select i.marka, v.vid, case o.naimen when 0 then 'Готовая продукция' else "
             "'Заготовки' end, n.norma::text, n.price::text, n.prize::text "
             "from accounts_dep.oper o join accounts_dep.norm n on n.o_id=o.id "
             "join accounts_dep.izdel i on i.id=o.i_id join accounts_dep.vid_oper v on v.id=o.vid "
             "where o.id not between 7777 and 7781 order by o.id, n.norma)",
             "select i.marka||'|'||v.vid||'|'||o.naimen||'|'||n.norma||'|'||n.price||'|'||"
             "n.prize from accounts_dep.oper o join accounts_dep.norm n on n.o_id=o.id "
             "join accounts_dep.izdel i on i.id=o.i_id join accounts_dep.vid_oper v on v.id=o.vid "
             "where o.id not between 7777 and 7781 order by 1"}};
        // A failing query is only logged and gives an empty list, so the QCOMPARE that follows
        // shows the difference.
        auto column = [](TDataModule6 &m, const QString &sql) {
            QSqlQuery q(m.ADO_DB);
            if (!q.exec(sql))
                qWarning() << q.lastError().text();
            QStringList out;
            while (q.next()) out << q.value(0).toString();
            return out;
        };
        for (const Part &part : parts) {
            QSqlQuery q(demo->ADO_DB);
            QVERIFY2(q.exec(part.rows), qPrintable(q.lastError().text()));
            const QString file = path(QStringLiteral("demo_") + part.file);
            if (file.endsWith(".csv")) {
                QString text;
                while (q.next()) {
                    QStringList fields;
                    // Each column of the query becomes one field, header row included, since the
                    // rows query starts with the header.
                    for (int c = 0; c < q.record().count(); ++c)
                        fields << csvField(q.value(c).toString());
                    text += fields.join(u';') + QStringLiteral("\r\n");
                }
                // Operation types in the encoding of older office programs.
                writeFile(file, part.kind == Kind::OperationTypes
                                    ? QByteArray(QStringEncoder("windows-1251").encode(text))
                                    : text.toUtf8());
            } else {
                QVector<XCell> cells;
                for (int r = 0; q.next(); ++r)
                    for (int c = 0; c < q.record().count(); ++c)
                        cells << XCell{r, c, q.value(c).toString()};
                writeXlsx(file, "Лист1", cells);
            }
            // DataModule6 points at the target while its lists are planned and imported, and is
            // set back to dm after the loop.
            DataModule6 = target.get();
            const tablefile::Sheet read = tablefile::read(file);
            const Plan check =
                dryRun(target->ADO_DB, part.kind, read, matchHeader(part.kind, read.rows.first()));
            // Each refusal's text is logged before the count is checked, so a failure shows which
            // row and rule refused.
            for (const PlannedRow &r : check.rows)
                for (const RowRefusal &f : r.refusals) qWarning().noquote() << f.text();
            QCOMPARE(check.counts.refused, 0);
            const Plan first = import(*target, part.kind, file);
            // The compare query runs on both databases and must give the same lines in the same
            // order.
            QCOMPARE(column(*target, part.compare), column(*demo, part.compare));
            const tablefile::Sheet s = tablefile::read(file);
            const Plan second =
                runImport(target->ADO_DB, part.kind, s, matchHeader(part.kind, s.rows.first()));
            // A second import of the same file adds and changes nothing and finds every row of the
            // first one unchanged.
            QCOMPARE(second.counts.added + second.counts.changed, 0);
            QCOMPARE(second.counts.unchanged, first.rows.size());
        }
        DataModule6 = dm;
    }

    // The server refuses a foreman's import, and the same rows written as plain SQL.
    void foremanRefused() {
        const QString file = path("foreman.csv");
        writeFile(file, QStringLiteral("Операция\nШлифовка\n").toUtf8());
        const QString before = checksum();
        // A connection under the t_foreman role to the same database.
        auto foreman = db->connect(QStringLiteral("t_foreman"));
        QVERIFY_THROWS_EXCEPTION(NoRights, import(*foreman, Kind::OperationTypes, file));
        QSqlQuery q(foreman->ADO_DB);
        // Plain SQL under that role fails too, so the refusal holds on the server and not only
        // inside the importer.
        QVERIFY(!q.exec("insert into accounts_dep.vid_oper(vid) values ('Шлифовка')"));
        QVERIFY(!q.exec("update accounts_dep.person set fio='x'"));
        foreman.reset();
        // dm becomes the current module again after the foreman's connection is dropped.
        DataModule6 = dm;
        QCOMPARE(checksum(), before);
    }

    // The example files shipped with the package name every column of their kind.
    void exampleFiles() {
        const QList<std::pair<Kind, QString>> files{{Kind::Workers, "workers.csv"},
                                                    {Kind::Products, "products.csv"},
                                                    {Kind::OperationTypes, "operation-types.csv"},
                                                    {Kind::Operations, "operations.csv"}};
        // Each shipped example must read without error, hold at least one data row, and have a
        // header naming every field of its kind.
        for (const auto &[kind, name] : files) {
            const tablefile::Sheet s =
                tablefile::read(QStringLiteral(TABEL_SOURCE_DIR "/docs/import/") + name);
            QCOMPARE(s.error, QString());
            QVERIFY(s.rows.size() > 1);
            QCOMPARE(matchHeader(kind, s.rows.first()).size(), fields(kind).size());
        }
    }

    // A cancel during the writes leaves nothing written.
    void cancelled() {
        const QString file = path("cancel.csv");
        writeFile(file, QStringLiteral("Операция\nРасточка\nЗенковка\n").toUtf8());
        const QString before = checksum();
        const tablefile::Sheet s = tablefile::read(file);
        ImportOptions o;
        // The callback answers true only when done is 0, so the run passes the first report and is
        // stopped at the next. The checksum then shows that the rollback undid every write.
        o.progress = [](int done, int) { return done == 0; };
        QVERIFY_THROWS_EXCEPTION(Cancelled,
                                 runImport(dm->ADO_DB, Kind::OperationTypes, s,
                                           matchHeader(Kind::OperationTypes, s.rows.first()), o));
        QCOMPARE(checksum(), before);
    }

    // The window: the file's encoding and columns, the dry run with its counts, a column
    // pointed elsewhere by hand, then the import.
    void window() {
        ScriptedPrompter prompter;
        const QString file = path("window.csv");
        QStringEncoder cp1251("windows-1251");
        // A products file in Windows-1251. СТОЛ-7 is new, ШК-1 changes its count from 2 to 3, and
        // СТОЛ-8 names a group that does not exist.
        writeFile(file, cp1251.encode(QStringLiteral(
                            "Изделие;Группа;Кол-во в коробке\nСТОЛ-7;Шкафы;2\nШК-1;Шкафы;3\n"
                            "СТОЛ-8;Нет такой;1\n")));
        ImportWindow w(dm);
        w.resize(1366, 768);
        // Index 1 selects the kind this file holds, products, as the Коробки change below shows.
        w.kindBox->setCurrentIndex(1);
        w.chooseFile(file);
        QVERIFY2(
            w.fileInfo->text().contains(QStringLiteral("кодировка Windows-1251, разделитель «;»")),
            qPrintable(w.fileInfo->text()));
        // "Кол-во в коробке" is no name the import knows: pointed at by hand.
        auto *massa = qobject_cast<QComboBox *>(w.mappingGrid->cellWidget(2, 1));
        // Index 0 is the unmatched choice the window gives a header it does not know; index 3
        // points the column at Коробки.
        QCOMPARE(massa->currentIndex(), 0);
        massa->setCurrentIndex(3);
        w.check();
        // One result row per data row, in file order, with its status in column 1 and its details
        // in column 3.
        QCOMPARE(w.resultGrid->rowCount(), 3);
        QCOMPARE(w.resultGrid->item(0, 1)->text(), QStringLiteral("новая"));
        QCOMPARE(w.resultGrid->item(1, 1)->text(), QStringLiteral("изменится"));
        QVERIFY(w.resultGrid->item(1, 3)->text().contains(QStringLiteral("Коробки: «2» → «3»")));
        QVERIFY(
            w.resultGrid->item(2, 3)->text().contains(QStringLiteral("нет такой номенклатурной")));
        QVERIFY(w.countsLabel->text().contains(
            QStringLiteral("новых 1, изменится 1, без изменений 0, отказов 1")));
        // Import stays disabled while any row is refused, unless refused rows are left out.
        QVERIFY(!w.importButton->isEnabled());
        // Setting TABEL_IMPORT_SHOT saves a picture of the window at this point.
        if (!qEnvironmentVariableIsEmpty("TABEL_IMPORT_SHOT"))
            w.grab().save(qEnvironmentVariable("TABEL_IMPORT_SHOT"));
        w.leaveOutBox->setChecked(true);
        QVERIFY(w.importButton->isEnabled());
        w.runImport();
        QCOMPARE(sqlValue(*dm,
                          "select massa::float8 from cmn_gds_and_srv.gds_and_srv "
                          "where s_caption='ШК-1'")
                     .toDouble(),
                 3.0);
        // Only СТОЛ-7 is written; СТОЛ-8 is the refused row.
        QCOMPARE(sqlValue(*dm,
                          "select count(*) from cmn_gds_and_srv.gds_and_srv "
                          "where s_caption in ('СТОЛ-7', 'СТОЛ-8')")
                     .toInt(),
                 1);
        // The list of refusals is named after the source file with ".отказы.csv" added.
        QVERIFY(QFile::exists(file + QStringLiteral(".отказы.csv")));
        // After the import the dry run is made again: nothing left to change.
        QVERIFY(w.countsLabel->text().contains(
            QStringLiteral("новых 0, изменится 0, без изменений 2")));
    }

    // The command: wrong arguments, the dry run printed, the import done.
    void command() {
        const QString file = path("cmd.csv");
        writeFile(file, QStringLiteral("Операция\nПолировка\n").toUtf8());
        // Runs the program's import command as a separate process. QT_QPA_PLATFORM is removed from
        // its environment, PGUSER picks the role, and HOME points at the temporary directory so
        // the child's settings stay there.
        auto run = [&](const QStringList &args, const QString &user = "t_service") {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove("QT_QPA_PLATFORM");
            env.insert("PGUSER", user);
            env.insert("HOME", dir.path());
            p.setProcessEnvironment(env);
            p.start(TABEL_BINARY, QStringList{"import"} + args);
            p.waitForFinished(60000);
            return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() +
                                                             p.readAllStandardError())};
        };
        // Database name and host, the two arguments after kind and file.
        const QStringList where{db->name(), db->host()};
        // An unknown kind name and a missing database and host both end with exit code 2.
        QCOMPARE(run(QStringList{"types", file} + where).first, 2);
        QCOMPARE(run(QStringList{"operation-types", file}).first, 2);
        const auto dryRun =
            run(QStringList{"operation-types", file} + where + QStringList{"--dry-run"});
        QCOMPARE(dryRun.first, 0);
        QVERIFY2(dryRun.second.contains("строка 2: новая — Полировка"), qPrintable(dryRun.second));
        // The file has no separator at all, and the command reports a comma.
        QVERIFY(dryRun.second.contains("кодировка UTF-8, разделитель «,»"));
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.vid_oper where vid='Полировка'")
                     .toInt(),
                 0);
        const auto foreman = run(QStringList{"operation-types", file} + where, "t_foreman");
        // Lack of rights is exit code 1, with a message naming the role that may import.
        QCOMPARE(foreman.first, 1);
        QVERIFY2(foreman.second.contains("только роль «Служба»"), qPrintable(foreman.second));
        QCOMPARE(run(QStringList{"operation-types", file} + where).first, 0);
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.vid_oper where vid='Полировка'")
                     .toInt(),
                 1);
    }
    // Another workstation deleting a product while its operations are imported: the import waits
    // for the deletion's lock, reads again, and refuses the operation of the product now gone.
    void productDeletedMeanwhile() {
        // One operation of ШК-1, which the dry run first plans as new.
        const QString file = path("race.csv");
        writeFile(file, QStringLiteral("Марка;Операция;Вид;Норматив;Цена\n"
                                       "ШК-1;Сварка;Готовая продукция;300;5\n")
                            .toUtf8());
        QCOMPARE(dry(Kind::Operations, file).counts.added, 1);
        // The open transaction holds the product's lock, so the other workstation's import must
        // wait for it.
        Transaction tx(dm->ADO_DB);
        tx.lock(lockscope::Product, {20001});
        race::Workstation other(db->connectionString(), [&](TDataModule6 &m) {
            const tablefile::Sheet s = tablefile::read(file);
            runImport(m.ADO_DB, Kind::Operations, s, matchHeader(Kind::Operations, s.rows.first()));
        });
        // The deletion runs only once the other session is seen blocked on the lock, so it comes
        // after the import has started.
        QVERIFY(race::waitsOnLock(*dm, other.pid()));
        sessionExec(*dm, "delete from cmn_gds_and_srv.gds_and_srv where id=20001");
        // The commit releases the lock. The import then reads again, finds ШК-1 gone and refuses
        // its one row.
        tx.commit();
        QVERIFY2(other.finish().contains(QStringLiteral("Отказано строк: 1")),
                 qPrintable(other.finish()));
        // No operation of the deleted product remains.
        QCOMPARE(sqlValue(*dm, "select count(*) from accounts_dep.oper where i_id=20001").toInt(),
                 0);
    }
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
