#include "data/data_module.h"

#include <QSqlError>
#include <QSqlQuery>

#include "data/change_tracking.h"
#include "data/connection.h"
#include "data/db_error.h"
#include "data/link_watch.h"
#include "data/session.h"
#include "data/shared_sql.h"
#include "data/transaction.h"

TDataModule6 *DataModule6 = nullptr;

namespace {
int instances = 0;
}

TDataModule6::TDataModule6(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("DataModule6"));
    m_connectionName =
        instances++ == 0 ? QStringLiteral("ADO_DB") : QStringLiteral("ADO_DB_%1").arg(instances);
    ADO_DB = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    ADO_Standby = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"),
                                            m_connectionName + QStringLiteral("_standby"));
    m_side = std::make_unique<SideReader>(m_connectionName + QStringLiteral("_side"));

    Control = make(QStringLiteral("Control"));
    DelSmena = make(QStringLiteral("DelSmena"));
    H_Tabel_ins = make(QStringLiteral("H_Tabel_ins"));
    SQL_exec = make(QStringLiteral("SQL_exec"));

    Workers = make(QStringLiteral("Workers"), QString::fromUtf8(sql::Workers));
    Izdel = make(QStringLiteral("Izdel"), QString::fromUtf8(sql::Izdel));
    Oper = make(QStringLiteral("Oper"), QString::fromUtf8(sql::Oper));
    Vid_oper = make(QStringLiteral("Vid_oper"), QString::fromUtf8(sql::Vid_oper));
    Oper_ins = make(QStringLiteral("Oper_ins"), QString::fromUtf8(sql::Oper_ins));
    Oper_ins->setParam(QStringLiteral("cena_new"), QStringLiteral("0"));
    Oper_ed = make(QStringLiteral("Oper_ed"), QString::fromUtf8(sql::Oper_ed));
    Oper_del = make(QStringLiteral("Oper_del"), QString::fromUtf8(sql::Oper_del));

    Smena1 = make(QStringLiteral("Smena1"), QString::fromUtf8(sql::Smena1));
    Smena2 = make(QStringLiteral("Smena2"), sql::smenaN(2));
    Smena3 = make(QStringLiteral("Smena3"), sql::smenaN(3));
    Smena4 = make(QStringLiteral("Smena4"), sql::smenaN(4));
    Smena1->setParam(QStringLiteral("ok"), QStringLiteral("ok"));
    for (DataSet *q : {Smena2, Smena3, Smena4})
        q->setParam(QStringLiteral("ok"), QStringLiteral("ta"));
    // One day's journal is read the same way whatever the day: planning it for each date cost
    // more than its run (0.7 ms of about 1 ms a shift, measured in bench/).
    for (DataSet *q : {Smena1, Smena2, Smena3, Smena4}) q->setPlannedOnce(true);

    H_Tabel_1 = make(QStringLiteral("H_Tabel_1"), sql::hTabelN(1));
    H_Tabel_2 = make(QStringLiteral("H_Tabel_2"), sql::hTabelN(2));
    H_Tabel_3 = make(QStringLiteral("H_Tabel_3"), sql::hTabelN(3));

    if (!DataModule6)
        DataModule6 = this;
}

TDataModule6::~TDataModule6() {
    if (DataModule6 == this)
        DataModule6 = nullptr;
    m_side.reset();
    const auto children = findChildren<DataSet *>();
    for (DataSet *d : children) d->setDatabase(QSqlDatabase());
    DataSet::releasePrepared(ADO_DB);
    closeStandby();
    ADO_DB = QSqlDatabase();
    ADO_Standby = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    QSqlDatabase::removeDatabase(m_connectionName + QStringLiteral("_standby"));
}

DataSet *TDataModule6::make(const QString &name, const QString &text) {
    auto *d = new DataSet(name, this);
    d->setDatabase(ADO_DB);
    if (!text.isEmpty())
        d->setSql(text);
    return d;
}

void TDataModule6::connectTo(const QString &connectionString) {
    m_side->setConnection({}, {});
    DataSet::releasePrepared(ADO_DB);
    ADO_DB.close();
    closeStandby();
    m_standbyAway.invalidate();
    m_connectionString = connectionString;
    connection::configure(ADO_DB, connectionString);
    if (!ADO_DB.open()) {
        const QString err = ADO_DB.lastError().text();
        throw DbError(err, QStringLiteral("connect"));
    }
    // Just-in-time compilation costs more than it saves on the program's statements, and the
    // month and year sums sort in memory rather than on disk (measured in bench/). Statements
    // kept prepared are planned for their values on every run, as unprepared ones are: a plan
    // made once for any month can be far worse for the month asked. The few whose plan cannot
    // depend on their values (one day's journal) are planned once (DataSet::setPlannedOnce).
    session::setStartStatements(
        ADO_DB, {QStringLiteral("SET datestyle = 'ISO, DMY'"),
                 QStringLiteral("SET client_encoding = 'UTF8'"), QStringLiteral("SET jit = off"),
                 QStringLiteral("SET work_mem = '16MB'"),
                 QStringLiteral("SET plan_cache_mode = force_custom_plan"),
                 // The program never waits for a person inside a
                 // transaction: a session idle in one for 8 s is a
                 // stalled link, and the server ends it, releasing its
                 // locks before a month close on another workstation
                 // gives up; a lock not had in 10 s is busy data.
                 QStringLiteral("SET idle_in_transaction_session_timeout = '8s'"),
                 QStringLiteral("SET lock_timeout = '10s'"),
                 // No statement runs longer than the workstation waits for its answer
                 // (link_watch.h): a server that is there always answers first.
                 QStringLiteral("SET statement_timeout = '%1'")
                     .arg(QLatin1String(linkwatch::ServerStatementBound))});
    session::runStartStatements(ADO_DB);
    changetracking::detect(ADO_DB);
}

