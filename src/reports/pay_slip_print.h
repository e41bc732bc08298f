#pragma once

#include <QString>
#include <functional>

class QPushButton;
class QUrl;
class QWidget;
class TDataModule6;

// The pay slips of a month from a timesheet window: preview (and print from it), a PDF and a
// workbook, for the worker under the cursor or for all.
namespace payslip {

// The month, year and worker (0: none under the cursor) a window has chosen.
struct Choice {
    int month = 0, year = 0, worker = 0;
};

// Where a PDF of all slips goes, offered under `suggested`; empty: nowhere. The file dialog;
// tests put their own here.
extern std::function<QString(QWidget *parent, const QString &suggested)> choosePdfFile;
// Opens a saved file or its folder in the desktop's own program; false when it could not. The
// desktop services; tests put their own here.
extern std::function<bool(const QUrl &)> openLocation;

// The name a month's slips are saved under: "Расчетные листки 11.2026.pdf".
QString pdfFileName(int month, int year);

void preview(TDataModule6 &dm, const Choice &c, bool all, QWidget *parent);
// False after "Не удалось записать файл." was shown. After saving, the user is offered to open
// the file or its folder.
bool savePdf(TDataModule6 &dm, const Choice &c, const QString &file);
void exportWorkbook(TDataModule6 &dm, const Choice &c, bool all);

// Puts the button "Расчетный листок" with its menu beside `besides` on the window.
QPushButton *addButton(QPushButton *besides, TDataModule6 *dm, std::function<Choice()> chosen);

}  // namespace payslip
