#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <memory>

#include "rules/production/absences.h"

class DataSet;
class GroupedGridModel;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm30;
}

// The month's pay of every worker by nomenclature group, hourly and piece work together, in
// full and without the regional factor (divided by 1.2), with group totals; exported to a
// spreadsheet.
// Form TForm30.
class PayrollSummary : public QDialog {
    Q_OBJECT
public:
    explicit PayrollSummary(TDataModule6 *dm, QWidget *parent = nullptr);
    ~PayrollSummary() override;

    QTableView *DBGridEh1;
    QPushButton *Button1, *Button2, *Button5;
    QComboBox *ComboBox1, *cb_year;
    // The worker under the cursor: his norm of hours of the month, the hours he worked and the
    // difference.
    QLabel *LabelNorm;

    DataSet *H_Tabel;
    DataSet *q_year;

    // Menu item: today's month, shown modally; the queries are closed afterwards.
    void open();
    // What opening does before showing: the month of `today` loaded.
    void prepare(const QDate &today);
    // Closes the queries and empties the grid.
    void closeAll();

    GroupedGridModel *model() const { return m_model; }
    // The worker (his key) of the row under the cursor; 0 on a group row or without rows.
    int currentWorker() const;

    void LoadMonth();
    // The line of the worker under the cursor.
    void showNorm();
    const QHash<int, absences::MonthHours> &monthHours() const { return m_hours; }
    void onExcel();    // Excel
    void onRefresh();  // Обновить

private:
    std::unique_ptr<Ui::TForm30> ui;
    TDataModule6 *m_dm;
    GroupedGridModel *m_model;
    QHash<int, absences::MonthHours> m_hours;
};
