/*
 * Reads the first sheet of an xlsx or ods workbook, or a CSV file, into a Sheet of numbered rows
 * whose cells carry text plus formula and merged flags. read picks the reader by file suffix, and
 * any other suffix is read as CSV. The workbook readers take whole members out of the zip through
 * Archive and stream their XML. xlsx first loads shared strings and date styles and marks merged
 * ranges after all cells are read, while ods expands repeated rows and cells as it goes. Blank
 * rows are not stored, so row numbers can skip, and a failure comes back as a Sheet with error set
 * instead of an exception.
 */
#include "rules/import/table_file.h"

#include <zip.h>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <optional>

namespace tablefile {

namespace {

// Row::at answers this for a column outside the row, so callers always get a reference that
// outlives the call.
const Cell Empty;

// One member of a zip archive, whole; nothing when the archive or the member is missing.
class Archive {
public:
    // The error code from zip_open is not read further; on failure m_zip stays null and open()
    // answers false.
    explicit Archive(const QString &path) {
        int error = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    }
    // zip_discard closes the archive without writing anything back, which fits the read-only open.
    ~Archive() {
        if (m_zip)
            zip_discard(m_zip);
    }
    // Copying is deleted so that two objects never discard the same handle.
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
    bool open() const { return m_zip != nullptr; }

    std::optional<QByteArray> member(const char *name) const {
        // The size comes from zip_stat. A member of unknown size, one that cannot be opened, or
        // one that reads short is answered as nothing, never as partial data.
        zip_stat_t st;
        zip_stat_init(&st);
        if (!m_zip || zip_stat(m_zip, name, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return std::nullopt;
        zip_file_t *f = zip_fopen(m_zip, name, 0);
        if (!f)
            return std::nullopt;
        // Left uninitialized because a complete read overwrites every byte, and a short read is
        // rejected below.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (n < 0 || zip_uint64_t(n) != st.size)
            return std::nullopt;
        return data;
    }

private:
    zip_t *m_zip = nullptr;
};

// The sheet is taken by value, so the format already set stays in the answer next to the error.
Sheet failed(Sheet s, const QString &why) {
    s.error = why;
    return s;
}

// Cells must arrive in ascending row order. A new Row opens only when the number differs from the
// last Row's, so a late cell of an earlier row would open a second Row with that number. Skipped
// columns are filled with empty cells.
void setCell(QVector<Row> &rows, int rowNumber, int column, const Cell &cell) {
    if (rows.isEmpty() || rows.last().number != rowNumber) {
        Row r;
        r.number = rowNumber;
        rows << r;
    }
    auto &cells = rows.last().cells;
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = cell;
}

// "C12" → column 2, row 12.
bool parseRef(QStringView ref, int &column, int &row) {
    // Letters are read as a base-26 number with A as 1: "AB3" gives 1·26+2 = 28, so column 27 and
    // row 3.
    int i = 0, c = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    // With no leading letter, or nothing after the letters, neither out-parameter is written.
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    // The whole rest must be a number, so "C1x" fails, although column and row are already written
    // by then.
    row = ref.mid(i).toInt(&ok);
    column = c - 1;
    return ok;
}

// A number of the workbook's own date system (days since 30 December 1899) written as a date
// when its cell is formatted as a date; other numbers stay as they were written.
QString xlsxNumber(const QString &v, bool date) {
    if (!date)
        return v;
    bool ok = false;
    const double days = v.toDouble(&ok);
    if (!ok)
        return v;
    // The conversion to whole days drops a time of day: 1.75 becomes 31.12.1899.
    return QDate(1899, 12, 30).addDays(qint64(days)).toString(QStringLiteral("dd.MM.yyyy"));
}

// The styles (cellXfs, by index) whose number format shows a date.
QVector<bool> xlsxDateStyles(const QByteArray &styles) {
    // Custom numFmt ids mapped to whether their format code shows a date.
    QHash<int, bool> customDate;
    QVector<bool> dateStyles;
    QXmlStreamReader x(styles);
    bool inXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                const QString code = x.attributes().value(QLatin1String("formatCode")).toString();
                QString bare = code;
                // Quoted literals and bracketed parts are removed before the search: for the code
                // 0" d" only 0 is left, so it is not a date.
                bare.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"|\\[[^\\]]*\\]")));
                customDate[x.attributes().value(QLatin1String("numFmtId")).toInt()] =
                    bare.contains(QLatin1Char('d'), Qt::CaseInsensitive) ||
                    bare.contains(QLatin1Char('y'), Qt::CaseInsensitive);
            } else if (x.name() == QLatin1String("cellXfs")) {
                // Only xf inside cellXfs are counted, so the vector's index matches a cell's s
                // attribute. customDate is consulted as each xf is met, so a numFmt only counts if
                // it comes earlier in the file.
                inXfs = true;
            } else if (inXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                // Built-in ids 14–17 and 22 are date formats. Any other id counts only through a
                // custom format found to hold d or y.
                dateStyles << ((id >= 14 && id <= 17) || id == 22 || customDate.value(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inXfs = false;
        }
    }
    return dateStyles;
}

QStringList xlsxSharedStrings(const QByteArray &data) {
    // A cell of type s holds an index into this list, in the order of the si elements.
    QStringList strings;
    QXmlStreamReader x(data);
    QString current;
    bool inSi = false, inRun = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (inSi && x.name() == QLatin1String("rPh")) {
                x.skipCurrentElement();  // phonetic hints are no part of the text
            } else if (inSi && x.name() == QLatin1String("t")) {
                // Every t inside an si is appended, whether it sits directly in the si or inside a
                // rich-text run, so formatted runs join into one string.
                inRun = true;
            }
        } else if (x.isCharacters() && inRun) {
            current += x.text();
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("t"))
                inRun = false;
            else if (x.name() == QLatin1String("si")) {
                // Each si adds one entry, even an empty one, which keeps the indices aligned.
                strings << current;
                inSi = false;
            }
        }
    }
    return strings;
}

