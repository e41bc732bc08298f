// The server goes away and comes back while the program runs: one clear message, what was typed
// stays in the dialog, and the next action connects again by itself. The test stops and starts
// the test server itself, so it runs alone.
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "data/data_module.h"
#include "data/db_error.h"
#include "production/position_dialog.h"
#include "rules/production/position_writer.h"
#include "support/db_test.h"
#include "support/fixtures.h"
#include "support/scripted.h"

namespace {

const QDate Day(2026, 11, 20);

void server(const char *command) {
    const QString pg = QStringLiteral(TABEL_SOURCE_DIR "/scripts/pg");
    QCOMPARE(QProcess::execute(QStringLiteral("bash"), {pg, QLatin1String(command),
                                                        qEnvironmentVariable("TABEL_TEST_HOST")}),
             0);
}

}  // namespace

class TstReconnect : public DbTest {
    Q_OBJECT
    int product = 0, op = 0, worker = 0;

    int rows() {
        return sqlValue(
                   *dm,
                   QString("select count(*) from accounts_dep.smena where w_id=%1").arg(worker))
            .toInt();
    }

private slots:
    void initTestCase() {
        openDatabase();
        const int type = sqlValue(*dm,
                                  "insert into accounts_dep.vid_oper(vid) values ('Сборка') "
                                  "returning id")
                             .toInt();
        op = fixture::operation(*dm, "Тумба", type, &product);
        worker = fixture::worker(*dm, "Иванов И.И.");
    }

    // A restart between two actions is not even noticed: the next statement connects again.
    void restartBetweenActions() {
        QCOMPARE(dm->lookup("select 1 as v", "v").toInt(), 1);
        server("stop");
        server("start");
        QCOMPARE(dm->lookup("select 2 as v", "v").toInt(), 2);
        server("stop");
        server("start");
        PositionRecord r{worker, product, op, Decimal(10), 2, 0, 1, Day, 1, 0};
        QVERIFY(writePosition(*dm, r).has_value());
        QCOMPARE(rows(), 1);
    }

    // With the server away "Запись" says so once, in the system's words, and keeps what was
    // typed; with the server back the same press saves.
    void serverAwayThenBack() {
        ScriptedPrompter p;
        PositionDialog dlg(dm);
        dlg.choosers.worker = [this] {
            return std::optional<ChosenWorker>({worker, "Иванов И.И."});
        };
        dlg.choosers.operation = [this](const JournalContext &, int) {
            return std::optional<PositionOperation>(
                {product, op, Decimal(10), Decimal(10), "Тумба; Сборка; Готовая продукция"});
        };
        DataSet *journal = dm->smenaQuery(2);
        journal->Close();
        journal->setParam("data", Day);
        journal->setParam("ok", "ta");
        journal->Open();
        dlg.prepareAdd({journal, Day, 2, false});
        dlg.onChooseWorker();
        dlg.onChooseOperation();
        dlg.Edit3->setText("7");
        dlg.Edit6->setText("3");

        server("stop");
        dlg.Button1->click();
        QCOMPARE(p.texts(), QStringList{ConnectionLost::text()});
        QCOMPARE(dlg.Edit3->text(), QStringLiteral("7"));
        QVERIFY(dlg.Button1->isEnabled());

        server("start");
        p.clear();
        dlg.Button1->click();
        QCOMPARE(p.texts(), QStringList());
        QCOMPARE(rows(), 2);
        QCOMPARE(fixture::shiftCell(*dm, worker, 2, Day).toInt(), 3);
        QCOMPARE(journal->RecordCount(), 1);
    }
};

QTEST_MAIN(TstReconnect)
#include "tst_reconnect.moc"
