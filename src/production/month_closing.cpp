#include "production/month_closing.h"

#include "data/change_tracking.h"
#include "data/data_module.h"
#include "data/db_error.h"
#include "data/transaction.h"
#include "production/day_cells.h"

namespace monthclosing {

namespace {

const char *const kIsClosed =
    "select count(*) as cnt from accounts_dep.closed_month where year=%1 and month=%2";

bool closedNow(TDataModule6 &dm, int month, int year) {
    return dm.lookup(QString::fromLatin1(kIsClosed).arg(year).arg(month), QStringLiteral("cnt"))
               .toInt() > 0;
}

void refuseBadMonth(int month, int year) {
    if (month < 1 || month > 12 || year < 1900 || year > 9999)
        throw Refusal(QStringLiteral("Укажите месяц и год."));
}

QString monthText(int month, int year) {
    return QStringLiteral("%1.%2").arg(month, 2, 10, QLatin1Char('0')).arg(year);
}

}  // namespace

bool available(TDataModule6 &dm) { return changetracking::available(dm.ADO_DB).closing; }

bool isClosed(TDataModule6 &dm, const QDate &date) {
    if (!date.isValid() || !available(dm)) return false;
    return closedNow(dm, date.month(), date.year());
}

void refuseIfClosed(TDataModule6 &dm, const QDate &date) {
    if (isClosed(dm, date)) throw MonthClosed(MonthClosed::textFor(date.month(), date.year()));
}

void closeMonth(TDataModule6 &dm, int month, int year, const QString &by) {
    refuseBadMonth(month, year);
    // Through the owner's function where the database has it: the server checks the role, that
    // the month is not closed yet, and names who closed.
    const bool viaFunction = changetracking::available(dm.ADO_DB).closingFunctions;
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        daycells::lockMonth(tx, QDate(year, month, 1), true);
        if (!viaFunction && closedNow(dm, month, year))
            throw Refusal(QStringLiteral("Месяц %1 уже закрыт.").arg(monthText(month, year)));
        DataSet ins(QStringLiteral("close_month"));
        ins.setDatabase(dm.ADO_DB);
        ins.setSql(viaFunction
                       ? QStringLiteral("select accounts_dep.close_month(:y::integer, :m::integer, "
                                        ":by::text)")
                       : QStringLiteral("insert into accounts_dep.closed_month(year, month, "
                                        "closed_by) values(:y::integer, :m::integer, :by)"));
        ins.setParam(QStringLiteral("y"), year);
        ins.setParam(QStringLiteral("m"), month);
        ins.setParam(QStringLiteral("by"), by);
        ins.ExecSQL();
    });
}

void openMonth(TDataModule6 &dm, int month, int year) {
    refuseBadMonth(month, year);
    // The owner's function refuses a month that is not closed itself.
    const bool viaFunction = changetracking::available(dm.ADO_DB).closingFunctions;
    atomically(dm.ADO_DB, [&](Transaction &tx) {
        daycells::lockMonth(tx, QDate(year, month, 1), true);
        DataSet del(QStringLiteral("open_month"));
        del.setDatabase(dm.ADO_DB);
        del.SQL << (viaFunction ? QStringLiteral("select accounts_dep.open_month(%1, %2)")
                                : QStringLiteral("delete from accounts_dep.closed_month where "
                                                 "year=%1 and month=%2"))
                       .arg(year)
                       .arg(month);
        if (del.ExecSQL() == 0 && !viaFunction)
            throw Refusal(QStringLiteral("Месяц %1 не закрыт.").arg(monthText(month, year)));
    });
}

QString captionWithState(const QString &caption, TDataModule6 &dm, const QDate &date) {
    static const QString mark = QStringLiteral(" — месяц ");
    QString base = caption;
    if (const int at = base.indexOf(mark); at >= 0) base.truncate(at);
    if (!date.isValid() || !isClosed(dm, date)) return base;
    return base + mark + date.toString(QStringLiteral("MM.yyyy")) + QStringLiteral(" закрыт");
}

}  // namespace monthclosing
