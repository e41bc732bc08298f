#pragma once

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class QSqlQuery;
class RowStore;

// A query or command on the shared connection, in the way every screen uses one: SQL lines,
// named parameters, Open/Close, a 1-based record cursor over rows fetched at once, and a
// client-side filter. Statements without parameters are sent as they stand; with parameters
// they are prepared and the values bound, so typed text never becomes SQL. A prepared statement
// is kept and run again while its text stays the same (one round trip per run instead of
// three); it goes with a change of text or connection.
class DataSet : public QObject {
    Q_OBJECT
public:
    using RowFilter = std::function<bool(const DataSet &, int row)>;

    explicit DataSet(const QString &name, QObject *parent = nullptr);
    ~DataSet() override;

    // The connection the data set runs on; set by the data module.
    void setDatabase(const QSqlDatabase &db);
    // Drops the prepared statements kept on the connection: before it is closed or made again
    // (they live in the server's session) and before it is removed.
    static void releasePrepared(const QSqlDatabase &db);
    QSqlDatabase database() const { return m_db; }

    // SQL text as lines, sent joined by line breaks.
    QStringList SQL;
    void setSql(const QString &text);
    QString sqlText() const { return SQL.join(QLatin1Char('\n')); }

    // Named parameters (without the leading colon). A parameter keeps its value across
    // Close/Open until it is set again.
    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const { return m_params.value(name); }

    // The statement's plan cannot depend on its values (a row's key, one day): the server
    // plans it once and reuses the plan, rather than planning it afresh for every run as it
    // does the month and year statements. Outside a transaction only; off unless set.
    void setPlannedOnce(bool once) { m_plannedOnce = once; }
    // Texts, exact numbers, whole numbers of up to 32 bits, dates and floats are read straight
    // from the server's result into the kept rows, as the driver would give them but without
    // making a value of each first: a text met before is found by its bytes. Every other value
    // (a null, a time, a timestamp, a date or float in an unusual form) comes through the
    // driver, except that any value but a text or a whole number with the bytes of the column's
    // one before is kept as that one. Off unless set.
    void setDirectRead(bool direct) { m_directRead = direct; }

    void Open();
    // Opens on rows another data set has read instead of running the statement: the rows of
    // source's last open numbered in rows (raw numbers), with source's fields. One read so fills
    // several data sets whose statements differ only by a key (a month's shift tabs). Opened
    // again (Reopen), the data set runs its own statement.
    void OpenOn(const DataSet &source, const QVector<int> &rows);
    // Shares one read out: the k-th list (from 0) opens on the rows of source whose field
    // `key` holds k + 1 (a day's shifts, a month's tabs); rows of any other key go nowhere.
    static void OpenEachOn(const DataSet &source, const QString &key,
                           const QVector<DataSet *> &lists);
    void Close();
    bool Active() const { return m_active; }
    // Runs a statement that returns no rows; returns the number of rows affected.
    int ExecSQL();
    // Closes and opens again, then puts the cursor back on the same record number
    // (the last row when the list became shorter).
    void Reopen();

    // Fields of the open result.
    QStringList fieldNames() const { return m_fields; }
    // Grows each time the fields are read afresh (every open): a field's position found by name
    // holds while this stays the same.
    quint64 fieldsGeneration() const { return m_fieldsGeneration; }
    int fieldIndex(const QString &name) const;  // case-insensitive; -1 when absent
    // A field with a fractional number (NUMERIC arrives as exact text, floats as doubles).
    bool isFractionalField(int field) const { return m_fractional.value(field, false); }
    QVariant FieldByName(const QString &name) const;
    QVariant value(int row, const QString &name) const;  // row is 0-based among visible rows
    QVariant valueAt(int row, int field) const;

    // Cursor over the visible (filtered) rows.
    int RecordCount() const { return m_visible.size(); }
    bool IsEmpty() const { return m_visible.isEmpty(); }
    int RecNo() const { return m_cursor + 1; }  // 0 when empty
    void setRecNo(int recNo);                   // clamped into 1..RecordCount
    void First() { setRecNo(1); }
    void Last() { setRecNo(RecordCount()); }
    void Next() { setRecNo(RecNo() + 1); }
    void Prior() { setRecNo(RecNo() - 1); }
    void MoveBy(int n) { setRecNo(RecNo() + n); }
    bool Bof() const { return m_cursor <= 0; }
    bool Eof() const { return m_cursor >= RecordCount() - 1; }
    // Moves to the first visible row whose field equals value; false when none.
    bool Locate(const QString &field, const QVariant &value);

    // Client-side filter; never SQL text.
    void setFilter(RowFilter filter);
    void setFilterStartsWith(const QString &field, const QString &text);
    void setFilterContains(const QString &field, const QString &text);
    void clearFilter() { setFilter(nullptr); }
    bool Filtered() const { return static_cast<bool>(m_filter); }

    // All rows fetched, filter ignored; filters receive raw row numbers.
    int rawRowCount() const;
    QVariant rawValue(int rawRow, const QString &name) const;

    // The rows fetched by the last open, kept compactly; shared with whoever takes them (a
    // report keeps them after the data set has closed). A later open fetches into a new store.
    // Null while closed.
    std::shared_ptr<const RowStore> rowStore() const { return m_rows; }
    // The raw row numbers of the visible rows, in order.
    const QVector<int> &visibleRows() const { return m_visible; }
    // A key of a visible row's value of a field (RowStore::key): equal keys, equal values.
    quint64 valueKey(int visibleRow, int field) const;

signals:
    void opened();
    void closed();
    void rowsChanged();     // rows or filter changed
    void cursorMoved(int);  // new RecNo

private:
    void applyFilter();
    QVariant rowValue(int visibleRow, int field) const;
    QSqlQuery &run(const QString &sql);
    void finishRun();
    void readDirect(QSqlQuery &q, RowStore &rows, int n);
    void dropPrepared();
    void choosePlanning();

    std::unique_ptr<QSqlQuery> m_prepared;
    QString m_preparedSql;

    QString m_name;
    QSqlDatabase m_db;
    QHash<QString, QVariant> m_params;
    QStringList m_fields;
    QHash<QString, int> m_fieldAt;  // field name as returned, and in lower case -> index
    QVector<bool> m_fractional;
    std::shared_ptr<RowStore> m_rows;
    QVector<int> m_visible;
    QVector<int> m_base;  // the rows of a shared store this data set shows (OpenOn)
    bool m_onBase = false;
    RowFilter m_filter;
    int m_cursor = -1;
    bool m_active = false;
    bool m_plannedOnce = false;
    bool m_directRead = false;
    quint64 m_fieldsGeneration = 0;
};
