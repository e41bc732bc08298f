#pragma once

// What the benchmarks that time an action next to its statement alone share: the median of
// runs, the statement run with every row fetched, a period's parameters, and the table line.
#include <QDate>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTextStream>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline QTextStream out(stdout);

// Median of runs of the action, in milliseconds; a first run warms the caches.
inline double medianMs(int runs, const std::function<void()> &action) {
    action();
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        action();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// A statement run as it stands on the connection, every row fetched.
inline void fetchAll(QSqlDatabase db, const QString &sql, const QVariantMap &params = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (params.isEmpty()) {
        q.exec(sql);
    } else {
        q.prepare(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.bindValue(QLatin1Char(':') + it.key(), it.value());
        q.exec();
    }
    while (q.next()) {
    }
}

// The period reports' parameters: data1, data3, ... the start, data2, data4, ... the end.
inline QVariantMap period(const QDate &from, const QDate &to, int pairs) {
    QVariantMap p;
    for (int i = 1; i <= pairs * 2; ++i)
        p.insert(QStringLiteral("data%1").arg(i), i % 2 ? from : to);
    return p;
}

// "name | program ms | floor ms | ratio".
inline void line(const QString &name, double program, double floor) {
    out << QStringLiteral("%1 | %2 ms | %3 ms | %4x\n")
               .arg(name, -48)
               .arg(program, 9, 'f', 1)
               .arg(floor, 9, 'f', 1)
               .arg(floor > 0 ? program / floor : 0, 6, 'f', 1);
    out.flush();
}

}  // namespace bench
