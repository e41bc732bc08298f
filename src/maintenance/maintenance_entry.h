#pragma once

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "data/row_image.h"
#include "rules/production/day_cells.h"

class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TDataModule6;
namespace Ui {
class TForm24;
}

// What the entry dialog takes from the day list that opens it: the list (its current row is the
// entry to change; it is reopened after a save), its date, its day-off box and its shift value.
struct HourlyListContext {
    DataSet *list = nullptr;
    QDate date;
    bool dayOff = false;
    int shift = 1;
};

// A worker or a nomenclature group chosen in its list.
struct ChosenItem {
    qint64 id = 0;
    QString name;
};

// The lists the entry dialog chooses from, wired by the window registry.
struct HourlyChoosers {
    std::function<std::optional<ChosenItem>()> worker;  // worker list, choice mode 24
    std::function<std::optional<ChosenItem>()> group;   // group list, choice mode 24
};

// Maintenance work entry: the hours one worker spent on a day on maintenance works or on work
// paid at his average piece rate, booked to a nomenclature group, day or night; written with
// its timesheet day cell.
// Form TForm24.
class MaintenanceEntryDialog : public QDialog {
    Q_OBJECT
public:
    explicit MaintenanceEntryDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~MaintenanceEntryDialog() override;

    HourlyChoosers choosers;

    // Openings from the day list: a new entry, or the entry under the list's cursor. Each opens
    // the kind list type_work; the opener closes it after the dialog.
    void prepareAdd(const HourlyListContext &ctx);
    void prepareChange(const HourlyListContext &ctx);
    // The current entry of ctx.list for reading only (a closed month): nothing can be changed
    // or written.
    void prepareView(const HourlyListContext &ctx);
    bool readOnly() const { return m_readOnly; }

    int Tag = 0;  // 0 add, 1 change
    qint64 sel_id_p = 0;
    qint64 sel_id_nom = 0;
    DataSet *type_work;  // the two kinds with the norm price of one hour

    QLineEdit *Edit1, *Edit2, *Edit6, *DBEdit1, *DBEdit2;
    QComboBox *cb_type_work;
    QCheckBox *CBox1;
    QPushButton *Button1, *Button3, *Button4, *Button6;

    // The kind chosen in the combo box (the id of type_work's current row; 0 when none).
    int kind() const;
    void setKind(int kind);

    // Handlers.
    void onChooseWorker();  // worker
    void onChooseGroup();   // group
    bool onSave();          // Записать; true when the entry was written

private:
    void fillKinds();
    void showPrice();

    std::unique_ptr<Ui::TForm24> ui;
    TDataModule6 *m_dm;
    HourlyListContext m_ctx;
    int m_entryId = 0;
    RowImage m_changed;  // the entry being changed, as read; null when adding
    bool m_readOnly = false;
    void setEditable(bool on);
};
