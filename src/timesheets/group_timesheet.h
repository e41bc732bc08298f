#pragma once

#include <array>

#include <QDate>
#include <QDialog>
#include <memory>

class DataSet;
class FrozenColumns;
class GroupedGridModel;
class QComboBox;
class QPushButton;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm31;
}

// The month's hourly timesheet of one kind (maintenance works or average piece rate) by
// nomenclature group: per group the workers' day and night rows with the hours of every day,
// hours, money and money per hour, and the group's money total; exported to a spreadsheet.
// Form TForm31.
class GroupTimesheet : public QDialog {
    Q_OBJECT
public:
    explicit GroupTimesheet(TDataModule6 *dm, QWidget *parent = nullptr);
    ~GroupTimesheet() override;

    static constexpr int Maintenance = 7777;
    static constexpr int AverageRate = 7778;

    QTableView *DBGridEh1;
    QPushButton *Button1, *Button2, *Button5;
    QComboBox *ComboBox1, *cb_year;

    // The kind shown: 7777 or 7778.
    int Tag = Maintenance;
    // The query of the kind shown (H_Tabel_7777 or H_Tabel_7778).
    DataSet *CurrentQuery31 = nullptr;
    DataSet *H_Tabel_7777;
    DataSet *H_Tabel_7778;
    DataSet *q_year;

    // Menu items: the kind's month of today, shown modally; the queries are closed afterwards.
    void openKind(int kind);
    // What opening does before showing: mode, caption, the month of `today` loaded.
    void prepare(int kind, const QDate &today);
    // Closes the queries and empties the grid.
    void closeAll();

    // The statement of a kind's month.
    static QString statement(int kind);

    GroupedGridModel *model() const { return m_model; }
    FrozenColumns *frozen() const { return m_frozen; }

    void LoadMonth();
    void onExcel();    // Excel
    void onRefresh();  // Обновить

private:
    void colourDays(int year, int month, const std::array<bool, 31> &off);
    void fitGrid();
    std::unique_ptr<Ui::TForm31> ui;
    TDataModule6 *m_dm;
    GroupedGridModel *m_model;
    FrozenColumns *m_frozen;
};
