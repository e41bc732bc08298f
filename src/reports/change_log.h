#pragma once

#include <QDate>
#include <QDialog>
#include <QList>
#include <memory>

#include "data/change_history.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm136;
}

// The change log: every change of the journal, the hourly entries and the reference lists over
// a period, by worker, product or kind, and its export to a workbook.
// Form TForm136.
class ChangeLogWindow : public QDialog {
    Q_OBJECT
public:
    explicit ChangeLogWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    ~ChangeLogWindow() override;

    // Opens on the month up to today.
    void open(const QDate &today);
    void prepare(const QDate &today);

    QDateEdit *DateEdit1, *DateEdit2;
    QComboBox *ComboBox1;  // kind
    QComboBox *ComboBox2;  // worker
    QComboBox *ComboBox3;  // product
    QTableView *DBGrid1;
    QLabel *Label3;  // how many changes are shown
    QPushButton *Button1, *Button2, *Button3;
    QStandardItemModel *model() const { return m_model; }

    void onShowChanges();  // Показать
    void onExcel();        // Excel

private:
    std::unique_ptr<Ui::TForm136> ui;
    TDataModule6 *m_dm;
    QStandardItemModel *m_model;
    QString m_caption;
};