// The first sheet's member and name, from the workbook and its relationships.
std::pair<QString, QString> xlsxFirstSheet(const Archive &zip) {
    QString name, rid;
    if (const auto wb = zip.member("xl/workbook.xml")) {
        QXmlStreamReader x(*wb);
        // The loop stops once a sheet element has given an id, so name and rid come from the first
        // sheet that has one. The attribute is matched by local name, so its prefix does not
        // matter.
        while (!x.atEnd() && rid.isEmpty()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                name = x.attributes().value(QLatin1String("name")).toString();
                for (const auto &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        rid = a.value().toString();
            }
        }
    }
    // This default is used when the relationships do not name the sheet.
    QString target = QStringLiteral("worksheets/sheet1.xml");
    if (const auto rels = zip.member("xl/_rels/workbook.xml.rels")) {
        QXmlStreamReader x(*rels);
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("Relationship") &&
                x.attributes().value(QLatin1String("Id")) == rid)
                target = x.attributes().value(QLatin1String("Target")).toString();
        }
    }
    // A leading slash means the target is relative to the archive root; otherwise it is relative
    // to xl/, where the workbook lives.
    if (target.startsWith(QLatin1Char('/')))
        target = target.mid(1);
    else
        target = QStringLiteral("xl/") + target;
    return {target, name};
}

