#pragma once

#include <QDialog>
#include <memory>

class DataSet;
class QPushButton;
class QTableView;
class TDataModule6;
class NormModel;
namespace Ui {
class TForm22;
}

// The norm screen: edits the norm rows (norm, price, bonus) of one operation of the price
// list; each cell change is saved when the user moves to another column.
// Form TForm22.
class NormScreen : public QDialog {
    Q_OBJECT
public:
    explicit NormScreen(TDataModule6 *dm, QWidget *parent = nullptr);
    ~NormScreen() override;

    QTableView *DBGrid1;
    QPushButton *Button1;  // Сохранить (Enter and Escape)
    QPushButton *Button2;  // Удалить

    // The norm rows of the operation shown, ordered by norm.
    DataSet *norm;
    // Set when a column is entered while the grid stands on no stored row (the blank row at
    // the end, where a new norm row starts).
    bool newRow = false;

    // Shows the norm rows of the operation; the price list calls this before showing.
    void openFor(int operId);
    int operId() const { return m_operId; }

    void onColumnEntered();
    void onColumnLeft();
    void onSave();
    void onDeleteNorm();

    // The grid's text of a price: at least two decimals, at most three ("#0.00#").
    static QString priceText(double price);

public slots:
    void reject() override;  // Escape and the window's close button save as well

private:
    void currentChanged(const QModelIndex &cur, const QModelIndex &prev);
    void savePending();
    std::unique_ptr<Ui::TForm22> ui;
    TDataModule6 *m_dm;
    NormModel *m_model;
    DataSet *m_write;
    int m_operId = 0;
    bool m_moving = false;
};
