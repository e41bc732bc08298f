#pragma once

#include <QDialog>
#include <memory>

#include "data/row_image.h"
#include "production/position_context.h"

class DataSet;
class DataSetModel;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm11;
}

// Position dialog: one journal row of a shift (who, which operation, how many, how long),
// added, changed or copied, priced, checked and written with its timesheet day cell; then the
// helpers who worked on it, paid by the hour.
// Form TForm11.
class PositionDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { ModeNone = 0, ModeAdd = 1, ModeChange = 2, ModeCopy = 3 };

    explicit PositionDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~PositionDialog() override;

    PositionChoosers choosers;

    // Openings from the main window; each runs the dialog modally.
    void openAdd(const JournalContext &ctx);
    void openChange(const JournalContext &ctx, bool copy);
    // Prepares an opening without running it (the openings above call these).
    void prepareAdd(const JournalContext &ctx);
    void prepareChange(const JournalContext &ctx, bool copy);
    // The helpers of the journal's current row, saved already (a crew's row): the dialog opens
    // in its helper stage on that row.
    void openHelpers(const JournalContext &ctx);
    void prepareHelpers(const JournalContext &ctx);
    // The current row of ctx.journal for reading only (a closed month): every field and button
    // but "Выход" disabled, nothing written.
    void prepareView(const JournalContext &ctx);
    void openView(const JournalContext &ctx);
    bool readOnly() const { return m_readOnly; }

    int Tag = ModeNone;
    int PosWorkerId = 0;
    int PosOperId = 0;
    int PosProductId = 0;
    Decimal PosPrice;
    int PosColor = 0;
    int PosRowId = 0;
    int AuxWorkerId = 0;
    int AuxHours = 0;
    Decimal AuxRate;
    Decimal PosBasePrice;  // the list's price of the chosen operation, shown as "Цена база"

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7, *Edit8, *Edit9;
    QLabel *Label6;
    QDateEdit *DTimeP;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8;
    QCheckBox *CheckBox1;
    QTableView *DBGrid1;
    DataSet *person;  // helpers of the row, from accounts_dep.person_temp

    // Handlers.
    void onActivate();
    void onChooseWorker();     // worker chooser
    void onChooseOperation();  // operation chooser
    void recalcPrices();
    // "Запись": true when the row was written.
    bool onSave();
    void onNew();   // Новый
    void onExit();  // Выход
    void onHelpersWanted();
    void onAddHelper();     // helper: Добавить
    void onDeleteHelper();  // helper: Удалить
    void onSaveHelpers();   // helper: Сохранить

    bool paintRule() const;

protected:
    void done(int r) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void setEntryStage(bool entry);
    void enterHelperStage();
    void setColourEnabled(bool on);
    void clearForNew();
    bool saveHelpers();
    void cleanupHelpers();
    void refreshJournal();

    std::unique_ptr<Ui::TForm11> ui;
    TDataModule6 *m_dm;
    JournalContext m_ctx;
    DataSetModel *m_personModel;
    RowImage m_changed;  // the journal row being changed, as read; null when adding
    bool m_savingFromNew = false;
    bool m_helpersOnly = false;  // opened on a saved row for its helpers alone
    bool m_readOnly = false;
};
