#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class DataSet;
class DataSetModel;
class QLabel;
class QPushButton;
class QTableView;
class TDataModule6;
namespace drill {
struct Source;
}
namespace Ui {
class TFindingRows;
}

// The rows behind one finding of a month's checklist that are no journal row or hourly entry:
// timesheet cells that differ from their records, workers whose hours and pay do not go
// together, operators' working lists left open. A double click on a worker's row opens his
// records of that day or month.
class MonthFindingsView : public QDialog {
    Q_OBJECT
public:
    MonthFindingsView(TDataModule6 *dm, QWidget *parent = nullptr);
    ~MonthFindingsView() override;

    std::function<void(const drill::Source &)> openRecords;

    // Shows the rows of the finding `code` of the month, modally.
    void open(const QString &code, int month, int year);
    void prepare(const QString &code, int month, int year);

    // The records of the current row.
    void onOpenRecords();

    QLabel *Label1;
    QTableView *DBGrid1;
    QPushButton *Button1;
    DataSet *rows;

private:
    std::unique_ptr<Ui::TFindingRows> ui;
    DataSetModel *m_model;
    QString m_code;
    int m_month = 0, m_year = 0;
};
