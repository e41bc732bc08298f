#pragma once

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

#include "maintenance/maintenance_entry.h"

class DataSet;
class DataSetModel;
class QAction;
class QCheckBox;
class QMenu;
class QDateEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class MaintenanceEntryDialog;
namespace Ui {
class TForm25;
}

// Maintenance works list: the hourly entries of one day (maintenance works and average-rate
// work of all workers), where they are added, changed and deleted, and the monthly calculation
// of the average piece-rate price.
// Form TForm25.
class MaintenanceList : public QDialog {
    Q_OBJECT
public:
    MaintenanceList(TDataModule6 *dm, MaintenanceEntryDialog *entry, QWidget *parent = nullptr);
    ~MaintenanceList() override;

    // Opening from the main window: the day shown is the journal date.
    void openOn(const QDate &date);

    DataSet *fatigue;  // the entries of the day
    int cur_smena = 1;

    QTableView *DBGrid1;
    QPushButton *Button1, *Button5, *Button6, *Button7, *Button8;
    QDateEdit *DTPcker1;
    QCheckBox *CBox1;

    // The history of the current entry, shown by its opener (the menu "История" of the list).
    std::function<void(const QVariant &id)> openHistory;
    QMenu *PopupMenu1;
    QAction *N1;  // История

    // What the entry dialog reads from here.
    HourlyListContext context() const;

    // Handlers.
    void onActivate();
    void onDayChosen();  // the user chose another day
    void onDayOff();
    void onAdd();           // Добавить
    void onChange();        // Изменить; also the grid's double click
    void onDelete();        // Удалить
    void onAverageRates();  // Расчитать ср.сд.

protected:
    void showEvent(QShowEvent *e) override;

private:
    void openList();
    // The caption names a closed month of the day shown; a change there is refused first.
    void showMonthState();
    void refuseClosedDay();

    std::unique_ptr<Ui::TForm25> ui;
    TDataModule6 *m_dm;
    MaintenanceEntryDialog *m_entry;
    DataSetModel *m_model;
};
