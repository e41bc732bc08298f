#include "app/connection_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QVBoxLayout>

#include "core/prompter.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/pgpass.h"
#include "data/server_messages.h"
#include "ui/modal_runner.h"

namespace {

QSettings store() {
    return QSettings(QStringLiteral("tabel"), QStringLiteral("tabel"));
}

const QString NoConnection = QStringLiteral("Подключение к БД отсутсвует!!!");

}  // namespace

QString loginFailureText(const QString &serverText) {
    // At connection time libpq gives its text and no SQLSTATE: the table reads the text.
    return servermessages::connectText(serverText);
}

namespace {

// The window says at its top why the last attempt failed; the server's words in its tooltip.
void showFailure(ConnectionDialog &d) {
    auto *label = d.findChild<QLabel *>(QStringLiteral("LabelFailure"));
    if (!label) {
        label = new QLabel(&d);
        label->setObjectName(QStringLiteral("LabelFailure"));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
        if (auto *box = qobject_cast<QVBoxLayout *>(d.layout()))
            box->insertWidget(0, label);
    }
    label->setText(d.lastFailure);
    label->setToolTip(d.lastFailureDetails);
    label->setVisible(!d.lastFailure.isEmpty());
}

QLineEdit *field(QWidget *parent, const char *name, const QString &text) {
    auto *e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMinimumWidth(260);
    return e;
}

// The link's modes the window offers, as libpq names them; the first is the default.
const char *const SslModes[] = {"prefer", "require", "verify-full"};

bool knownSslMode(const QString &mode) {
    for (const char *m : SslModes)
        if (mode == QLatin1String(m))
            return true;
    return false;
}

}  // namespace

ConnectionDialog::ConnectionDialog(const connection::Settings &s, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormConnect"));
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    EditServer = field(this, "EditServer", s.server);
    EditServer->setPlaceholderText(QStringLiteral("основной,резервный - через запятую"));
    EditServer->setToolTip(QStringLiteral(
        "Один сервер или несколько через запятую (основной и резервные): программа пишет только "
        "на тот, что принимает записи, и после переключения на резервный находит его сама."));
    EditPort = field(this, "EditPort", s.port);
    // One port for all servers, or one per server.
    EditPort->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,5}(,[0-9]{0,5})*")), EditPort));
    EditPort->setPlaceholderText(QStringLiteral("5432"));
    EditDatabase = field(this, "EditDatabase", s.database);
    EditUser = field(this, "EditUser", s.user);
    EditPassword = field(this, "EditPassword", s.password);
    EditPassword->setEchoMode(QLineEdit::Password);
    EditPassword->setPlaceholderText(QStringLiteral("из ~/.pgpass"));
    CBoxPassword = new QCheckBox(QStringLiteral("Запомнить пароль"), this);
    CBoxPassword->setObjectName(QStringLiteral("CBoxPassword"));
    CBoxSsl = new QComboBox(this);
    CBoxSsl->setObjectName(QStringLiteral("CBoxSsl"));
    CBoxSsl->addItem(QStringLiteral("если сервер умеет (prefer)"), QStringLiteral("prefer"));
    CBoxSsl->addItem(QStringLiteral("обязательно (require)"), QStringLiteral("require"));
    CBoxSsl->addItem(QStringLiteral("с проверкой сервера (verify-full)"),
                     QStringLiteral("verify-full"));
    // Nothing chosen yet: the mode PGSSLMODE asks for, when the window offers it. "prefer" left
    // as it is lets PGSSLMODE or the service file decide (connection::configure).
    QString mode = s.sslmode.isEmpty() ? qEnvironmentVariable("PGSSLMODE") : s.sslmode;
    if (!knownSslMode(mode))
        mode = QStringLiteral("prefer");
    CBoxSsl->setCurrentIndex(CBoxSsl->findData(mode));
    EditRootCert = field(this, "EditRootCert", s.sslrootcert);
    EditRootCert->setPlaceholderText(QStringLiteral("из PGSSLROOTCERT или ~/.postgresql/root.crt"));
    // The hint is read whole.
    EditRootCert->setMinimumWidth(
        qMax(EditRootCert->minimumWidth(),
             EditRootCert->fontMetrics().horizontalAdvance(EditRootCert->placeholderText()) + 24));
    // Only verify-full checks the server against the root certificate.
    const auto rootCertUsed = [this] {
        EditRootCert->setEnabled(CBoxSsl->currentData().toString() == QLatin1String("verify-full"));
    };
    rootCertUsed();
    connect(CBoxSsl, &QComboBox::currentIndexChanged, this, rootCertUsed);

    CBoxStandby = new QCheckBox(QStringLiteral("Тяжелые отчеты - с резервного сервера"), this);
    CBoxStandby->setObjectName(QStringLiteral("CBoxStandby"));
    CBoxStandby->setChecked(s.reportsFromStandby);
    CBoxStandby->setToolTip(QStringLiteral(
        "Отчеты за период, расчетные листки и журнал изменений читаются с резервного сервера "
        "из списка, если он отвечает (иначе с основного), и показывают, насколько его данные "
        "отстают."));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер:"), EditServer);
    form->addRow(QStringLiteral("Порт:"), EditPort);
    form->addRow(QStringLiteral("База данных:"), EditDatabase);
    form->addRow(QStringLiteral("Пользователь:"), EditUser);
    form->addRow(QStringLiteral("Пароль:"), EditPassword);
    form->addRow(QString(), CBoxPassword);
    form->addRow(QStringLiteral("Шифрование:"), CBoxSsl);
    form->addRow(QStringLiteral("Корневой сертификат:"), EditRootCert);
    form->addRow(QString(), CBoxStandby);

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

