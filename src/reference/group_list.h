#pragma once

#include <memory>
#include <optional>

#include "reference/reference_list.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class TForm29;
namespace Ui {
class TForm26;
}

// The nomenclature groups: the reference list where groups are added, changed, marked as not
// used and deleted, and the chooser of a group for maintenance works (mode 24).
class TForm26 : public ReferenceList {
    Q_OBJECT
public:
    explicit TForm26(TDataModule6 *dm, QWidget *parent = nullptr);
    ~TForm26() override;

    void setDialog(TForm29 *dialog) { m_dialog = dialog; }

    // Opens the list in list mode (menu "Ном. группы").
    void openList();
    // Opens the list for a choice in mode 24; answers the chosen group or nothing.
    std::optional<ChosenRow> choose(int mode = 24);

    DataSet *item;      // the groups: items of level 2, "V" in s_excl for groups not used
    DataSet *item_gds;  // counts of a group's products, hourly records and piece-work records

    QTableView *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QLineEdit *Edit1;

    void Button2Click();  // Добавить
    void Button3Click();  // Изменить / Выбрать; also the grid's double click
    void Button1Click();  // Удалить

private:
    std::unique_ptr<Ui::TForm26> ui;
    TDataModule6 *m_dm;
    TForm29 *m_dialog = nullptr;
};
