#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "core/prompter.h"
#include "ui/modal_runner.h"

// Fails the running test when anybody is asked anything while a transaction is open: its locks
// would keep the other workstations waiting for as long as the box is open.
void failInsideTransaction(const QString &what);

// A prompter that records every message and answers questions from a queue (No when empty).
// Installed for its lifetime.
class ScriptedPrompter : public Prompter {
public:
    struct Shown {
        QString caption;
        QString text;
        Icon icon;
        bool question;
        QString details;  // the server's words under the message
    };

    ScriptedPrompter() { Prompter::install(this); }
    ~ScriptedPrompter() override { Prompter::install(nullptr); }

    void message(const QString &caption, const QString &text, Icon icon) override {
        message(caption, text, icon, QString());
    }
    void message(const QString &caption, const QString &text, Icon icon,
                 const QString &details) override {
        failInsideTransaction(text);
        shown.append({caption, text, icon, false, details});
    }
    bool askYesNo(const QString &caption, const QString &text) override {
        return askYesNo(caption, text, Icon::Question);
    }
    bool askYesNo(const QString &caption, const QString &text, Icon icon) override {
        failInsideTransaction(text);
        shown.append({caption, text, icon, true});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    // A question with answers of its own: recorded with its answers after a line break, answered
    // from choices (-1 when empty).
    int choose(const QString &caption, const QString &text, const QStringList &answers) override {
        failInsideTransaction(text);
        shown.append({caption, text + QLatin1Char('\n') + answers.join(QLatin1Char('|')),
                      Icon::Question, true});
        return choices.isEmpty() ? -1 : choices.takeFirst();
    }
    QStringList texts() const {
        QStringList t;
        for (const auto &s : shown) t << s.text;
        return t;
    }
    void clear() { shown.clear(); }

    QList<Shown> shown;
    QList<bool> answers;
    QList<int> choices;
};

// A modal runner that hands each dialog to the next scripted step instead of running its event
// loop; with no step left it records the dialog and answers Rejected.
class ScriptedRunner : public ModalRunner {
public:
    using Step = std::function<int(QDialog *)>;

    ScriptedRunner() { ModalRunner::install(this); }
    ~ScriptedRunner() override { ModalRunner::install(nullptr); }

    int run(QDialog *dialog) override;

    QList<Step> steps;
    QList<QDialog *> ran;
};
