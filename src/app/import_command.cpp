/*
 * Runs the import of a reference list from a spreadsheet or CSV file into the database, without a
 * window. start() sets up an offscreen application and passes run() the arguments after the
 * program name and the mode word. run() checks the arguments and column mappings, connects, reads
 * the sheet and matches its first row as a header. It always prints a dry-run plan before anything
 * is written, and imports only when no error, --dry-run or unallowed refused rows stop it. Exit
 * code 2 comes from usage() and 1 from refused().
 */
#include "app/import_command.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include "admin/terminal.h"
#include "app/app_setup.h"
#include "data/connection.h"
#include "data/data_module.h"
#include "rules/import/importer.h"

namespace import_command {

namespace {

using terminal::err;
using terminal::out;

const char *const Usage =
    "Использование:\n"
    "  tabel import ВИД ФАЙЛ БАЗА [СЕРВЕР] [--dry-run] [--leave-out-refused]\n"
    "           [--column ПОЛЕ=ЗАГОЛОВОК]...\n"
    "ВИД: workers (рабочие), products (изделия), operation-types (виды операций),\n"
    "operations (операции с нормами). ФАЙЛ: .xlsx, .ods или .csv (UTF-8 или Windows-1251,\n"
    "разделитель «;» или «,»).\n"
    "--dry-run: только показать, что будет сделано; ничего не записывается.\n"
    "--leave-out-refused: импортировать остальные строки, а отклоненные записать в\n"
    "ФАЙЛ.отказы.csv; без ключа одна отклоненная строка отменяет весь импорт.";

int usage(const QString &why) {
    err() << "tabel import: " << why << Qt::endl << QString::fromUtf8(Usage) << Qt::endl;
    return 2;
}

int refused(const QString &why) {
    err() << "tabel import: " << why << Qt::endl;
    return 1;
}

}  // namespace

int start(int argc, char *argv[]) {
    // This is set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplication(app);
    // mid(2) drops the program name and the word "import".
    return run(app.arguments().mid(2));
}

int run(const QStringList &args) {
    QCommandLineParser parser;
    // This lets options such as --dry-run follow the file and database names.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption dry(QStringLiteral("dry-run"));
    const QCommandLineOption leaveOut(QStringLiteral("leave-out-refused"));
    const QCommandLineOption column(QStringLiteral("column"), QString(), QStringLiteral("map"));
    parser.addOption(dry);
    parser.addOption(leaveOut);
    parser.addOption(column);
    // The parser takes the first element as the program name, so a placeholder goes in front of
    // args.
    if (!parser.parse(QStringList{QStringLiteral("tabel-import")} + args))
        return usage(parser.errorText());
    const QStringList rest = parser.positionalArguments();
    if (rest.size() < 3 || rest.size() > 4)
        return usage(QStringLiteral("нужны ВИД, ФАЙЛ и БАЗА (и СЕРВЕР)"));
    const auto kind = importing::kindFromKey(rest.at(0));
    if (!kind)
        return usage(QStringLiteral("неизвестный вид ") + rest.at(0));
    // Mappings given with --column override those remembered for this kind. A value "k = H"
    // becomes given["k"] = "H" after both sides are trimmed. A value without "=", or a key that is
    // none of the kind's fields, ends with exit code 2.
    QMap<QString, QString> given = importing::rememberedMapping(*kind);
    for (const QString &m : parser.values(column)) {
        const qsizetype eq = m.indexOf(u'=');
        const QString key = m.left(eq).trimmed();
        const auto all = importing::fields(*kind);
        if (eq < 0 || std::none_of(all.begin(), all.end(),
                                   [&](const importing::Field &f) { return f.key == key; }))
            return usage(QStringLiteral("неверное соответствие ") + m);
        given[key] = m.mid(eq + 1).trimmed();
    }
    const QString path = rest.at(1);
    if (!QFileInfo(path).isFile())
        return refused(QStringLiteral("нет файла ") + path);

    TDataModule6 dm;
    try {
        connection::Settings s;
        s.database = rest.at(2);
        s.server = rest.value(3);
        dm.connectTo(connection::connectionStringFor(s));
    } catch (const std::exception &) {
        return refused(QStringLiteral("нет подключения к базе ") + rest.at(2));
    }
    const tablefile::Sheet sheet = tablefile::read(path);
    // An empty sheet gets an empty mapping instead of a header match against a row that does not
    // exist.
    const importing::Mapping mapping =
        sheet.rows.isEmpty() ? importing::Mapping()
                             : importing::matchHeader(*kind, sheet.rows.first(), given);
    try {
        const importing::Plan plan = importing::dryRun(dm.ADO_DB, *kind, sheet, mapping);
        out() << plan.report();
        out().flush();
        if (!plan.error.isEmpty())
            return refused(plan.error);
        // --dry-run stops after the printed plan; exit code 1 still tells that rows were refused.
        if (parser.isSet(dry))
            return plan.counts.refused > 0 ? 1 : 0;
        if (plan.counts.refused > 0 && !parser.isSet(leaveOut))
            return refused(QStringLiteral("Отказано строк: %1. Ничего не импортировано.")
                               .arg(plan.counts.refused));
        importing::ImportOptions options;
        options.leaveOutRefused = parser.isSet(leaveOut);
        const importing::Plan done =
            importing::runImport(dm.ADO_DB, *kind, sheet, mapping, options);
        // The header and mapping are stored only after runImport returns, for the next import of
        // this kind.
        importing::rememberMapping(*kind, sheet.rows.first(), mapping);
        if (done.counts.refused > 0) {
            const QString file = importing::writeRefusals(done, path);
            out() << "отклоненные строки: "
                  << (file.isEmpty() ? QStringLiteral("не записаны") : file) << Qt::endl;
        }
        out() << "импортировано: новых " << done.counts.added << ", изменено "
              << done.counts.changed << Qt::endl;
    } catch (const NoRights &) {
        return refused(QStringLiteral("Справочники импортирует только роль «Служба»."));
    } catch (const Refusal &e) {
        return refused(e.text());
    } catch (const DbError &e) {
        return refused(e.message());
    }
    return 0;
}

}  // namespace import_command
