#pragma once

#include <memory>
#include <optional>

#include "reference/reference_list.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class OperationTypeDialog;
namespace Ui {
class TForm8;
}

// The operation types: the reference list where types are added, renamed and deleted, and the
// chooser of a type for an operation of the price list.
// Form TForm8.
class OperationTypeList : public ReferenceList {
    Q_OBJECT
public:
    OperationTypeList(TDataModule6 *dm, OperationTypeDialog *dialog, QWidget *parent = nullptr);
    ~OperationTypeList() override;

    // Opens the list in list mode (menu "Операции"); the search box is hidden there.
    void openList();
    // Opens the list for a choice (mode 1) with the search box; answers the chosen type.
    std::optional<ChosenRow> choose(int mode = 1);

    QTableView *DBGrid1;
    QLineEdit *Edit1;
    QPushButton *Button1, *Button2, *Button3, *Button4;

    void onAdd();     // Добавить
    void onChange();  // Изменить / Выбрать; also the grid's double click
    void onDelete();  // Удалить

private:
    std::unique_ptr<Ui::TForm8> ui;
    TDataModule6 *m_dm;
    OperationTypeDialog *m_dialog;
};
