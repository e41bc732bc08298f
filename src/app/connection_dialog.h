#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

#include "data/connection.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDataModule6;

// Connection window: where the database is and who logs in, when the program could not connect
// (the server not reached, or a login that needs its password). What is typed is tried at once;
// a connection made is remembered for the next start, the password only when the user asks for
// it, and then in ~/.pgpass (mode 600), where libpq finds it.
class ConnectionDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConnectionDialog(const connection::Settings &shown, QWidget *parent = nullptr);

    QLineEdit *EditServer, *EditPort, *EditDatabase, *EditUser, *EditPassword;
    QCheckBox *CBoxPassword;  // remember the password as well
    // The link's encryption (prefer, require, verify-full as item data) and, for verify-full,
    // the file of the server's root certificate (empty: PGSSLROOTCERT or ~/.postgresql/root.crt).
    QComboBox *CBoxSsl;
    QLineEdit *EditRootCert;
    // The heaviest reports from a standby server, when one of the servers is a standby.
    QCheckBox *CBoxStandby;
    QPushButton *Button1, *Button2;  // Подключить, Отмена

    // Connects with the settings typed; true when connected.
    std::function<bool(const connection::Settings &)> tryConnect;
    // Why the last attempt failed, in the user's words, and the server's own words for it
    // (shown at the top of the window and in the error box's details).
    QString lastFailure, lastFailureDetails;

    connection::Settings settings() const;
    void Button1Click();
    // The window opened from the menu while connected: "Сохранить" keeps what is typed for the
    // next connection and connects nothing now.
    void keepForNextConnection();
};

// "Сервис → Подключение…": the remembered settings (or, when none are, those of the connection
// in use) shown for change; what is saved is used at the next connection, the choice of the
// standby for the heaviest reports at once.
void editConnectionSettings(TDataModule6 &dm);

// Connects the data module at start: the database and server of the command line when given
// (connection::commandLineSettings); otherwise the remembered settings, the libpq environment
// or the built-in connection, in this order. When that fails the connection window is shown
// until a connection is made (answers true, settings remembered) or the user gives up (false).
// Whether the heaviest reports read on a standby, and the encryption the workstation asks for at
// least, are its remembered choices, however the connection was made.
bool connectAtStart(TDataModule6 &dm, const QStringList &args);

// The link's encryption remembered from the connection window holds on every road to a server
// (the command line, the libpq environment, the built-in server, the commands without a
// window): where the road would take a weaker mode (a mode given, else PGSSLMODE, else prefer),
// the remembered mode and its root certificate are put in its place. A weaker mode is used only
// where the user chooses it in the window, which then remembers it.
connection::Settings withRememberedEncryption(connection::Settings s);

// The message for a connection that could not be made, naming the cause (the server not
// reached, a refused login, a missing database or login, a full server), from libpq's text.
QString loginFailureText(const QString &serverText);

// The settings remembered from the connection window; nothing remembered: empty database.
connection::Settings rememberedSettings();
void rememberSettings(const connection::Settings &s, bool withPassword);
