/*
 * Manages person logins in a window. UsersWindow lists them in a three-column grid whose rows
 * match m_logins by index, with buttons and keys for add, roles, password and switching a login on
 * or off. A single PersonLoginDialog serves add, roles and password. For each of these, the window
 * calls prepare to set the mode, installs a save callback that makes the server change, and runs
 * the dialog modally. It then clears the typed passwords and the callback and reloads the list
 * with the cursor on the login. The dialog runs save only after inputFault finds nothing, and
 * through administer, so a refusal is shown and the dialog stays open.
 */
#include "app/users_window.h"

#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/ui_users_window.h"
#include "core/prompter.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/server_rights.h"
#include "data/typed_text.h"
#include "ui/column_fit.h"
#include "ui/modal_runner.h"
#include "ui/wrapped_text_grid.h"

using personlogins::Role;

namespace {

// Title of the info and yes/no prompts; errors use their own title.
const QString Caption = QStringLiteral("Пользователи");

// Runs one change of the logins; what the server refused is told in its words (a refusal) or
// in the program's (anything else), and the answer is false.
bool administer(const std::function<void()> &change) {
    // Only Refusal and DbError are turned into a message here; any other exception passes on to
    // the caller.
    try {
        change();
        return true;
    } catch (const Refusal &e) {
        Prompter::current().error(QStringLiteral("Ошибка"), e.text());
    } catch (const DbError &e) {
        Prompter::current().error(QStringLiteral("Ошибка"), personlogins::failureText(e));
    }
    return false;
}

// Same joining as the terminal listing: a dash when there are no roles.
QString titles(const QVector<Role> &roles) {
    QStringList t;
    for (Role r : roles) t << personlogins::title(r);
    return t.isEmpty() ? QStringLiteral("—") : t.join(QStringLiteral(", "));
}

// A masked field with an object name of its own; both password fields are made the same way.
QLineEdit *passwordField(QWidget *parent, const char *name) {
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMinimumWidth(240);
    return e;
}

}  // namespace

PersonLoginDialog::PersonLoginDialog(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormPersonLogin"));
    // Wide enough for a title that names the login.
    setMinimumWidth(360);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(63);
    Edit1->setPlaceholderText(QStringLiteral("например, ivanov"));
    Edit2 = passwordField(this, "Edit2");
    Edit3 = passwordField(this, "Edit3");
    auto *group = new QGroupBox(QStringLiteral("Роли"), this);
    auto *groupLayout = new QVBoxLayout(group);
    // Box i stands for allRoles()[i] for the first four roles; prepare and roles() rely on this
    // pairing.
    std::array<QCheckBox *, 4> made{};
    for (int i = 0; i < 4; ++i) {
        made[i] = new QCheckBox(personlogins::title(personlogins::allRoles()[i]), group);
        made[i]->setObjectName(QStringLiteral("CBox%1").arg(i + 1));
        groupLayout->addWidget(made[i]);
    }
    CBox1 = made[0];
    CBox2 = made[1];
    CBox3 = made[2];
    CBox4 = made[3];

    m_form = new QFormLayout;
    m_form->addRow(QStringLiteral("Пользователь:"), Edit1);
    m_form->addRow(QStringLiteral("Пароль:"), Edit2);
    m_form->addRow(QStringLiteral("Повторите пароль:"), Edit3);
    m_form->addRow(group);

    auto *buttons = new QDialogButtonBox(this);
    Button1 = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setToolTip(QStringLiteral("Сохранить (Enter)"));
    Button2 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("Отмена (Esc)"));
    // Save goes through onSave, which closes the dialog only when the check and the server change
    // succeed; Cancel rejects at once.
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { onSave(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addWidget(buttons);
}

void PersonLoginDialog::prepare(Mode mode, const QString &login, const QVector<Role> &roles) {
    m_mode = mode;
    // A dialog closed any way other than a successful save counts as rejected, even when it is
    // reused after an accepted run.
    setResult(QDialog::Rejected);
    Edit1->setText(login);
    Edit2->clear();
    Edit3->clear();
    for (int i = 0; i < 4; ++i) boxes()[i]->setChecked(roles.contains(personlogins::allRoles()[i]));
    // Row 0 is the name, shown only when adding; rows 1 and 2 are the passwords, hidden for roles;
    // row 3 is the role group, hidden for a password change. A roles edit therefore shows only the
    // boxes, with the login named in the title.
    m_form->setRowVisible(0, mode == Add);
    m_form->setRowVisible(1, mode != Roles);
    m_form->setRowVisible(2, mode != Roles);
    m_form->setRowVisible(3, mode != Password);
    setWindowTitle(mode == Add     ? QStringLiteral("Новый пользователь")
                   : mode == Roles ? QStringLiteral("Роли пользователя %1").arg(login)
                                   : QStringLiteral("Пароль пользователя %1").arg(login));
    (mode == Add ? Edit1 : mode == Roles ? static_cast<QWidget *>(CBox1) : Edit2)->setFocus();
    // Shrinks the dialog to the rows now visible.
    adjustSize();
}

QString PersonLoginDialog::login() const {
    // The name is trimmed, but the password is read exactly as typed.
    return Edit1->text().trimmed();
}
QString PersonLoginDialog::password() const {
    return Edit2->text();
}

QVector<Role> PersonLoginDialog::roles() const {
    QVector<Role> out;
    for (int i = 0; i < 4; ++i)
        if (boxes()[i]->isChecked())
            out << personlogins::allRoles()[i];
    return out;
}

// Checks run in order and the first fault wins: for an add with an empty password and no role
// ticked, only the password fault is reported.
QString PersonLoginDialog::inputFault() const {
    if (m_mode == Add) {
        const QString why = personlogins::nameRefusal(login());
        if (!why.isEmpty())
            return why;
    }
    if (m_mode != Roles) {
        if (Edit2->text().isEmpty())
            return QStringLiteral("Пароль не может быть пустым.");
        // A NUL would end the password where libpq reads it: the login would get a shorter one.
        if (const QString bad = typedtext::refusal(QStringLiteral("Пароль"), Edit2->text());
            !bad.isEmpty())
            return bad;
        if (Edit2->text() != Edit3->text())
            return QStringLiteral("Пароли не совпадают.");
        const QString weak = personlogins::passwordRefusal(login(), Edit2->text());
        if (!weak.isEmpty())
            return weak;
    }
    if (m_mode != Password && roles().isEmpty())
        return QStringLiteral("Отметьте хотя бы одну роль.");
    return QString();
}

void PersonLoginDialog::onSave() {
    const QString fault = inputFault();
    if (!fault.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), fault);
        return;
    }
    // Without a save callback the dialog just accepts; a failed save keeps it open with what was
    // typed.
    if (save && !administer(save))
        return;
    accept();
}

