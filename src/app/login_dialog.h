#pragma once

#include <QDialog>
#include <memory>

class QLineEdit;
class QPushButton;
class QTimer;
class MainWindow;
namespace Ui {
class TForm23;
}

// Login: one word selects the access role for the whole run, then the main window is shown
// modally from here; closing it ends the program.
// Form TForm23.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(MainWindow *mainWindow, QWidget *parent = nullptr);
    ~LoginDialog() override;

    QLineEdit *Edit1;
    QPushButton *Button1;
    QPushButton *Button2;
    QTimer *Timer1;  // ends the program 5 seconds after the version check refused the build

    void onActivate();
    void onLogIn();
    void onCancel();

protected:
    void showEvent(QShowEvent *e) override;
    void reject() override;

private:
    void runMainWindow();
    std::unique_ptr<Ui::TForm23> ui;
    MainWindow *m_main;
};
