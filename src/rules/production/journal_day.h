#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

#include "data/side_reader.h"

class TDataModule6;

// The journal of one day as the main window opens it: its four shift lists and the state of
// the day (the month closed, the day off), in two round trips whatever the shop's size.
namespace journalday {

// The four shifts of a day in one read: the rows and fields of each shift's own statement,
// shift after shift; within a shift in that shift's order (shift 1 by name, product, kind,
// operation and colour; the others by name).
QString fourShifts();

// Opens the four shift lists of the data module on their day and mark: in one read when the
// four ask for the same day and mark (as they always do once a user has logged in), otherwise
// each by its own statement. Each list keeps its filter.
void open(TDataModule6 &dm);

// Whether the day's month is closed and whether the day is a day off or holiday (the
// production calendar where the database has one, otherwise Saturday and Sunday).
struct State {
    bool monthClosed = false;
    bool dayOff = false;
};
State state(TDataModule6 &dm, const QDate &day);

// The same, read beside the day's shift lists (TDataModule6::readBeside): begun before them,
// taken after them; read when taken where it could not be read beside.
class StateBeside {
public:
    StateBeside(TDataModule6 &dm, const QDate &day);
    State take();

private:
    TDataModule6 &m_dm;
    QDate m_day;
    QString m_sql;
    QVariantMap m_values;
    SideReader::Pending m_pending;
};

}  // namespace journalday
