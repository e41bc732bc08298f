#pragma once

#include <QDialog>
#include <QVector>
#include <memory>

#include "data/work_calendar.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TDataModule6;
namespace Ui {
class ProductionCalendar;
}

// The production calendar of a year: twelve month grids whose days change their kind by a
// click or a key (working, day off, holiday, shortened), the decree the year's calendar rests
// on, and the working days and norm hours of every month, quarter, half and the year at 40, 36
// and 24 hours a week, as the official calendars show them. A year never entered keeps
// Saturday and Sunday as its days off.
class ProductionCalendar : public QDialog {
    Q_OBJECT
public:
    explicit ProductionCalendar(TDataModule6 *dm, QWidget *parent = nullptr);
    ~ProductionCalendar() override;

    // Shows the year of `date` modally; only `canEdit` lets the days and the source change.
    void open(const QDate &date, bool canEdit);
    // Loads a year (without showing the window).
    void load(int year);

    // The kind after `k` in the order a click walks: working, day off, holiday, shortened.
    static workcal::Kind nextKind(workcal::Kind k);
    // Changes the day to the next kind, as a click on it does.
    void changeDay(const QDate &d);
    // Writes the text of SourceEdit as the year's source.
    void Button2Click();

    int year() const { return m_year; }
    workcal::Kind shownKind(const QDate &d) const { return m_days.at(d); }
    bool entered() const { return m_entered; }
    // The grid of month 1..12.
    QTableWidget *monthGrid(int month) const { return m_months.value(month - 1); }

    QComboBox *YearBox;
    QLineEdit *SourceEdit;
    QPushButton *Button1;
    QPushButton *Button2;
    QLabel *Label1;
    QTableWidget *Totals;
    bool canEdit = false;

private:
    void buildMonths();
    void fillMonth(int month);
    void fillTotals();
    void fillYears(int selected);
    void dayActivated(int month, int row, int column);
    QDate dateAt(int month, int row, int column) const;

    std::unique_ptr<Ui::ProductionCalendar> ui;
    TDataModule6 *m_dm;
    QVector<QTableWidget *> m_months;
    workcal::Days m_days;
    int m_year = 0;
    bool m_entered = false;
    QString m_source;  // the year's source as read
};
