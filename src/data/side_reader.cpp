#include "data/side_reader.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <map>

#include "data/connection.h"
#include "data/dataset.h"
#include "data/db_error.h"
#include "data/session.h"

// The side connection and its kept statements: made, used and ended in the reader's thread.
class SideReader::Connection {
public:
    explicit Connection(const QString &name) : m_name(name) {}
    ~Connection() { close(); }

    Rows read(const QString &connectionString, const QStringList &startStatements,
              const QString &statement, const QVariantMap &values) {
        if (connectionString != m_madeFrom || startStatements != m_startStatements)
            close();
        if (!m_db.isValid() || !m_db.isOpen())
            open(connectionString, startStatements);
        std::unique_ptr<DataSet> &kept = m_kept[statement];
        if (!kept) {
            kept = std::make_unique<DataSet>(QStringLiteral("side"));
            kept->setDatabase(m_db);
            kept->setSql(statement);
            kept->setDirectRead(true);
        }
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            kept->setParam(it.key(), it.value());
        kept->Close();
        kept->Open();
        Rows rows;
        rows.fields = kept->fieldNames();
        const int fields = int(rows.fields.size());
        rows.values.reserve(kept->RecordCount());
        for (int r = 0; r < kept->RecordCount(); ++r) {
            QVector<QVariant> row(fields);
            for (int f = 0; f < fields; ++f) row[f] = kept->valueAt(r, f);
            rows.values.append(std::move(row));
        }
        kept->Close();
        return rows;
    }

    void close() {
        m_kept.clear();
        if (m_db.isValid()) {
            m_db.close();
            m_db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
        }
        m_madeFrom.clear();
    }

    // The last read could not make the connection.
    bool connectFailed() const { return m_connectFailed; }

private:
    void open(const QString &connectionString, const QStringList &startStatements) {
        close();
        m_connectFailed = true;
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        connection::configure(m_db, connectionString);
        if (!m_db.open())
            throw DbError(m_db.lastError().text(), QStringLiteral("connect"));
        session::setStartStatements(m_db, startStatements);
        session::runStartStatements(m_db);
        m_madeFrom = connectionString;
        m_startStatements = startStatements;
        m_connectFailed = false;
    }

    const QString m_name;
    QSqlDatabase m_db;
    QString m_madeFrom;
    QStringList m_startStatements;
    bool m_connectFailed = false;
    std::map<QString, std::unique_ptr<DataSet>> m_kept;
};

bool SideReader::Pending::take(Rows &rows) {
    if (!m_state)
        return false;
    const std::shared_ptr<State> state = std::move(m_state);
    std::unique_lock lock(state->mutex);
    state->done.wait(lock, [&state] { return state->finished; });
    rows = std::move(state->rows);
    return state->read;
}

SideReader::SideReader(const QString &name) : m_name(name) {}

SideReader::~SideReader() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SideReader::setConnection(const QString &connectionString,
                               const QStringList &startStatements) {
    {
        std::lock_guard lock(m_mutex);
        if (connectionString == m_connectionString && startStatements == m_startStatements)
            return;
        m_connectionString = connectionString;
        m_startStatements = startStatements;
        m_connectFailedAt.invalidate();
        if (!m_thread.joinable() || !connectionString.isEmpty())
            return;
    }
    // Reading beside ends: the connection closes now rather than at the next read.
    post([](Connection &c) { c.close(); });
}

SideReader::Pending SideReader::begin(const QString &statement, const QVariantMap &values) {
    Pending pending;
    QString connectionString;
    QStringList startStatements;
    {
        std::lock_guard lock(m_mutex);
        // A connection that could not be made lately is not tried at every read: the caller
        // reads on its own connection meanwhile (a server at its limit of connections).
        if (m_connectionString.isEmpty() || m_stop ||
            (m_connectFailedAt.isValid() && !m_connectFailedAt.hasExpired(RetryAfterMs)))
            return pending;
        connectionString = m_connectionString;
        startStatements = m_startStatements;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { loop(); });
    }
    pending.m_state = std::make_shared<Pending::State>();
    auto state = pending.m_state;
    post([this, state, connectionString, startStatements, statement, values](Connection &c) {
        Rows rows;
        bool read = false;
        try {
            rows = c.read(connectionString, startStatements, statement, values);
            read = true;
        } catch (...) {
            // Made again at the next read; the caller reads on its own connection meanwhile.
            c.close();
        }
        {
            std::lock_guard lock(m_mutex);
            ++(read ? m_done : m_failed);
            if (!read && c.connectFailed())
                m_connectFailedAt.start();
        }
        std::lock_guard lock(state->mutex);
        state->rows = std::move(rows);
        state->read = read;
        state->finished = true;
        state->done.notify_all();
    });
    return pending;
}

int SideReader::readsDone() const {
    std::lock_guard lock(m_mutex);
    return m_done;
}

int SideReader::readsFailed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

void SideReader::post(std::function<void(Connection &)> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void SideReader::loop() {
    Connection connection(m_name);
    for (;;) {
        std::function<void(Connection &)> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task(connection);
    }
}
