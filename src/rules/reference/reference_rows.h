#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "data/db_error.h"
#include "data/row_image.h"

class TDataModule6;
class Transaction;

// Writes of reference rows (workers, products, operation types, operations, groups) that several
// workstations share: a row is deleted only while no record uses it, and a save that refers to a
// row finds it still there.

// A deletion refused because records still use the row.
class InUse : public Refusal {
public:
    using Refusal::Refusal;
};

// "<subject> используется в 12 записях. Удаление невозможно." with the word in the form the
// number asks for ("в 1 записи", "в 21 записи"); "используются" for a subject in the plural.
QString inUseText(const QString &subject, int count, bool plural = false);

// Reads a count statement (one column cnt), `values` bound to its parameters.
int countOf(TDataModule6 &dm, const QString &statement, const QVariantMap &values = {});

// Throws InUse with inUseText when count is positive.
void refuseInUse(const QString &subject, int count, bool plural = false);

// A reference row to delete.
struct RowDeletion {
    QString lockScope;        // lockscope:: of the row
    QVariant key;             // the row's key, as saves lock it
    RowImage row;             // the row as the list read it
    QString deleteStatement;  // deletes the row; ends with its where clause
    QVariantMap values;       // bound to the delete and the cleanup statements
    // Throws InUse when records use the row.
    std::function<void()> refuseIfUsed;
    // Statements that first clear the row out of working lists (rows of dialogs still open,
    // which are no records of their own).
    QStringList cleanup;
};

// The deletion as one transaction: the row's lock is taken exclusive, so no save can refer to the
// row until the deletion has ended, and a save already under way is waited for; then the uses
// are counted again (InUse), the working lists cleared and the row deleted over its image
// (StaleRow when another workstation changed or deleted it meanwhile). Nothing is asked inside.
void deleteUnused(TDataModule6 &dm, const RowDeletion &deletion);

// Inside the transaction of a save that refers to a row, after the row's lock was taken shared:
// refuses with text when the row (existence counted by statement, column cnt) is gone.
void requireRow(TDataModule6 &dm, const QString &statement, const QString &text,
                const QVariantMap &values = {});
