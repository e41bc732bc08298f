#pragma once

#include <QDate>
#include <QDialog>
#include <QFont>
#include <QHash>
#include <array>
#include <functional>
#include <memory>

#include "rules/production/absences.h"

class DataSet;
class FrozenColumns;
class ExcelApp;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;
class TDataModule6;
class TimesheetGridModel;
namespace Ui {
class TForm19;
}

// The month's hours timesheet by shifts: a tab per shift with a row per worker and a column
// per day; rebuilds the month's shift rows from the journal, prints and exports the month.
// Form TForm19.
class ShiftTimesheet : public QDialog {
    Q_OBJECT
public:
    explicit ShiftTimesheet(TDataModule6 *dm, QWidget *parent = nullptr);
    ~ShiftTimesheet() override;

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    QTableView *DBGrid1, *DBGrid2, *DBGrid3;
    QPushButton *Button1, *Button2, *Button4, *Button5, *Button6;
    QProgressBar *PB;
    QComboBox *ComboBox1, *ComboBox2;

    // Journal hours of one day per shift and worker (the rebuild's source).
    DataSet *dt;
    // The month's hours per worker over all his rows (the export's source).
    DataSet *H_Tabel;

    // The printed monthly timesheet of a month; wired by the window registry.
    std::function<void(int month, int year)> printTimesheet;
    // The absence of a worker on a day (F4 on a day cell); wired by the window registry.
    std::function<void(int worker, const QDate &day)> openAbsence;
    // Today's date, for the year list; tests put their own here.
    std::function<QDate()> today;

    // Menu "Табель по сменам": the month of the working date, shown modally; the shift
    // queries are closed afterwards.
    FrozenColumns *frozenColumns(int shift) const { return m_frozen[shift - 1]; }
    void open(const QDate &workingDate);
    // What open() does before showing the window: chooses the month and year and loads.
    void prepare(const QDate &workingDate);

    int month() const;
    int year() const;

    // The grid of shift 1..3 and its model.
    QTableView *grid(int shift) const;
    TimesheetGridModel *gridModel(int shift) const;

    // How a day column is drawn: a working day, a weekend day in red, or a day past the end
    // of the month that shows nothing.
    enum class DayMark { Workday, Weekend, PastEnd };
    DayMark dayMark(int day) const { return m_marks[day - 1]; }

    // Handlers.
    void load();       // month or year changed
    void onRebuild();  // Перестроить
    void onExcel();    // Excel
    void onRefresh();  // Обновить
    void onPrint();    // Печать
    // F4 on a day cell of the shift's grid: the absence of the row's worker on that day.
    void absenceOnCell(int shift);

    // The columns after "Итого": the worker's norm of the month, his hours over all his rows
    // and the difference.
    static constexpr int NormColumn = 33;
    const QHash<int, absences::MonthHours> &monthHours() const { return m_hours; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    QVariant dayCellStyle(const DataSet &ds, int row, int day, int role) const;
    void setupGrid(int shift);
    void fitGrids();
    void reopenShifts();
    void closeShifts();

    std::unique_ptr<Ui::TForm19> ui;
    TDataModule6 *m_dm;
    // The three shift tabs of the month in one read, shared out to H_Tabel_1 to H_Tabel_3.
    DataSet *m_tabs = nullptr;
    std::array<TimesheetGridModel *, 3> m_models{};
    std::array<FrozenColumns *, 3> m_frozen{};
    std::array<DayMark, 31> m_marks{};
    std::unique_ptr<ExcelApp> m_excel;  // kept for every export of the run
    bool m_loading = false;
    QHash<int, absences::MonthHours> m_hours;
    mutable std::pair<QFont, QFont> m_boldFont;  // the grid's font and the same in bold
    struct DayFields {
        quint64 generation = ~quint64(0);
        std::array<int, 31> field{};
    };
    mutable QHash<const DataSet *, DayFields> m_dayFields;  // day fields' places per tab
};
