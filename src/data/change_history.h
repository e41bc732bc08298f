#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class TDataModule6;

// The history of changes as people read it: rows of accounts_dep.change_log, described in
// the words of the screens ("Количество: 10 → 12"), with names in place of keys.
namespace history {

// Tables whose changes are kept, as the change log's kinds name them.
namespace table {
inline const QString Journal = QStringLiteral("accounts_dep.smena");
inline const QString Hourly = QStringLiteral("accounts_dep.fatigue");
inline const QString Norms = QStringLiteral("accounts_dep.norm");
inline const QString Operations = QStringLiteral("accounts_dep.oper");
inline const QString Workers = QStringLiteral("accounts_dep.person");
inline const QString OperationTypes = QStringLiteral("accounts_dep.vid_oper");
inline const QString Products = QStringLiteral("cmn_gds_and_srv.gds_and_srv");
inline const QString Groups = QStringLiteral("cmn_classifier.item");
inline const QString ClosedMonths = QStringLiteral("accounts_dep.closed_month");
inline const QString Absences = QStringLiteral("accounts_dep.absence");
inline const QString CalendarDays = QStringLiteral("accounts_dep.cal_day");
inline const QString CalendarYears = QStringLiteral("accounts_dep.cal_year");
inline const QString Version = QStringLiteral("accounts_dep.ver");
inline const QString AccrualKinds = QStringLiteral("accounts_dep.accrual_kind");
inline const QString AccrualExports = QStringLiteral("accounts_dep.accrual_export");
}  // namespace table

// The kinds in the order the change log offers them: table and caption.
QList<QPair<QString, QString>> kinds();
QString kindCaption(const QString &table);

struct Change {
    qint64 id = 0;
    QDateTime when;
    QString role;
    QString host;
    QString user;  // the session's database login, read by the server
    QString table;
    QString key;
    QChar action;  // I, U, D
    QJsonObject before;
    QJsonObject after;
    QString reason;  // why, where the program asks (opening a closed month)
};

// "Мастер (ivanova), цех-2": the role, the person's database login and the workstation (or
// whatever the database knew of another program).
QString who(const Change &c);

// Names of the rows a change refers to by key.
struct Names {
    QHash<qint64, QString> workers, products, operations, types, groups;
};
Names loadNames(TDataModule6 &dm);
// The same read on the given connection (a standby's, for the change log).
Names loadNames(const QSqlDatabase &db);

// What a change did, in words: "Добавлена: …", "Количество: 10 → 12; Брак: 0 → 1",
// "Удалена: …", "Месяц 11.2026 закрыт".
QString describe(const Change &c, const Names &names);
// The row a change concerns, in words: "Иванов И.И., 05.11.2026, смена 1".
QString subject(const Change &c, const Names &names);

// The changes of one row, newest first.
QList<Change> rowHistory(TDataModule6 &dm, const QString &table, const QVariant &key);

// The changes made from `from` to `to` (both days included), newest first; a worker, product
// or kind (table) of 0 / empty takes every one.
struct LogFilter {
    QDate from;
    QDate to;
    qint64 worker = 0;
    qint64 product = 0;
    QString table;
};
QList<Change> changeLog(TDataModule6 &dm, const LogFilter &filter);
QList<Change> changeLog(const QSqlDatabase &db, const LogFilter &filter);

}  // namespace history
