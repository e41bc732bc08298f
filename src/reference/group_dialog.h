#pragma once

#include <QDialog>
#include <QVariant>
#include <memory>

#include "data/row_image.h"

class DataSet;
class QCheckBox;
class QLineEdit;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm29;
}

// Adds or changes one nomenclature group: its name and whether it is still used.
// Form TForm29.
class GroupDialog : public QDialog {
    Q_OBJECT
public:
    // groups: the group list's query, read again after a write.
    GroupDialog(TDataModule6 *dm, DataSet *groups, QWidget *parent = nullptr);
    ~GroupDialog() override;

    QLineEdit *Edit1;      // Наименование
    QCheckBox *CheckBox1;  // Не используется
    QPushButton *Button1;  // Записать
    QPushButton *Button6;  // Выход

    int Tag = 1;  // 1 add, 2 change
    // The group being changed, as the list read it: the change is saved only over that.
    RowImage Group;

    void onSave();

private:
    std::unique_ptr<Ui::TForm29> ui;
    TDataModule6 *m_dm;
    DataSet *m_groups;
};