Sheet readXlsx(const QString &path) {
    Sheet s;
    s.format = QStringLiteral("xlsx");
    Archive zip(path);
    if (!zip.open())
        return failed(s, QStringLiteral("Файл не открывается как книга xlsx."));
    const auto [member, name] = xlsxFirstSheet(zip);
    s.name = name;
    const auto sheet = zip.member(member.toUtf8().constData());
    if (!sheet)
        return failed(s, QStringLiteral("В книге нет листа."));
    // A missing member is read as empty input, which means no shared strings and no date styles.
    const QStringList shared = xlsxSharedStrings(zip.member("xl/sharedStrings.xml").value_or(""));
    const QVector<bool> dateStyles = xlsxDateStyles(zip.member("xl/styles.xml").value_or(""));

    QXmlStreamReader x(*sheet);
    // nextColumn is the column taken by a cell that has no reference.
    int row = 0, column = 0, nextColumn = 0;
    QString type, value, style;
    Cell cell;
    bool inValue = false, inCell = false;
    QVector<QString> merges;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            if (n == QLatin1String("row")) {
                row = x.attributes().value(QLatin1String("r")).toInt();
                nextColumn = 0;
            } else if (n == QLatin1String("c")) {
                inCell = true;
                cell = Cell();
                value.clear();
                type = x.attributes().value(QLatin1String("t")).toString();
                style = x.attributes().value(QLatin1String("s")).toString();
                int r = row;
                column = nextColumn;
                // An absent r gives an empty reference, which parseRef refuses without writing, so
                // column stays nextColumn. The row parsed into r is discarded, because the row
                // element's r decides.
                parseRef(x.attributes().value(QLatin1String("r")), column, r);
            } else if (inCell && n == QLatin1String("f")) {
                // The formula flag keeps the cell even when its cached value is empty.
                cell.formula = true;
            } else if (inCell && (n == QLatin1String("v") || n == QLatin1String("t"))) {
                inValue = true;
            } else if (n == QLatin1String("mergeCell")) {
                merges << x.attributes().value(QLatin1String("ref")).toString();
            }
        } else if (x.isCharacters() && inValue) {
            value += x.text();
        } else if (x.isEndElement()) {
            const auto n = x.name();
            if (n == QLatin1String("v") || n == QLatin1String("t")) {
                inValue = false;
            } else if (n == QLatin1String("c")) {
                inCell = false;
                // s resolves a shared index, and an index outside the list gives empty text. b
                // gives "1" or empty. A plain number may become a date by its style. Any other
                // type is kept as written.
                if (type == QLatin1String("s"))
                    cell.text = shared.value(value.toInt());
                else if (type == QLatin1String("b"))
                    cell.text = value == QLatin1String("1") ? QStringLiteral("1") : QString();
                else if (type.isEmpty() || type == QLatin1String("n"))
                    cell.text = xlsxNumber(value, dateStyles.value(style.toInt()));
                else
                    cell.text = value;
                // Empty cells without a formula are not stored, so a row with nothing in it never
                // appears.
                if (!cell.text.isEmpty() || cell.formula)
                    setCell(s.rows, row, column, cell);
                nextColumn = column + 1;
            }
        }
    }
    // Any XML error fails the whole sheet, even after cells were read.
    if (x.hasError())
        return failed(s, QStringLiteral("Лист книги поврежден: ") + x.errorString());
    // Every cell of a merged range is marked, also the empty ones under the first.
    for (const QString &ref : merges) {
        const auto ends = ref.split(QLatin1Char(':'));
        int c1, r1, c2, r2;
        if (ends.size() != 2 || !parseRef(ends[0], c1, r1) || !parseRef(ends[1], c2, r2))
            continue;
        for (Row &r : s.rows) {
            if (r.number < r1 || r.number > r2)
                continue;
            if (r.cells.size() <= c2)
                r.cells.resize(c2 + 1);
            for (int c = c1; c <= c2; ++c) r.cells[c].merged = true;
        }
    }
    return s;
}

