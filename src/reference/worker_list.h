#pragma once

#include <memory>
#include <optional>

#include "reference/reference_list.h"
#include "rules/reference/reference_rows.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class WorkerDialog;
class ValueInputDialog;
namespace Ui {
class TForm5;
}

// The list of workers: the reference list where workers are added, changed and deleted, and the
// chooser other dialogs open to pick a worker (modes 1, 11, 24, 33; 11 asks for the hours too).
// Form TForm5.
class WorkerList : public ReferenceList {
    Q_OBJECT
public:
    WorkerList(TDataModule6 *dm, WorkerDialog *dialog, QWidget *parent = nullptr);
    ~WorkerList() override;

    // The value input dialog of mode 11; created later than this window.
    void setValueInput(ValueInputDialog *form) { m_valueInput = form; }

    // Opens the list in list mode (menu "Рабочие").
    void openList();
    // Opens the list for a choice in mode 1, 11, 24 or 33; answers the chosen worker (with the
    // hours typed in mode 11) or nothing.
    std::optional<ChosenRow> choose(int mode);

    QTableView *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QLineEdit *Edit1;
    int CloseAfter = 0;  // the list closes at the end of the change/choose handler when 1

    void FormActivate() override;
    void onAdd();     // Добавить
    void onChange();  // Изменить / Выбрать; also the grid's double click
    void onDelete();  // Удалить

private:
    std::unique_ptr<Ui::TForm5> ui;
    TDataModule6 *m_dm;
    WorkerDialog *m_dialog;
    ValueInputDialog *m_valueInput = nullptr;
};

// The worker of a list's current row as read: what a change or a deletion is made over.
RowImage workerImage(const DataSet &workers);
// The deletion of a worker: refused while journal rows, hourly entries or timesheet rows name
// him; he leaves the working lists of helpers and operators with him.
RowDeletion workerDeletion(TDataModule6 &dm, const RowImage &worker);
