#pragma once

#include <QDialog>
#include <QImage>
#include <QPrinter>
#include <memory>

#include "output/report_pages.h"

class QAction;
class QLabel;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace reportpreview {
class PageView;
}

// The print preview of a prepared report. It shows the first page at once and lays the later
// pages out a few at a time while the window stays in use, the page count filled in when the
// last is known; a page is painted only when it is shown, from where it starts among the
// report's rows, so that a report of a year never holds its pages. "Печать" prints the report
// on the printer the user chooses, "Сохранить в PDF" saves it.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit ReportPreview(const report::Report &report, QWidget *parent = nullptr);
    ~ReportPreview() override;

    // The printer the preview lays the report out for and prints on.
    QPrinter *printer() { return &m_printer; }
    // The pages as laid out so far.
    report::Pages &pages() { return *m_pages; }
    const report::Report &report() const { return m_report; }

    // The page shown, 0 for the first.
    int currentPage() const { return m_page; }
    void showPage(int page);
    // Prints the report on the printer as it is set up: answers the number of pages.
    int print(QPrinter *printer);

    // Lays out the next pages for about this many milliseconds; done by the window's own timer
    // while it is shown.
    void layOutMore(int ms);

signals:
    // The pages known so far, and whether they are all.
    void pagesChanged(int count, bool complete);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateControls();
    void firstPainted();

    report::Report m_report;
    QPrinter m_printer;
    std::unique_ptr<report::Pages> m_pages;
    int m_page = 0;
    QTimer *m_layout;
    reportpreview::PageView *m_view;
    QScrollArea *m_scroll;
    QSpinBox *m_pageBox;
    QLabel *m_count;
    QAction *m_first, *m_previous, *m_next, *m_last;
};

namespace reportpreview {

// One page of the preview on its paper: painted from the report's layout when it is shown,
// at the size the zoom gives; only the page shown is kept as a picture.
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(ReportPreview *preview);

    // Zoom: fitted to the width, the whole page, or a factor of the page's natural size.
    enum class Fit { Width, Page, Factor };
    void setFit(Fit fit, double factor = 1.0);
    double factor() const { return m_factor; }
    void fitTo(const QSize &viewport);
    void pageChanged();

signals:
    // The page has been painted on the screen (the first time: the report is open).
    void painted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF pageMm() const;

    ReportPreview *m_preview;
    Fit m_fit = Fit::Width;
    double m_factor = 1.0;  // screen pixels per page pixel at the screen's resolution
    QImage m_picture;       // of the page shown
    int m_pictured = -1;    // the page m_picture is of
};

}  // namespace reportpreview
