#pragma once

#include <QMap>

#include "app/openers.h"
#include "app/screen_registry.h"

#include <QDialog>
#include <QHash>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>

#include <QDate>

#include "core/access_role.h"
#include "data/build_stamp.h"
#include "rules/production/journal_day.h"

class DataSet;
class DataSetModel;
class QAction;
class QCheckBox;
class QDateEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QTimer;
class TDataModule6;
namespace Ui {
class TForm1;
}

// The main window: the daily shift journal of one date and shift, confirmation and deletion of
// its rows, and the buttons and menus that open every other screen.
// Form TForm1.
class MainWindow : public QDialog {
    Q_OBJECT
public:
    explicit MainWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Controls, under the names the program has always used.
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    QCheckBox *CBox1;
    QDateEdit *DateT;
    QTableView *DBGrid2;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8;
    QPushButton *Button9;  // Групповой ввод
    QMenuBar *MainMenu1;
    QMenu *N2, *N11, *N7, *N14, *N15;
    QAction *N1, *N3, *N4, *N6, *N8;                        // Справочники
    QAction *N9, *N13, *N20, *N22, *N18, *N19, *N17, *N23;  // Табель
    QAction *N10, *N5;                                      // Отчеты, Выход
    QAction *N24, *N25;  // Табель: Закрыть месяц…, Открыть месяц…
    QAction *N26;        // Отчеты: Журнал изменений
    QAction *N33;  // Справочники: Производственный календарь
    QAction *N28;  // Справочники: Пользователи…
    QAction *NAbsences, *NT13;  // Табель: Неявки, Табель Т-13
    QMenu *MenuService;         // Сервис
    QAction *DbCheck = nullptr;  // Сервис: Проверка базы данных… (the service's)
    QAction *ConnectionSettings;  // Сервис: Подключение…
    QAction *N31;                 // Справочники: Импорт из таблицы…
    QMenu *PopupMenu1;
    QAction *N21;        // Копия
    QAction *N29, *N30;  // Групповой ввод, Бригада строки
    QMenu *PopupMenu2;   // the journal row's menu
    QAction *N27;        // История
    QTimer *Timer1;      // re-runs the version check every 30 seconds

    int CurrentShift = 1;
    DataSet *CurrentQuery;
    QString RoleWord;
    int BuildDate = 0;
    int BuildTime = 0;

    // Where the build stamp and today's date come from; tests put their own here.
    std::function<BuildStamp()> stampSource;
    std::function<QDate()> today;

    // Screens opened from here, wired by the window registry as they land; an item without a
    // screen yet does nothing. Keys are the buttons and menu items, checked by the compiler.
    QMap<Opener, std::function<void()>> openers;
    // The position dialog: mode 0 add, 1 change, 2 copy.
    std::function<void(int mode)> openPosition;

    DataSetModel *dataSource(int shift) const { return m_sources[std::clamp(shift, 1, 4) - 1]; }
    void enableMenu(QMenu *menu, bool on);
    // The menu items as the screen registry gives them to the role and as the database keeps
    // what they need (absences are kept or not, as the caller has read): an item a role may not
    // use is disabled (or hidden, where the registry says so), an item whose records the
    // database does not keep is hidden; a menu opens where one of its items may be used.
    void applyRole(AccessRole role, bool absencesKept);
    // Сервис → Проверка базы данных…: the differences, or that there are none.
    void checkDatabase();
    // The caption names a closed month of the journal date.
    void showMonthState();
    static bool menuEnabled(QMenu *menu);

    // Handlers.
    void CheckVersion();
    void onActivate();
    // The red line over the journal when the server does not hold the rights for this session.
    void showRightsWarning();
    void onShift(int shift);
    void onDayOff();
    // The journal of the chosen date; the focus goes to the grid unless the date was stepped.
    void onDateChosen(bool toGrid = true);
    void onRefresh();  // Обновить
    void onConfirm();  // confirmation
    void onAdd();      // Добавить
    void onChange();   // Изменить
    void onCopy();     // Копия
    void onNewCrew();  // Групповой ввод: a new crew
    void onRowCrew();  // Бригада строки: the crew of the journal's row, for correction
    void onDelete();   // Удалить
    void onExit();     // Выход
    void openAndRefresh(Opener key);  // Покраска, Бригада

    // The window's keys: Insert "Добавить", F2 (Enter on a row) "Изменить", F9 "Копия", F7
    // "Групповой ввод", Shift+F7 the row's crew, Delete "Удалить", Space on a row confirms, F5
    // "Обновить", Ctrl+1 to Ctrl+4 the shifts, Ctrl+D the
    // date. A key does what its control does and nothing where the role has the control off.
    // True when the key did something.
    bool pressKey(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

signals:
    // The version check found a newer build's stamp in the database.
    void versionRefused();
    // The database lacks migrations this build needs; the text says which command to run.
    void schemaBehind(const QString &text);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void buildMenus();
    void buildKeys();
    static bool usable(const QWidget *w);
    void buildGridSources();
    void openJournal(bool newDate);
    void showMonthState(bool closed);
    // Refuses a change on the journal date when its month is closed (MonthClosed).
    void refuseClosedDate();
    void paintShiftButtons();
    void runOpener(Opener key);

    std::unique_ptr<Ui::TForm1> ui;
    TDataModule6 *m_dm;
    QHash<Opener, QAction *> m_items;  // the menu items of the screen registry
    std::array<DataSetModel *, 4> m_sources{};
    bool m_copy = false;           // "Копия" runs "Изменить" in copy mode
    journalday::State m_dayState;  // of the date the journal was last opened on
    QDate m_journalDate;           // the date the journal queries were last opened with
};
