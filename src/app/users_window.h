#pragma once

#include <QDialog>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

#include "data/person_logins.h"

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm138;
}

// One person login as the service role types it: its name, its password twice and its roles
// for a new login; the roles alone, or the password alone, for a login that exists.
class PersonLoginDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { Add, Roles, Password };
    explicit PersonLoginDialog(QWidget *parent = nullptr);

    // Empties the fields and shows those of the mode; roles are ticked as given.
    void prepare(Mode mode, const QString &login, const QVector<personlogins::Role> &roles);

    QLineEdit *Edit1;                          // login name
    QLineEdit *Edit2;                          // password
    QLineEdit *Edit3;                          // password again
    QCheckBox *CBox1, *CBox2, *CBox3, *CBox4;  // Офис, Мастер, Кладовщик, Служба
    QPushButton *Button1, *Button2;            // Сохранить, Отмена

    QString login() const;
    QString password() const;
    QVector<personlogins::Role> roles() const;
    Mode mode() const { return m_mode; }

    // Writes what was typed; throws what the server refused. Set by the opener.
    std::function<void()> save;
    // Checks what was typed, then saves: a fault or a refusal is told and the dialog stays
    // open with what was typed; saved, it closes.
    void onSave();

private:
    // The box of each role, in the order of personlogins::allRoles().
    std::array<QCheckBox *, 4> boxes() const { return {CBox1, CBox2, CBox3, CBox4}; }
    QString inputFault() const;
    QFormLayout *m_form;
    Mode m_mode = Add;
};

// The person logins of the database, for the service role where the server holds the rights:
// their names, whether they may log in and their roles; adding a login, changing its roles or
// password, turning its login off and on.
// Form TForm138.
class UsersWindow : public QDialog {
    Q_OBJECT
public:
    explicit UsersWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    ~UsersWindow() override;

    // Reads the logins; the cursor goes to login (else stays on the row it was on).
    void load(const QString &login = QString());
    void open();

    QTableView *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    PersonLoginDialog *dialog() const { return m_dialog; }
    QStandardItemModel *model() const { return m_model; }
    // The login of the current row; empty when the list is empty.
    QString currentLogin() const;

    void onAdd();          // Добавить
    void onRoles();        // Роли
    void onPassword();     // Пароль
    void onSwitchLogin();  // Отключить / Включить

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    int runDialog();
    void followRow();
    bool currentActive() const;
    QVector<personlogins::Role> currentRoles() const;
    bool isOwn(const QString &login) const;

    std::unique_ptr<Ui::TForm138> ui;
    TDataModule6 *m_dm;
    QStandardItemModel *m_model;
    PersonLoginDialog *m_dialog;
    QVector<personlogins::Login> m_logins;
};
