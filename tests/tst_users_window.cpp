// "Пользователи…": the service role, logged in as a person login of its own, adds a login with
// its roles and password, changes its roles and password, turns its login off and on, each
// step checked on the server and in the grid; what is typed wrong, and what the server refuses,
// is told and changes nothing. The item is there only where the server holds the rights, and
// only the service role reaches it.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <functional>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "app/users_window.h"
#include "data/data_module.h"
#include "support/db_test.h"
#include "support/scripted.h"

namespace {

// Roles are cluster-wide: every login this run makes starts with this.
const QString Prefix = QStringLiteral("w%1_").arg(QCoreApplication::applicationPid());

// One workstation: the program started as a login, its questions answered by script.
struct Workstation {
    ScriptedPrompter prompter;
    ScriptedRunner runner;
    Forms forms;

    MainWindow *main() const { return forms.Form1.get(); }
    UsersWindow *users() const { return forms.Form138.get(); }
    PersonLoginDialog *dialog() const { return forms.Form138->dialog(); }

    bool start(const TestDb &db, const char *login) {
        const QByteArray user = qgetenv("PGUSER");
        qputenv("PGUSER", login);
        const bool started = startProgram({db.name(), db.host()}, forms);
        qputenv("PGUSER", user);
        return started;
    }

    // Logs in with the word; work runs while the main window is shown. False when the main
    // window never came up.
    bool logIn(const QString &word, const std::function<void()> &work) {
        bool shown = false;
        runner.steps << [&](QDialog *d) {
            if (d != main())
                return int(QDialog::Rejected);
            shown = true;
            main()->onActivate();
            work();
            return int(QDialog::Accepted);
        };
        forms.Form23->Edit1->setText(word);
        forms.Form23->onLogIn();
        return shown;
    }

    // "Пользователи…" from the menu; work runs in the window while it is shown. False when the
    // window was not shown.
    bool openUsers(const std::function<void()> &work) {
        bool shown = false;
        runner.steps << [&](QDialog *d) {
            if (d != users())
                return int(QDialog::Rejected);
            shown = true;
            work();
            return int(QDialog::Rejected);
        };
        main()->N28->trigger();
        return shown;
    }

    // The next showing of the login dialog: fill types into it, then "Сохранить". What fill saw
    // is its own business; the answer is whether the dialog closed saved.
    void onDialog(const std::function<void(PersonLoginDialog *)> &fill, bool *saved = nullptr) {
        runner.steps << [this, fill, saved](QDialog *d) {
            if (d != dialog())
                return int(QDialog::Rejected);
            fill(dialog());
            dialog()->onSave();
            if (saved)
                *saved = dialog()->result() == QDialog::Accepted;
            return dialog()->result();
        };
    }

    // The grid's row of the cursor: login, "Вход", "Роли".
    QStringList currentRow() const {
        const int row = users()->DBGrid1->currentIndex().row();
        QStringList out;
        for (int c = 0; c < 3; ++c) out << users()->model()->index(row, c).data().toString();
        return out;
    }
};

// What the server holds of a login: may it log in, and its groups among the program's, sorted;
// empty when there is no such role.
QString serverState(TDataModule6 &dm, const QString &login) {
    return sqlValue(dm, QStringLiteral(
                            "select a.rolcanlogin::text || ' ' || coalesce((select string_agg("
                            "g.rolname, ',' order by g.rolname) from pg_auth_members m join "
                            "pg_roles g on g.oid = m.roleid where m.member = a.oid and "
                            "g.rolname like 'tabel\\_%'), '') from pg_authid a where "
                            "a.rolname = '%1'")
                            .arg(QString(login).replace('\'', "''")))
        .toString();
}

QString verifierOf(TDataModule6 &dm, const QString &login) {
    return sqlValue(
               dm,
               QStringLiteral("select rolpassword from pg_authid where rolname = '%1'").arg(login))
        .toString();
}

// Logs in with the password over the socket: the login is put in the group that must give its
// password there (scripts/pg), everybody else is trusted.
bool logsIn(const TestDb &db, const QString &login, const QString &password) {
    bool ok = false;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("as"));
        c.setHostName(db.host());
        c.setDatabaseName(db.name());
        c.setUserName(login);
        c.setPassword(password);
        ok = c.open();
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("as"));
    return ok;
}

}  // namespace

