#pragma once

#include <QDate>
#include <QDialog>
#include <memory>

class DataSet;
class DataSetModel;
class DateEdit;
class QComboBox;
class QPushButton;
class QTableView;
class TDataModule6;
namespace Ui {
class TAbsences;
}

// "Неявки": the absences of a month, every worker's, with their codes; a worker's absence is
// entered for one day or a range of days, its code changed, or removed. Office and service
// roles write; the others only look.
class AbsenceWindow : public QDialog {
    Q_OBJECT
public:
    explicit AbsenceWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    ~AbsenceWindow() override;

    QComboBox *ComboBox1, *ComboBox2;  // month, year of the list
    QTableView *DBGrid1;               // the month's absences
    QComboBox *ComboWorker, *ComboCode;
    DateEdit *DateEdit1, *DateEdit2;  // from, to
    QPushButton *Button1, *Button2, *Button3, *Button4;  // Добавить, Изменить код, Удалить, Выход
    DataSet *list;

    // The month of the date, ready to enter an absence of the worker (0: none chosen) on it.
    void prepare(const QDate &date, int worker = 0);
    void open(const QDate &date, int worker = 0);

    // The worker and code chosen (0, empty when none).
    int chosenWorker() const;
    QString chosenCode() const;
    void chooseWorker(int worker);
    void chooseCode(const QString &code);

    void load();          // the month's list
    void onAdd();         // Добавить: the days from..to of the worker under the code
    void onChangeCode();  // Изменить код: the chosen code on the absence under the cursor
    void onDelete();      // Удалить: the absences of the selected rows

private:
    void fillChoices();
    QVector<int> selectedRows() const;

    std::unique_ptr<Ui::TAbsences> ui;
    TDataModule6 *m_dm;
    DataSetModel *m_model;
    bool m_loading = false;
};