namespace {
// A list typed with blanks around its commas, as libpq takes it.
QString list(const QString &typed) {
    QStringList items = typed.split(QLatin1Char(','));
    for (QString &i : items) i = i.trimmed();
    return items.join(QLatin1Char(','));
}
}  // namespace

connection::Settings ConnectionDialog::settings() const {
    connection::Settings s;
    s.server = list(EditServer->text().trimmed());
    s.port = list(EditPort->text().trimmed());
    s.reportsFromStandby = CBoxStandby->isChecked();
    s.database = EditDatabase->text().trimmed();
    s.user = EditUser->text().trimmed();
    s.password = EditPassword->text();
    s.sslmode = CBoxSsl->currentData().toString();
    // libpq takes the file as written: "~/" is the user's home here too. With any other mode
    // the file is not given, since libpq would check the server's certificate against it.
    if (s.sslmode == QLatin1String("verify-full")) {
        s.sslrootcert = EditRootCert->text().trimmed();
        if (s.sslrootcert.startsWith(QLatin1String("~/")))
            s.sslrootcert.replace(0, 1, QDir::homePath());
    }
    return s;
}

void ConnectionDialog::Button1Click() {
    const connection::Settings typed = settings();
    const QString wrong = connection::serverListError(typed.server, typed.port);
    if (!wrong.isEmpty()) {
        Prompter::current().error(QStringLiteral("Ошибка"), wrong);
        return;
    }
    if (tryConnect && tryConnect(typed)) {
        accept();
        return;
    }
    showFailure(*this);
    Prompter::current().message(QStringLiteral("Ошибка!"),
                                lastFailure.isEmpty() ? NoConnection : lastFailure,
                                Prompter::Icon::Error, lastFailureDetails);
}

