// A crew of eight entered by keyboard alone on the demo shop, through the program's own windows
// (main window, crew entry, price list) as a foreman starts them; every key press is counted.
// The same crew the next day with "Как в прошлый раз" is counted on its own.
#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <cstdio>

#include "app/forms.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "data/data_module.h"
#include "production/crew_entry.h"
#include "reference/price_list.h"
#include "support/db_test.h"
#include "support/scripted.h"

namespace {
const int Goal = 45;
const QList<int> Quantities{12, 11, 14, 10, 13, 12, 9, 15};
}  // namespace

class TstCrewKeyboard : public DbTest {
    Q_OBJECT
    int presses = 0;

    // One key pressed where the keyboard is.
    void press(Qt::Key k, const QString &text = QString()) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY2(w, "no widget has the keyboard");
        ++presses;
        QTest::sendKeyEvent(QTest::Press, w, k, text, Qt::NoModifier);
        if (QWidget *now = QApplication::focusWidget())
            QTest::sendKeyEvent(QTest::Release, now, k, text, Qt::NoModifier);
    }
    // A window shown and given the keyboard, as the window manager gives it to a new window.
    static void showActive(QWidget *w) {
        w->show();
        w->raise();
        w->activateWindow();
        QVERIFY2(QTest::qWaitForWindowActive(w), qPrintable(w->objectName()));
    }
    void typeText(const QString &t) {
        for (const QChar c : t) press(Qt::Key(c.toUpper().unicode()), QString(c));
    }
    static QStringList column(TDataModule6 &dm, const QString &sql) {
        DataSet q(QStringLiteral("q"));
        q.setDatabase(dm.ADO_DB);
        q.setSql(sql);
        q.Open();
        QStringList values;
        for (int i = 0; i < q.RecordCount(); ++i) values << q.valueAt(i, 0).toString().trimmed();
        return values;
    }
    // The fewest letters that bring the worker to the top of the workers found (the list in its
    // own order, matched by the beginning of the name as the choosers' search matches).
    static QString prefixFor(const QString &fio, const QStringList &all) {
        for (int k = 1; k <= fio.size(); ++k) {
            const QString p = fio.left(k);
            for (const QString &w : all) {
                if (!w.startsWith(p, Qt::CaseInsensitive))
                    continue;
                if (w == fio)
                    return p;
                break;
            }
        }
        return fio;
    }
    // The shortest piece of the mark found in no other mark (the price list's search).
    static QString searchFor(const QString &mark, const QStringList &marks) {
        for (int len = 1; len <= mark.size(); ++len)
            for (int at = mark.size() - len; at >= 0; --at) {
                const QString piece = mark.mid(at, len);
                bool unique = true;
                for (const QString &m : marks)
                    unique = unique && (m == mark || !m.contains(piece, Qt::CaseInsensitive));
                if (unique)
                    return piece;
            }
        return mark;
    }

