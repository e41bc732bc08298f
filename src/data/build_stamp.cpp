/*
 * Parses the compiler's date and time texts by fixed character positions into a YYYYMMDD number
 * and seconds since midnight; positions past the end read as spaces, which count as 0.
 */
#include "data/build_stamp.h"

namespace {

QChar at(const QString &s, int i) {
    return i < s.size() ? s[i] : QLatin1Char(' ');
}
int digit(QChar c) {
    return c.isDigit() ? c.digitValue() : 0;
}

}  // namespace

BuildStamp buildStampFromTexts(const QString &d, const QString &t) {
    int month;
    if (at(d, 2) == QLatin1Char('?')) {
        month = 1;
    } else {
        // The third letter decides the month, except for two clashes: n is Jan or Jun by the
        // second letter, and r is Mar or Apr by the first; any letter not listed, Dec among them,
        // gives 12.
        switch (at(d, 2).toLatin1()) {
            case 'n':
                month = at(d, 1) == QLatin1Char('a') ? 1 : 6;
                break;
            case 'b':
                month = 2;
                break;
            case 'r':
                month = at(d, 0) == QLatin1Char('M') ? 3 : 4;
                break;
            case 'y':
                month = 5;
                break;
            case 'l':
                month = 7;
                break;
            case 'g':
                month = 8;
                break;
            case 'p':
                month = 9;
                break;
            case 't':
                month = 10;
                break;
            case 'v':
                month = 11;
                break;
            default:
                month = 12;
        }
    }
    // A space-padded day reads its space as 0: "Jan  5" gives 0*10+5 = 5.
    const int day = at(d, 4) == QLatin1Char('?') ? 1 : digit(at(d, 4)) * 10 + digit(at(d, 5));
    const int year = at(d, 7) == QLatin1Char('?') ? 1900 : d.mid(7, 4).toInt();

    const auto two = [](int v) {
        return (v <= 9 ? QStringLiteral("0") : QString()) + QString::number(v);
    };
    BuildStamp s;
    s.date = (QString::number(year) + two(month) + two(day)).toInt();
    // For example, "13:05:09" gives 36000+10800+0+300+0+9 = 47109.
    s.time = 36000 * digit(at(t, 0)) + 3600 * digit(at(t, 1)) + 600 * digit(at(t, 3)) +
             60 * digit(at(t, 4)) + 10 * digit(at(t, 6)) + digit(at(t, 7));
    return s;
}
