#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

#include "rules/production/month_closing.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TDataModule6;
namespace drill {
struct Source;
}
namespace Ui {
class TForm137;
}

// Closing a paid month (office and service roles) and opening it again (service role only):
// the month and year are chosen here. Closing first lists what is unfinished in the month, each
// finding with its count and its records at hand; a month with findings is closed only after an
// explicit confirmation, and the findings are kept with the closing. Opening asks for a reason,
// kept in the history. The closed months are listed with who closed them and when.
// Form TForm137.
class MonthCloseDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { Close, Open };
    explicit MonthCloseDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~MonthCloseDialog() override;

    // The records behind a finding: journal rows or hourly entries (the list of the records
    // behind a figure), wired by the window registry.
    std::function<void(const drill::Source &)> openRecords;

    // Prepares the dialog (closing offers the month before `today`'s, opening the last closed
    // month) and shows it. by names who closes.
    void prepare(Mode mode, const QDate &today, const QString &by);
    void open(Mode mode, const QDate &today, const QString &by);

    QComboBox *ComboBox1;   // month
    QComboBox *ComboBox2;   // year
    QLabel *Label1;         // the closed months
    QLabel *Label2;         // the checklist in one sentence
    QTableWidget *DBGrid1;  // the checklist: finding, count
    QTableWidget *DBGrid2;  // the closed months: month, when, who, findings at closing
    QLineEdit *Edit1;       // the reason of opening
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;

    const QVector<monthclosing::Finding> &checklist() const { return m_findings; }

    // "Закрыть месяц" / "Открыть месяц": asks, writes, tells.
    void onCloseOrOpen();
    // "Показать записи": the records behind the current finding.
    void onShowRecords();
    // "Перестроить": the month's timesheet rebuilt from its records, the checklist read again.
    void onRebuild();
    // "Обновить": the checklist of the chosen month read again.
    void onRefresh();

private:
    void loadChecklist();
    void loadClosings();
    int month() const;
    int year() const;

    std::unique_ptr<Ui::TForm137> ui;
    TDataModule6 *m_dm;
    Mode m_mode = Close;
    QString m_by;
    QVector<monthclosing::Finding> m_findings;
    QString m_records;  // the fingerprint of the month's records read with m_findings
    std::unique_ptr<QDialog> m_rows;
};
