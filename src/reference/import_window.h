#pragma once

#include <QDialog>

#include "rules/import/importer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TDataModule6;

// "Импорт из таблицы": the shop's own list of one kind chosen with its file; the columns found
// (each can be pointed at another column of the file), the dry run row by row with its counts,
// then the import with a progress bar whose cancel leaves nothing written.
class ImportWindow : public QDialog {
    Q_OBJECT

public:
    explicit ImportWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    void open();

    // The steps, as the buttons run them; public for the tests.
    void chooseFile(const QString &path);
    void check();      // "Проверить": the dry run
    void runImport();  // "Импортировать"

    QComboBox *kindBox;
    QLineEdit *fileEdit;
    QPushButton *browseButton, *checkButton, *importButton, *cancelButton, *closeButton;
    QLabel *fileInfo, *countsLabel;
    QTableWidget *mappingGrid, *resultGrid;
    QCheckBox *leaveOutBox;
    QProgressBar *progress;

private:
    void readFile();
    void fillMapping();
    importing::Mapping mapping() const;
    importing::Kind kind() const;
    void showPlan(const importing::Plan &plan);

    TDataModule6 *m_dm;
    tablefile::Sheet m_sheet;
    importing::Plan m_plan;
    bool m_checked = false;
    bool m_running = false;
    bool m_cancel = false;
};
