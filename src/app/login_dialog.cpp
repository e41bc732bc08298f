#include "app/login_dialog.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSysInfo>
#include <QTableView>
#include <QTimer>

#include "app/main_window.h"
#include "app/program_end.h"
#include "app/ui_login_dialog.h"
#include "core/access_role.h"
#include "core/prompter.h"
#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/server_rights.h"
#include "rules/production/absences.h"
#include "ui/modal_runner.h"

LoginDialog::LoginDialog(MainWindow *mainWindow, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm23>()), m_main(mainWindow) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form23"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    Edit1 = ui->Edit1;
    // The word typed shows as asterisks.
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);
    connect(Timer1, &QTimer::timeout, this, [] { endProgram(); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onLogIn(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { onCancel(); });

    // The version check of the main window refuses an older build: 5 seconds of grace, the
    // message, and the end of the program.
    connect(m_main, &MainWindow::versionRefused, this, [this] {
        Timer1->start();
        Prompter::current().error(
            QStringLiteral("Ошибка"),
            QStringLiteral(
                "Версия программы не соответсвует БД! Запустите программу через 5 мин."));
        endProgram();
    });
    connect(m_main, &MainWindow::schemaBehind, this, [this](const QString &text) {
        Timer1->start();
        Prompter::current().error(QStringLiteral("Ошибка"), text);
        endProgram();
    });
}

LoginDialog::~LoginDialog() = default;

// Activation: the dialog is shown once at start and becomes the active window then.
void LoginDialog::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        guarded([this] { onActivate(); });
}

void LoginDialog::onActivate() {
    Edit1->setFocus();
    m_main->CheckVersion();
    setWindowTitle(
        QStringLiteral("Авторизация (build: %1.%2)").arg(m_main->BuildDate).arg(m_main->BuildTime));
}

void LoginDialog::reject() {
    onCancel();
}

void LoginDialog::onCancel() {
    QDialog::reject();
    endProgram();
}

void LoginDialog::runMainWindow() {
    hide();
    runModal(m_main);
    QDialog::accept();
    endProgram();
}

void LoginDialog::onLogIn() {
    const QString w = Edit1->text().trimmed();
    MainWindow *f = m_main;
    TDataModule6 *dm = DataModule6;
    f->CurrentShift = 1;
    f->RoleWord = w;
    f->enableMenu(f->N11, isServiceCode(w));

    const AccessRole role = roleForWord(w);
    const auto setOk = [dm] {
        for (int s = 1; s <= 4; ++s)
            dm->smenaQuery(s)->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
    };
    // Where the server holds the rights, the word chooses among the roles the login holds, and
    // the connection acts in that role alone: the server refuses what the role may not do.
    if (role != AccessRole::None && serverrights::enabled(dm->ADO_DB)) {
        try {
            serverrights::actAs(dm->ADO_DB, serverRoleName(role), roleName(role));
        } catch (const Refusal &r) {
            f->enableMenu(f->N11, false);
            Prompter::current().error(QStringLiteral("Ошибка"), r.text());
            return;
        }
    }
    switch (role) {
        case AccessRole::Office:
            for (QWidget *c : std::initializer_list<QWidget *>{
                     f->Button1, f->Button9, f->Button2, f->Button3, f->RadioButton1,
                     f->RadioButton2, f->RadioButton3, f->RadioButton4, f->CBox1, f->Button8,
                     f->DBGrid2, f->DateT})
                c->setEnabled(false);
            break;
        case AccessRole::Foreman:
            f->Button2->setEnabled(false);
            f->Button3->setEnabled(false);
            break;
        case AccessRole::Storekeeper:
            f->Button1->setEnabled(false);
            f->Button9->setEnabled(false);
            f->Button2->setEnabled(false);
            f->Button3->setEnabled(false);
            break;
        case AccessRole::Service:
            break;
        case AccessRole::None:
            setOk();
            Prompter::current().error(QStringLiteral("Ошибка"),
                                      QStringLiteral("Введены неверные данные."));
            return;
    }
    // The reports dialog applies the role when it opens.
    setCurrentRole(role);
    f->applyRole(role, absences::available(*dm));
    // The history names the role and the workstation of every change made from here on.
    changetracking::identify(dm->ADO_DB, roleName(role), QSysInfo::machineHostName());
    setOk();
    runMainWindow();
}
