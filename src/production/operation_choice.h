#pragma once

#include <QDate>
#include <QDialog>
#include <memory>
#include <optional>

#include "data/decimal.h"

class DataSet;
class DataSetModel;
class QPushButton;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm134;
}

// One work group of a shift: the records of one worker with one operation type, product kind
// and colour, with the money they earned and their hours.
struct WorkGroup {
    int worker = 0;
    int type = 0;
    Decimal money;
    Decimal hours;
    qint64 color = 0;
};

// The work chooser of the operator dialog: the work groups of a date and shift with hours,
// painting work only or all of it, one of which is handed back.
// Form TForm134.
class OperationChoice : public QDialog {
    Q_OBJECT
public:
    explicit OperationChoice(TDataModule6 *dm, QWidget *parent = nullptr);
    ~OperationChoice() override;

    // Shows the groups of the date and shift modally; answers the one chosen, if any.
    std::optional<WorkGroup> choose(int shift, const QDate &date, bool paintingOnly);

    DataSet *painting;
    QTableView *DBGrid2;
    QPushButton *Button1, *Button2;

    void onChoose();  // Выбрать; also the grid's double click

private:
    std::unique_ptr<Ui::TForm134> ui;
    DataSetModel *m_model;
    std::optional<WorkGroup> m_chosen;
};