void ConnectionDialog::keepForNextConnection() {
    setObjectName(QStringLiteral("FormConnectSettings"));
    setWindowTitle(QStringLiteral("Настройки подключения"));
    Button1->setText(QStringLiteral("Сохранить"));
    Button1->setToolTip(QStringLiteral("Сохранить (Enter)"));
    auto *note =
        new QLabel(QStringLiteral("Настройки применяются при следующем запуске программы (сервер, "
                                  "заданный в командной строке, важнее них); шифрование - при "
                                  "любом подключении, не слабее выбранного."),
                   this);
    note->setObjectName(QStringLiteral("LabelNextConnection"));
    note->setWordWrap(true);
    if (auto *box = qobject_cast<QVBoxLayout *>(layout()))
        box->insertWidget(0, note);
    tryConnect = [](const connection::Settings &) { return true; };
}

void editConnectionSettings(TDataModule6 &dm) {
    connection::Settings shown = rememberedSettings();
    if (shown.database.isEmpty() && shown.server.isEmpty()) {
        // Nothing remembered yet: where the program is connected now.
        const QSqlDatabase &db = dm.ADO_DB;
        shown.server = db.hostName();
        shown.port = db.port() > 0 ? QString::number(db.port()) : QString();
        shown.database = db.databaseName();
        shown.user = db.userName();
        shown.reportsFromStandby = dm.reportsFromStandby;
    }
    ConnectionDialog d(shown);
    d.keepForNextConnection();
    if (runModal(&d) != QDialog::Accepted)
        return;
    rememberSettings(d.settings(), d.CBoxPassword->isChecked());
    dm.reportsFromStandby = d.CBoxStandby->isChecked();
}

