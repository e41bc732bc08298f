#pragma once

#include <QDate>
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

// Adds a work group to the operator's working list (accounts_dep.painting_temp).
void addWorkGroup(TDataModule6 &dm, int operatorId, int worker, int type, const Decimal &rate,
                  const Decimal &hours, qint64 color);
// Drops the operator's working list.
void dropWorkingList(TDataModule6 &dm, int operatorId);
// Writes the pay record and drops the working list, in one transaction.
void writeOperatorPay(TDataModule6 &dm, const OperatorRecord &r);