UsersWindow::UsersWindow(TDataModule6 *dm, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::TForm138>()), m_dm(dm) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form138"));
    // A separate top-level window with minimise, maximise and close buttons.
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    DBGrid1 = ui->DBGrid1;
    Button1 = ui->Button1;
    Button2 = ui->Button2;
    Button3 = ui->Button3;
    Button4 = ui->Button4;
    Button5 = ui->Button5;
    m_dialog = new PersonLoginDialog(this);
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Пользователь"), QStringLiteral("Вход"), QStringLiteral("Роли")});
    attachWrappedTextGrid(DBGrid1, m_model);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setTabKeyNavigation(false);
    // The filter lets Enter on the grid open the roles dialog (see eventFilter).
    DBGrid1->installEventFilter(this);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { followRow(); });
    // A double click acts as the roles button, and does nothing when that button is disabled.
    connect(DBGrid1, &QTableView::doubleClicked, Button2, &QPushButton::click);

    // Each button's click runs its handler through guarded. Its window-wide key clicks the button
    // only while it is enabled, so the key of a disabled button does nothing.
    const auto handler = [this](QPushButton *b, void (UsersWindow::*click)(), Qt::Key key) {
        connect(b, &QPushButton::clicked, this,
                [this, click] { guarded([this, click] { (this->*click)(); }); });
        auto *s = new QShortcut(QKeySequence(key), this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, b, [b] {
            if (b->isEnabled())
                b->click();
        });
    };
    handler(Button1, &UsersWindow::onAdd, Qt::Key_Insert);
    handler(Button2, &UsersWindow::onRoles, Qt::Key_F2);
    handler(Button3, &UsersWindow::onPassword, Qt::Key_F3);
    handler(Button4, &UsersWindow::onSwitchLogin, Qt::Key_F4);
    connect(Button5, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the buttons for the still-empty grid: the row buttons start disabled.
    followRow();
}

UsersWindow::~UsersWindow() = default;

void UsersWindow::load(const QString &login) {
    // With no login given, the one under the cursor is kept, so a plain reload stays on the same
    // login.
    const QString wanted = login.isEmpty() ? currentLogin() : login;
    const int before = DBGrid1->currentIndex().row();
    // m_logins is reread before the rows are rebuilt, keeping the two in the same order.
    m_logins = personlogins::list(m_dm->ADO_DB);
    m_model->removeRows(0, m_model->rowCount());
    int row = -1;
    for (const personlogins::Login &l : m_logins) {
        QList<QStandardItem *> items{new QStandardItem(l.name),
                                     new QStandardItem(personlogins::entryText(l)),
                                     new QStandardItem(titles(l.roles))};
        // A login that may not log in is shown greyed.
        if (!l.active || l.expired)
            for (QStandardItem *i : items) i->setForeground(QColor(128, 128, 128));
        // The row count before the append is the index the new row receives.
        if (l.name == wanted)
            row = m_model->rowCount();
        m_model->appendRow(items);
    }
    // A login gone meanwhile leaves the cursor on the row it was on, the last one at most.
    if (row < 0)
        row = std::min(std::max(before, 0), m_model->rowCount() - 1);
    fitColumns(DBGrid1, {160, 90, 200});
    if (row >= 0)
        DBGrid1->setCurrentIndex(m_model->index(row, 0));
    followRow();
}

