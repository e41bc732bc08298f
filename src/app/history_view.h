#pragma once

#include <QDialog>
#include <QVariant>
#include <memory>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TDataModule6;
namespace Ui {
class TForm135;
}

// The history of one row (a journal row, an hourly entry): its changes, newest first, with when,
// who and what changed from what to what.
// Form TForm135.
class HistoryView : public QDialog {
    Q_OBJECT
public:
    explicit HistoryView(TDataModule6 *dm, QWidget *parent = nullptr);
    ~HistoryView() override;

    // Reads the row's history into the grid; open() shows it as well.
    void load(const QString &table, const QVariant &key);
    void open(const QString &table, const QVariant &key);

    QLabel *Label1;
    QTableView *DBGrid1;
    QPushButton *Button1;
    QStandardItemModel *model() const { return m_model; }

private:
    std::unique_ptr<Ui::TForm135> ui;
    TDataModule6 *m_dm;
    QStandardItemModel *m_model;
};
