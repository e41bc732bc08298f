#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "data/row_image.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm10;
}

// The operation dialog: adds an operation of the price list or changes its type, product and
// kind; the price list sets its caption, mode and fields before each showing.
// Form TForm10.
class OperationDialog : public QDialog {
    Q_OBJECT
public:
    explicit OperationDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~OperationDialog() override;

    QLineEdit *Edit1;      // product mark, filled by Button3 only
    QLineEdit *Edit2;      // operation type, filled by Button4 only
    QComboBox *ComboBox1;  // kind: 0 "Готовая продукция", 1 "Заготовки"
    QPushButton *Button1, *Button2, *Button3, *Button4;

    // 1 add, 2 change.
    int Tag = 1;
    // The chosen product and operation type; kept from one showing to the next.
    int productId = 0;
    int typeId = 0;
    // Change mode: the operation being changed, as the price list read it (its current row):
    // the change is saved only over that.
    RowImage Operation;

    // The product list and the operation-type list in choice mode, wired by the window
    // registry: each shows its list and answers the chosen row, or nothing when cancelled.
    struct Product {
        int id = 0;
        QString marka;
    };
    struct OperationType {
        int id = 0;
        QString vid;
    };
    std::function<std::optional<Product>()> chooseProduct;
    std::function<std::optional<OperationType>()> chooseOperationType;

    void onActivate();
    void onSave();                 // Записать
    void onChooseProduct();        // product
    void onChooseOperationType();  // operation type

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TForm10> ui;
    TDataModule6 *m_dm;
};