void UsersWindow::open() {
    // The list is filled before the window is shown and focus goes to the grid.
    load();
    DBGrid1->setFocus();
    runModal(this);
}

QString UsersWindow::currentLogin() const {
    const int row = DBGrid1->currentIndex().row();
    // An empty name means no current row; the button handlers and followRow treat it that way.
    return row >= 0 && row < m_logins.size() ? m_logins[row].name : QString();
}

bool UsersWindow::currentActive() const {
    const int row = DBGrid1->currentIndex().row();
    return row >= 0 && row < m_logins.size() && m_logins[row].active;
}

QVector<Role> UsersWindow::currentRoles() const {
    const int row = DBGrid1->currentIndex().row();
    return row >= 0 && row < m_logins.size() ? m_logins[row].roles : QVector<Role>();
}

// Compares against the login the connection itself uses, as serverrights reports it.
bool UsersWindow::isOwn(const QString &login) const {
    return login == serverrights::login(m_dm->ADO_DB);
}

void UsersWindow::followRow() {
    const bool any = !currentLogin().isEmpty();
    for (QPushButton *b : {Button2, Button3, Button4}) b->setEnabled(any);
    // With no row selected, Button4 shows the disable text while staying disabled.
    const bool active = !any || currentActive();
    Button4->setText(active ? QStringLiteral("Отключить") : QStringLiteral("Включить"));
    Button4->setToolTip(active ? QStringLiteral("Отключить вход (F4)")
                               : QStringLiteral("Включить вход (F4)"));
}

bool UsersWindow::eventFilter(QObject *o, QEvent *e) {
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(e)->key();
        // Enter opens the roles dialog only while Button2 is enabled, and the key is then
        // consumed.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Button2->isEnabled()) {
            Button2->click();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

int UsersWindow::runDialog() {
    const int result = runModal(m_dialog);
    // The passwords typed are not kept in the window once it is closed.
    m_dialog->Edit2->clear();
    m_dialog->Edit3->clear();
    // Dropping the callback keeps a closure that captured one login from being run on a later
    // save.
    m_dialog->save = nullptr;
    return result;
}

void UsersWindow::onAdd() {
    PersonLoginDialog *d = m_dialog;
    d->prepare(PersonLoginDialog::Add, QString(), {});
    d->save = [this, d] {
        personlogins::create(m_dm->ADO_DB, d->login(), d->password(), d->roles());
    };
    const bool added = runDialog() == QDialog::Accepted;
    // After an add, the cursor moves to the new login; otherwise it stays where it was.
    load(added ? d->login() : QString());
}

void UsersWindow::onRoles() {
    const QString login = currentLogin();
    if (login.isEmpty())
        return;
    PersonLoginDialog *d = m_dialog;
    const QVector<Role> held = currentRoles();
    d->prepare(PersonLoginDialog::Roles, login, held);
    // held is captured when the dialog opens, so the worker-page role kept is the one the login
    // had then.
    d->save = [this, d, login, held] {
        // Taking the service role from one's own login would leave nobody here to give it back.
        if (!d->roles().contains(Role::Service) && isOwn(login))
            throw Refusal(QStringLiteral("Своему входу нельзя снять роль «Служба»."));
        // The worker page's role has no box here (tabel users gives it): a save keeps it.
        QVector<Role> roles = d->roles();
        if (held.contains(Role::WorkerPage))
            roles << Role::WorkerPage;
        personlogins::setRoles(m_dm->ADO_DB, login, roles);
    };
    runDialog();
    // Reloads even after a cancel, so the grid shows the server's current state.
    load(login);
}

void UsersWindow::onPassword() {
    const QString login = currentLogin();
    if (login.isEmpty())
        return;
    PersonLoginDialog *d = m_dialog;
    d->prepare(PersonLoginDialog::Password, login, {});
    d->save = [this, d, login] { personlogins::setPassword(m_dm->ADO_DB, login, d->password()); };
    // The confirmation appears only after the change was saved.
    if (runDialog() == QDialog::Accepted)
        Prompter::current().info(Caption,
                                 QStringLiteral("Пароль пользователя %1 изменен.").arg(login));
    load(login);
}

void UsersWindow::onSwitchLogin() {
    const QString login = currentLogin();
    if (login.isEmpty())
        return;
    const bool active = currentActive();
    // Only turning a login off is confirmed, and one's own login is refused; turning one on
    // happens without asking.
    if (active) {
        if (isOwn(login)) {
            Prompter::current().error(QStringLiteral("Ошибка"),
                                      QStringLiteral("Свой вход отключить нельзя."));
            return;
        }
        if (!Prompter::current().askYesNo(
                Caption, QStringLiteral("Отключить вход пользователя %1?").arg(login)))
            return;
    }
    // The result is not checked: a failure has already been shown, and the reload shows what the
    // server holds.
    administer([&] { personlogins::setActive(m_dm->ADO_DB, login, !active); });
    load(login);
}
