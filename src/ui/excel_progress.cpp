/*
 * Writes export progress into a button's caption, at most once per 100 ms except for the final
 * count, and on destruction leaves the last count shown.
 */
#include "ui/excel_progress.h"

#include <QAbstractButton>
#include <QCoreApplication>

ExcelProgress::ExcelProgress(QAbstractButton *button, int total, bool processEvents)
    : ExcelProgress(button, QString::number(total), processEvents) {}

ExcelProgress::ExcelProgress(QAbstractButton *button, const QString &total, bool processEvents)
    : m_button(button), m_total(total), m_processEvents(processEvents) {
    m_caption = caption(0, m_total);
    if (m_button)
        m_button->setText(m_caption);
    m_shown.start();
}

ExcelProgress::~ExcelProgress() {
    // Only a caption this object put there is replaced; the QPointer reads as null once the button
    // is gone.
    if (m_button && m_button->text() == m_caption)
        m_button->setText(caption(m_done, m_total));
}

void ExcelProgress::show(int done) {
    m_done = done;
    // The final count is recognised by its text, so with a total that is not a number only the
    // timer lets updates through.
    if (m_shown.elapsed() < 100 && QString::number(done) != m_total)
        return;
    m_shown.restart();
    m_caption = caption(done, m_total);
    if (m_button)
        m_button->setText(m_caption);
    if (m_processEvents)
        QCoreApplication::processEvents();
}

QString ExcelProgress::caption(int done, const QString &total) {
    return QStringLiteral("Excel (") + QString::number(done) + QStringLiteral(" из ") + total +
           QLatin1Char(')');
}
