#include "output/spreadsheet_export.h"

#include <xlsxwriter.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "core/prompter.h"

namespace {

const QString kErrorCaption = QStringLiteral("Ошибка");
const QString kCannotStart = QStringLiteral("Невозможно открыть Microsoft Excel.");
const QString kCannotOpen = QStringLiteral("Ошибка открытия файла Microsoft Excel.");
const QString kBadSheet = QStringLiteral("Ошибочный номер листа Microsoft Excel");
const QString kCellError = QStringLiteral("Ошибка Microsoft Excel");

// A new workbook has this many sheets; every caller writes to sheet 1.
constexpr int kSheets = 1;

// Each workbook is written as kWorkbookName into a folder of its own in the temporary folder;
// folders left there longer than kOldFolderSecs are removed at the next start.
const QString kFolderTemplate = QStringLiteral("/tabel-XXXXXX");
const QString kFolderPattern = QStringLiteral("tabel-??????");
const QString kWorkbookName = QStringLiteral("tabel.xlsx");
constexpr qint64 kOldFolderSecs = 24 * 60 * 60;

// The file finished workbooks are saved as, when the program runs without a window.
QString &target() {
    static QString file;
    return file;
}

// The spreadsheet programs tried, in order: LibreOffice Calc, then the desktop's choice.
QString findProgram(const QString &name) {
    return QStandardPaths::findExecutable(name);
}

bool startCalc(const QString &soffice, const QString &file) {
    return !soffice.isEmpty() &&
           QProcess::startDetached(soffice, {QStringLiteral("--calc"), QStringLiteral("-n"), file});
}

bool startDesktopOpen(const QString &file) {
    const QString xdg = findProgram(QStringLiteral("xdg-open"));
    return !xdg.isEmpty() && QProcess::startDetached(xdg, {file});
}

// A value the spreadsheet program would read as a number when typed into a general cell; its
// thousands may be grouped by blanks ("1 500,25"), as the user's locale writes them.
bool readsAsNumber(const QString &v, double *out) {
    static const QRegularExpression re(
        QStringLiteral("^[+-]?(\\d+|\\d{1,3}([ \\x{00A0}\\x{202F}]\\d{3})+)([.,]\\d+)?$"));
    if (!re.match(v).hasMatch())
        return false;
    QString t = v;
    static const QRegularExpression blanks(QStringLiteral("[ \\x{00A0}\\x{202F}]"));
    t.remove(blanks);
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    *out = t.toDouble(&ok);
    return ok;
}

}  // namespace

struct ExcelApp::Impl {
    QString soffice;  // empty when only xdg-open was found
    bool attached = false;
    bool visible = true;
    QString lastFile;

    // The workbook being written.
    lxw_workbook *wb = nullptr;
    lxw_worksheet *ws = nullptr;
    QString file;
    QString folder;
    lxw_format *formats[4] = {};  // index: text format | bold << 1; [0] unused (default)
    struct Column {
        double width = 0;  // longest value in characters
        bool fit = false;
    };
    QHash<int, Column> columns;

    lxw_format *format(bool text, bool bold) {
        const int i = (text ? 1 : 0) | (bold ? 2 : 0);
        if (i == 0)
            return nullptr;
        if (!formats[i]) {
            formats[i] = workbook_add_format(wb);
            if (text)
                format_set_num_format(formats[i], "@");
            if (bold)
                format_set_bold(formats[i]);
        }
        return formats[i];
    }

    // Drops an unfinished workbook without writing it, and its folder.
    void discard() {
        if (!wb)
            return;
        lxw_workbook_free(wb);
        removeFiles();
        reset();
    }

    // Removes the workbook file, whole or partly written, and the folder made for it. Only
    // that file goes: anything else found in the folder keeps the folder.
    void removeFiles() const {
        if (!file.isEmpty())
            QFile::remove(file);
        if (!folder.isEmpty())
            QDir().rmdir(folder);
    }

    void reset() {
        wb = nullptr;
        ws = nullptr;
        file.clear();
        folder.clear();
        for (auto &f : formats) f = nullptr;
        columns.clear();
    }

    // Sets the fitted widths and writes the file; false when it could not be written, and then
    // nothing of it is left.
    bool finish() {
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            if (!it->fit)
                continue;
            const double w = std::min(255.0, it->width + 1.5);
            worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), w, nullptr);
        }
        const lxw_error err = workbook_close(wb);
        const QString written = file;
        if (err != LXW_NO_ERROR)
            removeFiles();
        reset();
        if (err != LXW_NO_ERROR)
            return false;
        lastFile = written;
        return true;
    }
};

ExcelApp::ExcelApp() : d(std::make_unique<Impl>()) {}
ExcelApp::~ExcelApp() {
    d->discard();
}
bool ExcelApp::attached() const {
    return d->attached;
}
bool ExcelApp::hasWorkbook() const {
    return d->wb != nullptr;
}
bool ExcelApp::visible() const {
    return d->visible;
}
QString ExcelApp::lastFile() const {
    return d->lastFile;
}

void spreadsheet::setSaveTarget(const QString &file) {
    target() = file;
}
QString spreadsheet::saveTarget() {
    return target();
}

QString spreadsheet::cellErrorText(int sheet, int column, int row) {
    return QStringLiteral("Ошибка при записи: лист %1, столбец %2, строка %3")
        .arg(sheet)
        .arg(column)
        .arg(row);
}

