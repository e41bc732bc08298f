#pragma once

#include <QDialog>
#include <QVariant>
#include <memory>

#include "data/row_image.h"

#include <QDate>

class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm2;
}

// Adds or changes one worker: the name and the department written as the position held, and
// the personnel data of the timesheet: personnel number, dates of hire and dismissal, and the
// length of the working week.
// Form TForm2.
class WorkerDialog : public QDialog {
    Q_OBJECT
public:
    explicit WorkerDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~WorkerDialog() override;

    QLineEdit *Edit1;  // ФИО
    QComboBox *LCB_department;
    QComboBox *LCB_staffpos;
    QComboBox *LCB_roles;
    QLineEdit *Edit2;  // Табельный номер
    QLineEdit *Edit3;  // Дата приема
    QLineEdit *Edit4;  // Дата увольнения
    QLineEdit *Edit5;  // Рабочая неделя, ч
    // The PIN of the worker's page, set or reset by the office (never shown): a new one typed,
    // or the box that resets it. Hidden where the database has no worker page, and for a new
    // worker until he is written.
    QLineEdit *pinEdit;
    QCheckBox *pinReset;
    QPushButton *Button1;  // Записать
    QPushButton *Button2;  // Отмена

    int Tag = 1;  // 1 add, 2 change
    // The worker being changed, as the list read him: the change is saved only over that.
    RowImage Worker;
    // The position held as stored for the worker being changed; kept when no department is
    // chosen in the box.
    QString StoredPosition;

    // Closes and opens the three lookup tables so the boxes show current data; in change mode
    // the department box is put on the department the worker holds.
    void reopenLookups();
    // The personnel fields: from the worker's row of the list, or empty with a 40-hour week for
    // a new worker. Where the database keeps no personnel data they are hidden.
    void showPersonnel(const DataSet *row);

    void onActivate();
    void onSave();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void fill(QComboBox *box, DataSet *ds);
    bool m_personnel = false;  // the database keeps the personnel data
    bool m_pins = false;       // and the PINs of the worker page
    std::unique_ptr<Ui::TForm2> ui;
    TDataModule6 *m_dm;
    DataSet *m_department;
    DataSet *m_staffpos;
    DataSet *m_roles;
    DataSet *cmd_person;
};
