#pragma once

#include <QDialog>
#include <QVector>

#include "rules/timesheets/accrual_file.h"

class QPushButton;
class QTableWidget;
class TDataModule6;

// The list "Виды начислений": what Tabel pays, each with the shop's own accrual code and name
// that the file for the accounting payroll carries. The service edits the codes and names in
// the grid and saves them together; the other roles see the list.
class AccrualKindList : public QDialog {
    Q_OBJECT
public:
    explicit AccrualKindList(TDataModule6 *dm, QWidget *parent = nullptr);

    // Menu item: the list read afresh and shown modally; only `canEdit` lets it change.
    void open(bool canEdit);
    // Reads the list (without showing the window).
    void load(bool canEdit);
    // Writes what was changed in the grid, all or nothing, and reads the list again.
    void save();

    QTableWidget *KindGrid;
    QPushButton *SaveButton, *CloseButton;

    // What a kind pays, in the program's words ("Сдельная работа в смену 3").
    static QString paidFor(const QString &kind);

private:
    TDataModule6 *m_dm;
    QVector<accruals::Kind> m_read;
};