connection::Settings rememberedSettings() {
    QSettings st = store();
    connection::Settings s;
    s.server = st.value(QStringLiteral("connection/server")).toString();
    // One port or a list of them (an older release kept a number, 0 for none).
    s.port = st.value(QStringLiteral("connection/port")).toString();
    if (s.port == QLatin1String("0"))
        s.port.clear();
    s.reportsFromStandby = st.value(QStringLiteral("connection/reports_from_standby")).toBool();
    s.database = st.value(QStringLiteral("connection/database")).toString();
    s.user = st.value(QStringLiteral("connection/user")).toString();
    // A mode the window does not offer (the file edited by hand) is left to the default.
    s.sslmode = st.value(QStringLiteral("connection/sslmode")).toString();
    if (!knownSslMode(s.sslmode))
        s.sslmode.clear();
    if (s.sslmode == QLatin1String("verify-full"))
        s.sslrootcert = st.value(QStringLiteral("connection/sslrootcert")).toString();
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
    st.setValue(QStringLiteral("connection/sslmode"), s.sslmode);
    st.setValue(QStringLiteral("connection/sslrootcert"), s.sslrootcert);
    st.setValue(QStringLiteral("connection/reports_from_standby"), s.reportsFromStandby);
    st.remove(QStringLiteral("connection/password"));
    if (!withPassword || s.password.isEmpty())
        return;
    // The password goes where libpq looks for it, readable by the user alone: libpq looks it up
    // for each server of a list with that server's port.
    const QStringList hosts = s.server.split(QLatin1Char(','));
    const QStringList ports = s.port.split(QLatin1Char(','));
    for (int i = 0; i < hosts.size(); ++i) {
        const int port = (ports.size() > 1 ? ports.value(i) : ports.value(0)).toInt();
        if (!pgpass::remember(hosts[i], port, s.database,
                              s.user.isEmpty() ? connection::defaultUser() : s.user, s.password)) {
            Prompter::current().error(
                QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось записать пароль в %1.").arg(pgpass::path()));
            return;
        }
    }
}

namespace {
// libpq's modes from the weakest; a mode not known counts as the default.
int strength(const QString &mode) {
    static const QStringList order{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    const int i = order.indexOf(mode);
    return i < 0 ? 2 : i;
}

// The sslmode the service file gives PGSERVICE's connection, where libpq reads it: the user's
// file first, then the system's.
QString serviceSslMode() {
    const QString service = qEnvironmentVariable("PGSERVICE");
    if (service.isEmpty())
        return QString();
    const QString userFile = qEnvironmentVariableIsEmpty("PGSERVICEFILE")
                                 ? QDir::home().filePath(QStringLiteral(".pg_service.conf"))
                                 : qEnvironmentVariable("PGSERVICEFILE");
    const QString systemDir =
        qEnvironmentVariable("PGSYSCONFDIR", QStringLiteral("/etc/postgresql-common"));
    for (const QString &file : {userFile, systemDir + QStringLiteral("/pg_service.conf")}) {
        const QSettings ini(file, QSettings::IniFormat);
        if (ini.childGroups().contains(service))
            return ini.value(service + QStringLiteral("/sslmode")).toString();
    }
    return QString();
}
}  // namespace

connection::Settings withRememberedEncryption(connection::Settings s) {
    const connection::Settings saved = rememberedSettings();
    // What the road takes: its own mode; at the default, PGSSLMODE or the service's where they
    // give one.
    QString taken = s.sslmode;
    if (taken.isEmpty() || taken == QLatin1String("prefer")) {
        const QString env = qEnvironmentVariable("PGSSLMODE");
        const QString service = serviceSslMode();
        if (strength(env) > strength(taken))
            taken = env;
        if (strength(service) > strength(taken))
            taken = service;
    }
    if (saved.sslmode.isEmpty() || strength(saved.sslmode) <= strength(taken))
        return s;
    s.sslmode = saved.sslmode;
    s.sslrootcert = saved.sslrootcert;
    return s;
}

bool connectAtStart(TDataModule6 &dm, const QStringList &args) {
    QString failure, failureDetails;
    const auto attempt = [&dm, &failure, &failureDetails](const QString &cs) {
        try {
            dm.connectTo(cs);
            return true;
        } catch (const DbError &e) {
            failure = loginFailureText(e.message());
            failureDetails = servermessages::detail(e.message());
            return false;
        }
    };
    connection::Settings shown, tried;
    const connection::Settings saved = rememberedSettings();
    const connection::Settings given = connection::commandLineSettings(args);
    if (!given.server.isEmpty()) {
        tried = given;
        shown = given;
    } else if (!saved.database.isEmpty() || !saved.server.isEmpty()) {
        tried = saved;
        shown = saved;
    } else if (connection::libpqEnvironmentSet()) {
        shown = {qEnvironmentVariable("PGHOST"), qEnvironmentVariable("PGPORT"),
                 qEnvironmentVariable("PGDATABASE"), qEnvironmentVariable("PGUSER"), QString()};
    } else {
        // The built-in database and server, on the port of "--port" where it is given.
        tried = connection::commandLineSettings(
            QStringList{QStringLiteral("mirel_erp"), QStringLiteral(TABEL_DEFAULT_SERVER)} + args);
        shown = tried;
    }
    // The workstation's choices, whichever way it connects: the encryption it asks for at
    // least, and where the heaviest reports read.
    tried = withRememberedEncryption(tried);
    shown = withRememberedEncryption(shown);
    shown.reportsFromStandby = saved.reportsFromStandby;
    dm.reportsFromStandby = saved.reportsFromStandby;
    // Ports typed on the command line that libpq cannot take are said in the window.
    const QString wrongList = connection::serverListError(tried.server, tried.port);
    if (!wrongList.isEmpty()) {
        failure = wrongList;
        failureDetails.clear();
    } else if (attempt(connection::connectionStringFor(tried))) {
        return true;
    }

    ConnectionDialog d(shown);
    d.lastFailure = failure;
    d.lastFailureDetails = failureDetails;
    showFailure(d);
    d.tryConnect = [&](const connection::Settings &s) {
        const bool ok = attempt(connection::connectionStringFor(s));
        d.lastFailure = ok ? QString() : failure;
        d.lastFailureDetails = ok ? QString() : failureDetails;
        return ok;
    };
    if (runModal(&d) != QDialog::Accepted)
        return false;
    rememberSettings(d.settings(), d.CBoxPassword->isChecked());
    dm.reportsFromStandby = d.CBoxStandby->isChecked();
    return true;
}
