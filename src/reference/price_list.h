#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

#include "data/decimal.h"

class DataSet;
class DataSetModel;
class ExcelApp;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class SearchBox;
class TDataModule6;
class OperationDialog;
class NormScreen;
namespace Ui {
class TForm4;
}

// What the opener of the price list in choice mode tells it: the journal's day-off state and
// shift, which raise the price handed over.
struct PriceContext {
    bool dayOff = false;
    int shift = 1;
};

// The operation chosen from the price list, with its price for the opener's day and shift.
struct ChosenOperation {
    int productId = 0;
    QString marka;
    int operId = 0;
    QString vid;
    int naimen = 0;
    QString kindText;     // "Готовая продукция" or "Заготовки"
    Decimal price;        // the lowest norm price with the day-off and shift factors
    QString description;  // "mark; type; kind"
};

// The price list: every operation with its lowest norm price and number of norms; adds,
// changes and deletes operations, opens their norms, exports them to a spreadsheet, and in
// choice mode hands an operation and its price to the position dialog.
// Form TForm4.
class PriceList : public QDialog {
    Q_OBJECT
public:
    PriceList(TDataModule6 *dm, OperationDialog *operationDialog, NormScreen *normScreen,
              QWidget *parent = nullptr);
    ~PriceList() override;

    QTableView *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
    QCheckBox *CheckBox1;
    QLineEdit *Edit1;

    // 0 list mode; any other value choice mode (the position dialog uses 1).
    int Tag = 0;

    // Menu "Цены": the list mode, shown modally; Oper is closed afterwards.
    void openList();
    // Choice mode 1 for the position dialog: the cursor on the operation operId (the first row
    // when absent); answers the chosen operation, nothing when the list was left without one.
    std::optional<ChosenOperation> choose(const PriceContext &context,
                                          std::optional<int> operId = std::nullopt);

    // The price of an operation for a day and shift: × 2 on a day off, then × 1.2 in shift 3
    // or × 1.5 in shift 4.
    static Decimal factoredPrice(Decimal listPrice, const PriceContext &context);

    // The spreadsheet program the price list's exports go to; a screen may share its own.
    void setExcelApp(ExcelApp *app) { m_excel = app; }

    DataSet *XLS_Rep;

    void onActivate();
    void onAdd();     // Добавить
    void onChange();  // Изменить / Выбрать
    void onDelete();  // Удалить
    void onExcel();   // Excel
    void onRowOpened();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool fixedRow() const;
    void handOver();
    std::unique_ptr<Ui::TForm4> ui;
    TDataModule6 *m_dm;
    OperationDialog *m_form10;
    NormScreen *m_form22;
    DataSetModel *m_model;
    SearchBox *m_search;
    std::unique_ptr<ExcelApp> m_ownExcel;
    ExcelApp *m_excel;
    PriceContext m_context;
    std::optional<ChosenOperation> m_chosen;
};
