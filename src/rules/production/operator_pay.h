#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "data/decimal.h"

class TDataModule6;

// The two operators paid by the hour from the shift's work they served: the painting operator
// (painting work only, 1.2 of its hourly earnings, records under 7780) and the auxiliary worker
// of a brigade (all work, 0.7, records under 7781).
enum class OperatorMode { Painting, Auxiliary };

Decimal operatorFactor(OperatorMode mode);
int operatorKey(OperatorMode mode);  // product, operation and colour of the pay record

// Money per hour of a work group: money / hours, two decimals, halves to even; nothing when
// there are no hours.
std::optional<Decimal> groupRate(const Decimal &money, const Decimal &hours);

// The operator's pay from the totals of his working list (money and hours of the groups he
// served) and the hours he worked: the price of his hour (money / hours x factor) and his total
// (worked x money / hours x factor), each rounded to two decimals, halves to even. Nothing when
// the groups have no hours.
struct OperatorPay {
    Decimal hourPrice;
    Decimal total;
};
std::optional<OperatorPay> operatorPay(const Decimal &money, const Decimal &hours, qint64 worked,
                                       OperatorMode mode);

// The operator's pay record: one journal row paying one piece at the total, unconfirmed.
struct OperatorRecord {
    int operatorId = 0;
    OperatorMode mode = OperatorMode::Painting;
    Decimal total;
    qint64 hours = 0;
    QDate date;
    int shift = 1;
};

// The most hours an operator's pay record may hold: a day.
inline constexpr qint64 MaxOperatorHours = 24;

// This workstation's working list of one operator (rows of accounts_dep.painting_temp): the rows
// it added, told apart by their ids from the list another workstation keeps for the same
// operator at the same time. While a list is begun the workstation holds the operator's
// session lock shared; rows an earlier use left behind (a program that ended without closing
// the dialog) are dropped when a list begins and nobody else works on that operator.
class WorkingList {
public:
    void begin(TDataModule6 &dm, int operatorId);
    int operatorId() const { return m_operator; }
    // The ids of the rows as a parameter of "pt.id = any(:own::integer[])".
    QString ownRows() const;
    bool isEmpty() const { return m_rows.isEmpty(); }

    // Adds a work group; removes one row of the list.
    void add(TDataModule6 &dm, int worker, int type, const Decimal &rate, const Decimal &hours,
             qint64 color);
    void remove(TDataModule6 &dm, qint64 rowId);
    // Drops the list's rows and lets the operator go.
    void drop(TDataModule6 &dm);
    // The list's rows were dropped with the pay record: only the operator is let go.
    void forget(TDataModule6 &dm);

private:
    int m_operator = 0;
    QList<qint64> m_rows;
};

// Writes the pay record and drops the working list's rows, in one transaction. The operator
// must still exist (Refusal otherwise); hours above a day are refused.
void writeOperatorPay(TDataModule6 &dm, const OperatorRecord &r, const WorkingList &list);