private slots:
    void initTestCase() {
        // Numbers with the decimal comma, as the program shows them.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        createDatabase();
        QProcess psql;
        psql.start("psql",
                   {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", db->host(), "-U", "sys", "-d",
                    db->name(), "-f", QStringLiteral(TABEL_SOURCE_DIR "/db/demo.sql")});
        QVERIFY(psql.waitForFinished(120000));
        QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
    }

    void crewOfEight() {
        ScriptedPrompter prompter;
        ScriptedRunner runner;
        Forms forms;
        const QByteArray user = qgetenv("PGUSER");
        qputenv("PGUSER", "t_foreman");
        QVERIFY(startProgram({db->name(), db->host()}, forms));
        qputenv("PGUSER", user);
        MainWindow *f = forms.Form1.get();
        CrewEntryDialog *crew = forms.Form139.get();
        PriceList *prices = forms.Form4.get();
        TDataModule6 &dm = *forms.DataModule6;

        // The welders of the demo shop, the welding of "Стол СТ-120".
        const QStringList everyone = column(dm, "select fio from accounts_dep.person order by fio");
        const QStringList welders =
            column(dm,
                   "select fio from accounts_dep.person where s_staffpos_hl='Сварочный участок' "
                   "order by fio");
        QCOMPARE(welders.size(), 8);
        const QString mark = QStringLiteral("Стол СТ-120");
        const int target = column(dm,
                                  "select o.id from accounts_dep.oper o join "
                                  "accounts_dep.izdel g on g.id=o.i_id join "
                                  "accounts_dep.vid_oper v on v.id=o.vid where "
                                  "v.vid='Сварка' and g.marka='Стол СТ-120'")
                               .value(0)
                               .toInt();
        QVERIFY(target > 0);
        const QString search =
            searchFor(mark, column(dm, "select distinct marka from accounts_dep.izdel"));

        int byHand = 0, asLastTime = 0, opening = 0, typing = 0;
        QStringList parts;
        // The price list by keyboard: a piece of the mark, Down to the operation, Enter.
        const auto choosePrice = [&](QDialog *d) {
            if (d != prices)
                return int(QDialog::Rejected);
            showActive(d);
            typeText(search);
            for (int i = 0; i < 40 && dm.Oper->FieldByName("id").toInt() != target; ++i)
                press(Qt::Key_Down);
            press(Qt::Key_Return);
            return d->result();
        };
        // The crew screen: the price list opens by itself; then the lines, F2, Esc.
        const auto enterCrew = [&](bool likeLastTime) {
            return [&, likeLastTime](QDialog *d) {
                if (d != crew)
                    return int(QDialog::Rejected);
                // Shown, it opens the price list at once (the price list's step runs here).
                d->show();
                d->activateWindow();
                QApplication::processEvents();
                showActive(d);
                [&] {
                    QVERIFY2(crew->Edit1->text().contains(QStringLiteral("Сварка")),
                             qPrintable(crew->Edit1->text()));
                    QCOMPARE(QApplication::focusWidget(), crew->DBGrid1);
                }();
                opening = presses;
                if (likeLastTime)
                    press(Qt::Key_F3);
                for (int i = 0; i < 8; ++i) {
                    if (!likeLastTime)
                        typeText(prefixFor(welders[i], everyone));
                    typeText(QString::number(Quantities[i]));
                    if (i < 7)
                        press(Qt::Key_Down);
                }
                typing = presses - opening;
                // A picture of the eight lines for whoever asks for one.
                const QString shot = qEnvironmentVariable("TABEL_CREW_SHOT");
                if (!likeLastTime && !shot.isEmpty()) {
                    QApplication::processEvents();
                    crew->grab().save(shot);
                }
                press(Qt::Key_F2);
                const bool saved = crew->saved();
                press(Qt::Key_Escape);
                return saved ? int(QDialog::Accepted) : int(QDialog::Rejected);
            };
        };

        const QDate first = QDate::currentDate().addDays(1), second = first.addDays(1);
        runner.steps << [&](QDialog *d) {
            if (d != f)
                return int(QDialog::Rejected);
            showActive(f);
            for (const QDate &day : {first, second}) {
                // The journal of the day (not counted: the crew's keys start at F7).
                f->DateT->setDate(day);
                f->onDateChosen();
                showActive(f);
                presses = 0;
                press(Qt::Key_F7);
                (day == first ? byHand : asLastTime) = presses;
                parts << QStringLiteral(
                             "%1 = %2 (F7, the price list) + %3 (the lines) + %4 "
                             "(F2, Esc)")
                             .arg(presses)
                             .arg(opening)
                             .arg(typing)
                             .arg(presses - opening - typing);
            }
            f->hide();
            return int(QDialog::Accepted);
        };
        runner.steps << enterCrew(false) << choosePrice << enterCrew(true) << choosePrice;
        forms.Form23->Edit1->setText(TABEL_ROLE_FOREMAN);
        forms.Form23->onLogIn();
        QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.texts().join('\n')));
        QVERIFY(runner.steps.isEmpty());

        // Eight rows each day, the welders' quantities, the next day's from the crew before.
        for (const QDate &day : {first, second}) {
            const QString rows =
                QStringLiteral(
                    "select string_agg(p.fio || '=' || s.kol_vo || '/' || s.brak, ', ' order by "
                    "p.fio) from accounts_dep.smena s join accounts_dep.person p on p.id=s.w_id "
                    "where s.data='%1' and s.smena=1 and s.o_id=%2")
                    .arg(day.toString("dd.MM.yyyy"))
                    .arg(target);
            QStringList expected;
            for (int i = 0; i < 8; ++i)
                expected << welders[i] + "=" + QString::number(Quantities[i]) + "/0";
            QCOMPARE(column(dm, rows).value(0), expected.join(", "));
        }
        std::printf(
            "Crew of eight by keyboard: %d key presses (goal %d); with \"Как в прошлый "
            "раз\": %d (search \"%s\"): %s\n",
            byHand, Goal, asLastTime, search.toUtf8().constData(),
            parts.join(QStringLiteral("; ")).toUtf8().constData());
        QVERIFY2(byHand <= Goal, qPrintable(QString::number(byHand)));
        QVERIFY(asLastTime < byHand);
    }
};

QTEST_MAIN(TstCrewKeyboard)
#include "tst_crew_keyboard.moc"
