#pragma once

#include <QDialog>
#include <QVariant>
#include <memory>

#include "data/row_image.h"

class DataSet;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm7;
}

// Adds or changes one product: its mark, the number kept with it and its nomenclature group.
// Form TForm7.
class ProductDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProductDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~ProductDialog() override;

    QLineEdit *Edit1;      // Марка
    QLineEdit *Edit2;      // Расценка: digits and one kind of decimal point
    QComboBox *cb_item;    // groups in use
    QPushButton *Button1;  // Записать
    QPushButton *Button2;  // Отмена

    int Tag = 1;  // 1 add, 2 change
    // The product being changed, as the list read it (the goods row with its mark, number and
    // group): the change is saved only over that.
    RowImage Product;
    // The chosen group; kept when the box cannot show it (a group no longer in use), and from
    // one showing to the next.
    QVariant GroupKey;

    DataSet *item;  // nomenclature groups in use
    // Opens the groups and puts the box on GroupKey; closes them again.
    void openGroups();
    void closeGroups();

    void onSave();
    // Activation: the mark field gets the focus, whatever field was used last.
    void onActivate();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TForm7> ui;
    TDataModule6 *m_dm;
};
