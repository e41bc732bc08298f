#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "rules/timesheets/figure_source.h"

class DataSet;
class DataSetModel;
class QLabel;
class QPushButton;
class QTableView;
class TDataModule6;
namespace Ui {
class TDrillDown;
}

// "Из чего сложилось": the journal rows and hourly entries behind one figure of a timesheet or
// of the payroll summary, each list with its sums and the figure worked out from them under
// it; a row opens in its own entry dialog when the user may change it.
class DrillDownWindow : public QDialog {
    Q_OBJECT
public:
    explicit DrillDownWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    ~DrillDownWindow() override;

    // The entry dialogs, wired by the window registry: each changes the current row of the
    // data set it is given (a journal row, an hourly entry), or only shows it when readOnly (a
    // closed month), and answers when it is closed.
    std::function<void(DataSet *rows, bool readOnly)> changeJournalRow;
    std::function<void(DataSet *rows, bool readOnly)> changeHourlyRow;

    // Shows the records of the source modally; `shown` is the figure as the screen shows it.
    // Answers true when a record was changed meanwhile (the screen reloads then).
    bool open(const drill::Source &source, const QString &shown);
    // What open() does before showing the window.
    void prepare(const drill::Source &source, const QString &shown);

    // The entry dialog of a list's current row, when the user may change it.
    void onJournalRow();
    void onHourlyEntry();

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *LabelJournal, *LabelHourly;
    QTableView *DBGrid1, *DBGrid2;
    QPushButton *Button1;
    DataSet *journal;  // the journal rows
    DataSet *hourly;   // the hourly entries

    const drill::Sums &currentSums() const { return m_sums; }
    // The figure worked out from the records, as the screen writes it.
    QString figure() const;
    bool changed() const { return m_changed; }

    // Journal rows may be changed in service access only; entries by every role.
    static bool mayChange(bool journalRow);
    // The records shown belong to a closed month: a row opens for reading only.
    bool closedMonth() const { return m_closed; }

private:
    void reload();
    QString rateText() const;
    std::unique_ptr<Ui::TDrillDown> ui;
    TDataModule6 *m_dm;
    DataSetModel *m_journalModel, *m_hourlyModel;
    drill::Source m_source;
    drill::Sums m_sums;
    QString m_shown;
    bool m_changed = false;
    bool m_closed = false;
};