class TstUsersWindow : public DbTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        openDatabase();  // fixture and server checks (sqlValue runs as sys)
    }
    void cleanupTestCase() {
        const QStringList made =
            sqlValue(*dm, QStringLiteral("select string_agg(rolname, ',') from pg_roles where "
                                         "starts_with(rolname, '%1')")
                              .arg(Prefix))
                .toString()
                .split(',', Qt::SkipEmptyParts);
        for (const QString &r : made) sqlExec(*dm, QStringLiteral("drop role \"%1\"").arg(r));
        // The service login the other tests use, as it was, should a fault have locked it out.
        sqlExec(*dm,
                "set client_min_messages = error; alter role t_service login; grant "
                "tabel_service to t_service; revoke tabel_office, tabel_foreman, "
                "tabel_storekeeper from t_service");
    }

    // One login through its life from the window, each step on the server and in the grid.
    void lifecycle() {
        const QString login = Prefix + "ivanov";
        Workstation w;
        QVERIFY(w.start(*db, "t_service"));
        UsersWindow *u = w.users();
        QVERIFY(w.logIn(TABEL_SERVICE_CODE1, [&] {
            QVERIFY(MainWindow::menuEnabled(w.main()->N2));
            QVERIFY(w.main()->N28->isVisible() && w.main()->N28->isEnabled());
            QVERIFY(w.openUsers([&] {
                QCOMPARE(u->windowTitle(), QStringLiteral("Пользователи (138)"));
                QVERIFY(!u->model()->findItems("t_service").isEmpty());

                // "Добавить": name, the password twice (leading and trailing spaces are part of
                // it), "Офис" and "Мастер".
                bool saved = false;
                w.onDialog(
                    [&](PersonLoginDialog *d) {
                        d->Edit1->setText(login);
                        d->Edit2->setText(" Первый пароль ");
                        d->Edit3->setText(" Первый пароль ");
                        d->CBox1->setChecked(true);
                        d->CBox2->setChecked(true);
                    },
                    &saved);
                u->Button1->click();
                QVERIFY2(w.prompter.shown.isEmpty(), qPrintable(w.prompter.texts().join('\n')));
                QVERIFY(saved);
                QCOMPARE(serverState(*dm, login),
                         QStringLiteral("true tabel_foreman,tabel_office,tabel_person"));
                QVERIFY(verifierOf(*dm, login).startsWith("SCRAM-SHA-256$"));
                QCOMPARE(w.currentRow(), (QStringList{login, "разрешен", "Офис, Мастер"}));
                sqlExec(*dm, "grant tabel_t_password to " + login);
                QVERIFY(logsIn(*db, login, " Первый пароль "));
                QVERIFY(!logsIn(*db, login, "Первый пароль"));

                // "Роли": the dialog shows the roles held and no name or password fields.
                QList<bool> ticked;
                bool nameShown = true, passwordShown = true;
                w.onDialog([&](PersonLoginDialog *d) {
                    for (QCheckBox *b : {d->CBox1, d->CBox2, d->CBox3, d->CBox4})
                        ticked << b->isChecked();
                    nameShown = d->Edit1->isVisibleTo(d);
                    passwordShown = d->Edit2->isVisibleTo(d) || d->Edit3->isVisibleTo(d);
                    d->CBox1->setChecked(false);
                    d->CBox2->setChecked(false);
                    d->CBox3->setChecked(true);
                });
                u->Button2->click();
                QCOMPARE(ticked, (QList<bool>{true, true, false, false}));
                QVERIFY(!nameShown && !passwordShown);
                QCOMPARE(serverState(*dm, login),
                         QStringLiteral("true tabel_person,tabel_storekeeper,tabel_t_password"));
                QCOMPARE(w.currentRow(), (QStringList{login, "разрешен", "Кладовщик"}));

                // "Пароль": a new verifier, the new password logs in, the old one no more.
                const QString before = verifierOf(*dm, login);
                w.onDialog([&](PersonLoginDialog *d) {
                    d->Edit2->setText("второй пароль");
                    d->Edit3->setText("второй пароль");
                });
                u->Button3->click();
                QCOMPARE(w.prompter.texts(),
                         QStringList{"Пароль пользователя " + login + " изменен."});
                const QString after = verifierOf(*dm, login);
                QVERIFY(after.startsWith("SCRAM-SHA-256$") && after != before);
                QVERIFY(logsIn(*db, login, "второй пароль"));
                QVERIFY(!logsIn(*db, login, " Первый пароль "));
                QVERIFY(w.dialog()->Edit2->text().isEmpty());
                w.prompter.clear();

                // "Отключить" asks, turns the login off; the button then offers "Включить".
                QCOMPARE(u->Button4->text(), QStringLiteral("Отключить"));
                w.prompter.answers << true;
                u->Button4->click();
                QCOMPARE(w.prompter.texts(),
                         QStringList{"Отключить вход пользователя " + login + "?"});
                QCOMPARE(serverState(*dm, login).section(' ', 0, 0), QStringLiteral("false"));
                QCOMPARE(w.currentRow(), (QStringList{login, "отключен", "Кладовщик"}));
                QCOMPARE(u->Button4->text(), QStringLiteral("Включить"));
                QVERIFY(!logsIn(*db, login, "второй пароль"));
                w.prompter.clear();
                u->Button4->click();
                QVERIFY(w.prompter.shown.isEmpty());
                QCOMPARE(serverState(*dm, login).section(' ', 0, 0), QStringLiteral("true"));
                QCOMPARE(w.currentRow(), (QStringList{login, "разрешен", "Кладовщик"}));
                QCOMPARE(u->Button4->text(), QStringLiteral("Отключить"));
                QVERIFY(logsIn(*db, login, "второй пароль"));

                // The worker page's role has no box in "Роли" (tabel users gives it): a change
                // of the other roles keeps it.
                sqlExec(*dm, "grant tabel_worker_page to " + login);
                u->load(login);
                w.onDialog([&](PersonLoginDialog *d) { d->CBox1->setChecked(true); });
                u->Button2->click();
                QCOMPARE(serverState(*dm, login),
                         QStringLiteral("true tabel_office,tabel_person,tabel_storekeeper,"
                                        "tabel_t_password,tabel_worker_page"));
            }));
        }));
    }

    // What is typed wrong is told before anything is sent, and what the server refuses is told
    // in its words; the dialog stays open and the server's roles are as they were.
    void refused_data() {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<bool>("role");
        QTest::addColumn<QString>("message");
        const QString rule = QStringLiteral(
            "Имя пользователя: латинские строчные буквы, цифры и \"_\", с буквы, от 2 до 63 "
            "знаков.");
        const QString name = Prefix + "petrov";
        QTest::newRow("passwords differ") << name << "пароль12"
                                          << "Пароль12" << true << "Пароли не совпадают.";
        QTest::newRow("empty password") << name << ""
                                        << "" << true << "Пароль не может быть пустым.";
        QTest::newRow("no role") << name << "пароль12"
                                 << "пароль12" << false << "Отметьте хотя бы одну роль.";
        QTest::newRow("capitals") << Prefix + "Petrov"
                                  << "пароль12"
                                  << "пароль12" << true << rule;
        QTest::newRow("quote") << Prefix + "a'; drop role t_office; --"
                               << "пароль12"
                               << "пароль12" << true << rule;
        QTest::newRow("program's role") << "tabel_office"
                                        << "пароль12"
                                        << "пароль12" << true << rule;
        QTest::newRow("empty name") << ""
                                    << "пароль12"
                                    << "пароль12" << true << rule;
        QTest::newRow("password of 7 characters")
            << name << "пароль7"
            << "пароль7" << true << "Пароль должен быть не короче 8 знаков.";
        QTest::newRow("the login's name") << name << name.toUpper() << name.toUpper() << true
                                          << "Пароль не должен совпадать с именем пользователя.";
        QTest::newRow("taken") << "t_office"
                               << "пароль12"
                               << "пароль12" << true << "Пользователь «t_office» уже есть.";
    }
    void refused() {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(bool, role);
        QFETCH(QString, message);
        Workstation w;
        QVERIFY(w.start(*db, "t_service"));
        const QString before = serverState(*dm, login);
        const QString office = serverState(*dm, "t_office");
        QVERIFY(w.logIn(TABEL_SERVICE_CODE1, [&] {
            QVERIFY(w.openUsers([&] {
                const int rows = w.users()->model()->rowCount();
                bool saved = true;
                w.onDialog(
                    [&](PersonLoginDialog *d) {
                        d->Edit1->setText(login);
                        d->Edit2->setText(password);
                        d->Edit3->setText(again);
                        d->CBox4->setChecked(role);
                    },
                    &saved);
                w.users()->Button1->click();
                QVERIFY(!saved);
                QCOMPARE(w.prompter.texts(), QStringList{message});
                QCOMPARE(w.users()->model()->rowCount(), rows);
            }));
        }));
        QCOMPARE(serverState(*dm, login), before);
        QCOMPARE(serverState(*dm, "t_office"), office);
        QCOMPARE(sqlValue(*dm, QStringLiteral("select count(*) from pg_roles where "
                                              "starts_with(rolname, '%1')")
                                   .arg(Prefix + "petrov"))
                     .toInt(),
                 0);
    }

    // The service login cannot lock itself out: its login stays on and keeps "Служба".
    void ownLoginKept() {
        Workstation w;
        QVERIFY(w.start(*db, "t_service"));
        const QString before = serverState(*dm, "t_service");
        QVERIFY(w.logIn(TABEL_SERVICE_CODE1, [&] {
            QVERIFY(w.openUsers([&] {
                UsersWindow *u = w.users();
                u->load("t_service");
                QCOMPARE(u->currentLogin(), QStringLiteral("t_service"));
                // Were the question asked, the answer would be yes.
                w.prompter.answers << true;
                u->Button4->click();
                w.onDialog([](PersonLoginDialog *d) {
                    d->CBox1->setChecked(true);
                    d->CBox4->setChecked(false);
                });
                u->Button2->click();
                QCOMPARE(w.prompter.texts(),
                         (QStringList{"Свой вход отключить нельзя.",
                                      "Своему входу нельзя снять роль «Служба»."}));
                QCOMPARE(w.currentRow(), (QStringList{"t_service", "разрешен", "Служба"}));
            }));
        }));
        QCOMPARE(serverState(*dm, "t_service"), before);
    }

    // The foreman finds "Справочники" off; were the window reached anyway, the server refuses
    // him and the window says so in the program's words.
    void foremanRefused() {
        const QString login = Prefix + "foreman_made";
        Workstation w;
        QVERIFY(w.start(*db, "t_foreman"));
        QVERIFY(w.logIn(TABEL_ROLE_FOREMAN, [&] {
            QVERIFY(!MainWindow::menuEnabled(w.main()->N2));
            w.users()->load();
            w.onDialog([&](PersonLoginDialog *d) {
                d->Edit1->setText(login);
                d->Edit2->setText("пароль12");
                d->Edit3->setText("пароль12");
                d->CBox2->setChecked(true);
            });
            w.users()->onAdd();
            QCOMPARE(w.prompter.texts(),
                     QStringList{"Недостаточно прав: сервер базы данных отказал роли в этом "
                                 "действии."});
        }));
        QCOMPARE(serverState(*dm, login), QString());
    }

    // Each button's key (the one its tooltip names) does what the button does on the current
    // row; Enter on the grid opens the roles.
    void keys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        const QString roles = QStringLiteral("Роли пользователя t_office");
        QTest::newRow("Insert") << int(Qt::Key_Insert) << "Button1"
                                << "Insert"
                                << "Новый пользователь";
        QTest::newRow("F2") << int(Qt::Key_F2) << "Button2"
                            << "F2" << roles;
        QTest::newRow("Enter") << int(Qt::Key_Return) << "Button2"
                               << "Enter" << roles;
        QTest::newRow("F3") << int(Qt::Key_F3) << "Button3"
                            << "F3"
                            << "Пароль пользователя t_office";
        QTest::newRow("F4") << int(Qt::Key_F4) << "Button4"
                            << "F4"
                            << "Отключить вход пользователя t_office?";
    }
    void keys() {
        QFETCH(int, key);
        QFETCH(QString, button);
        QFETCH(QString, tip);
        QFETCH(QString, shown);
        Workstation w;
        QVERIFY(w.start(*db, "t_service"));
        QVERIFY(w.logIn(TABEL_SERVICE_CODE1, [&] {
            UsersWindow *u = w.users();
            u->load("t_office");
            QVERIFY(u->findChild<QPushButton *>(button)->toolTip().contains(tip));
            u->show();
            QApplication::setActiveWindow(u);
            QVERIFY(QTest::qWaitForWindowActive(u));
            u->DBGrid1->setFocus();
            QString seen;
            w.runner.steps << [&](QDialog *d) {
                seen = d->windowTitle();
                return int(QDialog::Rejected);
            };
            QTest::keyClick(u->DBGrid1, Qt::Key(key));
            u->hide();
            // A dialog shown, or (F4) the question asked and answered no.
            QCOMPARE(seen.isEmpty() ? w.prompter.texts().value(0) : seen, shown);
        }));
        QCOMPARE(serverState(*dm, "t_office"), QStringLiteral("true tabel_office,tabel_person"));
    }

    // A database without the server's roles (the shared user and the words): no item.
    void hiddenWithoutServerRights() {
        TestDb shared(TestDb::Shared);
        Workstation w;
        QVERIFY(w.start(shared, "sys"));
        QVERIFY(w.logIn(TABEL_SERVICE_CODE1, [&] {
            QVERIFY(MainWindow::menuEnabled(w.main()->N2));
            QVERIFY(w.main()->N1->isVisible());
            QVERIFY(!w.main()->N28->isVisible());
        }));
    }
};

QTEST_MAIN(TstUsersWindow)
#include "tst_users_window.moc"