Sheet readOds(const QString &path) {
    Sheet s;
    s.format = QStringLiteral("ods");
    Archive zip(path);
    if (!zip.open())
        return failed(s, QStringLiteral("Файл не открывается как книга ods."));
    const auto content = zip.member("content.xml");
    if (!content)
        return failed(s, QStringLiteral("В книге нет листа."));
    QXmlStreamReader x(*content);
    // row follows the sheet's row numbers; column is the next column index within the current row.
    int row = 0, column = 0, tables = 0, paragraphs = 0;
    int rowRepeat = 1, cellRepeat = 1;
    Cell cell;
    bool inCell = false, valued = false;
    Row current;
    // A row is kept if it has content or a merged cell, and the row number advances by its repeat
    // count either way. For example, a blank row repeated 1000 times moves row from 5 to 1005 and
    // stores nothing.
    auto flushRow = [&] {
        if (!current.blank() || std::any_of(current.cells.begin(), current.cells.end(),
                                            [](const Cell &c) { return c.merged; })) {
            // A repeated row with content is one row written many times.
            for (int i = 0; i < rowRepeat; ++i) {
                Row r = current;
                r.number = row + i;
                s.rows << r;
            }
        }
        row += rowRepeat;
    };
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            const auto n = x.name();
            const auto a = x.attributes();
            if (n == QLatin1String("table")) {
                // Only the first table is read; later ones are skipped whole.
                if (++tables > 1) {
                    x.skipCurrentElement();
                    continue;
                }
                s.name = a.value(QLatin1String("table:name")).toString();
                row = 1;
            } else if (tables == 1 && n == QLatin1String("table-row")) {
                current = Row();
                column = 0;
                rowRepeat = qMax(1, a.value(QLatin1String("table:number-rows-repeated")).toInt());
            } else if (tables == 1 && (n == QLatin1String("table-cell") ||
                                       n == QLatin1String("covered-table-cell"))) {
                inCell = true;
                paragraphs = 0;
                cell = Cell();
                cellRepeat =
                    qMax(1, a.value(QLatin1String("table:number-columns-repeated")).toInt());
                cell.formula = a.hasAttribute(QLatin1String("table:formula"));
                // Covered cells and cells that span more than one column or row are all marked
                // merged.
                cell.merged = n == QLatin1String("covered-table-cell") ||
                              a.value(QLatin1String("table:number-columns-spanned")).toInt() > 1 ||
                              a.value(QLatin1String("table:number-rows-spanned")).toInt() > 1;
                const QString type = a.value(QLatin1String("office:value-type")).toString();
                valued = false;
                if (type == QLatin1String("date")) {
                    // Only the date part of date-value is kept and rewritten as dd.MM.yyyy, the
                    // same shape the xlsx dates get.
                    const QDate d = QDate::fromString(
                        a.value(QLatin1String("office:date-value")).left(10).toString(),
                        Qt::ISODate);
                    cell.text = d.toString(QStringLiteral("dd.MM.yyyy"));
                    valued = true;
                } else if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
                           type == QLatin1String("currency")) {
                    // Numbers come from office:value, the unformatted value, not from the
                    // displayed paragraph text.
                    cell.text = a.value(QLatin1String("office:value")).toString();
                    valued = true;
                }
            } else if (inCell && n == QLatin1String("p")) {
                // Text paragraphs, unless the value was taken from the cell's attributes.
                const QString text = x.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!valued)
                    cell.text += (paragraphs > 0 ? QStringLiteral("\n") : QString()) + text;
                ++paragraphs;
            }
        } else if (x.isEndElement()) {
            const auto n = x.name();
            if (tables == 1 &&
                (n == QLatin1String("table-cell") || n == QLatin1String("covered-table-cell"))) {
                inCell = false;
                // Cells that are not stored still advance column by their full repeat count.
                if (!cell.text.isEmpty() || cell.formula || cell.merged) {
                    // At most 1024 copies are written, so content repeated over 16384 columns
                    // fills only the first 1024. Column still moves on by 16384.
                    const int times = qMin(cellRepeat, 1024);
                    for (int i = 0; i < times; ++i) {
                        if (current.cells.size() <= column + i)
                            current.cells.resize(column + i + 1);
                        current.cells[column + i] = cell;
                    }
                }
                column += cellRepeat;
            } else if (tables == 1 && n == QLatin1String("table-row")) {
                flushRow();
            }
        }
    }
    if (x.hasError())
        return failed(s, QStringLiteral("Лист книги поврежден: ") + x.errorString());
    return s;
}

}  // namespace

