#pragma once

#include <QDate>
#include <QDialog>
#include <memory>

#include "core/access_role.h"
#include "output/banded_report.h"
#include "rules/reports/period_reports.h"
#include "rules/reports/report_registry.h"

class DataSet;
class ExcelApp;
class QButtonGroup;
class QDateEdit;
class QGroupBox;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm18;
}

// The report dialog: a period and a product kind, the four printed reports of the period and
// the product summary written to a spreadsheet.
// Form TForm18.
class ReportDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~ReportDialog() override;

    QGroupBox *RadioGroup1;
    QGroupBox *GroupBox1;
    QDateEdit *DTPicker1, *DTPicker2;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6;

    // The queries of the reports and of the product summary.
    DataSet *t_Report16;  // "Отчет по рабочим"
    DataSet *t_Report17;  // "Отчет по продукции"
    DataSet *w_Report;    // "Детальный отчет по рабочим"
    DataSet *i_Report;    // "Детальный отчет по продукции"
    DataSet *XLS_Rep;

    // The product kind: 0 "Все", 1 "Готовая продукция", 2 "Заготовки".
    int itemIndex() const;
    void setItemIndex(int index);

    // Menu "Сводные отчеты": the period becomes the calendar month before today's, the access
    // role is applied, and the dialog is shown modally.
    void openFromMenu(const QDate &today);
    // The previous calendar month of a date: its first day and the first day of date's month.
    static QPair<QDate, QDate> previousMonth(const QDate &today);
    // Enables the controls the role may use.
    void applyRole(AccessRole role);

    // The spreadsheet program the exports go to; a screen may share its own.
    void setExcelApp(ExcelApp *app) { m_excel = app; }

    // The report last prepared for the preview.
    const report::Report &preparedReport() const { return m_report; }

    void onWorkersReport();        // Отчет по рабочим
    void onProductsReport();       // Отчет по продукции
    void onWorkerDetailReport();   // Детальный отчет по рабочим
    void onProductDetailReport();  // Детальный отчет по продукции
    void onExcel();                // Excel

private:
    void runReport(reports::ReportKind kind, DataSet *query);
    void applyKindFilter(DataSet *query) const;

    std::unique_ptr<Ui::TForm18> ui;
    TDataModule6 *m_dm;
    QButtonGroup *m_kind;
    std::unique_ptr<ExcelApp> m_ownExcel;
    ExcelApp *m_excel;
    report::Report m_report;
};
