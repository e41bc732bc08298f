#pragma once

#include <memory>
#include <optional>

#include "reference/reference_list.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class TForm9;
namespace Ui {
class TForm8;
}

// The operation types: the reference list where types are added, renamed and deleted, and the
// chooser of a type for an operation of the price list.
class TForm8 : public ReferenceList {
    Q_OBJECT
public:
    TForm8(TDataModule6 *dm, TForm9 *dialog, QWidget *parent = nullptr);
    ~TForm8() override;

    // Opens the list in list mode (menu "Операции"); the search box is hidden there.
    void openList();
    // Opens the list for a choice (mode 1) with the search box; answers the chosen type.
    std::optional<ChosenRow> choose(int mode = 1);

    QTableView *DBGrid1;
    QLineEdit *Edit1;
    QPushButton *Button1, *Button2, *Button3, *Button4;

    void Button1Click();  // Добавить
    void Button2Click();  // Изменить / Выбрать; also the grid's double click
    void Button3Click();  // Удалить

private:
    std::unique_ptr<Ui::TForm8> ui;
    TDataModule6 *m_dm;
    TForm9 *m_dialog;
};
