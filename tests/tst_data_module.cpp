// The data module against the real database: shared queries, the two helpers, data sets,
// transactions, and typed text that must stay text.
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <bit>

#include "data/data_module.h"
#include "data/db_error.h"
#include "data/row_store.h"
#include "data/transaction.h"
#include "output/banded_report.h"
#include "support/db_test.h"
#include "support/scripted.h"

class TstDataModule : public DbTest {
    Q_OBJECT

private slots:
    void initTestCase() { openDatabase(); }

    void toDbDecimal_data() {
        QTest::addColumn<QString>("delim");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("comma to point") << "."
                                        << "12,5"
                                        << "12.5";
        QTest::newRow("point to comma") << ","
                                        << "12.5"
                                        << "12,5";
        QTest::newRow("only first comma") << "."
                                          << "1,2,3"
                                          << "1.2,3";
        QTest::newRow("no separator") << ","
                                      << "7"
                                      << "7";
        QTest::newRow("empty delim falls back to point") << ""
                                                         << "12,5"
                                                         << "12.5";
    }
    void toDbDecimal() {
        QFETCH(QString, delim);
        QFETCH(QString, in);
        QFETCH(QString, out);
        dm->DecimalDelim = delim;
        QCOMPARE(dm->ToDbDecimal(in), out);
        if (delim.isEmpty())
            QCOMPARE(dm->DecimalDelim, QStringLiteral("."));
    }

    // Every shared query runs unchanged against the schema.
    void sharedQueriesOpen() {
        for (DataSet *q : {dm->Workers, dm->Izdel, dm->Oper, dm->Vid_oper}) {
            q->Open();
            QVERIFY2(q->Active(), qPrintable(q->objectName()));
            q->Close();
        }
        for (int s = 1; s <= 4; ++s) {
            DataSet *q = dm->smenaQuery(s);
            q->setParam("data", QDate(2026, 12, 1));
            q->setParam("ok", "ta");
            q->Open();
            QCOMPARE(q->fieldIndex("summa") >= 0, true);
            q->Close();
        }
        for (DataSet *q : {dm->H_Tabel_1, dm->H_Tabel_2, dm->H_Tabel_3}) {
            q->setParam("mnth", 12);
            q->setParam("yea", 2026);
            q->setParam("date1", QDate(2026, 12, 1));
            q->setParam("date2", QDate(2027, 1, 1));
            q->Open();
            QVERIFY(q->fieldIndex("average_price") >= 0);
            q->Close();
        }
        QCOMPARE(dm->smenaQuery(0), dm->Smena1);
        QCOMPARE(dm->smenaQuery(5), dm->Smena1);
        QCOMPARE(dm->smenaQuery(3), dm->Smena3);
    }

    // The operation commands write through their parameters; the shown price follows.
    void operationCommands() {
        sqlExec(*dm,
                "insert into cmn_classifier.item(id, s_caption, id_level, b_excluded) values "
                "(900001, 'Группа', 2, 0)");
        sqlExec(*dm,
                "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, "
                "massa, id_class_item) values (900002, 'Изделие-Т', '', 6, 0, 900001)");
        dm->Oper_ins->setParam("oper_vid", 2);
        dm->Oper_ins->setParam("naimen", 0);
        dm->Oper_ins->setParam("i_id", 900002);
        QCOMPARE(dm->Oper_ins->ExecSQL(), 1);
        const int id =
            sqlValue(*dm, "select max(id) from accounts_dep.oper where i_id=900002").toInt();
        sqlExec(
            *dm,
            QString(
                "insert into accounts_dep.norm(o_id, norma, prize, price) values (%1, 10, 0, 2.5)")
                .arg(id));
        dm->Oper_ed->setParam("oper_vid", 3);
        dm->Oper_ed->setParam("naimen", 1);
        dm->Oper_ed->setParam("i_id", 900002);
        dm->Oper_ed->setParam("cena_new", "12.5");
        dm->Oper_ed->setParam("id", id);
        QCOMPARE(dm->Oper_ed->ExecSQL(), 1);
        dm->Oper->Open();
        QVERIFY(dm->Oper->Locate("id", id));
        QCOMPARE(dm->Oper->FieldByName("nmn").toString(), QStringLiteral("Заготовки"));
        QCOMPARE(dm->Oper->FieldByName("cena").toString(), QStringLiteral("2.5"));
        dm->Oper->Close();
        dm->Oper_del->setParam("id", id);
        QCOMPARE(dm->Oper_del->ExecSQL(), 1);
    }

