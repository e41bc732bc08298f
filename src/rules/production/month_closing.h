#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

class TDataModule6;

// Closed months: once the payroll of a month is paid, the month is closed and nothing may change
// its journal, hourly entries or timesheet any more. The database refuses such a change itself
// (MonthClosed); the screens ask first, so the user hears of it before typing a whole position.
namespace monthclosing {

// The database keeps closed months (a site database may not have them yet).
bool available(TDataModule6 &dm);

// The month of the date is closed (false where the database keeps no closed months).
bool isClosed(TDataModule6 &dm, const QDate &date);
// A window's caption with the state of the month it shows: " — месяц 11.2026 закрыт" added when
// the month is closed, taken off when it is not (the caption's own text stays).
QString captionWithState(const QString &caption, TDataModule6 &dm, const QDate &date);
// The same for a month whose state is already known.
QString captionWithState(const QString &caption, bool closed, const QDate &date);
// Throws MonthClosed ("Месяц 11.2026 закрыт. Изменения запрещены.") when it is.
void refuseIfClosed(TDataModule6 &dm, const QDate &date);

// One point of a month's checklist: what is unfinished and how many records show it.
struct Finding {
    QString code;  // unconfirmed, timesheet, zero_price, no_hours, bad_entries, open_lists,
                   // hours_no_pay, pay_no_hours, unmarked_days
    qint64 count = 0;
};
// The caption of a finding in the user's words.
QString findingCaption(const QString &code);
// The month's checklist, every finding in order with its count (0: nothing to do); empty where
// the database has no checklist. records, when given, gets the fingerprint of the month's
// records read with the checklist (one reading): any later change of them changes it.
QVector<Finding> findings(TDataModule6 &dm, int month, int year, QString *records = nullptr);
// "Неподтвержденные позиции журнала: 3; Позиции с ценой 0: 1" for the findings with a count.
QString findingsText(const QVector<Finding> &f);

// A closed month: who closed it, when, and what was unfinished then.
struct Closing {
    int month = 0, year = 0;
    QDateTime at;
    QString by;
    QVector<Finding> findings;  // counted at closing; empty for a clean month or an old closing
    bool checked = false;       // the closing kept its findings (false: closed without a check)
};
QVector<Closing> closings(TDataModule6 &dm);

// Closes / opens a month, under the month's exclusive lock: a save in that month under way ends
// first, and one that comes after sees the month closed. by names who closed it. A month already
// closed (or not closed) is refused with a message, nothing written.
// Closing keeps the month's findings of that moment with the closing. seen: the checklist the
// user was shown and agreed to, seenRecords the fingerprint read with it; when the month's
// records changed since (any record, with or without a change of the counts; only the counts
// where no fingerprint is given), FindingsChanged is thrown and nothing written (nullptr: not
// compared).
void closeMonth(TDataModule6 &dm, int month, int year, const QString &by,
                const QVector<Finding> *seen = nullptr, const QString &seenRecords = {});
// Opening needs a reason, kept in the history; an empty one is refused, nothing written.
void openMonth(TDataModule6 &dm, int month, int year, const QString &reason);

}  // namespace monthclosing
