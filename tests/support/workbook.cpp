#include "support/workbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

namespace {

QByteArray unzipMember(const QString &file, const QString &member) {
    QProcess p;
    // Found outside PATH: the tests narrow PATH to the stand-in spreadsheet program.
    static const QString unzip = QStandardPaths::findExecutable(
        QStringLiteral("unzip"),
        {QStringLiteral("/usr/bin"), QStringLiteral("/bin"), QStringLiteral("/usr/local/bin")});
    p.start(unzip, {QStringLiteral("-p"), file, member});
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QString argsFile(const QTemporaryDir &dir) {
    return dir.filePath(QStringLiteral("args.txt"));
}

}  // namespace

FakeSpreadsheetProgram::FakeSpreadsheetProgram(const QString &program)
    : m_oldPath(qgetenv("PATH")) {
    if (!program.isEmpty()) {
        const QString script = m_dir.filePath(program);
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        // Records its arguments, one per line, written whole before it appears.
        f.write(
            "#!/bin/sh\n"
            "d=$(/usr/bin/dirname \"$0\")\n"
            "printf '%s\\n' \"$@\" > \"$d/args.tmp\"\n"
            "/bin/mv \"$d/args.tmp\" \"$d/args.txt\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(m_dir.path()));
}

FakeSpreadsheetProgram::~FakeSpreadsheetProgram() {
    qputenv("PATH", m_oldPath);
}

bool FakeSpreadsheetProgram::started() const {
    return QFile::exists(argsFile(m_dir));
}

QStringList FakeSpreadsheetProgram::waitForStart() const {
    for (int i = 0; i < 500 && !started(); ++i) QTest::qWait(10);
    QFile f(argsFile(m_dir));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString FakeSpreadsheetProgram::waitForFile() const {
    const QStringList a = waitForStart();
    return a.isEmpty() ? QString() : a.last();
}

SheetContent readSheet(const QString &xlsxFile) {
    SheetContent out;
    const QByteArray sheetXml = unzipMember(xlsxFile, QStringLiteral("xl/worksheets/sheet1.xml"));
    if (sheetXml.isEmpty())
        return out;

    QStringList shared;
    {
        QXmlStreamReader x(unzipMember(xlsxFile, QStringLiteral("xl/sharedStrings.xml")));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi)
                cur += x.readElementText();
            else if (x.isEndElement() && x.name() == u"si") {
                inSi = false;
                shared << cur;
            }
        }
    }

    // Styles: which cell formats are "@" and which are bold.
    QList<bool> fontBold;
    QList<QPair<bool, bool>> xfs;  // text format, bold
    {
        QHash<int, QString> numFmts;
        QXmlStreamReader x(unzipMember(xlsxFile, QStringLiteral("xl/styles.xml")));
        bool inFonts = false, inCellXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                if (x.name() == u"numFmt")
                    numFmts[x.attributes().value(QLatin1String("numFmtId")).toInt()] =
                        x.attributes().value(QLatin1String("formatCode")).toString();
                else if (x.name() == u"fonts")
                    inFonts = true;
                else if (x.name() == u"cellXfs")
                    inCellXfs = true;
                else if (x.name() == u"font" && inFonts)
                    fontBold << false;
                else if (x.name() == u"b" && inFonts && !fontBold.isEmpty())
                    fontBold.last() = true;
                else if (x.name() == u"xf" && inCellXfs) {
                    const int nf = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    const int font = x.attributes().value(QLatin1String("fontId")).toInt();
                    xfs << qMakePair(nf == 49 || numFmts.value(nf) == u"@",
                                     fontBold.value(font, false));
                }
            } else if (x.isEndElement()) {
                if (x.name() == u"fonts")
                    inFonts = false;
                else if (x.name() == u"cellXfs")
                    inCellXfs = false;
            }
        }
    }

    QXmlStreamReader x(sheetXml);
    QString ref;
    SheetCell cell;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"col") {
            const int min = x.attributes().value(QLatin1String("min")).toInt();
            const int max = x.attributes().value(QLatin1String("max")).toInt();
            for (int c = min; c <= max; ++c)
                out.widths[c] = x.attributes().value(QLatin1String("width")).toDouble();
        } else if (x.isStartElement() && x.name() == u"c") {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
            cell = SheetCell{};
            const auto style =
                xfs.value(x.attributes().value(QLatin1String("s")).toInt(), {false, false});
            cell.textFormat = style.first;
            cell.bold = style.second;
        } else if (x.isStartElement() && x.name() == u"v") {
            const QString v = x.readElementText();
            cell.isString = type == u"s" || type == u"str";
            cell.value = type == u"s" ? shared.value(v.toInt()) : v;
        } else if (x.isStartElement() && x.name() == u"t") {  // inline string
            cell.value = x.readElementText();
            cell.isString = true;
        } else if (x.isEndElement() && x.name() == u"c") {
            out.cells[ref] = cell;
        }
    }
    const QByteArray book = unzipMember(xlsxFile, QStringLiteral("xl/workbook.xml"));
    out.sheetCount = int(book.count("<sheet "));
    out.ok = true;
    return out;
}
