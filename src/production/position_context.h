#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

#include "data/decimal.h"

class DataSet;

// What the position dialog takes from the main window: the journal query of the chosen shift
// (its current row is the row to change or copy), the journal date, the shift and the day-off
// state.
struct JournalContext {
    DataSet *journal = nullptr;
    QDate date;
    int shift = 1;
    bool dayOff = false;
};

// A worker chosen in the worker list; for a helper also the hours typed for him.
struct ChosenWorker {
    int id = 0;
    QString fio;
    int hours = 0;
};

// An operation chosen in the price list: product and operation, the price per piece with the
// day-off and shift factors applied, the list's own price, and the description
// "mark; operation; kind".
struct PositionOperation {
    int productId = 0;
    int operId = 0;
    Decimal price;
    Decimal basePrice;
    QString description;
};

// The lists the position dialog chooses from, wired by the window registry.
struct PositionChoosers {
    std::function<std::optional<ChosenWorker>()> worker;  // worker list, choice mode 1
    std::function<std::optional<ChosenWorker>()> helper;  // worker list, mode 11 with hours
    // Price list in choice mode 1, on the given operation (0: the first row).
    std::function<std::optional<PositionOperation>(const JournalContext &, int operId)> operation;
};
