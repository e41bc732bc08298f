#include "data/live_updates.h"

#include <QStringList>
#include <QVariant>

#include "data/link_watch.h"
#include "data/session.h"

LiveChange LiveChange::parse(const QString &payload) {
    LiveChange c;
    const QStringList p = payload.split(QLatin1Char('|'));
    const QString table = p.value(0);
    if (table == QLatin1String("smena") || table == QLatin1String("fatigue")) {
        c.table = table == QLatin1String("smena") ? Journal : Hourly;
        c.date = QDate::fromString(p.value(1), Qt::ISODate);
        c.shift = p.value(2).toInt();
        if (c.date.isValid()) {
            c.year = c.date.year();
            c.month = c.date.month();
        }
    } else if (table == QLatin1String("h_tabel")) {
        c.table = Timesheet;
        const QStringList ym = p.value(1).split(QLatin1Char('-'));
        c.year = ym.value(0).toInt();
        c.month = ym.value(1).toInt();
    } else if (table == QLatin1String("norm")) {
        c.table = Prices;
    }
    return c;
}

LiveUpdates::LiveUpdates(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db) {
    connect(&session::events(), &session::SessionEvents::reconnected, this,
            &LiveUpdates::onReconnected);
}

LiveUpdates::~LiveUpdates() {
    if (m_listening && m_db.isOpen() && m_db.driver()) {
        const linkwatch::Wait wait(m_db, linkwatch::Kind::Read);
        m_db.driver()->unsubscribeFromNotification(Channel);
    }
}

bool LiveUpdates::start() {
    QSqlDriver *driver = m_db.driver();
    if (!driver || !m_db.isOpen() || !driver->hasFeature(QSqlDriver::EventNotifications))
        return false;
    const linkwatch::Wait wait(m_db, linkwatch::Kind::Read);
    // A subscription left from a connection that was lost watches that connection's socket:
    // it goes before the channel is listened on again.
    if (driver->subscribedToNotifications().contains(Channel))
        driver->unsubscribeFromNotification(Channel);
    m_listening = driver->subscribeToNotification(Channel);
    if (m_listening)
        connect(driver, &QSqlDriver::notification, this, &LiveUpdates::onNotification,
                Qt::UniqueConnection);
    return m_listening;
}

void LiveUpdates::onNotification(const QString &name, QSqlDriver::NotificationSource source,
                                 const QVariant &payload) {
    if (name != Channel || source == QSqlDriver::SelfSource)
        return;
    emit changed(LiveChange::parse(payload.toString()));
}

void LiveUpdates::onReconnected(const QString &connectionName) {
    if (!m_listening || connectionName != m_db.connectionName())
        return;
    start();
    LiveChange all;
    all.everything = true;
    emit changed(all);
    emit resync();
}
