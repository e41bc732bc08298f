#pragma once

#include <QDate>
#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

#include "rules/overview/month_overview.h"

class QBarSet;
class QChartView;
class QComboBox;
class QEvent;
class QLabel;
class QPainter;
class QPushButton;
class QTabWidget;
class TDataModule6;
namespace Ui {
class MonthOverview;
}

// "Обзор месяца": the month at a glance in charts (output and hours by day, pay by group, by
// operation type and against the previous months, the workers furthest from their norm); a
// click on a bar opens the records it is made of. Pay is shown to the office and the service
// only: for any other role its statements are never sent.
class MonthOverviewWindow : public QDialog {
    Q_OBJECT
public:
    explicit MonthOverviewWindow(TDataModule6 *dm, QWidget *parent = nullptr);
    ~MonthOverviewWindow() override;

    // Shows the month of the date modally.
    void open(const QDate &date);
    // What open() does before showing the window: the month chosen and read.
    void prepare(const QDate &date);
    // Reads the chosen month again and draws its charts.
    void load();

    // The records of a bar: wired to the drill-down window by the registry; answers true when
    // a record was changed meanwhile (the charts are read again then).
    std::function<bool(const drill::Source &, const QString &shown)> openRecords;
    // Where a PDF or a PNG goes; empty: nowhere. A file dialog; tests put their own here.
    std::function<QString(QWidget *parent, const QString &suggested, bool png)> chooseFile;
    std::function<QDate()> today;

    int month() const;
    int year() const;
    const overview::Month &figures() const { return m_month; }
    // The chart views shown, in the order of overview::charts(); each named for its chart.
    QList<QChartView *> chartViews() const;

    // A click on value `index` of series `series` of the chart `chart` (of overview::charts()).
    void openBar(int chart, int series, int index);
    // The tooltip of that value: its series, category and figure.
    QString tipOf(int chart, int series, int index) const;

    // Every page (one for each tab) as the printer, the PDF and the PNG get them.
    int pageCount() const;
    void paintPage(int page, QPainter &painter, const QRectF &target) const;
    bool writePdf(const QString &file) const;
    bool writePng(int page, const QString &file) const;

    // The keyboard's way to a bar: a chart with the focus moves its current bar with the
    // arrows (along the categories and across the series), says it under the month, and Enter
    // opens its records as a click does.
    bool eventFilter(QObject *watched, QEvent *event) override;

    void onPrint();
    void onSavePdf();
    void onSavePng();

    QComboBox *ComboBox1, *cb_year;
    QPushButton *ButtonRefresh, *ButtonPrint, *ButtonPdf, *ButtonPng, *ButtonClose;
    QTabWidget *Tabs;
    QLabel *LabelHint;

private:
    QChartView *makeView(int chart);
    QString title() const;
    QString fileName() const;
    // A page (a tab): its charts (indexes into overview::charts()) on a grid of equal cells, a
    // chart taking one cell or more rows.
    struct Cell {
        int chart, row, column, rows = 1;
    };
    struct Page {
        QString name;
        int rows = 1, columns = 1;
        QVector<Cell> cells;
    };
    QVector<Page> pages() const;

    std::unique_ptr<Ui::MonthOverview> ui;
    TDataModule6 *m_dm;
    overview::Month m_month;
    QList<QChartView *> m_views;
    struct Current {
        int series = 0, index = 0;
    };
    QHash<int, Current> m_current;  // the current bar of each chart
    bool m_loading = false;
};
