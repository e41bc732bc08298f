#pragma once

#include <QDate>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QString>

// One committed change another workstation (or program) made, as the database announced it:
// the table and the date, shift or month its rows belong to.
struct LiveChange {
    enum Table { Journal, Hourly, Timesheet, Prices, Other };
    Table table = Other;
    QDate date;     // Journal, Hourly
    int shift = 0;  // Journal
    int year = 0;   // every table with a date or month
    int month = 0;
    bool everything = false;  // notifications may have been missed: anything may have changed

    // The change may touch what a screen of this month shows.
    bool touchesMonth(int y, int m) const {
        return everything || table == Prices || (year == y && month == m);
    }
    bool touchesDay(Table t, const QDate &d) const {
        return everything || (table == t && date == d);
    }

    // Reads a payload: "smena|2026-11-04|2", "fatigue|2026-11-04", "h_tabel|2026-11", "norm".
    static LiveChange parse(const QString &payload);
};
Q_DECLARE_METATYPE(LiveChange)

// Listens on the program's connection for the changes the database announces on the channel
// tabel_live and hands them on as LiveChange. Changes of this workstation's own connection are
// left out: the screen that made them has read them again already. After the connection was
// made again the channel is listened on again and resync() tells every screen to read afresh
// what it shows, since what happened meanwhile was not heard.
class LiveUpdates : public QObject {
    Q_OBJECT
public:
    static inline const QString Channel = QStringLiteral("tabel_live");

    explicit LiveUpdates(const QSqlDatabase &db, QObject *parent = nullptr);
    ~LiveUpdates() override;

    // Starts listening; false when the connection cannot (the program then works as before).
    bool start();
    bool listening() const { return m_listening; }

signals:
    void changed(const LiveChange &change);
    void resync();

private:
    void onNotification(const QString &name, QSqlDriver::NotificationSource source,
                        const QVariant &payload);
    void onReconnected(const QString &connectionName);
    QSqlDatabase m_db;
    bool m_listening = false;
};
