#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QAbstractButton;

// The progress of an export in the caption of its "Excel" button: "Excel (0 из N)" at the
// start, then "Excel (k из N)" as table rows are written. The caption follows at most ten
// times a second and on the last row: a repaint costs more than writing many rows. With
// processEvents the window system then gets to repaint (and take input).
class ExcelProgress {
public:
    ExcelProgress(QAbstractButton *button, int total, bool processEvents = true);
    // For screens that show no count as the total ("Excel (0 из ...)").
    ExcelProgress(QAbstractButton *button, const QString &total, bool processEvents = true);
    // The caption ends with the last count, unless the screen has put its own text meanwhile.
    ~ExcelProgress();

    // One more table row written.
    void rowDone() { show(m_done + 1); }
    // k table rows written.
    void show(int done);
    int done() const { return m_done; }

    static QString caption(int done, const QString &total);

private:
    QPointer<QAbstractButton> m_button;
    QString m_total;
    bool m_processEvents;
    int m_done = 0;
    QElapsedTimer m_shown;
    QString m_caption;  // the caption last put on the button
};
