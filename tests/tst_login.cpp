// Login: the words select the access role, which decides what the main window leaves enabled.
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "core/access_role.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"

namespace {

// What the role leaves enabled, in a fixed order: Добавить, Изменить, Удалить, shift buttons,
// Выходной, Обновить, grid, date picker, Справочники, the timesheets of Табель, and the
// always-enabled rest.
QString enabledMap(MainWindow *f) {
    const auto b = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    QString s;
    s += b(f->Button1->isEnabled());
    s += b(f->Button2->isEnabled());
    s += b(f->Button3->isEnabled());
    s += b(f->RadioButton1->isEnabled() && f->RadioButton4->isEnabled());
    s += b(f->CBox1->isEnabled());
    s += b(f->Button8->isEnabled());
    s += b(f->DBGrid2->isEnabled());
    s += b(f->DateT->isEnabled());
    s += b(MainWindow::menuEnabled(f->N2));
    s += b(MainWindow::menuEnabled(f->N11) && f->N9->isEnabled());
    s += b(f->Button5->isEnabled() && f->Button6->isEnabled() && f->Button7->isEnabled() &&
           f->Button4->isEnabled() && MainWindow::menuEnabled(f->N7));
    return s;
}

}  // namespace

class TstLogin : public DbTest {
    Q_OBJECT

private slots:
    void initTestCase() { createDatabase(); }

