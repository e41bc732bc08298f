#include "reports/report_preview.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>

#include "core/prompter.h"
#include "reports/preview_size.h"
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

bool printWithDialog(const report::Report &report, QPrinter &printer, QWidget *parent) {
    if (noPrinter(printer))
        return offerPdf(report, parent);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Печать"));
    if (runModal(&dialog) != QDialog::Accepted)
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

namespace {

QString qtText(const char *text) {
    return QCoreApplication::translate("QPrintPreviewDialog", text);
}

// The preview's own buttons made this program's: "Печать" through the program's print (the
// message where there is no printer, never a silent file), no orientation of its own (the form
// has one), and "Сохранить в PDF".
void adjustToolbar(QPrintPreviewDialog &preview, QPrinter &printer, const report::Report &r) {
    QToolBar *bar = preview.findChild<QToolBar *>();
    QAction *printAction = nullptr;
    for (QAction *a : preview.findChildren<QAction *>()) {
        const QString t = a->text();
        if (t == qtText("Print") && !printAction)
            printAction = a;
        else if (t == qtText("Portrait") || t == qtText("Landscape"))
            a->setVisible(false);
    }
    if (printAction &&
        !QObject::disconnect(printAction, SIGNAL(triggered(bool)), &preview, SLOT(_q_print()))) {
        printAction->setVisible(false);
        printAction = nullptr;
    }
    if (!printAction) {
        printAction = new QAction(QStringLiteral("Печать"), &preview);
        if (bar)
            bar->addAction(printAction);
    }
    printAction->setObjectName(QStringLiteral("printAction"));
    printAction->setToolTip(QStringLiteral("Печать"));
    QObject::connect(printAction, &QAction::triggered, &preview, [&preview, &printer, &r] {
        guarded([&] {
            if (reportprint::printWithDialog(r, printer, &preview))
                preview.accept();
        });
    });
    auto *pdf = new QAction(QIcon::fromTheme(QStringLiteral("document-save")),
                            QStringLiteral("Сохранить в PDF"), &preview);
    pdf->setObjectName(QStringLiteral("pdfAction"));
    QObject::connect(pdf, &QAction::triggered, &preview,
                     [&preview, &r] { guarded([&] { reportprint::saveAsPdf(r, &preview); }); });
    if (bar) {
        bar->addAction(pdf);
        if (auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(pdf)))
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        preview.addAction(pdf);
    }
}

}  // namespace

int previewReport(const report::Report &report, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    reportprint::setUp(printer, report);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(report.sourceNote.isEmpty()
                               ? QStringLiteral("Предварительный просмотр")
                               : QStringLiteral("Предварительный просмотр - ") + report.sourceNote);
    openPreviewLarge(preview, report.layout);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&report](QPrinter *p) { reportprint::print(report, *p); });
    adjustToolbar(preview, printer, report);
    return runModal(&preview);
}