    // A quote, a backslash or a semicolon typed by a user reaches the database as text.
    void typedTextStaysText() {
        const QString nasty = QStringLiteral("O'Brien\\; drop table accounts_dep.person; --");
        DataSet ins("ins");
        ins.setDatabase(dm->ADO_DB);
        ins.setSql("insert into accounts_dep.person(fio, s_staffpos_hl) values (:fio, :pos)");
        ins.setParam("fio", nasty);
        ins.setParam("pos", "x");
        QCOMPARE(ins.ExecSQL(), 1);
        QCOMPARE(
            sqlValue(*dm, "select count(*) from accounts_dep.person where fio like 'O''Brien%'")
                .toInt(),
            1);
        dm->Workers->Open();
        QVERIFY(dm->Workers->Locate("fio", nasty));
        dm->Workers->Close();
    }

    void dataSetCursorAndFilter() {
        DataSet ds("ds");
        ds.setDatabase(dm->ADO_DB);
        ds.setSql(
            "select * from (values (1, 'Иванов'), (2, 'Ильин'), (3, 'Петров'), (4, 'ив%')) v(id, "
            "fio) order by id");
        QVERIFY(ds.IsEmpty());
        QCOMPARE(ds.RecNo(), 0);
        ds.Open();
        QCOMPARE(ds.RecordCount(), 4);
        QCOMPARE(ds.RecNo(), 1);
        ds.MoveBy(10);
        QCOMPARE(ds.RecNo(), 4);
        QVERIFY(ds.Eof());
        ds.setFilterStartsWith("fio", "ИВ");
        QCOMPARE(ds.RecordCount(), 2);
        QCOMPARE(ds.FieldByName("ID").toInt(), 1);
        ds.setFilterStartsWith("fio", "ив%");  // a percent sign is just a character
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.FieldByName("id").toInt(), 4);
        ds.setFilterContains("fio", "ов");
        QCOMPARE(ds.RecordCount(), 2);
        ds.clearFilter();
        QCOMPARE(ds.RecordCount(), 4);
        QVERIFY(ds.Locate("fio", "Петров"));
        QCOMPARE(ds.RecNo(), 3);
    }

    // A data set opened on another's rows shows those rows alone: its filter, cursor and
    // raw numbers stay within them, the source closing leaves them shown, a report takes
    // only them, and opened again it runs its own statement.
    void openOnRowsOfAnother() {
        DataSet all("all"), part("part");
        for (DataSet *d : {&all, &part}) d->setDatabase(dm->ADO_DB);
        all.setSql(
            "select * from (values (1, 'Иванов', 1), (2, 'Ильин', 2), (3, 'Игнатов', 1), "
            "(4, 'Петров', 1)) v(id, fio, tab) order by id");
        part.setSql("select 9 as id, 'Сидоров' as fio, 2 as tab");
        all.Open();
        QSignalSpy changed(&part, &DataSet::rowsChanged);
        part.OpenOn(all, {0, 2, 3});
        all.Close();
        QVERIFY(part.Active());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(part.RecordCount(), 3);
        QCOMPARE(part.fieldNames(), QStringList({"id", "fio", "tab"}));
        part.Last();
        QCOMPARE(part.FieldByName("FIO").toString(), QString("Петров"));
        part.setFilterStartsWith("fio", "И");  // Ильин is not among its rows
        QCOMPARE(part.RecordCount(), 2);
        QCOMPARE(part.value(1, "id").toInt(), 3);
        const report::Rows printed = report::Rows::fromDataSet(part);
        QCOMPARE(printed.count(), 2);
        part.clearFilter();
        QCOMPARE(part.RecordCount(), 3);
        part.Reopen();
        QCOMPARE(part.RecordCount(), 1);
        QCOMPARE(part.FieldByName("fio").toString(), QString("Сидоров"));
    }

    // A remembered row number past the end of a shortened list lands on the last row.
    void reopenKeepsRecordNumber() {
        sessionExec(*dm, "create temp table tmp_rows(id int)");
        sessionExec(*dm, "insert into tmp_rows select generate_series(1, 5)");
        DataSet ds("ds");
        ds.setDatabase(dm->ADO_DB);
        ds.setSql("select id from tmp_rows order by id");
        ds.Open();
        ds.setRecNo(3);
        ds.Reopen();
        QCOMPARE(ds.RecNo(), 3);
        ds.setRecNo(5);
        sessionExec(*dm, "delete from tmp_rows where id >= 4");
        ds.Reopen();
        QCOMPARE(ds.RecNo(), 3);
        sessionExec(*dm, "delete from tmp_rows");
        ds.Reopen();
        QCOMPARE(ds.RecNo(), 0);
    }

    // A data set gives back every value as the driver read it: of the same type, null where it
    // was null, with the same text, also where a value comes again, where a column holds more
    // different numbers than it lists, and in rows read after the store has grown. A report's
    // rows taken from it stay as they were when the data set opens again, and rows appended to
    // them leave the data set's alone.
    void dataSetKeepsValuesAsRead() {
        const QString sql = QStringLiteral(R"(select g,
  case when g % 7 = 0 then null else g end::int4 as i,
  case when g % 5 = 0 then null else g * 10000000000000000 end::int8 as big,
  (g % 3)::int2 as small,
  case when g <= 100 then 1000 + g / 8.0 else case g % 9 when 0 then null
    when 1 then -0.50 when 2 then 0.5 when 3 then 100 when 4 then 1.000
    when 5 then 12345678901234567890.5 when 6 then 'NaN' when 7 then -1234567890123456
    else g / 8.0 end end::numeric as n,
  case when g <= 100 then 'имя ' || g else case g % 12 when 0 then null when 1 then ''
    when 2 then '007' when 3 then '12.50' when 4 then repeat('долгий текст ', 6) || g
    when 5 then '-0' when 6 then '-0.00' when 7 then '1.' when 8 then '.5' when 9 then '+5'
    when 10 then '1e5' else 'Иванов' end end as t,
  case when g % 4 = 0 then null else date '2026-11-01' + g % 40 end as d,
  case when g % 6 = 0 then null else timestamp '2026-11-01 08:00' + g * interval '1 min'
    end as ts,
  case g % 5 when 0 then null when 1 then -0.0 else g / 3.0 end::float8 as f,
  case when g % 10 = 0 then null else g % 2 = 0 end as flag,
  case when g % 8 = 0 then null when g % 8 = 1 then '' else 'Цвет ' || (g % 5) end::varchar(20)
    as v,
  case when g % 11 = 0 then null else (g % 4)::text end::char(3) as c,
  (-g)::int2 as neg,
  case g % 9 when 0 then null when 1 then 'NaN' when 2 then 'Infinity' when 3 then '-Infinity'
    when 4 then 5e-324 when 5 then 1e300 when 6 then 0.1 else g / 7.0 end::float8 as f8,
  case when g % 10 = 0 then null else g / 3.0 end::float4 as f4,
  case when g % 13 = 0 then null when g % 50 = 1 then 'infinity' when g % 50 = 2 then
    '0044-03-15 BC' when g % 50 = 3 then '9999-12-31' else date '2026-11-01' + g / 30 end::date
    as dr,
  case g % 6 when 0 then null when 1 then 2305843009213693951 when 2 then 2305843009213693952
    when 3 then -g else g % 50 end::int8 as bigs
from generate_series(1, 600) g order by g)");
        QSqlQuery q(dm->ADO_DB);
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        QVERIFY(q.exec(sql));
        QList<QVariantList> read;
        while (q.next()) {
            QVariantList row;
            for (int f = 0; f < q.record().count(); ++f) row << q.value(f);
            read << row;
        }
        // Floats the same to the bit (a NaN is no float's equal, -0 is 0's).
        const auto equal = [](const QVariant &v, const QVariant &w) {
            if (v.typeId() == QMetaType::Double && w.typeId() == QMetaType::Double)
                return std::bit_cast<quint64>(v.toDouble()) == std::bit_cast<quint64>(w.toDouble());
            return v == w && v.toString() == w.toString();
        };
        const auto same = [&](const QVariant &v, const QVariant &w, const QString &where) {
            QVERIFY2(
                v.typeId() == w.typeId() && v.isNull() == w.isNull() && (v.isNull() || equal(v, w)),
                qPrintable(where + ": " + v.toString() + " / " + w.toString()));
        };
        // Read through the driver, and straight from the server's result.
        for (const bool direct : {true, false}) {
            DataSet ds("values");
            ds.setDatabase(dm->ADO_DB);
            ds.setDirectRead(direct);
            ds.setSql(sql);
            ds.Open();
            QCOMPARE(ds.RecordCount(), 600);
            const QStringList fields = ds.fieldNames();
            for (int r = 0; r < 600; ++r)
                for (int f = 0; f < fields.size(); ++f)
                    same(ds.value(r, fields[f]), read[r][f],
                         QStringLiteral("%1 %2 %3").arg(fields[f]).arg(r).arg(direct));
            // Cells of a field under one key hold one value (what fitting a grid relies on).
            int repeats = 0;
            for (int f = 0; f < fields.size(); ++f) {
                QHash<quint64, int> first;
                for (int r = 0; r < 600; ++r) {
                    const quint64 key = ds.valueKey(r, f);
                    QVERIFY(key != RowStore::NoKey);
                    if (const auto it = first.constFind(key); it != first.cend()) {
                        ++repeats;
                        same(ds.value(r, fields[f]), ds.value(*it, fields[f]),
                             QStringLiteral("key of %1 %2").arg(fields[f]).arg(r));
                    } else {
                        first.insert(key, r);
                    }
                }
            }
            QVERIFY(repeats > 1000);
            QCOMPARE(ds.valueKey(600, 0), RowStore::NoKey);
        }
        DataSet ds("values");
        ds.setDatabase(dm->ADO_DB);
        ds.setSql(sql);
        ds.Open();
        const QStringList fields = ds.fieldNames();

        ds.setFilter([](const DataSet &d, int row) { return d.rawValue(row, "g").toInt() > 590; });
        report::Rows rows = report::Rows::fromDataSet(ds);
        QCOMPARE(rows.count(), 10);
        rows.append({601, QVariant(), QVariant(), QVariant(), QStringLiteral("7.25"),
                     QStringLiteral("новый")});
        QCOMPARE(ds.rawRowCount(), 600);
        ds.Close();
        ds.setSql("select 1 as g, 'другой' as t");
        ds.clearFilter();
        ds.Open();
        QCOMPARE(ds.RecordCount(), 1);
        QCOMPARE(ds.value(0, "t").toString(), QStringLiteral("другой"));
        QCOMPARE(rows.count(), 11);
        for (int r = 0; r < 10; ++r)
            for (const QString &f : fields)
                same(rows.value(r, f), read[590 + r][fields.indexOf(f)], f);
        QCOMPARE(rows.value(10, "g").toInt(), 601);
        QCOMPARE(rows.value(10, "n").toString(), QStringLiteral("7.25"));
        QCOMPARE(rows.value(10, "t").toString(), QStringLiteral("новый"));
        QVERIFY(!rows.value(10, "flag").isValid());
    }

    // A parameterised query run again is prepared once and runs with its new values, also after
    // a run that failed on its values; a new text prepares afresh; the data set's end frees it.
    void preparedStatementsAreKept() {
        const auto prepared = [&] {
            return sessionValue(*dm, "select count(*) from pg_prepared_statements").toInt();
        };
        const int before = prepared();
        {
            DataSet ds("kept");
            ds.setDatabase(dm->ADO_DB);
            ds.setSql("select :v::integer * 2 as x");
            for (int v : {1, 2, 3}) {
                ds.setParam("v", v);
                ds.Open();
                QCOMPARE(ds.FieldByName("x").toInt(), v * 2);
                ds.Close();
            }
            QCOMPARE(prepared(), before + 1);
            ds.setParam("v", "x");  // fails on the server
            QVERIFY_THROWS_EXCEPTION(DbError, ds.Open());
            ds.setParam("v", 5);
            ds.setSql("select :v::integer + 1 as x");
            ds.Open();
            QCOMPARE(ds.FieldByName("x").toInt(), 6);
            QCOMPARE(prepared(), before + 1);
        }
        QCOMPARE(prepared(), before);
    }

    // A statement planned once runs with the session's generic plans; the next statement
    // planned for its values switches back, also inside a transaction, and after that
    // transaction rolled back (taking the switch with it) it is switched again.
    void planningFollowsTheStatement() {
        const auto mode = [&] { return sessionValue(*dm, "show plan_cache_mode").toString(); };
        DataSet once("once"), each("each");
        for (DataSet *d : {&once, &each}) {
            d->setDatabase(dm->ADO_DB);
            d->setSql("select :v::integer + 1 as x");
            d->setParam("v", 1);
        }
        once.setPlannedOnce(true);
        const auto run = [](DataSet &d) {
            d.Close();
            d.Open();
            QCOMPARE(d.FieldByName("x").toInt(), 2);
        };
        run(once);
        QCOMPARE(mode(), QString("force_generic_plan"));
        run(each);
        QCOMPARE(mode(), QString("force_custom_plan"));
        run(once);
        {
            Transaction tx(dm->ADO_DB);
            run(once);  // inside a transaction every statement is planned for its values
            QCOMPARE(mode(), QString("force_custom_plan"));
        }
        QCOMPARE(mode(), QString("force_generic_plan"));
        run(each);
        QCOMPARE(mode(), QString("force_custom_plan"));
    }

    void transactionRollsBackUnlessCommitted() {
        sessionExec(*dm, "create temp table tmp_tx(id int)");
        {
            Transaction tx(dm->ADO_DB);
            sessionExec(*dm, "insert into tmp_tx values (1)");
            tx.lock("tmp", {1, "a"});
        }
        QCOMPARE(sessionValue(*dm, "select count(*) from tmp_tx").toInt(), 0);
        {
            Transaction tx(dm->ADO_DB);
            {
                Transaction inner(dm->ADO_DB);  // joins the outer one
                sessionExec(*dm, "insert into tmp_tx values (2)");
                inner.commit();
            }
            sessionExec(*dm, "insert into tmp_tx values (3)");
            tx.commit();
        }
        QCOMPARE(sessionValue(*dm, "select count(*) from tmp_tx").toInt(), 2);
    }

    void errorsCarryServerMessageAndStatement() {
        DataSet ds("bad");
        ds.setDatabase(dm->ADO_DB);
        ds.setSql("select * from accounts_dep.no_such_table");
        try {
            ds.Open();
            QFAIL("no error");
        } catch (const DbError &e) {
            QVERIFY(e.message().contains("no_such_table"));
            QCOMPARE(e.statement(), QStringLiteral("select * from accounts_dep.no_such_table"));
        }
        QVERIFY(!ds.Active());
    }
};

QTEST_GUILESS_MAIN(TstDataModule)
#include "tst_data_module.moc"
