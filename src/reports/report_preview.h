#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "output/banded_report.h"

class QPrintDialog;
class QPrinter;
class QWidget;

// Printing a prepared report: on the printer the user has, the page the report is laid out for
// (scaled to fit where the printer's paper is smaller), the job named by the report's title;
// no printer is said so, with the way to save a PDF instead.
namespace reportprint {

// Where a PDF of a report goes; empty: nowhere. The file dialog opened at the suggested file;
// tests put their own here.
extern std::function<QString(QWidget *parent, const QString &suggested)> choosePdfFile;

// There is no printer to print on: the printer is Qt's fall-back to a PDF file nobody named
// (no print system, or a printer that is not there), or not valid.
bool noPrinter(const QPrinter &printer);

// Gives the printer the report's page (paper, orientation, margins) and names its job.
void setUp(QPrinter &printer, const report::Report &report);

// Prints the report on the printer as it is set up now: in the report's orientation, the job
// named by the report, the page scaled to fit the printer's paper. Answers the number of pages;
// 0 when the printer could not be started.
int print(const report::Report &report, QPrinter &printer);

// The print dialog of "Печать" on the printer: a print to a file is suggested under the file
// "Сохранить в PDF" suggests (Qt's own suggestion adds ".pdf" to the job's name, "г..pdf").
std::unique_ptr<QPrintDialog> printDialog(const report::Report &report, QPrinter &printer,
                                          QWidget *parent);

// The user's "Печать" on a printer: where there is none, the message and the offer to save a
// PDF instead; else the print dialog, then the print. True when the report was printed.
bool printWithDialog(const report::Report &report, QPrinter &printer, QWidget *parent);

// The file suggested for a PDF of the report: its file name (the report and its month) in the
// user's home folder.
QString suggestedPdf(const report::Report &report);

// Saves the report as a PDF where the user chooses; "Не удалось записать файл." when it cannot
// be written. True when written.
bool saveAsPdf(const report::Report &report, QWidget *parent);

}  // namespace reportprint

// Shows a prepared report in the print preview (ReportPreview), from which the user prints it
// or saves it as a PDF; modal through the modal runner. Answers when the preview has been
// closed.
int previewReport(const report::Report &report, QWidget *parent = nullptr);
