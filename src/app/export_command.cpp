#include "app/export_command.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "admin/rights_warning.h"
#include "admin/terminal.h"
#include "app/app_setup.h"
#include "app/connection_dialog.h"
#include "core/access_role.h"
#include "core/prompter.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/server_messages.h"
#include "data/server_rights.h"
#include "data/standby.h"
#include "output/banded_report.h"
#include "output/spreadsheet_export.h"
#include "rules/reports/hours_timesheet.h"
#include "rules/reports/pay_slip.h"
#include "rules/reports/period_reports.h"
#include "rules/reports/report_registry.h"
#include "rules/reports/t13.h"
#include "rules/timesheets/accrual_file.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"

namespace export_command {

namespace {

using terminal::err;
using terminal::out;

// Messages go to the terminal; any error makes the run fail.
class TerminalPrompter : public Prompter {
public:
    bool failed = false;
    void message(const QString &caption, const QString &text, Icon icon) override {
        if (icon == Icon::Error || icon == Icon::Warning)
            failed = true;
        err() << caption << ": " << text << Qt::endl;
    }
    bool askYesNo(const QString &caption, const QString &text) override {
        err() << caption << ": " << text << " -> нет" << Qt::endl;
        return false;
    }
};

const char *const Usage =
    "Использование: tabel export --month ММ.ГГГГ\n"
    "    --what payslips|piece-work|payroll|shifts|hours|reports|t13|accruals\n"
    "    --out ПАПКА [--host СЕРВЕР] [--port ПОРТ] [--user ПОЛЬЗОВАТЕЛЬ] [--standby] [--pdfa]\n"
    "    [--encoding utf-8|windows-1251] [БАЗА [СЕРВЕР]]\n"
    "hours - табель по времени (PDF), reports - четыре отчета месяца (PDF), как из просмотра.\n"
    "t13 - табель по форме Т-13 всех подразделений (PDF и книга Excel).\n"
    "accruals - начисления для бухгалтерии (книга Excel и CSV); открытый месяц - черновик.\n"
    "--encoding: кодировка CSV (без ключа - выбранная на этом рабочем месте последней).\n"
    "Подключение: значения командной строки, остальное из PGHOST, PGPORT, PGDATABASE, PGUSER,\n"
    "PGSERVICE (файл служб); пароль из PGPASSWORD или ~/.pgpass. Серверов (и портов) может\n"
    "быть несколько через запятую: основной и резервные.\n"
    "--standby: читать с резервного сервера из списка, если он отвечает (иначе с основного).\n"
    "--pdfa: PDF для архива (PDF/A-1b); то же дает TABEL_PDFA=1.\n"
    "Нужна роль «Офис» или «Служба»; с общим пользователем - слово входа этих ролей\n"
    "(TABEL_LOGIN_WORD или ввод с терминала).\n"
    "Код завершения: 0 - записано, 1 - нет подключения, нет права или ошибка (ничего не\n"
    "остается), 2 - неверные аргументы, 3 - за месяц нет записей (ничего не записано).";

int usage(const QString &why) {
    err() << "tabel export: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

int fail(const QString &why) {
    err() << "tabel export: " << why << Qt::endl;
    return 1;
}

// A screen's own export, saved as the file.
template <typename Export>
bool workbook(const QString &file, TerminalPrompter &p, Export exportIt) {
    spreadsheet::setSaveTarget(file);
    exportIt();
    spreadsheet::setSaveTarget(QString());
    if (p.failed || !QFileInfo::exists(file))
        return false;
    out() << "записано: " << file << Qt::endl;
    return true;
}

// The login word of the shared user: TABEL_LOGIN_WORD, else asked on the terminal without echo,
// else one line of standard input.
QString loginWord() {
    const QString env = qEnvironmentVariable("TABEL_LOGIN_WORD");
    if (!env.isEmpty())
        return env;
    return terminal::readHidden(QStringLiteral("Слово входа: "));
}

// Empty when the connection may write the month's papers; otherwise why not. Where the server
// holds the rights it decides (the login must hold the office or the service role, and the
// connection then acts in it); with the shared user the login word decides.
QString authorize(TDataModule6 &dm) {
    if (serverrights::enabled(dm.ADO_DB)) {
        for (const AccessRole role : {AccessRole::Service, AccessRole::Office}) {
            if (!serverrights::holds(dm.ADO_DB, serverRoleName(role)))
                continue;
            serverrights::actAs(dm.ADO_DB, serverRoleName(role), roleName(role));
            return QString();
        }
        return QStringLiteral("пользователю базы данных «%1» не дана роль «Офис» или «Служба».")
            .arg(serverrights::login(dm.ADO_DB));
    }
    const AccessRole role = roleForWord(loginWord());
    if (role == AccessRole::Office || role == AccessRole::Service)
        return QString();
    return QStringLiteral(
        "нужно слово входа роли «Офис» или «Служба» "
        "(переменная TABEL_LOGIN_WORD или ввод с терминала).");
}

// Where the run tried to connect, for the message: what the command line gave, else what libpq
// was given.
QString target(const connection::Settings &s) {
    const auto given = [](const QString &value, const char *variable) {
        return value.isEmpty() ? qEnvironmentVariable(variable) : value;
    };
    const QString database = given(s.database, "PGDATABASE");
    const QString service = qEnvironmentVariable("PGSERVICE");
    QString t = !database.isEmpty()  ? QStringLiteral("к базе ") + database
                : !service.isEmpty() ? QStringLiteral("по службе ") + service
                                     : QStringLiteral("к базе по умолчанию");
    const QString host = given(s.server, "PGHOST");
    if (!host.isEmpty())
        t += QStringLiteral(" на сервере ") + host;
    const QString port = given(s.port, "PGPORT");
    if (!port.isEmpty())
        t += QStringLiteral(", порт ") + port;
    return t;
}

// Anything recorded in the month: journal rows, hourly entries, timesheet rows.
const char *const MonthRecordedSql = R"(
select exists (select 1 from accounts_dep.smena where data >= :first and data < :next)
    or exists (select 1 from accounts_dep.fatigue where d_date >= :first and d_date < :next)
    or exists (select 1 from accounts_dep.h_tabel where year = :year and month = :month)
    as recorded)";

bool monthRecorded(TDataModule6 &dm, const QDate &month) {
    DataSet q(QStringLiteral("export_month"));
    q.setDatabase(dm.ADO_DB);
    q.setSql(QString::fromUtf8(MonthRecordedSql));
    q.setParam(QStringLiteral("first"), month);
    q.setParam(QStringLiteral("next"), month.addMonths(1));
    q.setParam(QStringLiteral("year"), month.year());
    q.setParam(QStringLiteral("month"), month.month());
    q.Open();
    return q.FieldByName(QStringLiteral("recorded")).toBool();
}

// What the run made: the output folders that were not there and the files it wrote that were
// not there. A run that fails takes them away again (a folder only while it is empty); what was
// there before stays.
class Made {
public:
    explicit Made(const QString &dir) {
        QString p = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
        while (!QFileInfo::exists(p)) {
            m_folders << p;  // deepest first
            const QString up = QFileInfo(p).path();
            if (up == p)
                break;
            p = up;
        }
    }
    // Called before the file is written.
    void file(const QString &path) {
        if (!QFileInfo::exists(path))
            m_files << path;
    }
    void undo() const {
        for (const QString &f : m_files) QFile::remove(f);
        for (const QString &d : m_folders) QDir().rmdir(d);
    }

private:
    QStringList m_folders, m_files;
};

// One run of the command: where it writes and what it has said.
struct Run {
    TDataModule6 &dm;
    TerminalPrompter &prompter;
    Made &made;
    QDate month;
    QString monthText, dir, note;
    accruals::Encoding encoding = accruals::Encoding::Utf8;