void TDataModule6::disconnect() {
    m_side->setConnection({}, {});
    DataSet::releasePrepared(ADO_DB);
    ADO_DB.close();
    closeStandby();
}

SideReader::Pending TDataModule6::readBeside(const QString &statement, const QVariantMap &values) {
    if (!readsBeside || !ADO_DB.isOpen() || Transaction::isOpen(ADO_DB))
        return {};
    // The session as ADO_DB's starts now, with what the login added (its role and workstation).
    m_side->setConnection(m_connectionString, session::startStatementsOf(ADO_DB));
    return m_side->begin(statement, values);
}

void TDataModule6::closeStandby() {
    DataSet::releasePrepared(ADO_Standby);
    ADO_Standby.close();
}

ReportSource TDataModule6::reportSource() {
    const ReportSource primary{ADO_DB, {}};
    if (!reportsFromStandby || m_connectionString.isEmpty())
        return primary;
    if (m_standbyAway.isValid() && !m_standbyAway.hasExpired(standbyRetryMs))
        return primary;
    try {
        // The same login, database and servers, preferring a standby among them; the session
        // starts as the program's own does (date style, the role it acts in, the workstation's
        // name), so a report reads there exactly what it would read on the primary.
        const QStringList start = session::startStatementsOf(ADO_DB);
        if (!ADO_Standby.isOpen()) {
            connection::configure(ADO_Standby, connection::forReading(m_connectionString));
            if (!ADO_Standby.open())
                throw DbError(ADO_Standby.lastError().text(), QStringLiteral("connect"));
            session::setStartStatements(ADO_Standby, start);
            session::runStartStatements(ADO_Standby);
        } else if (session::startStatementsOf(ADO_Standby) != start) {
            session::setStartStatements(ADO_Standby, start);
            session::runStartStatements(ADO_Standby);
        }
        const standby::Status s = standby::of(ADO_Standby);
        if (s.standby) {
            m_standbyAway.invalidate();
            return {ADO_Standby, s};
        }
        // No standby answered and libpq fell back to the primary: the program's own connection
        // reads there already.
    } catch (const DbError &) {
    }
    closeStandby();
    m_standbyAway.start();
    return primary;
}

DataSet *TDataModule6::smenaQuery(int shift) const {
    switch (shift) {
        case 2:
            return Smena2;
        case 3:
            return Smena3;
        case 4:
            return Smena4;
        default:
            return Smena1;
    }
}

DataSet &TDataModule6::kept(const QString &statement) {
    DataSet *&d = m_kept[statement];
    if (!d)
        d = make(QStringLiteral("kept"), statement);
    return *d;
}

QVariant TDataModule6::lookup(const QString &statement, const QString &field,
                              const QVariantMap &values) {
    // A look-up whose values stand in its text gets a data set of its own for the one run, so
    // no two callers share a statement object; one with bound values is kept.
    DataSet own(QStringLiteral("lookup"));
    own.setDatabase(ADO_DB);
    DataSet &q = values.isEmpty() ? own : kept(statement);
    q.Close();
    if (values.isEmpty())
        q.setSql(statement);
    for (auto it = values.begin(); it != values.end(); ++it) q.setParam(it.key(), it.value());
    q.Open();
    const QVariant v = q.FieldByName(field);
    q.Close();
    return v;
}

int TDataModule6::exec(const QString &statement, const QVariantMap &values) {
    DataSet &q = kept(statement);
    for (auto it = values.begin(); it != values.end(); ++it) q.setParam(it.key(), it.value());
    return q.ExecSQL();
}

QString TDataModule6::ToDbDecimal(const QString &number) {
    int pos = number.indexOf(QLatin1Char(','));
    if (pos < 0)
        pos = number.indexOf(QLatin1Char('.'));
    if (pos < 0)
        return number;
    if (DecimalDelim.isEmpty())
        DecimalDelim = QStringLiteral(".");
    QString out = number;
    out.remove(pos, 1);
    out.insert(pos, DecimalDelim);
    return out;
}
