#pragma once

#include <memory>
#include <optional>

#include "reference/reference_list.h"

class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class ProductDialog;
struct ProductUses;
namespace Ui {
class TForm3;
}

// The products: the reference list where products are added, changed and deleted with their
// operations and records, and the chooser of a product for an operation of the price list.
// Form TForm3.
class ProductList : public ReferenceList {
    Q_OBJECT
public:
    ProductList(TDataModule6 *dm, ProductDialog *dialog, QWidget *parent = nullptr);
    ~ProductList() override;

    // Opens the list in list mode (menu "Изделия").
    void openList();
    // Opens the list for a choice (mode 1); answers the chosen product or nothing.
    std::optional<ChosenRow> choose(int mode = 1);

    QTableView *DBGrid1;
    QLineEdit *Edit1;
    QPushButton *Button1, *Button2, *Button3, *Button4;
    DataSet *Izdel_Smena;  // piece-work records of a product from a date on
    DataSet *ii_oper;      // operations of a product

    void onAdd();     // Добавить
    void onChange();  // Изменить / Выбрать; also the grid's double click
    void onDelete();  // Удалить

private:
    // The product's records from the year 2000 on and its operations, as the questions count them.
    ProductUses countUses(int product);
    // The deletion as answered, in one transaction under the product's lock.
    void deleteProductRows(int product, const RowImage &image, const ProductUses &asked,
                           bool deleteOperations, bool deleteRecords, bool deleteProduct);
    std::unique_ptr<Ui::TForm3> ui;
    TDataModule6 *m_dm;
    ProductDialog *m_dialog;
};

// The product of a list's current row as read: the goods row with its mark, number and group,
// over which a change or a deletion is made.
RowImage productImage(const DataSet &products);
