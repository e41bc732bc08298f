#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <array>
#include <functional>

#include "data/side_reader.h"

#include "rules/production/absences.h"

class TDataModule6;

// What a month's timesheet window shows of its month besides its rows: whether the month is
// closed and which of its days are days off or holidays, read in one statement (one round trip
// instead of one for the closing and one for the calendar).
namespace monthstate {

struct State {
    bool closed = false;
    // By day number 1..31, false past the month's end: the production calendar where the
    // database has one, otherwise Saturday and Sunday.
    std::array<bool, 31> off{};
};

State read(TDataModule6 &dm, int year, int month);
// The same, with every worker's norm and hours of the month (absences::monthHours) read in the
// same round trip into hours; hours is left empty where the database holds no absences.
State read(TDataModule6 &dm, int year, int month, QHash<int, absences::MonthHours> &hours);

// The statement of the month's state (with the hours or without), its values, and its rows
// read into the state.
struct Statement {
    Statement(TDataModule6 &dm, int year, int month, bool hours);
    State state(int rows, const std::function<QVariant(int, int)> &value,
                QHash<int, absences::MonthHours> *hours) const;
    // Runs on the data module's connection; hours (when given) emptied first.
    State run(TDataModule6 &dm, QHash<int, absences::MonthHours> *hours) const;
    int year, month;
    bool withHours = false;
    QString sql;  // empty: nothing to read, the weekends are the days off
    QVariantMap values;
};

// The state, and the hours when asked for, read beside the window's own statement
// (TDataModule6::readBeside): begun before it, taken after it. Where it could not be read
// beside, it is read when taken.
class ReadBeside {
public:
    ReadBeside(TDataModule6 &dm, int year, int month, bool hours = true);
    State take(QHash<int, absences::MonthHours> &hours);
    State take();

private:
    State take(QHash<int, absences::MonthHours> *hours);
    TDataModule6 &m_dm;
    Statement m_statement;
    SideReader::Pending m_pending;
};

}  // namespace monthstate
