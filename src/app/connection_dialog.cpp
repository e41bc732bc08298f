#include "app/connection_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/pgpass.h"
#include "ui/modal_runner.h"
#include "ui/prompter.h"

namespace {

QSettings store() { return QSettings(QStringLiteral("tabel"), QStringLiteral("tabel")); }

const QString NoConnection = QStringLiteral("Подключение к БД отсутсвует!!!");

}  // namespace

QString loginFailureText(const QString &serverText) {
    // libpq's texts of a refused login (its own words, not a SQLSTATE, at connection time).
    for (const char *refused : {"password authentication failed", "no password supplied",
                                "is not permitted to log in", "does not exist",
                                "Peer authentication failed"})
        if (serverText.contains(QLatin1String(refused)) &&
            !serverText.contains(QLatin1String("database \"")))
            return QStringLiteral("Неверное имя пользователя или пароль, или вход запрещен.");
    return QString();
}

namespace {

QLineEdit *field(QWidget *parent, const char *name, const QString &text) {
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(260);
    return e;
}

}  // namespace

ConnectionDialog::ConnectionDialog(const connection::Settings &s, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormConnect"));
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    EditServer = field(this, "EditServer", s.server);
    EditPort = field(this, "EditPort", s.port > 0 ? QString::number(s.port) : QString());
    EditPort->setValidator(new QIntValidator(1, 65535, EditPort));
    EditPort->setPlaceholderText(QStringLiteral("5432"));
    EditDatabase = field(this, "EditDatabase", s.database);
    EditUser = field(this, "EditUser", s.user);
    EditPassword = field(this, "EditPassword", s.password);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setPlaceholderText(QStringLiteral("из ~/.pgpass"));
    CBoxPassword = new QCheckBox(QStringLiteral("Запомнить пароль"), this);
    CBoxPassword->setObjectName(QStringLiteral("CBoxPassword"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер:"), EditServer);
    form->addRow(QStringLiteral("Порт:"), EditPort);
    form->addRow(QStringLiteral("База данных:"), EditDatabase);
    form->addRow(QStringLiteral("Пользователь:"), EditUser);
    form->addRow(QStringLiteral("Пароль:"), EditPassword);
    form->addRow(QString(), CBoxPassword);

    auto *buttons = new QDialogButtonBox(this);
    Button1 = buttons->addButton(QStringLiteral("Подключить"), QDialogButtonBox::AcceptRole);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setToolTip(QStringLiteral("Подключить (Enter)"));
    Button2 = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setToolTip(QStringLiteral("Отмена (Esc)"));
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

connection::Settings ConnectionDialog::settings() const {
    connection::Settings s;
    s.server = EditServer->text().trimmed();
    s.port = EditPort->text().trimmed().toInt();
    s.database = EditDatabase->text().trimmed();
    s.user = EditUser->text().trimmed();
    s.password = EditPassword->text();
    return s;
}

void ConnectionDialog::Button1Click() {
    const QString port = EditPort->text().trimmed();
    const int n = port.toInt();
    if (!port.isEmpty() && (n < 1 || n > 65535)) {
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Порт - число от 1 до 65535."));
        return;
    }
    if (tryConnect && tryConnect(settings())) {
        accept();
        return;
    }
    Prompter::current().error(QStringLiteral("Ошибка!"), lastFailure.isEmpty() ? NoConnection
                                                                            : lastFailure);
}

connection::Settings rememberedSettings() {
    QSettings st = store();
    connection::Settings s;
    s.server = st.value(QStringLiteral("connection/server")).toString();
    s.port = st.value(QStringLiteral("connection/port")).toInt();
    s.database = st.value(QStringLiteral("connection/database")).toString();
    s.user = st.value(QStringLiteral("connection/user")).toString();
    // A password kept here by an older release is dropped: passwords belong in ~/.pgpass.
    if (st.contains(QStringLiteral("connection/password")))
        st.remove(QStringLiteral("connection/password"));
    return s;
}

void rememberSettings(const connection::Settings &s, bool withPassword) {
    QSettings st = store();
    st.setValue(QStringLiteral("connection/server"), s.server);
    st.setValue(QStringLiteral("connection/port"), s.port);
    st.setValue(QStringLiteral("connection/database"), s.database);
    st.setValue(QStringLiteral("connection/user"), s.user);
    st.remove(QStringLiteral("connection/password"));
    // The password goes where libpq looks for it, readable by the user alone.
    if (withPassword && !s.password.isEmpty() &&
        !pgpass::remember(s.server, s.port, s.database,
                          s.user.isEmpty() ? connection::defaultUser() : s.user, s.password))
        Prompter::current().error(QStringLiteral("Ошибка"),
                                  QStringLiteral("Не удалось записать пароль в %1.")
                                      .arg(pgpass::path()));
}

bool connectAtStart(TDataModule6 &dm, const QStringList &args) {
    QString failure;
    const auto attempt = [&dm, &failure](const QString &cs) {
        try {
            dm.connectTo(cs);
            return true;
        } catch (const DbError &e) {
            failure = loginFailureText(e.message());
            return false;
        }
    };
    connection::Settings shown;
    QString cs;
    const connection::Settings saved = rememberedSettings();
    if (args.size() >= 2 && !args.at(1).isEmpty()) {
        cs = connection::buildConnectionString(args);
        shown = {args.at(1), 5432, args.at(0), connection::defaultUser(), QString()};
    } else if (!saved.database.isEmpty() || !saved.server.isEmpty()) {
        cs = connection::connectionStringFor(saved);
        shown = saved;
    } else if (connection::libpqEnvironmentSet()) {
        cs = connection::connectionStringFor(connection::Settings{});
        shown = {qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT").toInt(),
                 qEnvironmentVariable("PGDATABASE"), qEnvironmentVariable("PGUSER"), QString()};
    } else {
        cs = connection::buildConnectionString({});
        shown = {QStringLiteral(TABEL_DEFAULT_SERVER), 5432, QStringLiteral("mirel_erp"),
                 connection::defaultUser(), QString()};
    }
    if (attempt(cs)) return true;

    ConnectionDialog d(shown);
    d.lastFailure = failure;
    d.tryConnect = [&](const connection::Settings &s) {
        const bool ok = attempt(connection::connectionStringFor(s));
        d.lastFailure = failure;
        return ok;
    };
    if (runModal(&d) != QDialog::Accepted) return false;
    rememberSettings(d.settings(), d.CBoxPassword->isChecked());
    return true;
}
