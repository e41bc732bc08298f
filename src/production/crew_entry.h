#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "production/position_context.h"
#include "rules/production/crew_writer.h"

class DataSet;
class DataSetModel;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDataModule6;
class CrewModel;
namespace Ui {
class TForm139;
}

// Crew entry: a whole crew's work on one product, operation and colour of the journal's date and
// shift, typed on one grid (one line per worker) and saved as one journal row per line.
// Form TForm139.
class CrewEntryDialog : public QDialog {
    Q_OBJECT
public:
    enum Mode { ModeNew = 1, ModeCorrect = 2 };
    // Columns of the grid.
    enum Column { ColWorker, ColQuantity, ColRejects, ColHours, ColAmount };

    explicit CrewEntryDialog(TDataModule6 *dm, QWidget *parent = nullptr);
    ~CrewEntryDialog() override;

    PositionChoosers choosers;  // the operation chooser is the position dialog's
    // The helpers of a saved line's journal row, attached as the position dialog attaches them.
    std::function<void(int rowId)> openHelpers;

    // Openings from the main window; each runs the screen modally. openCrewOf answers false (and
    // shows nothing) when the journal's current row belongs to no crew (none, or a pay record).
    void openNew(const JournalContext &ctx);
    bool openCrewOf(const JournalContext &ctx);
    void prepareNew(const JournalContext &ctx);
    bool prepareCrewOf(const JournalContext &ctx);

    int Tag = ModeNew;
    int CrewProductId = 0;
    int CrewOperId = 0;
    Decimal CrewPrice;      // per piece, with the day-off and shift factors
    Decimal CrewBasePrice;  // the list's price

    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4;
    QLabel *Label2, *Label5, *Label7;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;
    QTableView *DBGrid1, *DBGrid2;
    DataSet *Workers;  // the workers found by what is typed in a worker cell

    // Handlers.
    void onActivate();
    void onChooseOperation();  // operation chooser
    void onLastCrew();         // Как в прошлый раз
    void onDeleteLine();       // Удалить строку
    void onHelpers();          // Подсобные рабочие of the current line
    bool onSave();             // Запись: true when the crew was written
    void onNewCrew();          // Новая бригада
    void onExit();             // Выход

    // The grid as the user sees it.
    int lineCount() const;
    QString cellText(int line, int column) const;
    int lineRowId(int line) const;  // the journal row of a saved line, 0 for none
    bool saved() const { return m_saved; }
    bool paintRule() const;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void reject() override;

private:
    bool gridKey(QKeyEvent *k);
    void typeLetter(const QString &text);
    void typeDigit(const QString &digit);
    void backspace();
    void enterKey();
    void moveLine(int delta, bool toWorker);
    bool takeWorker();
    void applySearch();
    void goTo(int line, int column);
    int line() const;
    int column() const;
    bool leaveCell();  // false: the cell holds what no row may have, and is told so
    void setColourEnabled(bool on);
    void setSavedStage(bool saved);
    void showTotals();
    void showHeader();
    void focusGrid();

    std::unique_ptr<Ui::TForm139> ui;
    TDataModule6 *m_dm;
    JournalContext m_ctx;
    CrewModel *m_lines;
    DataSetModel *m_workersModel;
    QVector<RowImage> m_removed;  // rows of a corrected crew whose lines were deleted
    int m_usualHours = 8;
    bool m_fresh = true;  // the next digit typed replaces the cell
    bool m_saved = false;
    bool m_dirty = false;
};
