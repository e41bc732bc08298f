#include "ui/message_box_prompter.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void MessageBoxPrompter::message(const QString &caption, const QString &text, Icon icon) {
    QMessageBox::Icon i = QMessageBox::NoIcon;
    switch (icon) {
        case Icon::Information: i = QMessageBox::Information; break;
        case Icon::Warning: i = QMessageBox::Warning; break;
        case Icon::Error: i = QMessageBox::Critical; break;
        case Icon::Question: i = QMessageBox::Question; break;
        case Icon::None: break;
    }
    QMessageBox box(i, caption, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool MessageBoxPrompter::askYesNo(const QString &caption, const QString &text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton *yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
