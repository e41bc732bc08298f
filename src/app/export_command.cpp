#include "app/export_command.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTextStream>
#include <cstring>
#include <memory>
#include <optional>

#include "admin/rights_warning.h"
#include "admin/terminal.h"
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
#include "rules/reports/t13.h"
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
    "    --what payslips|piece-work|payroll|shifts|hours|reports|t13\n"
    "    --out ПАПКА [--host СЕРВЕР] [--port ПОРТ] [--user ПОЛЬЗОВАТЕЛЬ] [--standby] [--pdfa]\n"
    "    [БАЗА [СЕРВЕР]]\n"
    "hours - табель по времени (PDF), reports - четыре отчета месяца (PDF), как из просмотра.\n"
    "t13 - табель по форме Т-13 всех подразделений (PDF и книга Excel).\n"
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

}  // namespace

bool wanted(int argc, char *argv[]) {
    return argc > 1 && std::strcmp(argv[1], "export") == 0;
}

int run(const QStringList &args) {
    if (args.contains(QLatin1String("--help"))) {
        out() << QString::fromUtf8(Usage) << Qt::endl;
        return 0;
    }
    const QStringList keys{QStringLiteral("--month"), QStringLiteral("--what"),
                           QStringLiteral("--out"),   QStringLiteral("--host"),
                           QStringLiteral("--port"),  QStringLiteral("--user")};
    const QString standbyFlag = QStringLiteral("--standby"), archiveFlag = QStringLiteral("--pdfa");
    bool fromStandby = false, archival = false;
    QMap<QString, QString> given;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        QString a = args[i];
        if (a == standbyFlag) {
            if (fromStandby)
                return usage(QStringLiteral("ключ задан дважды: ") + a);
            fromStandby = true;
            continue;
        }
        if (a == archiveFlag) {
            if (archival)
                return usage(QStringLiteral("ключ задан дважды: ") + a);
            archival = true;
            continue;
        }
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // "--key value" or "--key=value".
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            std::optional<QString> value;
            if (eq > 0) {
                value = a.mid(eq + 1);
                a.truncate(eq);
            }
            if (!keys.contains(a))
                return usage(QStringLiteral("неизвестный ключ ") + a);
            if (!value) {
                if (i + 1 >= args.size() || args[i + 1].startsWith(QLatin1String("--")))
                    return usage(QStringLiteral("нет значения у ") + a);
                value = args[++i];
            }
            if (value->isEmpty())
                return usage(QStringLiteral("пустое значение у ") + a);
            if (given.contains(a))
                return usage(QStringLiteral("ключ задан дважды: ") + a);
            given.insert(a, *value);
        } else {
            rest << a;
        }
    }
    const QString monthText = given.value(QStringLiteral("--month"));
    const QString what = given.value(QStringLiteral("--what"));
    const QString dir = given.value(QStringLiteral("--out"));
    const QDate month =
        QDate::fromString(QStringLiteral("01.") + monthText, QStringLiteral("dd.MM.yyyy"));
    if (!month.isValid())
        return usage(QStringLiteral("месяц задается как ММ.ГГГГ: ") + monthText);
    const QStringList kinds{QStringLiteral("payslips"), QStringLiteral("piece-work"),
                            QStringLiteral("payroll"),  QStringLiteral("shifts"),
                            QStringLiteral("hours"),    QStringLiteral("reports"),
                            QStringLiteral("t13")};
    if (!kinds.contains(what))
        return usage(QStringLiteral("что выгружать: ") + what);
    if (dir.isEmpty())
        return usage(QStringLiteral("не задана папка --out"));
    if (rest.size() > 2)
        return usage(QStringLiteral("лишние аргументы: ") + rest.mid(2).join(QLatin1Char(' ')));
    if (rest.contains(QString()))
        return usage(QStringLiteral("пустое имя базы или сервера"));
    if (rest.size() == 2 && given.contains(QStringLiteral("--host")))
        return usage(QStringLiteral("сервер задан дважды: --host и СЕРВЕР"));
    if (archival)
        report::setArchivalPdf(true);

    // The values of the command line; what they leave empty is libpq's to find.
    connection::Settings settings;
    settings.database = rest.value(0);
    settings.server = rest.size() == 2 ? rest[1] : given.value(QStringLiteral("--host"));
    settings.user = given.value(QStringLiteral("--user"));
    settings.port = given.value(QStringLiteral("--port"));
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

    TerminalPrompter prompter;
    Prompter::install(&prompter);
    struct Uninstall {
        ~Uninstall() { Prompter::install(nullptr); }
    } uninstall;
    TDataModule6 dm;
    // The papers only read: with --standby the whole run reads on a standby among the servers
    // when one answers, otherwise on the primary.
    const QString cs = connection::connectionStringFor(settings);
    try {
        dm.connectTo(fromStandby ? connection::forReading(cs) : cs);
    } catch (const std::exception &e) {
        // Why, in the program's words; libpq's own text as the detail.
        const auto *db = dynamic_cast<const DbError *>(&e);
        const QString server = db ? db->message() : QString::fromStdString(e.what());
        return fail(QStringLiteral("нет подключения ") + target(settings) + QStringLiteral(". ") +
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
    // Where the data comes from, said once on the terminal and at the foot of the printed slips.
    QString note;
    if (fromStandby) {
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
        if (!monthRecorded(dm, month)) {
            err() << "tabel export: За " << month.toString(QStringLiteral("MM.yyyy"))
                  << " нет записей: ничего не записано." << Qt::endl;
            return 3;
        }
    } catch (const std::exception &e) {
        return fail(QString::fromStdString(e.what()));
    }
    // The folder comes only now, when there is something to write into it.
    Made made(dir);
    if (!QDir().mkpath(dir)) {
        made.undo();
        return fail(QStringLiteral("не удалось создать папку ") + dir);
    }
    const int m = month.month(), y = month.year();
    const QString tag = month.toString(QStringLiteral("MM-yyyy"));
    const auto path = [&dir, &tag, &made](const QString &name, const char *ext) {
        const QString file = QDir(dir).filePath(name + QLatin1Char('-') + tag + QLatin1Char('.') +
                                                QLatin1String(ext));
        made.file(file);
        return file;
    };
    // A printed report as the PDF its preview saves.
    const auto pdf = [](const QString &file, const report::Report &r) {
        if (!report::renderPdf(r, file)) {
            err() << "tabel export: не удалось записать " << file << Qt::endl;
            return false;
        }
        out() << "записано: " << file << Qt::endl;
        return true;
    };
    bool ok = true;
    try {
        if (what == QLatin1String("payslips")) {
            out() << "расчетные листки за " << monthText << "..." << Qt::endl;
            const QVector<payslip::Slip> slips = payslip::load(dm, m, y);
            out() << "работников: " << slips.size() << Qt::endl;
            const QString pdf = path(QStringLiteral("payslips"), "pdf");
            report::Report printed = payslip::build(slips, m, y);
            report::noteSource(printed, note);
            ok = report::renderPdf(printed, pdf);
            if (ok)
                out() << "записано: " << pdf << Qt::endl;
            else
                err() << "tabel export: не удалось записать " << pdf << Qt::endl;
            ok = ok && workbook(path(QStringLiteral("payslips"), "xlsx"), prompter, [&] {
                     ExcelApp xl;
                     if (OpenWorkbook(xl, QString()) == -1)
                         return;
                     ShowExcel(xl, false);
                     if (payslip::write(xl, slips, m, y))
                         ShowExcel(xl, true);
                 });
        } else if (what == QLatin1String("hours")) {
            DataSet q(QStringLiteral("H_Tabel"));
            q.setDatabase(dm.ADO_DB);
            q.setSql(QString::fromUtf8(hours_timesheet::Sql));
            q.setParam(QStringLiteral("mnth"), m);
            q.setParam(QStringLiteral("yea"), y);
            q.Open();
            out() << "табель по времени: работников " << q.RecordCount() << Qt::endl;
            ok = pdf(path(QStringLiteral("hours"), "pdf"),
                     hours_timesheet::prepare(report::Rows::fromDataSet(q), m, y));
        } else if (what == QLatin1String("t13")) {
            const t13::Sheet sheet = t13::load(dm.ADO_DB, m, y, QString());
            out() << "табель Т-13: работников " << sheet.workers.size() << Qt::endl;
            report::Report printed = t13::build(sheet);
            report::noteSource(printed, note);
            ok = pdf(path(QStringLiteral("t13"), "pdf"), printed) &&
                 workbook(path(QStringLiteral("t13"), "xlsx"), prompter, [&] {
                     ExcelApp xl;
                     if (OpenWorkbook(xl, QString()) == -1)
                         return;
                     ShowExcel(xl, false);
                     if (t13::write(xl, sheet))
                         ShowExcel(xl, true);
                 });
        } else if (what == QLatin1String("reports")) {
            using period_reports::Kind;
            const std::pair<Kind, const char *> reports[] = {
                {Kind::Workers, "workers"},
                {Kind::Products, "products"},
                {Kind::WorkerDetail, "worker-detail"},
                {Kind::ProductDetail, "product-detail"}};
            for (const auto &[kind, name] : reports) {
                std::unique_ptr<DataSet> q(period_reports::makeQuery(kind, dm, nullptr));
                period_reports::setPeriod(*q, kind, month, month.addMonths(1));
                q->Open();
                out() << period_reports::name(kind) << ": строк " << q->RecordCount() << Qt::endl;
                ok = pdf(path(QString::fromLatin1(name), "pdf"),
                         period_reports::prepare(kind, report::Rows::fromDataSet(*q), month,
                                                 month.addMonths(1)));
                if (!ok)
                    break;
            }
        } else if (what == QLatin1String("piece-work")) {
            TForm27 f(&dm);
            f.today = [month] { return month; };
            f.prepare(TForm27::PieceWork);
            out() << "табель сделка: строк " << f.CurrentQuery27->RecordCount() << Qt::endl;
            ok = workbook(path(QStringLiteral("piece-work"), "xlsx"), prompter,
                          [&f] { f.Button2Click(); });
        } else if (what == QLatin1String("payroll")) {
            TForm30 f(&dm);
            f.prepare(month);
            out() << "общий табель ЗП: строк " << f.H_Tabel->RecordCount() << Qt::endl;
            ok = workbook(path(QStringLiteral("payroll"), "xlsx"), prompter,
                          [&f] { f.Button2Click(); });
        } else {
            TForm19 f(&dm);
            f.prepare(month);
            out() << "табель по сменам..." << Qt::endl;
            ok = workbook(path(QStringLiteral("shifts"), "xlsx"), prompter,
                          [&f] { f.Button2Click(); });
        }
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
