#pragma once

#include "core/prompter.h"

// The program's prompter: standard message boxes over the active window.
class MessageBoxPrompter : public Prompter {
public:
    void message(const QString &caption, const QString &text, Icon icon) override;
    // The details under "Показать подробности..." of the box.
    void message(const QString &caption, const QString &text, Icon icon,
                 const QString &details) override;
    bool askYesNo(const QString &caption, const QString &text) override;
    bool askYesNo(const QString &caption, const QString &text, Icon icon) override;
    int choose(const QString &caption, const QString &text, const QStringList &answers) override;
};
