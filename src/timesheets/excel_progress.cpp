/*
 * Writes an export's progress into its button's caption as a done count and a total, optionally
 * letting pending events run after each update so that the caption repaints.
 */
#include "timesheets/excel_progress.h"

#include <QAbstractButton>
#include <QCoreApplication>

// A numeric total is written as decimal text; for example, 12 gives "Excel (0 из 12)".
ExcelProgress::ExcelProgress(QAbstractButton *button, int total, bool processEvents)
    : ExcelProgress(button, QString::number(total), processEvents) {}

ExcelProgress::ExcelProgress(QAbstractButton *button, const QString &total, bool processEvents)
    : m_button(button), m_total(total), m_processEvents(processEvents) {
    if (m_button) m_button->setText(caption(0, m_total));
}

void ExcelProgress::show(int done) {
    m_done = done;
    // Once the button is destroyed, the QPointer reads null and the caption is skipped, while the
    // count keeps growing.
    if (m_button) m_button->setText(caption(done, m_total));
    if (m_processEvents) QCoreApplication::processEvents();
}

QString ExcelProgress::caption(int done, const QString &total) {
    return QStringLiteral("Excel (") + QString::number(done) + QStringLiteral(" из ") + total +
           QLatin1Char(')');
}
