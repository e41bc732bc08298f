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
// Form TForm9.
class OperationTypeDialog : public QDialog {
    Q_OBJECT
public:
    explicit OperationTypeDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~OperationTypeDialog() override;

    QLineEdit *Edit1;      // Операция
    QPushButton *Button1;  // Записать
    QPushButton *Button2;  // Отмена

    int Tag = 1;  // 1 add, 2 change
    // The type being renamed, as the list read it: the change is saved only over that.
    RowImage Type;

    void onSave();

protected:
    void showEvent(QShowEvent *e) override;

private:
    std::unique_ptr<Ui::TForm9> ui;
    TDataModule6 *m_dm;
};
