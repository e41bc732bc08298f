#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <optional>
#include <utility>

#include "core/prompter.h"
#include "data/row_image.h"
#include "ui/dataset_model.h"

class DataSet;
class QLineEdit;
class QPushButton;
class QTableView;

// A row a reference list hands back to the dialog that opened it for a choice; the opener fills
// its own fields from it.
struct ChosenRow {
    QVariant id;
    QString name;
    QString hours;  // hours typed for an auxiliary worker (worker list, mode 11); else empty
};

// What every reference list shares: a grid over one data set, the search box that filters the
// rows by the beginning of the name as the user types (Up and Down move the list), the list and
// choice modes in the window's tag, handing the chosen row back, and returning to the same
// record number after a write.
class ReferenceList : public QDialog {
    Q_OBJECT
public:
    // 0 list mode; any other value a choice mode of the opener.
    int Tag = 0;

    DataSet *dataSet() const { return m_ds; }
    DataSetModel *model() const { return m_model; }

    // Activation: the search box gets the focus when it is shown.
    virtual void FormActivate();

protected:
    explicit ReferenceList(QWidget *parent = nullptr);

    // Which keys the search box leaves to the edit besides Up and Down (which move the list):
    // all of them, or only typed characters and Backspace.
    enum class SearchKeys { All, TypingOnly };

    void setupList(QTableView *grid, DataSet *ds, const QVector<ColumnSpec> &columns,
                   QLineEdit *search, const QString &searchField, SearchKeys keys);
    // Applies the search box's text to the data set again (after it was opened).
    void applySearch();
    // Empties the search box and shows every row: a list opened from the menu starts whole.
    void clearSearch();
    // The search box gets the focus when it is shown.
    void focusSearch();
    // Shows an add or change dialog modally; afterwards the search box has the focus again.
    int runEditor(QDialog *dialog);
    // List mode: "Добавить" the default button, "Изменить" on the change button, adding and
    // deleting shown.
    static void showListButtons(QPushButton *add, QPushButton *change, QPushButton *del);
    // Choice mode: "Выбрать" the default button, adding and deleting hidden.
    static void showChoiceButtons(QPushButton *add, QPushButton *change, QPushButton *del);

    // Shows the window modally; answers the row chosen during this showing, if any.
    std::optional<ChosenRow> runList();
    // Hands the row over to the opener and closes the list.
    void handOver(const ChosenRow &row);
    // Closes and opens the data set; when it has rows, the cursor goes back to recNo (the last
    // row when the list became shorter).
    void reopenAt(int recNo);

    QTableView *m_grid = nullptr;
    QLineEdit *m_search = nullptr;
    DataSet *m_ds = nullptr;
    DataSetModel *m_model = nullptr;

private:
    class SearchBox *m_searchBox = nullptr;
    std::optional<ChosenRow> m_chosen;
};

// Integer text of a key as the statements take it (keys may arrive as NUMERIC text).
QString keyText(const QVariant &id);
// The same as the number bound to a statement.
qint64 keyValue(const QVariant &id);

// Runs the save of an edit dialog that changes a row over its image. When another workstation
// changed or deleted the row meanwhile nothing is written: the list is read afresh, the dialog
// closes (what it shows is out of date) and the refusal goes on to be shown.
template <typename F>
void saveOverImage(QDialog *dialog, DataSet *list, F &&save) {
    try {
        rereadOnStale(list, std::forward<F>(save));
    } catch (const StaleRow &) {
        dialog->reject();
        throw;
    }
}

// Runs a list's deletion: a refusal (records hold the row, another workstation changed or
// deleted it meanwhile) is told in a box captioned "Удаление", as the deletion's questions are;
// whatever came of it, the focus goes back to the list's search box, so typing searches again.
void focusBack(QWidget *searchBox);
template <typename F>
void runDeletion(QWidget *searchBox, F &&deletion) {
    try {
        deletion();
    } catch (const Refusal &e) {
        Prompter::current().error(QStringLiteral("Удаление"), e.text());
    } catch (...) {
        focusBack(searchBox);
        throw;
    }
    focusBack(searchBox);
}
