#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "serve/worker_month.h"

// The worker page's HTML: the sign-in form and a month of one worker. Russian, one style sheet
// of the program's own (/style.css), no script needed for any figure; readable from a 360 px
// phone to a kiosk's screen.
namespace workerpage::html {

struct Who {
    QString fio, tabNo;
    bool kiosk = false;
};

// The sign-in form; message in red above it when set. kiosk: the form of a kiosk.
QByteArray signIn(const QString &message, bool kiosk);

// A month of the worker: offered are the months of the tabs (year*12 + month - 1).
QByteArray month(const Who &who, const Month &m, const QVector<int> &offered);

// A page with one short text (a refusal), and a link back to the start.
QByteArray notice(const QString &title, const QString &text);

// "2026-11" of a month number as offeredMonths gives it, and back (-1: not a month).
QString monthKey(int m);
int monthFromKey(const QString &key);

// The style sheet and the kiosk's sign-out timer.
QByteArray styleSheet();
QByteArray kioskScript();

}  // namespace workerpage::html