    int m() const { return month.month(); }
    int y() const { return month.year(); }
    // The file of a paper in the folder: "payslips-11-2026.pdf".
    QString path(const QString &name, const char *ext) const {
        const QString file =
            QDir(dir).filePath(name + QLatin1Char('-') + month.toString(QStringLiteral("MM-yyyy")) +
                               QLatin1Char('.') + QLatin1String(ext));
        made.file(file);
        return file;
    }
};

// A printed report as the PDF its preview saves.
bool pdf(const QString &file, const report::Report &r) {
    if (!report::renderPdf(r, file)) {
        err() << "tabel export: не удалось записать " << file << Qt::endl;
        return false;
    }
    out() << "записано: " << file << Qt::endl;
    return true;
}

// The reports of the registry that the set writes, each as its PDF.
bool registeredReports(Run &run, reports::ExportSet set) {
    const reports::Period period = reports::Period::month(run.month);
    for (const reports::ReportEntry &e : reports::all()) {
        if (e.exportSet != set)
            continue;
        int rows = 0;
        const report::Report r = reports::make(e.kind, run.dm.ADO_DB, period, &rows);
        if (set == reports::ExportSet::Hours)
            out() << "табель по времени: работников " << rows << Qt::endl;
        else
            out() << e.name() << ": строк " << rows << Qt::endl;
        if (!pdf(run.path(QString::fromLatin1(e.file), "pdf"), r))
            return false;
    }
    return true;
}

// A workbook written through the spreadsheet operations: opened, filled, shown (saved).
template <typename Fill>
void filledWorkbook(Fill fill) {
    ExcelApp xl;
    if (OpenWorkbook(xl, QString()) == -1)
        return;
    ShowExcel(xl, false);
    if (fill(xl))
        ShowExcel(xl, true);
}

bool paySlips(Run &run) {
    out() << "расчетные листки за " << run.monthText << "..." << Qt::endl;
    const QVector<payslip::Slip> slips = payslip::load(run.dm, run.m(), run.y());
    out() << "работников: " << slips.size() << Qt::endl;
    report::Report printed = payslip::build(slips, run.m(), run.y());
    report::noteSource(printed, run.note);
    return pdf(run.path(QStringLiteral("payslips"), "pdf"), printed) &&
           workbook(run.path(QStringLiteral("payslips"), "xlsx"), run.prompter, [&] {
               filledWorkbook(
                   [&](ExcelApp &xl) { return payslip::write(xl, slips, run.m(), run.y()); });
           });
}

bool hours(Run &run) {
    return registeredReports(run, reports::ExportSet::Hours);
}

bool periodReports(Run &run) {
    return registeredReports(run, reports::ExportSet::Reports);
}

bool t13Form(Run &run) {
    const t13::Sheet sheet = t13::load(run.dm.ADO_DB, run.m(), run.y(), QString());
    out() << "табель Т-13: работников " << sheet.workers.size() << Qt::endl;
    report::Report printed = t13::build(sheet);
    report::noteSource(printed, run.note);
    return pdf(run.path(QStringLiteral("t13"), "pdf"), printed) &&
           workbook(run.path(QStringLiteral("t13"), "xlsx"), run.prompter,
                    [&] { filledWorkbook([&](ExcelApp &xl) { return t13::write(xl, sheet); }); });
}

bool pieceWork(Run &run) {
    PieceWorkTimesheet f(&run.dm);
    const QDate month = run.month;
    f.today = [month] { return month; };
    f.prepare(PieceWorkTimesheet::PieceWork);
    out() << "табель сделка: строк " << f.CurrentQuery27->RecordCount() << Qt::endl;
    return workbook(run.path(QStringLiteral("piece-work"), "xlsx"), run.prompter,
                    [&f] { f.onExcel(); });
}

bool payroll(Run &run) {
    PayrollSummary f(&run.dm);
    f.prepare(run.month);
    out() << "общий табель ЗП: строк " << f.H_Tabel->RecordCount() << Qt::endl;
    return workbook(run.path(QStringLiteral("payroll"), "xlsx"), run.prompter,
                    [&f] { f.onExcel(); });
}

bool shifts(Run &run) {
    ShiftTimesheet f(&run.dm);
    f.prepare(run.month);
    out() << "табель по сменам..." << Qt::endl;
    return workbook(run.path(QStringLiteral("shifts"), "xlsx"), run.prompter,
                    [&f] { f.onExcel(); });
}

// The month handed to the accounting payroll: its workbook and CSV file, recorded in the
// history of exports.
bool accrualFiles(Run &run) {
    const QString base =
        QStringLiteral("accruals-") + run.month.toString(QStringLiteral("MM-yyyy"));
    for (const char *ext : {"xlsx", "csv"})
        for (const QString &suffix : {QString(), QStringLiteral("-draft")})
            run.made.file(
                QDir(run.dir).filePath(base + suffix + QLatin1Char('.') + QLatin1String(ext)));
    const QStringList files =
        accruals::exportMonth(run.dm, run.m(), run.y(), run.dir, run.encoding);
    for (const QString &f : files) out() << "записано: " << f << Qt::endl;
    return true;
}

// What --what names: one entry per set of papers, written by its function. The printed reports
// of a set come from the registry of reports.
struct Paper {
    const char *what;
    bool (*write)(Run &run);
};
const Paper Papers[] = {
    {"payslips", paySlips}, {"piece-work", pieceWork},  {"payroll", payroll},
    {"shifts", shifts},     {"hours", hours},           {"reports", periodReports},
    {"t13", t13Form},       {"accruals", accrualFiles},
};

const Paper *paperNamed(const QString &what) {
    for (const Paper &p : Papers)
        if (QLatin1String(p.what) == what)
            return &p;
    return nullptr;
}

// The command line as given: the month, what, where to, and the connection's values.
struct Arguments {
    QDate month;
    QString monthText, what, dir;
    accruals::Encoding encoding = accruals::Encoding::Utf8;
    bool fromStandby = false, archival = false;
    connection::Settings settings;
};

// The keys that take a value, and the flags.
const char *const ValueKeys[] = {"month", "what", "out", "host", "port", "user", "encoding"};
const char *const Flags[] = {"standby", "pdfa"};

// A key of the command line without its value: the next argument is missing or is a key
// itself ("--user --host srv" names no user). Its name ("--user"), or empty.
QString keyWithoutValue(const QStringList &args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        for (const char *k : ValueKeys) {
            const QString key = QStringLiteral("--") + QLatin1String(k);
            if (args[i] == key &&
                (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--"))))
                return key;
        }
    }
    return QString();
}

// The key of the command line that is none of this command's, as it was typed ("-h", "--x").
QString typedKey(const QStringList &args, const QString &name) {
    for (const QString &a : args)
        if (a == QStringLiteral("--") + name || a.startsWith(QStringLiteral("--") + name + u'='))
            return QStringLiteral("--") + name;
    return QStringLiteral("-") + name;
}

// The arguments read, or the exit code of a refusal already said.
std::variant<Arguments, int> readArguments(const QStringList &args) {
    const QString missing = keyWithoutValue(args);
    if (!missing.isEmpty())
        return usage(QStringLiteral("нет значения у ") + missing);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const char *k : ValueKeys)
        parser.addOption(QCommandLineOption(QLatin1String(k), QString(), QStringLiteral("v")));
    for (const char *k : Flags) parser.addOption(QCommandLineOption(QLatin1String(k)));
    if (!parser.parse(QStringList{QStringLiteral("tabel-export")} + args)) {
        const QStringList unknown = parser.unknownOptionNames();
        return usage(unknown.isEmpty()
                         ? parser.errorText()
                         : QStringLiteral("неизвестный ключ ") + typedKey(args, unknown.first()));
    }
    // Each key once, each value given.
    for (const QString &name : parser.optionNames())
        if (parser.optionNames().count(name) > 1)
            return usage(QStringLiteral("ключ задан дважды: --") + name);
    QMap<QString, QString> given;
    for (const char *k : ValueKeys) {
        const QString name = QLatin1String(k);
        if (!parser.isSet(name))
            continue;
        const QString value = parser.value(name);
        if (value.isEmpty())
            return usage(QStringLiteral("пустое значение у --") + name);
        given.insert(name, value);
    }

    Arguments a;
    a.fromStandby = parser.isSet(QStringLiteral("standby"));
    a.archival = parser.isSet(QStringLiteral("pdfa"));
    a.monthText = given.value(QStringLiteral("month"));
    a.what = given.value(QStringLiteral("what"));
    a.dir = given.value(QStringLiteral("out"));
    a.month = QDate::fromString(QStringLiteral("01.") + a.monthText, QStringLiteral("dd.MM.yyyy"));
    if (!a.month.isValid())
        return usage(QStringLiteral("месяц задается как ММ.ГГГГ: ") + a.monthText);
    if (!paperNamed(a.what))
        return usage(QStringLiteral("что выгружать: ") + a.what);
    if (a.dir.isEmpty())
        return usage(QStringLiteral("не задана папка --out"));
    a.encoding = accruals::rememberedEncoding();
    if (given.contains(QStringLiteral("encoding"))) {
        const QString enc = given.value(QStringLiteral("encoding")).toLower();
        if (enc == QLatin1String("utf-8") || enc == QLatin1String("utf8"))
            a.encoding = accruals::Encoding::Utf8;
        else if (enc == QLatin1String("windows-1251") || enc == QLatin1String("cp1251"))
            a.encoding = accruals::Encoding::Windows1251;
        else
            return usage(QStringLiteral("кодировка utf-8 или windows-1251: ") +
                         given.value(QStringLiteral("encoding")));
    }
    const QStringList rest = parser.positionalArguments();
    if (rest.size() > 2)
        return usage(QStringLiteral("лишние аргументы: ") + rest.mid(2).join(QLatin1Char(' ')));
    if (rest.contains(QString()))
        return usage(QStringLiteral("пустое имя базы или сервера"));
    if (rest.size() == 2 && given.contains(QStringLiteral("host")))
        return usage(QStringLiteral("сервер задан дважды: --host и СЕРВЕР"));

    // The values of the command line; what they leave empty is libpq's to find.
    connection::Settings &settings = a.settings;
    settings.database = rest.value(0);
    settings.server = rest.size() == 2 ? rest[1] : given.value(QStringLiteral("host"));
    settings.user = given.value(QStringLiteral("user"));
    settings.port = given.value(QStringLiteral("port"));
    // Servers and ports as lists: one port for all servers or one per server.
    const QString servers =
        settings.server.isEmpty() ? qEnvironmentVariable("PGHOST") : settings.server;
    const QString listError = connection::serverListError(servers, settings.port);
    if (!listError.isEmpty()) {
        const bool port = listError.startsWith(QStringLiteral("Порт - "));
        return usage(port ? QStringLiteral("порт задается числом от 1 до 65535: ") + settings.port
                          : listError);
    }
    // The encryption at least the workstation's, as its window remembers it.
    settings = withRememberedEncryption(settings);
    return a;
}

// Connects as the arguments say and checks the right to the month's papers; the exit code of a
// failure already said, or nothing.
std::optional<int> connect(TDataModule6 &dm, const Arguments &a) {
    // The papers only read: with --standby the whole run reads on a standby among the servers
    // when one answers, otherwise on the primary.
    const QString cs = connection::connectionStringFor(a.settings);
    try {
        dm.connectTo(a.fromStandby ? connection::forReading(cs) : cs);
    } catch (const std::exception &e) {
        // Why, in the program's words; libpq's own text as the detail.
        const auto *db = dynamic_cast<const DbError *>(&e);
        const QString server = db ? db->message() : QString::fromStdString(e.what());
        return fail(QStringLiteral("нет подключения ") + target(a.settings) + QStringLiteral(". ") +
                    servermessages::connectText(server) + QStringLiteral("\nподробнее: ") +
                    servermessages::detail(server));
    }
    const QString unprotected = rightswarning::text(dm.ADO_DB);
    if (!unprotected.isEmpty())
        err() << unprotected << Qt::endl;
    // The month's papers name every worker's pay: the office's and the service's.
    QString refused;
    try {
        refused = authorize(dm);
    } catch (const std::exception &e) {
        refused = QString::fromStdString(e.what());
    }
    if (!refused.isEmpty())
        return fail(refused);
    return std::nullopt;
}

}  // namespace

int start(int argc, char *argv[]) {
    // The month's papers without a window: no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    return run(app.arguments().mid(2));
}

int run(const QStringList &args) {
    if (args.contains(QLatin1String("--help"))) {
        out() << QString::fromUtf8(Usage) << Qt::endl;
        return 0;
    }
    const auto read = readArguments(args);
    if (const int *code = std::get_if<int>(&read))
        return *code;
    const Arguments &a = std::get<Arguments>(read);
    if (a.archival)
        report::setArchivalPdf(true);

    TerminalPrompter prompter;
    Prompter::install(&prompter);
    struct Uninstall {
        ~Uninstall() { Prompter::install(nullptr); }
    } uninstall;
    TDataModule6 dm;
    if (const auto failed = connect(dm, a))
        return *failed;
    // Where the data comes from, said once on the terminal and at the foot of the printed slips.
    QString note;
    if (a.fromStandby) {
        try {
            note = standby::note(standby::of(dm.ADO_DB));
        } catch (const std::exception &e) {
            return fail(QString::fromStdString(e.what()));
        }
        out() << (note.isEmpty() ? QStringLiteral("резервный сервер не ответил: данные основного")
                                 : note)
              << Qt::endl;
    }
    // A month with nothing recorded gives papers with nothing on them: none are written.
    try {
        if (!monthRecorded(dm, a.month)) {
            err() << "tabel export: За " << a.month.toString(QStringLiteral("MM.yyyy"))
                  << " нет записей: ничего не записано." << Qt::endl;
            return 3;
        }
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    // The folder comes only now, when there is something to write into it.
    Made made(a.dir);
    if (!QDir().mkpath(a.dir)) {
        made.undo();
        return fail(QStringLiteral("не удалось создать папку ") + a.dir);
    }
    Run run{dm, prompter, made, a.month, a.monthText, a.dir, note, a.encoding};
    bool ok = true;
    try {
        ok = paperNamed(a.what)->write(run);
    } catch (const std::exception &e) {
        err() << "tabel export: " << e.what() << Qt::endl;
        ok = false;
    }
    if (!ok || prompter.failed) {
        made.undo();
        err() << "tabel export: не выполнено" << Qt::endl;
        return 1;
    }
    return 0;
}

}  // namespace export_command