    void roles_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("enabled");
        QTest::newRow("office") << TABEL_ROLE_OFFICE << int(AccessRole::Office) << "00000000001";
        QTest::newRow("foreman") << TABEL_ROLE_FOREMAN << int(AccessRole::Foreman) << "10011111001";
        QTest::newRow("foreman with blanks")
            << "  " TABEL_ROLE_FOREMAN " " << int(AccessRole::Foreman) << "10011111001";
        QTest::newRow("storekeeper")
            << TABEL_ROLE_STOREKEEPER << int(AccessRole::Storekeeper) << "00011111001";
        QTest::newRow("service code 1")
            << TABEL_SERVICE_CODE1 << int(AccessRole::Service) << "11111111111";
        QTest::newRow("service code 2")
            << TABEL_SERVICE_CODE2 << int(AccessRole::Service) << "11111111111";
    }
    void roles() {
        QFETCH(QString, word);
        QFETCH(int, role);
        QFETCH(QString, enabled);
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        MainWindow *f = forms.Form1.get();
        QString seenWhileShown;
        bool crewAsAdding = false;
        runner.steps << [&](QDialog *d) {
            seenWhileShown = enabledMap(f);
            // "Групповой ввод" goes with "Добавить": the roles that add positions add crews.
            crewAsAdding = f->Button9->isEnabled() == f->Button1->isEnabled();
            return d == f ? int(QDialog::Accepted) : -1;
        };
        forms.Form23->Edit1->setText(word);
        forms.Form23->onLogIn();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(runner.ran, QList<QDialog *>{f});
        QCOMPARE(seenWhileShown, enabled);
        QVERIFY(crewAsAdding);
        QCOMPARE(int(currentRole()), role);
        QCOMPARE(f->RoleWord, word.trimmed());
        QCOMPARE(f->CurrentShift, 1);
        for (int s = 1; s <= 4; ++s)
            QCOMPARE(forms.DataModule6->smenaQuery(s)->param("ok").toString(),
                     QStringLiteral("ta"));
        // Closing the main window closed the login dialog.
        QVERIFY(!forms.Form23->isVisible());
        // The server holds the rights: the connection acts in the word's role alone.
        QCOMPARE(sessionValue(*forms.DataModule6, "select current_user").toString(),
                 serverRoleName(AccessRole(role)));
    }

    // A person's login holds some roles: a word of another role is refused with a message that
    // names both, nothing is applied; the word of a role held logs in, and the server then
    // refuses what that role may not do.
    void wordOfRoleNotHeld() {
        setCurrentRole(AccessRole::None);
        const QByteArray user = qgetenv("PGUSER");
        qputenv("PGUSER", "t_foreman");
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        const bool started = startProgram({db->name(), db->host()}, forms);
        qputenv("PGUSER", user);
        QVERIFY(started);
        MainWindow *f = forms.Form1.get();
        for (const char *w : {TABEL_ROLE_OFFICE, TABEL_SERVICE_CODE1}) {
            p.clear();
            forms.Form23->Edit1->setText(w);
            forms.Form23->onLogIn();
            QCOMPARE(p.texts().size(), 1);
            QVERIFY2(p.texts()[0].startsWith("Пользователю базы данных «t_foreman» не дана роль «"),
                     qPrintable(p.texts()[0]));
            QVERIFY(runner.ran.isEmpty());
            QVERIFY(!MainWindow::menuEnabled(f->N11));
            QCOMPARE(currentRole(), AccessRole::None);
        }
        p.clear();
        QStringList allowed;
        runner.steps << [&](QDialog *) {
            // The foreman neither confirms nor deletes journal rows, whatever the workstation.
            for (const char *sql : {"update accounts_dep.smena set ok='ok' where false",
                                    "delete from accounts_dep.smena where false",
                                    "delete from accounts_dep.closed_month where false"}) {
                try {
                    sessionExec(*forms.DataModule6, sql);
                    allowed << sql;
                } catch (const DbError &) {
                }
            }
            return int(QDialog::Accepted);
        };
        forms.Form23->Edit1->setText(TABEL_ROLE_FOREMAN);
        forms.Form23->onLogIn();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(runner.ran.size(), 1);
        QCOMPARE(currentRole(), AccessRole::Foreman);
        QCOMPARE(allowed, QStringList());
        QCOMPARE(sessionValue(*forms.DataModule6, "select current_user").toString(),
                 QStringLiteral("tabel_foreman"));
    }

    // A database where the roles were never enabled works as it always did: the shared user,
    // the word alone deciding.
    void sharedUserDatabase() {
        TestDb shared(TestDb::Shared);
        const QByteArray user = qgetenv("PGUSER");
        qputenv("PGUSER", "sys");
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        const bool started = startProgram({shared.name(), shared.host()}, forms);
        qputenv("PGUSER", user);
        QVERIFY(started);
        runner.steps << [&](QDialog *) { return int(QDialog::Accepted); };
        forms.Form23->Edit1->setText(TABEL_ROLE_STOREKEEPER);
        forms.Form23->onLogIn();
        QVERIFY(p.shown.isEmpty());
        QCOMPARE(currentRole(), AccessRole::Storekeeper);
        QCOMPARE(sessionValue(*forms.DataModule6, "select current_user").toString(),
                 QStringLiteral("sys"));
    }

    // A wrong word is refused and leaves "Табель" off; a code typed next logs in with it on.
    void wrongWordThenCode() {
        ScriptedPrompter p;
        ScriptedRunner runner;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        MainWindow *f = forms.Form1.get();
        for (const QString &w :
             {QString(TABEL_ROLE_FOREMAN)
                  .replace(0, 1, QString(TABEL_ROLE_FOREMAN).left(1).toUpper()),
              QString(), QStringLiteral("x'; drop table accounts_dep.smena; --")}) {
            p.clear();
            forms.Form23->Edit1->setText(w);
            forms.Form23->onLogIn();
            QCOMPARE(p.texts(), QStringList{"Введены неверные данные."});
            QCOMPARE(p.shown[0].caption, QStringLiteral("Ошибка"));
            QVERIFY(runner.ran.isEmpty());
            QVERIFY(!MainWindow::menuEnabled(f->N11));
            QCOMPARE(f->RoleWord, w.trimmed());
        }
        forms.Form23->Edit1->setText(TABEL_SERVICE_CODE2);
        QString seen;
        runner.steps << [&](QDialog *) {
            seen = enabledMap(f);
            return int(QDialog::Accepted);
        };
        forms.Form23->onLogIn();
        QCOMPARE(seen, QStringLiteral("11111111111"));
        QCOMPARE(
            sqlValue(*forms.DataModule6, "select count(*) from accounts_dep.smena").toInt() >= 0,
            true);
    }

    // The main window's keys do what their controls do, and nothing where the role has the
    // control off. Keys in order: Insert, F2, Enter on a row, F9, Delete, Space on a row, F5,
    // Ctrl+2, Ctrl+D.
    void keysFollowTheRole_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("effects");
        QTest::newRow("service") << TABEL_SERVICE_CODE2
                                 << QStringList{"add",     "change",  "change", "copy", "ask",
                                                "confirm", "refresh", "shift",  "date"};
        QTest::newRow("foreman") << TABEL_ROLE_FOREMAN
                                 << QStringList{"add", "-",       "-",     "copy", "-",
                                                "-",   "refresh", "shift", "date"};
        QTest::newRow("storekeeper")
            << TABEL_ROLE_STOREKEEPER
            << QStringList{"-", "-", "-", "-", "-", "confirm", "refresh", "shift", "date"};
        QTest::newRow("office") << TABEL_ROLE_OFFICE
                                << QStringList{"-", "-", "-", "-", "-", "-", "-", "-", "-"};
    }
    void keysFollowTheRole() {
        QFETCH(QString, word);
        QFETCH(QStringList, effects);
        ScriptedPrompter p;
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        MainWindow *f = forms.Form1.get();
        TDataModule6 &dm = *forms.DataModule6;
        const QDate day = QDate::currentDate();  // the office role sees today only
        int product = 0;
        const int op = fixture::operation(dm, "Ключ " + word, 2, &product);
        const int worker = fixture::worker(dm, "Клавишин " + word);
        const int id = fixture::journalRow(dm, {worker, product, op, day, 1, 8});
        {
            ScriptedRunner runner;
            runner.steps << [](QDialog *) { return int(QDialog::Accepted); };
            forms.Form23->Edit1->setText(word);
            forms.Form23->onLogIn();
        }
        QList<int> modes;
        f->openPosition = [&](int mode) { modes << mode; };
        f->today = [day] { return day; };
        f->show();
        QApplication::setActiveWindow(f);
        QVERIFY(QTest::qWaitForWindowActive(f));

        const QList<QPair<int, Qt::KeyboardModifiers>> keys{{Qt::Key_Insert, {}},
                                                            {Qt::Key_F2, {}},
                                                            {Qt::Key_Return, {}},
                                                            {Qt::Key_F9, {}},
                                                            {Qt::Key_Delete, {}},
                                                            {Qt::Key_Space, {}},
                                                            {Qt::Key_F5, {}},
                                                            {Qt::Key_2, Qt::ControlModifier},
                                                            {Qt::Key_D, Qt::ControlModifier}};
        QStringList seen;
        for (const auto &[key, mods] : keys) {
            sqlExec(dm, QString("update accounts_dep.smena set ok='no' where id=%1").arg(id));
            f->RadioButton1->setChecked(true);
            f->onDateChosen();
            QVERIFY(dm.Smena1->Locate("id", id));
            const int before = dm.Smena1->RecordCount();
            modes.clear();
            p.clear();
            int extra = 0;
            if (key == Qt::Key_F5)
                extra = fixture::journalRow(dm, {worker, product, op, day, 1, 1, 2});
            QApplication::setActiveWindow(f);
            f->DBGrid2->setFocus();
            const bool onRow = key == Qt::Key_Return || key == Qt::Key_Space;
            QTest::keyClick(onRow ? static_cast<QWidget *>(f->DBGrid2) : f, Qt::Key(key), mods);

            QStringList did;
            for (int m : modes) did << QStringList{"add", "change", "copy"}.value(m);
            if (!p.shown.isEmpty())
                did << (p.shown[0].text == "Удалить позицию из списка?" ? "ask" : p.shown[0].text);
            if (sqlValue(dm, QString("select ok from accounts_dep.smena where id=%1").arg(id))
                    .toString() == "ok")
                did << "confirm";
            if (dm.Smena1->RecordCount() == before + 1)
                did << "refresh";
            if (f->CurrentShift == 2)
                did << "shift";
            if (f->DateT->calendarWidget()->isVisible()) {
                did << "date";
                f->DateT->calendarWidget()->window()->close();
            }
            seen << (did.isEmpty() ? QStringLiteral("-") : did.join('+'));
            if (extra)
                sqlExec(dm, QString("delete from accounts_dep.smena where id=%1").arg(extra));
        }
        QCOMPARE(seen, effects);
        f->hide();
    }

    void dialogLooks() {
        Forms forms;
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        LoginDialog *l = forms.Form23.get();
        QCOMPARE(l->Edit1->echoMode(), QLineEdit::Password);
        l->Edit1->setText("5829");
        QCOMPARE(l->Edit1->displayText(), QStringLiteral("****"));
        l->Edit1->clear();
        QCOMPARE(l->Button1->text(), QStringLiteral("Вход"));
        QVERIFY(l->Button1->isDefault());
        QCOMPARE(l->Button2->text(), QStringLiteral("Отмена"));
        QCOMPARE(l->Timer1->interval(), 5000);
        QVERIFY(!l->Timer1->isActive());
        QCOMPARE(forms.Form1->windowTitle(), QStringLiteral("Табель"));
        QCOMPARE(forms.Form1->N2->title(), QStringLiteral("Справочники"));
        QCOMPARE(forms.Form1->N11->title(), QStringLiteral("Табель"));
        QCOMPARE(forms.Form1->N21->text(), QStringLiteral("Копия"));
    }
};

QTEST_MAIN(TstLogin)
#include "tst_login.moc"
