#pragma once

#include <QPointer>
#include <QString>

class QAbstractButton;

// The progress of an export in the caption of its "Excel" button: "Excel (0 из N)" at the
// start, then "Excel (k из N)" after each table row written. With processEvents the window
// system gets to repaint (and take input) after each row, as the timesheet screens do.
class ExcelProgress {
public:
    ExcelProgress(QAbstractButton *button, int total, bool processEvents = true);
    // For screens that show no count as the total ("Excel (0 из ...)").
    ExcelProgress(QAbstractButton *button, const QString &total, bool processEvents = true);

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
};
