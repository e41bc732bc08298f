#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QTimer;
class TForm1;
namespace Ui {
class TForm23;
}

// Login: one word selects the access role for the whole run, then the main window is shown
// modally from here; closing it ends the program.
class TForm23 : public QDialog {
    Q_OBJECT
public:
    TForm23(TForm1 *mainWindow, QWidget *parent = nullptr);
    ~TForm23() override;

    QLineEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;
    QTimer *Timer1;  // ends the program 5 seconds after the version check refused the build

    void FormActivate();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    void runMainWindow();
    std::unique_ptr<Ui::TForm23> ui;
    TForm1 *m_main;
};
