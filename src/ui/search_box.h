#pragma once

#include <QObject>
#include <QPointer>

#include "data/dataset.h"

class QLineEdit;

// The search box of a list: filters the list's data set as the user types (by the beginning of
// a field, or anywhere in it), shows every row when empty, and lets Up and Down in the box move
// the list's cursor. The filter is client-side: whatever is typed is only text.
class SearchBox : public QObject {
    Q_OBJECT
public:
    enum class Match { StartsWith, Contains };

    SearchBox(QLineEdit *edit, DataSet *ds, const QString &field, Match match = Match::StartsWith);

    void setDataSet(DataSet *ds) { m_ds = ds; }
    // Typing only: keys that would move the caret or delete forward (Delete, Left, Right, Home,
    // End, Page Up, Page Down) are consumed, so only typed characters and Backspace edit.
    void setTypingOnly(bool on) { m_typingOnly = on; }
    // Applies the box's current text again (after the data set was reopened).
    void apply();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QLineEdit *m_edit;
    QPointer<DataSet> m_ds;
    QString m_field;
    Match m_match;
    bool m_typingOnly = false;
};
