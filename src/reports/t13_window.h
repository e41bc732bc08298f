#pragma once

#include <QDate>
#include <QDialog>
#include <memory>

class QComboBox;
class QPushButton;
class TDataModule6;
namespace Ui {
class TT13;
}

// "Табель Т-13": the unified timesheet form of a month and a department (or all), shown in the
// print preview or written to a workbook.
class T13Window : public QDialog {
    Q_OBJECT
public:
    explicit T13Window(TDataModule6 *dm, QWidget *parent = nullptr);
    ~T13Window() override;

    QComboBox *ComboBox1, *ComboBox2, *ComboDept;  // month, year, department
    QPushButton *Button1, *Button2, *Button4;      // Печать, Excel, Выход

    void prepare(const QDate &date);
    void open(const QDate &date);

    int month() const;
    int year() const;
    QString department() const;  // empty: all

    void onPreview();  // Печать: the preview
    void onExcel();    // Excel

private:
    std::unique_ptr<Ui::TT13> ui;
    TDataModule6 *m_dm;
};
