#pragma once

#include <memory>
#include <optional>

#include "reference/reference_list.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class GroupDialog;
namespace Ui {
class TForm26;
}

// The nomenclature groups: the reference list where groups are added, changed, marked as not
// used and deleted, and the chooser of a group for maintenance works (mode 24).
// Form TForm26.
class GroupList : public ReferenceList {
    Q_OBJECT
public:
    explicit GroupList(TDataModule6 *dm, QWidget *parent = nullptr);
    ~GroupList() override;

    void setDialog(GroupDialog *dialog) { m_dialog = dialog; }

    // Opens the list in list mode (menu "Ном. группы").
    void openList();
    // Opens the list for a choice in mode 24; answers the chosen group or nothing.
    std::optional<ChosenRow> choose(int mode = 24);

    DataSet *item;      // the groups: items of level 2, "V" in s_excl for groups not used
    DataSet *item_gds;  // counts of a group's products, hourly records and piece-work records

    QTableView *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    QLineEdit *Edit1;

    void onAdd();     // Добавить
    void onChange();  // Изменить / Выбрать; also the grid's double click
    void onDelete();  // Удалить

private:
    std::unique_ptr<Ui::TForm26> ui;
    TDataModule6 *m_dm;
    GroupDialog *m_dialog = nullptr;
};