const Cell &Row::at(int column) const {
    // A negative column also answers the empty cell.
    return column >= 0 && column < cells.size() ? cells[column] : Empty;
}

bool Row::blank() const {
    // Whitespace-only text counts as blank, a formula cell never does, and the merged flag is not
    // looked at.
    return std::all_of(cells.begin(), cells.end(),
                       [](const Cell &c) { return c.text.trimmed().isEmpty() && !c.formula; });
}

QString columnLetters(int column) {
    QString s;
    // This is the inverse of parseRef's column. For 27: c=28 gives B, then c=1 gives A, so the
    // result is "AB".
    for (int c = column + 1; c > 0; c = (c - 1) / 26) s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

Sheet readCsv(const QByteArray &bytes, const QString &name) {
    Sheet s;
    s.format = QStringLiteral("csv");
    s.name = name;
    QByteArray body = bytes;
    // A UTF-8 byte order mark is dropped before decoding.
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.mid(3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(body);
    s.encoding = QStringLiteral("UTF-8");
    // On any invalid UTF-8 sequence the whole file is decoded again as Windows-1251.
    if (utf8.hasError()) {
        QStringDecoder cp1251("windows-1251");
        text = cp1251.decode(body);
        s.encoding = QStringLiteral("Windows-1251");
    }
    // The separator is the one the header line holds more of outside quotes.
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar ch : text) {
        if (ch == u'"')
            quoted = !quoted;
        else if (!quoted && (ch == u'\n' || ch == u'\r'))
            break;
        else if (!quoted && ch == u';')
            ++semicolons;
        else if (!quoted && ch == u',')
            ++commas;
    }
    // For a header a;b,c;d the count is two semicolons to one comma, so the separator is ';'. With
    // neither present it falls back to ','.
    s.separator = semicolons >= commas && semicolons > 0 ? u';' : u',';

    // Row numbers count records, not lines: a line break inside quotes does not advance them,
    // while blank lines are counted but not stored.
    int rowNumber = 1;
    Row row;
    row.number = 1;
    Cell cell;
    quoted = false;
    auto endCell = [&] {
        row.cells << cell;
        cell = Cell();
    };
    auto endRow = [&] {
        endCell();
        if (!row.blank())
            s.rows << row;
        row = Row();
        row.number = ++rowNumber;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // Inside quotes a doubled quote is a literal quote, and separators and line breaks are
        // plain text.
        if (quoted) {
            if (ch == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell.text += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell.text += ch;
            }
        } else if (ch == u'"') {
            // A quote opens quoted text anywhere in a cell. Text after the closing quote joins the
            // same cell.
            quoted = true;
        } else if (ch == s.separator) {
            endCell();
        } else if (ch == u'\r' || ch == u'\n') {
            // CRLF counts as one break.
            if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            cell.text += ch;
        }
    }
    // This closes a last row that has no line break after it; a file ending in a break adds
    // nothing here.
    if (!cell.text.isEmpty() || !row.cells.isEmpty())
        endRow();
    return s;
}

Sheet read(const QString &path) {
    // The suffix is compared in lower case, and no suffix at all also leads to CSV.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return readXlsx(path);
    if (suffix == QLatin1String("ods"))
        return readOds(path);
    QFile f(path);
    Sheet s;
    s.format = QStringLiteral("csv");
    if (!f.open(QIODevice::ReadOnly))
        return failed(s, QStringLiteral("Файл не открывается: ") + path);
    // The whole file is read into memory, and the sheet is named by the file name.
    return readCsv(f.readAll(), QFileInfo(path).fileName());
}

}  // namespace tablefile
