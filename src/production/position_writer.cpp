#include "production/position_writer.h"

#include "data/data_module.h"
#include "data/transaction.h"

namespace {
QString dmy(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }
}  // namespace

std::optional<int> writePosition(TDataModule6 &dm, const PositionRecord &r, int changedId,
                                 std::optional<ShiftCell> movedFrom) {
    const QString price = r.price.round(4).toString();
    const QString today = dmy(QDate::currentDate());
    QString dup = QStringLiteral(
                      "select count(id) as cnt from accounts_dep.SMENA where w_id=%1 and o_id=%2 "
                      "and i_id=%3 and data=to_date('%4', 'DD.MM.YYYY') and smena=%5")
                      .arg(r.worker)
                      .arg(r.operation)
                      .arg(r.product)
                      .arg(dmy(r.date))
                      .arg(r.shift);
    if (changedId) dup += QStringLiteral(" and id<>%1").arg(changedId);
    dup += QStringLiteral(" and color=%1").arg(r.color);

    Transaction tx(dm.ADO_DB);
    tx.lock(QStringLiteral("smena.position"),
            {r.worker, r.operation, r.product, r.date, r.shift, r.color});
    if (dm.CheckCount(dup, QStringLiteral("Позиция с такими параметрами уже заведена!")))
        return std::nullopt;
    int id = changedId;
    if (!changedId) {
        DataSet ins(QStringLiteral("ins_smena"));
        ins.setDatabase(dm.ADO_DB);
        ins.SQL << QStringLiteral(
                       "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, "
                       "smena, color, time, vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, "
                       "id_gds_use, id_cons_use) values(%1, %2, %3, %4,%5, %6, to_date('%7', "
                       "'DD.MM.YYYY HH24:MI:SS'), %8, %9, %10, to_date('%11', 'DD.MM.YYYY'), 'no', "
                       "0, 0, 0, 0, 0, 0) returning id as cur_id")
                       .arg(r.worker)
                       .arg(r.product)
                       .arg(r.operation)
                       .arg(price)
                       .arg(r.quantity)
                       .arg(r.rejects)
                       .arg(dmy(r.date))
                       .arg(r.shift)
                       .arg(r.color)
                       .arg(r.hours)
                       .arg(today);
        ins.Open();
        id = ins.FieldByName(QStringLiteral("cur_id")).toInt();
    } else {
        DataSet upd(QStringLiteral("SmenaIU"));
        upd.setDatabase(dm.ADO_DB);
        upd.SQL << QStringLiteral(
                       "update accounts_dep.SMENA set w_id=%1, i_id=%2, o_id=%3, cena=%4, "
                       "kol_vo=%5, brak=%6, data=to_date('%7', 'DD.MM.YYYY'), smena=%8, color=%9, "
                       "time=%10, vvod=to_date('%11', 'DD.MM.YYYY'), prize=0, id_doc=0, "
                       "id_doc_item=0, f_gds_qty_use=0, id_gds_use=0, id_cons_use=0 where id=%12")
                       .arg(r.worker)
                       .arg(r.product)
                       .arg(r.operation)
                       .arg(price)
                       .arg(r.quantity)
                       .arg(r.rejects)
                       .arg(dmy(r.date))
                       .arg(r.shift)
                       .arg(r.color)
                       .arg(r.hours)
                       .arg(today)
                       .arg(changedId);
        upd.ExecSQL();
    }
    const ShiftCell cell{r.worker, r.shift, r.date};
    daycells::upsert(dm, cell);
    if (movedFrom && (movedFrom->worker != cell.worker || movedFrom->shift != cell.shift ||
                      movedFrom->date != cell.date))
        daycells::recompute(dm, *movedFrom);
    tx.commit();
    return id;
}
