#pragma once

#include <QDate>
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule6;

// "Передача в бухгалтерию": the month's accruals written for the accounting payroll as a
// workbook and a CSV file into a folder, in the encoding chosen once and remembered; the window
// says whether the month is closed or the file will be a draft.
class AccrualTransfer : public QDialog {
    Q_OBJECT
public:
    explicit AccrualTransfer(TDataModule6 *dm, QWidget *parent = nullptr);

    // Menu item: the month before `today`'s (the one usually handed over), shown modally.
    void open(const QDate &today);
    // What opening does before showing.
    void prepare(const QDate &today);
    // Shows the chosen month's state.
    void showState();
    // Writes the files; answers the paths written (none after a refusal, already shown).
    QStringList transfer();

    QComboBox *MonthBox, *YearBox, *EncodingBox;
    QLineEdit *FolderEdit;
    QPushButton *FolderButton, *TransferButton, *CloseButton;
    QLabel *StateLabel;

private:
    TDataModule6 *m_dm;
};
