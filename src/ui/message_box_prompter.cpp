/*
 * Implements the prompter with QMessageBox instances parented to the active window. Each box is
 * shown through execKeepingActivation, so the previously active window gets the keyboard back. The
 * overloads without details or without an icon forward to the fuller forms.
 */
#include "ui/message_box_prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "ui/modal_runner.h"

namespace {

// Prompter::Icon::None, and any value outside the enum, falls through to NoIcon.
QMessageBox::Icon boxIcon(Prompter::Icon icon) {
    switch (icon) {
        case Prompter::Icon::Information:
            return QMessageBox::Information;
        case Prompter::Icon::Warning:
            return QMessageBox::Warning;
        case Prompter::Icon::Error:
            return QMessageBox::Critical;
        case Prompter::Icon::Question:
            return QMessageBox::Question;
        case Prompter::Icon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void MessageBoxPrompter::message(const QString &caption, const QString &text, Icon icon) {
    message(caption, text, icon, QString());
}

void MessageBoxPrompter::message(const QString &caption, const QString &text, Icon icon,
                                 const QString &details) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // An empty details string adds no details section.
    if (!details.isEmpty())
        box.setDetailedText(details);
    execKeepingActivation([&box] { return box.exec(); });
}

bool MessageBoxPrompter::askYesNo(const QString &caption, const QString &text) {
    return askYesNo(caption, text, Icon::Question);
}

bool MessageBoxPrompter::askYesNo(const QString &caption, const QString &text, Icon icon) {
    QMessageBox box(boxIcon(icon), caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    // Buttons are added by role with literal labels. Yes is the default button and No the escape
    // button, so pressing Escape or closing the box answers false.
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    execKeepingActivation([&box] { return box.exec(); });
    return box.clickedButton() == yes;
}

int MessageBoxPrompter::choose(const QString &caption, const QString &text,
                               const QStringList &answers) {
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QList<QPushButton *> buttons;
    // One ActionRole button per answer, in the order given; the first is the default and the last
    // answers Escape.
    for (const QString &a : answers) buttons << box.addButton(a, QMessageBox::ActionRole);
    if (!buttons.isEmpty())
        box.setDefaultButton(buttons.first());
    if (!buttons.isEmpty())
        box.setEscapeButton(buttons.last());
    execKeepingActivation([&box] { return box.exec(); });
    // The index in answers of the clicked button, or -1 when none matches, as with an empty list.
    // With answers {A, B, C}, pressing Escape returns 2.
    return int(buttons.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
}
