/*
 * Inserts the shop records that tests build on through the given data module, each returning the
 * new row's id. These are a person, a classifier group with a product and an operation, a journal
 * row, and a read of a timesheet day cell. An operation's id and its product's id feed the fields
 * of a Row.
 */
#include "support/fixtures.h"

#include <QVariant>

#include "data/data_module.h"
#include "data/db_error.h"
#include "support/test_db.h"

namespace fixture {

// The person gets a fixed staff position. The id comes back through the insert's returning clause.
int worker(TDataModule6 &dm, const QString &fio) {
    DataSet ins(QStringLiteral("ins"));
    ins.setDatabase(dm.ADO_DB);
    ins.setSql(QStringLiteral(
        "insert into accounts_dep.person(fio, s_staffpos_hl) values (:fio, 'Цех') returning id"));
    ins.setParam(QStringLiteral("fio"), fio);
    ins.Open();
    return ins.FieldByName(QStringLiteral("id")).toInt();
}

// Each call inserts a new classifier group, so every product sits in a group of its own. The
// product's mark is its caption, and the group id is cast to integer in the SQL.
int operation(TDataModule6 &dm, const QString &mark, int type, int *productId) {
    const int group =
        sqlValue(dm,
                 QStringLiteral("insert into cmn_classifier.item(s_caption, id_level, b_excluded) "
                                "values ('Группа', 2, 0) returning id"))
            .toInt();
    DataSet ins(QStringLiteral("ins"));
    ins.setDatabase(dm.ADO_DB);
    ins.setSql(QStringLiteral(
        "insert into cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, "
        "id_class_item) values (:mark, '', 6, 0, :g::integer) returning id"));
    ins.setParam(QStringLiteral("mark"), mark);
    ins.setParam(QStringLiteral("g"), group);
    ins.Open();
    const int product = ins.FieldByName(QStringLiteral("id")).toInt();
    if (productId)
        *productId = product;
    // The operation takes the given type and the new product. Its norm row is then added with
    // norma 10 and price 10.
    const int op = sqlValue(dm, QStringLiteral("insert into accounts_dep.oper(vid, naimen, i_id, "
                                               "cena_new) values (%1, 0, %2, 0) returning id")
                                    .arg(type)
                                    .arg(product))
                       .toInt();
    sqlExec(dm, QStringLiteral("insert into accounts_dep.norm(o_id, norma, prize, price) values "
                               "(%1, 10, 0, 10)")
                    .arg(op));
    return op;
}

// The values are written into the SQL text in the order of Row's fields: the date as dd.MM.yyyy,
// hours into time, and ok as a quoted string. vvod is set to now(), and every column after ok is
// 0.
int journalRow(TDataModule6 &dm, const Row &r) {
    return sqlValue(dm, QStringLiteral("insert into accounts_dep.smena(w_id, i_id, o_id, cena, "
                                       "kol_vo, brak, data, smena, color, "
                                       "time, vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, "
                                       "id_gds_use, id_cons_use) "
                                       "values (%1, %2, %3, %4, %5, %6, '%7', %8, %9, %10, now(), "
                                       "'%11', 0, 0, 0, 0, 0, 0) "
                                       "returning id")
                            .arg(r.worker)
                            .arg(r.product)
                            .arg(r.operation)
                            .arg(r.price)
                            .arg(r.qty)
                            .arg(r.rejects)
                            .arg(r.date.toString(QStringLiteral("dd.MM.yyyy")))
                            .arg(r.shift)
                            .arg(r.color)
                            .arg(r.hours)
                            .arg(r.ok))
        .toInt();
}

// The column name comes from the day of the date. For example, 5 November 2026 reads d5 of the row
// with month 11 and year 2026 for the worker's given shift.
QVariant shiftCell(TDataModule6 &dm, int worker, int shift, const QDate &date) {
    return sqlValue(dm, QStringLiteral("select d%1 from accounts_dep.h_tabel where w_id=%2 and "
                                       "smena=%3 and month=%4 and year=%5")
                            .arg(date.day())
                            .arg(worker)
                            .arg(shift)
                            .arg(date.month())
                            .arg(date.year()));
}

}  // namespace fixture