int spreadsheet::removeOldWorkbookFolders(const QString &tempDir, const QDateTime &now) noexcept {
    int removed = 0;
    try {
        const QDir temp(tempDir);
        const QFileInfoList folders =
            temp.entryInfoList({kFolderPattern}, QDir::Dirs | QDir::NoDotAndDotDot |
                                                     QDir::NoSymLinks | QDir::CaseSensitive);
        for (const QFileInfo &fi : folders) {
            if (fi.lastModified().secsTo(now) <= kOldFolderSecs)
                continue;
#ifdef Q_OS_UNIX
            if (fi.ownerId() != ::geteuid())
                continue;
#endif
            const QDir folder(fi.filePath());
            const QFileInfoList inside = folder.entryInfoList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            if (inside.size() > 1)
                continue;
            if (inside.size() == 1) {
                const QFileInfo &f = inside.first();
                if (f.fileName() != kWorkbookName || f.isSymLink() || !f.isFile())
                    continue;
                if (!QFile::remove(f.filePath()))
                    continue;
            }
            if (temp.rmdir(fi.fileName()))
                ++removed;
        }
    } catch (...) {
        // Clearing old folders is a courtesy at start: nothing here may stop the program.
    }
    return removed;
}

int OpenWorkbook(ExcelApp &app, const QString &path) {
    ExcelApp::Impl &d = *app.d;
    // A workbook left unfinished by an earlier export is dropped.
    d.discard();

    d.soffice = findProgram(QStringLiteral("soffice"));
    d.attached = !target().isEmpty() || !d.soffice.isEmpty() ||
                 !findProgram(QStringLiteral("xdg-open")).isEmpty();
    if (!d.attached)
        Prompter::current().error(kErrorCaption, kCannotStart);

    // Only new workbooks are written; an existing workbook file is never opened or overwritten.
    bool opened = false;
    if (d.attached && path.isEmpty()) {
        QTemporaryDir dir(QDir::tempPath() + kFolderTemplate);
        if (dir.isValid()) {
            dir.setAutoRemove(false);
            d.folder = dir.path();
            d.file = dir.filePath(kWorkbookName);
            const QByteArray name = QFile::encodeName(d.file);
            d.wb = workbook_new(name.constData());
            if (d.wb)
                d.ws = workbook_add_worksheet(d.wb, nullptr);
            if (d.wb && !d.ws)
                d.discard();
            opened = d.wb != nullptr;
            if (!opened)
                QDir().rmdir(d.folder);
        }
    }
    if (!opened) {
        d.reset();
        Prompter::current().error(kErrorCaption, kCannotOpen);
        return -1;
    }
    return 1;
}

int ShowExcel(ExcelApp &app, bool visible) {
    ExcelApp::Impl &d = *app.d;
    if (!d.attached)
        return 1;
    d.visible = visible;
    if (!visible || !d.wb)
        return 1;
    if (!d.finish()) {
        Prompter::current().error(kErrorCaption, kCannotOpen);
        return 1;
    }
    if (!target().isEmpty()) {
        // Saved where asked, whole or not at all: written aside, then put in place.
        const QString aside = target() + QStringLiteral(".part");
        QFile::remove(aside);
        const bool saved = QFile::copy(d.lastFile, aside) &&
                           (!QFile::exists(target()) || QFile::remove(target())) &&
                           QFile::rename(aside, target());
        QFile::remove(aside);
        QFile::remove(d.lastFile);
        QDir().rmdir(QFileInfo(d.lastFile).path());
        d.lastFile = saved ? target() : QString();
        if (!saved)
            Prompter::current().error(kErrorCaption, kCannotOpen);
        return 1;
    }
    if (!startCalc(d.soffice, d.lastFile) && !startDesktopOpen(d.lastFile))
        Prompter::current().error(kErrorCaption, kCannotStart);
    return 1;
}

namespace {

int writeCell(ExcelApp::Impl &d, int sheet, int column, int row, const QString &value, bool full,
              bool textFormat, bool autoFit, bool bold) {
    if (value.isEmpty())
        return 1;
    const QString errorText = spreadsheet::cellErrorText(sheet, column, row);
    if (!d.wb || sheet < 1 || sheet > kSheets) {
        Prompter::current().error(kBadSheet, errorText);
        return -1;
    }
    const bool inRange =
        row >= 1 && row <= int(LXW_ROW_MAX) && column >= 1 && column <= int(LXW_COL_MAX);
    lxw_error err = LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE;
    if (inRange) {
        const lxw_row_t r = lxw_row_t(row - 1);
        const lxw_col_t c = lxw_col_t(column - 1);
        lxw_format *fmt = full ? d.format(textFormat, bold) : nullptr;
        double number = 0;
        if (!(full && textFormat) && readsAsNumber(value, &number)) {
            err = worksheet_write_number(d.ws, r, c, number, fmt);
        } else {
            const QByteArray utf8 = value.toUtf8();
            err = worksheet_write_string(d.ws, r, c, utf8.constData(), fmt);
        }
    }
    if (err != LXW_NO_ERROR) {
        Prompter::current().error(kCellError, errorText);
        return -1;
    }
    auto &col = d.columns[column - 1];
    col.width = std::max(col.width, value.size() * (full && bold ? 1.15 : 1.0));
    if (full && autoFit)
        col.fit = true;
    return 1;
}

}  // namespace

int WriteCell(ExcelApp &app, int sheet, int column, int row, const QString &value, bool textFormat,
              bool autoFit, bool bold) {
    return writeCell(*app.d, sheet, column, row, value, true, textFormat, autoFit, bold);
}

int WriteCell(ExcelApp &app, int sheet, int column, int row, const QString &value) {
    return writeCell(*app.d, sheet, column, row, value, false, false, false, false);
}
