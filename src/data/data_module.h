#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <memory>

#include "data/dataset.h"
#include "data/side_reader.h"
#include "data/standby.h"

// Where a heavy report reads: the connection, and what the server there is.
struct ReportSource {
    QSqlDatabase db;
    standby::Status status;
    // What the report says of its data: empty on the primary, else where it comes from and how
    // far behind it is.
    QString note() const { return standby::note(status); }
};

// The data module: the one database connection every screen works on, the shared queries
// (reference lists, the four daily journal queries, the monthly shift timesheets), the general
// statement objects of its facade, and small helpers. The program's own statements each have a
// data set of their own (kept(), lookup(), exec(), or one beside the screen or rule that runs
// it): no two screens reopen one statement object with texts of their own.
class TDataModule6 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule6(QObject *parent = nullptr);
    ~TDataModule6() override;

    // Connects ADO_DB from a connection string; throws DbError when the server cannot be
    // reached. Right after connecting: ISO/DMY date style and UTF8 client encoding.
    void connectTo(const QString &connectionString);
    void disconnect();

    QSqlDatabase ADO_DB;
    QString DecimalDelim;

    // The heaviest reading (period reports, the month's pay slips, the change log) runs on a
    // second, read-only connection to a standby server when this is on and a standby answers;
    // otherwise, and for everything else, on ADO_DB. Off unless the workstation asks for it.
    bool reportsFromStandby = false;
    // After no standby answered, how long the reports stay on the primary before a standby is
    // asked again (a standby machine that is off costs the connection timeout each time).
    int standbyRetryMs = 60000;
    QSqlDatabase ADO_Standby;
    // The connection a heavy report reads on now, connected (again) when needed; ADO_DB when
    // the setting is off or no standby answers.
    ReportSource reportSource();

    // General objects of the facade: a caller sets the text, runs, reads, closes. The program
    // itself no longer shares them between screens (only the users command runs one).
    DataSet *Control;
    DataSet *DelSmena;
    DataSet *H_Tabel_ins;
    DataSet *SQL_exec;

    // Shared queries and commands with fixed text.
    DataSet *Workers;
    DataSet *Izdel;
    DataSet *Oper;
    DataSet *Vid_oper;
    DataSet *Oper_ins;
    DataSet *Oper_ed;
    DataSet *Oper_del;
    DataSet *Smena1;
    DataSet *Smena2;
    DataSet *Smena3;
    DataSet *Smena4;
    DataSet *H_Tabel_1;
    DataSet *H_Tabel_2;
    DataSet *H_Tabel_3;

    // Journal query of a shift: 1..4, anything else gives Smena1.
    DataSet *smenaQuery(int shift) const;

    // Puts the database's decimal separator into a number text: the first "," (or, when there
    // is none, the first ".") becomes DecimalDelim; an empty DecimalDelim becomes ".".
    QString ToDbDecimal(const QString &number);

    // A data set of its own for one statement text, made on first use and kept while the data
    // module lives: a text whose values are all bound is prepared once on the connection and
    // run again with new values, one round trip each time.
    DataSet &kept(const QString &statement);
    // Single-value look-up: runs the statement and reads one field of the first row (null when
    // there is no row). With `values` (bound to the statement's named parameters) the statement
    // is kept; without, it runs on a data set of its own for the one run.
    QVariant lookup(const QString &statement, const QString &field, const QVariantMap &values = {});
    // Runs a statement without rows, kept, `values` bound; returns the rows affected.
    int exec(const QString &statement, const QVariantMap &values = {});

    // Begins reading a statement beside ADO_DB (side_reader.h), `values` bound: taken after the
    // window's own statement on ADO_DB, it costs the wait of the longer of the two. Not begun
    // (the caller reads on ADO_DB) while a transaction is open on ADO_DB, whose writes only
    // ADO_DB sees, nor when reading beside is off.
    SideReader::Pending readBeside(const QString &statement, const QVariantMap &values);
    // On; off, every read is on ADO_DB (to compare the two in tests and benchmarks).
    bool readsBeside = true;
    // The reader beside ADO_DB (for tests: its counts, another connection).
    SideReader &sideReader() { return *m_side; }

private:
    DataSet *make(const QString &name, const QString &sql = QString());
    QHash<QString, DataSet *> m_kept;
    void closeStandby();
    QString m_connectionName;
    QString m_connectionString;
    QElapsedTimer m_standbyAway;  // running since no standby answered
    std::unique_ptr<SideReader> m_side;
};

// The one data module of the program.
extern TDataModule6 *DataModule6;
