#include "reports/report_preview.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include "core/prompter.h"
#include "reports/preview_dialog.h"
#include "ui/modal_runner.h"

namespace reportprint {

std::function<QString(QWidget *, const QString &)> choosePdfFile = [](QWidget *parent,
                                                                      const QString &suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить в PDF"), suggested,
                                        QStringLiteral("PDF (*.pdf)"));
};

bool noPrinter(const QPrinter &printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName().isEmpty();
    return !printer.isValid() || QPrinterInfo::printerInfo(printer.printerName()).isNull();
}

void setUp(QPrinter &printer, const report::Report &report) {
    if (report.layout.isValid())
        printer.setPageLayout(report.layout);
    printer.setDocName(report.name);
    printer.setCreator(QStringLiteral("Tabel"));
}

int print(const report::Report &report, QPrinter &printer) {
    // The form's orientation is the report's; the paper is the printer's.
    if (report.layout.isValid() &&
        printer.pageLayout().orientation() != report.layout.orientation())
        printer.setPageOrientation(report.layout.orientation());
    printer.setDocName(report.name);
    return report::render(report, printer);
}

QString suggestedPdf(const report::Report &report) {
    QString name = report.fileName.isEmpty() ? report.name : report.fileName;
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("-"));
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Отчет");
    return QDir::home().filePath(name.trimmed() + QStringLiteral(".pdf"));
}

bool saveAsPdf(const report::Report &report, QWidget *parent) {
    QString file = choosePdfFile(parent, suggestedPdf(report));
    if (file.isEmpty())
        return false;
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    if (report::renderPdf(report, file))
        return true;
    Prompter::current().error(QStringLiteral("Ошибка"),
                              QStringLiteral("Не удалось записать файл."));
    return false;
}

namespace {

bool offerPdf(const report::Report &report, QWidget *parent) {
    if (Prompter::current().askYesNo(
            QStringLiteral("Печать"),
            QStringLiteral("Принтер не найден: в системе не установлен ни один принтер или не "
                           "работает служба печати.\nСохранить отчет в файл PDF?"),
            Prompter::Icon::Warning))
        saveAsPdf(report, parent);
    return false;
}

}  // namespace

std::unique_ptr<QPrintDialog> printDialog(const report::Report &report, QPrinter &printer,
                                          QWidget *parent) {
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    dialog->setWindowTitle(QStringLiteral("Печать"));
    if (printer.outputFileName().isEmpty())
        if (auto *file = dialog->findChild<QLineEdit *>(QStringLiteral("filename")))
            file->setText(suggestedPdf(report));
    return dialog;
}

bool printWithDialog(const report::Report &report, QPrinter &printer, QWidget *parent) {
    if (noPrinter(printer))
        return offerPdf(report, parent);
    const std::unique_ptr<QPrintDialog> dialog = printDialog(report, printer, parent);
    if (runModal(dialog.get()) != QDialog::Accepted)
        return false;
    if (noPrinter(printer))
        return offerPdf(report, parent);
    if (print(report, printer) > 0)
        return true;
    Prompter::current().error(QStringLiteral("Печать"),
                              QStringLiteral("Не удалось напечатать отчет: принтер не отвечает."));
    return false;
}

}  // namespace reportprint

int previewReport(const report::Report &report, QWidget *parent) {
    ReportPreview preview(report, parent);
    return runModal(&preview);
}
