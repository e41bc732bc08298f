#include "app/export_command.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include "data/connection.h"
#include "data/data_module.h"
#include "data/server_rights.h"
#include "reports/banded_report.h"
#include "reports/pay_slip.h"
#include "timesheets/payroll_summary.h"
#include "timesheets/piece_work_timesheet.h"
#include "timesheets/shift_timesheet.h"
#include "timesheets/spreadsheet_export.h"
#include "ui/access_role.h"
#include "ui/prompter.h"

namespace export_command {

namespace {

QTextStream &err() {
    static QTextStream s(stderr);
    return s;
}
QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

// Messages go to the terminal; any error makes the run fail.
class TerminalPrompter : public Prompter {
public:
    bool failed = false;
    void message(const QString &caption, const QString &text, Icon icon) override {
        if (icon == Icon::Error || icon == Icon::Warning) failed = true;
        err() << caption << ": " << text << Qt::endl;
    }
    bool askYesNo(const QString &caption, const QString &text) override {
        err() << caption << ": " << text << " -> нет" << Qt::endl;
        return false;
    }
};

const char *const Usage =
    "Использование: tabel export --month ММ.ГГГГ --what payslips|piece-work|payroll|shifts "
    "--out ПАПКА БАЗА [СЕРВЕР]";

int usage(const QString &why) {
    err() << "tabel export: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

// A screen's own export, saved as the file.
template <typename Export>
bool workbook(const QString &file, TerminalPrompter &p, Export exportIt) {
    spreadsheet::setSaveTarget(file);
    exportIt();
    spreadsheet::setSaveTarget(QString());
    if (p.failed || !QFileInfo::exists(file)) return false;
    out() << "записано: " << file << Qt::endl;
    return true;
}

// The login word of the shared user: TABEL_LOGIN_WORD, else asked on the terminal without echo,
// else one line of standard input.
QString loginWord() {
    const QString env = qEnvironmentVariable("TABEL_LOGIN_WORD");
    if (!env.isEmpty()) return env;
    QTextStream in(stdin);
    if (!isatty(STDIN_FILENO)) return in.readLine();
    err() << "Слово входа: " << Qt::flush;
    termios before{};
    const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
    if (quiet) {
        termios silent = before;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    const QString word = in.readLine();
    if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    err() << Qt::endl;
    return word;
}

// Empty when the connection may write the month's papers; otherwise why not. Where the server
// holds the rights it decides (the login must hold the office or the service role, and the
// connection then acts in it); with the shared user the login word decides.
QString authorize(TDataModule6 &dm) {
    if (serverrights::enabled(dm.ADO_DB)) {
        for (const AccessRole role : {AccessRole::Service, AccessRole::Office}) {
            if (!serverrights::holds(dm.ADO_DB, serverRoleName(role))) continue;
            serverrights::actAs(dm.ADO_DB, serverRoleName(role), roleName(role));
            return QString();
        }
        return QStringLiteral("пользователю базы данных «%1» не дана роль «Офис» или «Служба».")
            .arg(serverrights::login(dm.ADO_DB));
    }
    const AccessRole role = roleForWord(loginWord());
    if (role == AccessRole::Office || role == AccessRole::Service) return QString();
    return QStringLiteral("нужно слово входа роли «Офис» или «Служба» "
                          "(переменная TABEL_LOGIN_WORD или ввод с терминала).");
}

}  // namespace

bool wanted(int argc, char *argv[]) { return argc > 1 && std::strcmp(argv[1], "export") == 0; }

int run(const QStringList &args) {
    QString monthText, what, dir;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--month") || a == QLatin1String("--what") ||
            a == QLatin1String("--out")) {
            if (i + 1 >= args.size()) return usage(QStringLiteral("нет значения у ") + a);
            (a == QLatin1String("--month") ? monthText : a == QLatin1String("--what") ? what : dir) =
                args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            return usage(QStringLiteral("неизвестный ключ ") + a);
        } else {
            rest << a;
        }
    }
    const QDate month = QDate::fromString(QStringLiteral("01.") + monthText,
                                          QStringLiteral("dd.MM.yyyy"));
    if (!month.isValid()) return usage(QStringLiteral("месяц задается как ММ.ГГГГ: ") + monthText);
    const QStringList kinds{QStringLiteral("payslips"), QStringLiteral("piece-work"),
                            QStringLiteral("payroll"), QStringLiteral("shifts")};
    if (!kinds.contains(what)) return usage(QStringLiteral("что выгружать: ") + what);
    if (dir.isEmpty()) return usage(QStringLiteral("не задана папка --out"));
    if (rest.isEmpty() || rest.size() > 2) return usage(QStringLiteral("нужны БАЗА и СЕРВЕР"));
    TerminalPrompter prompter;
    Prompter::install(&prompter);
    struct Uninstall {
        ~Uninstall() { Prompter::install(nullptr); }
    } uninstall;
    TDataModule6 dm;
    try {
        dm.connectTo(connection::buildConnectionString(rest.size() == 2 ? rest
                                                                        : rest + QStringList{
                                                                              QString()}));
    } catch (const std::exception &) {
        err() << "tabel export: нет подключения к базе " << rest.first() << Qt::endl;
        return 1;
    }
    // The month's papers name every worker's pay: the office's and the service's.
    QString refused;
    try {
        refused = authorize(dm);
    } catch (const std::exception &e) {
        refused = QString::fromStdString(e.what());
    }
    if (!refused.isEmpty()) {
        err() << "tabel export: " << refused << Qt::endl;
        return 1;
    }
    if (!QDir().mkpath(dir)) {
        err() << "tabel export: не удалось создать папку " << dir << Qt::endl;
        return 1;
    }
    const int m = month.month(), y = month.year();
    const QString tag = month.toString(QStringLiteral("MM-yyyy"));
    const auto path = [&dir, &tag](const QString &name, const char *ext) {
        return QDir(dir).filePath(name + QLatin1Char('-') + tag + QLatin1Char('.') +
                                  QLatin1String(ext));
    };
    bool ok = true;
    try {
        if (what == QLatin1String("payslips")) {
            out() << "расчетные листки за " << monthText << "..." << Qt::endl;
            const QVector<payslip::Slip> slips = payslip::load(dm, m, y);
            out() << "работников: " << slips.size() << Qt::endl;
            const QString pdf = path(QStringLiteral("payslips"), "pdf");
            ok = report::renderPdf(payslip::build(slips, m, y), pdf);
            if (ok) out() << "записано: " << pdf << Qt::endl;
            else err() << "tabel export: не удалось записать " << pdf << Qt::endl;
            ok = ok && workbook(path(QStringLiteral("payslips"), "xlsx"), prompter, [&] {
                     ExcelApp xl;
                     if (OpenWorkbook(xl, QString()) == -1) return;
                     ShowExcel(xl, false);
                     if (payslip::write(xl, slips, m, y)) ShowExcel(xl, true);
                 });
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
        err() << "tabel export: не выполнено" << Qt::endl;
        return 1;
    }
    return 0;
}

}  // namespace export_command
