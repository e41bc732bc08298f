#pragma once

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
namespace Ui {
class TForm132;
}

// Asks for one positive whole number: the hours an auxiliary worker worked on a position.
// Form TForm132.
class ValueInputDialog : public QDialog {
    Q_OBJECT
public:
    explicit ValueInputDialog(QWidget *parent = nullptr);
    ~ValueInputDialog() override;

    QLabel *Label1;  // heading: the chosen worker's name
    QLabel *Label2;
    QLineEdit *Edit1;  // the value; digits only
    QPushButton *Button1;
    QPushButton *Button2;

    // The number typed; read by the opener after the dialog ended with OK.
    int value() const;

    void onSave();    // Запись
    void onCancel();  // Отмена

private:
    std::unique_ptr<Ui::TForm132> ui;
};
