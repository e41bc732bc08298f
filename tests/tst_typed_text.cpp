// Text typed into a one-line field and saved: a control character pasted from another program
// (a NUL, a tab, a line break) is refused with the field named by its caption before any
// statement, in every dialog that saves typed text; clean text of any script is saved as it is.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

#include "app/users_window.h"
#include "data/data_module.h"
#include "data/dataset.h"
#include "data/typed_text.h"
#include "reference/group_dialog.h"
#include "reference/operation_type_dialog.h"
#include "reference/product_dialog.h"
#include "reference/worker_dialog.h"
#include "support/db_test.h"
#include "support/scripted.h"

namespace {
QString with(const QString &before, char16_t c, const QString &after) {
    return before + QChar(c) + after;
}
}  // namespace

class TstTypedText : public DbTest {
    Q_OBJECT

    int rows(const QString &table) {
        return sqlValue(*dm, "select count(*) from " + table).toInt();
    }

private slots:
    void initTestCase() { openDatabase(); }

    void oneLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("clean");
        QTest::newRow("NUL") << with("Иванов", 0, " И.И.") << false;
        QTest::newRow("tab") << with("Иванов", '\t', "И.И.") << false;
        QTest::newRow("line feed") << with("Иванов", '\n', "И.И.") << false;
        QTest::newRow("carriage return") << with("Иванов", '\r', "") << false;
        QTest::newRow("escape") << with("", 0x1b, "[0m") << false;
        QTest::newRow("DEL") << with("Шкаф", 0x7f, "") << false;
        QTest::newRow("next line (C1)") << with("Шкаф", 0x85, "") << false;
        QTest::newRow("line separator") << with("Шкаф", 0x2028, "") << false;
        QTest::newRow("lone surrogate") << with("Шкаф", 0xd83d, "") << false;
        QTest::newRow("Cyrillic, quotes, dash") << "Ёлкин-Оглы Д'Артаньян «Мебель» №5" << true;
        QTest::newRow("accents and an emoji") << "Crème brûlée 🪑" << true;
        QTest::newRow("empty") << QString() << true;
    }
    void oneLine() {
        QFETCH(QString, text);
        QFETCH(bool, clean);
        QCOMPARE(typedtext::isOneLine(text), clean);
        QCOMPARE(typedtext::refusal("ФИО", text),
                 clean ? QString() : QString("Поле «ФИО» содержит недопустимые символы."));
    }

    // Every dialog that saves typed text refuses a NUL in it with its field named, writes
    // nothing and keeps what was typed; the same text without it is saved.
    void dialogsRefuseBeforeAnyStatement() {
        const int group = sqlValue(*dm,
                                   "insert into cmn_classifier.item(s_caption, b_excluded) values "
                                   "('Мебель', 0) returning id")
                              .toInt();
        WorkerDialog worker(dm);
        ProductDialog product(dm);
        OperationTypeDialog type(dm);
        DataSet groups("groups");
        groups.setDatabase(dm->ADO_DB);
        groups.setSql("select * from cmn_classifier.item");
        GroupDialog groupDialog(dm, &groups);
        struct Case {
            const char *caption;
            QLineEdit *field;
            QString table;
            std::function<void()> prepare, save;
        };
        const QList<Case> cases{
            {"ФИО", worker.Edit1, "accounts_dep.person", [&] { worker.Tag = 1; },
             [&] { worker.onSave(); }},
            {"Марка", product.Edit1, "accounts_dep.izdel",
             [&] {
                 product.Tag = 1;
                 product.Edit2->setText("1");
                 product.GroupKey = group;
             },
             [&] { product.onSave(); }},
            {"Операция", type.Edit1, "accounts_dep.vid_oper", [&] { type.Tag = 1; },
             [&] { type.onSave(); }},
            {"Наименование", groupDialog.Edit1, "cmn_classifier.item", [&] { groupDialog.Tag = 1; },
             [&] { groupDialog.onSave(); }},
        };
        for (const Case &c : cases) {
            ScriptedPrompter p;
            c.prepare();
            const int before = rows(c.table);
            const QString pasted = with("Новое", 0, "имя");
            c.field->setText(pasted);
            c.save();
            QCOMPARE(
                p.texts(),
                QStringList{QString("Поле «%1» содержит недопустимые символы.").arg(c.caption)});
            QCOMPARE(p.shown.first().caption, QString("Ошибка"));
            QCOMPARE(rows(c.table), before);
            QCOMPARE(c.field->text(), pasted);
            // A tab or a line break inside is refused alike; at the ends it is trimmed away.
            p.clear();
            c.field->setText(with("Новое", '\t', "имя"));
            c.save();
            QCOMPARE(p.texts().size(), 1);
            QCOMPARE(rows(c.table), before);
            c.field->setText(with(QString(" Новое имя ") + c.caption, '\n', ""));
            c.save();
            QVERIFY2(p.texts().size() == 1, qPrintable(p.texts().join('|')));
            QCOMPARE(rows(c.table), before + 1);
        }
    }

    // A password with a NUL in it would be cut short where libpq reads it: refused.
    void passwordOfAPersonLogin() {
        ScriptedPrompter p;
        PersonLoginDialog d;
        int saves = 0;
        d.save = [&saves] { ++saves; };
        d.prepare(PersonLoginDialog::Add, QString(), {});
        d.Edit1->setText("ivanov");
        d.CBox1->setChecked(true);
        const QString password = with("секрет", 0, "хвост");
        d.Edit2->setText(password);
        d.Edit3->setText(password);
        d.onSave();
        QCOMPARE(p.texts(), QStringList{"Поле «Пароль» содержит недопустимые символы."});
        QCOMPARE(saves, 0);
        d.Edit2->setText("секрет хвост");
        d.Edit3->setText("секрет хвост");
        d.onSave();
        QCOMPARE(saves, 1);
    }
};

QTEST_MAIN(TstTypedText)
#include "tst_typed_text.moc"
