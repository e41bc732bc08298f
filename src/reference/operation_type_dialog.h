#pragma once

#include <QDialog>
#include <QVariant>
#include <memory>

#include "data/row_image.h"

class QLineEdit;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm9;
}

// Adds or renames one operation type.
class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(TDataModule6 *dm, QWidget *parent = nullptr);
    ~TForm9() override;

    QLineEdit *Edit1;      // Операция
    QPushButton *Button1;  // Записать
    QPushButton *Button2;  // Отмена

    int Tag = 1;  // 1 add, 2 change
    // The type being renamed, as the list read it: the change is saved only over that.
    RowImage Type;

    void Button1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TForm9> ui;
    TDataModule6 *m_dm;
};
