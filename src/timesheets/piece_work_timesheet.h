#pragma once

#include <QDate>
#include <QDialog>
#include <array>
#include <functional>
#include <memory>

class DataSet;
class FrozenColumns;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TDataModule6;
class TimesheetGridModel;
namespace Ui {
class TForm27;
}

// The month's pay view per worker: hours of every day, the month's hours, money and money per
// hour, in four modes (piece work, maintenance works, average piece rate, everything), with the
// shop's month totals below; rebuilds the month's hourly rows and exports the table.
// Form TForm27.
class PieceWorkTimesheet : public QDialog {
    Q_OBJECT
public:
    // The modes, by the number the window keeps in Tag.
    enum Mode { PieceWork = 9, Maintenance = 14, AverageRate = 15, General = 17 };

    explicit PieceWorkTimesheet(TDataModule6 *dm, QWidget *parent = nullptr);
    ~PieceWorkTimesheet() override;

    QTableView *DBGrid;
    QComboBox *ComboBox1, *cb_year;
    QLabel *Label1, *Label2, *Label3, *Label4;  // Ср. сдел., Хоз. работы, Сделка, Итого
    QLabel *DBText1, *DBText2, *DBText3, *DBText4;
    QPushButton *Button1, *Button2, *Button3, *Button5;
    QProgressBar *PB;

    // The queries of the four modes, the month totals, the year list and the rebuild's source.
    DataSet *H_Tabel0, *H_Tabel7777, *H_Tabel7778, *H_Tabel_all;
    DataSet *price, *price7, *price8, *all_price;
    DataSet *q_year;
    DataSet *dt;

    int Tag = PieceWork;
    DataSet *CurrentQuery27 = nullptr;

    // Today's date: the month the window opens on; tests put their own here.
    std::function<QDate()> today;

    // A menu item: the mode on the current month, shown modally; afterwards the mode's query
    // and the year list are closed.
    void open(Mode mode);
    // What open() does before showing the window.
    void prepare(Mode mode);
    // What open() does after the window closed.
    void finish();

    int month() const;
    int year() const;
    TimesheetGridModel *model() const { return m_model; }
    FrozenColumns *frozen() const { return m_frozen; }
    bool dayIsWeekend(int day) const { return m_weekend[day - 1]; }

    // Handlers.
    void load();       // month or year chosen
    void onExcel();    // Excel
    void onRebuild();  // Перестроить
    void onRefresh();  // Обновить

protected:
    void hideEvent(QHideEvent *e) override;

private:
    void applyModeColumns();
    void fitGrid();
    // The columns' widths: the specs', the name column's of the mode and month.
    QVector<int> gridWidths() const;
    void loadTotals(const QDate &start, const QDate &end);
    void fillYears(int selected);

    std::unique_ptr<Ui::TForm27> ui;
    TDataModule6 *m_dm;
    TimesheetGridModel *m_model;
    FrozenColumns *m_frozen;
    std::array<bool, 31> m_weekend{};
    bool m_loading = false;
    int m_nameWidth = 208;  // the name column's width of the mode, before hidden days add theirs
    int m_nameGiven = 208;  // the name column's width of the mode and month shown
};
