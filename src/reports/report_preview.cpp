#include "reports/report_preview.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include "reports/preview_size.h"
#include "ui/modal_runner.h"

int previewReport(const report::Report &report, QWidget *parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(report.layout);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(report.sourceNote.isEmpty()
                               ? QStringLiteral("Предварительный просмотр")
                               : QStringLiteral("Предварительный просмотр - ") + report.sourceNote);
    openPreviewLarge(preview, report.layout);
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&report](QPrinter *p) { report::render(report, *p); });
    return runModal(&preview);
}
