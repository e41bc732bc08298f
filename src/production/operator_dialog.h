#pragma once

#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "production/position_context.h"
#include "rules/production/operator_pay.h"

class DataSet;
class DataSetModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class OperationChoice;
namespace Ui {
class TForm33;
}

// What the operator dialog takes from the main window: the journal date and shift.
struct OperatorContext {
    QDate date;
    int shift = 1;
};

// Operator dialog: the pay of the painting operator or of a brigade's auxiliary worker for one
// date and shift, worked out by the hour from the work groups he served, and written as one
// journal row.
// Form TForm33.
class OperatorDialog : public QDialog {
    Q_OBJECT
public:
    OperatorDialog(TDataModule6 *dm, OperationChoice *chooser, QWidget *parent = nullptr);
    ~OperatorDialog() override;

    // The worker list in choice mode 33, wired by the window registry.
    std::function<std::optional<ChosenWorker>()> chooseOperator;

    // Opening from the main window ("Покраска" or "Бригада"); runs the dialog modally.
    void open(OperatorMode mode, const OperatorContext &ctx);
    // Prepares an opening without running it.
    void prepare(OperatorMode mode, const OperatorContext &ctx);

    OperatorMode Mode = OperatorMode::Painting;
    int OperatorId = 0;  // the chosen operator, 0 while none is chosen

    DataSet *painting_temp;      // the working list of the operator
    DataSet *painting_temp_sum;  // its totals: money and hours

    QLineEdit *Edit1, *Edit2, *DBEdit1, *DBEdit2;
    QLabel *Label5, *Label7;
    QTableView *DBGrid1;
    QPushButton *Button1, *Button2, *Button3, *Button5, *Button7;

    // Handlers.
    void onActivate();
    void onChooseOperator();  // "..." choose the operator
    void onAdd();             // Добавить
    void onDelete();          // Удалить
    void onSave();            // Сохранить

protected:
    void done(int r) override;
    void showEvent(QShowEvent *e) override;

private:
    void readList();
    void recalc();

    std::unique_ptr<Ui::TForm33> ui;
    TDataModule6 *m_dm;
    OperationChoice *m_chooser;
    OperatorContext m_ctx;
    DataSetModel *m_model;
    std::optional<OperatorPay> m_pay;  // the pay the labels show; nothing while there is no work
    WorkingList m_list;                // this workstation's groups of the chosen operator
};
