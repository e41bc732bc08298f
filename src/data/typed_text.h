#pragma once

#include <QString>

// Text typed into a one-line field before it is saved: a character no line of text holds (a
// NUL pasted from another program, a tab, a line break, another control character, half of a
// broken character) never reaches a statement.
namespace typedtext {

// True when the text is one clean line: no control character (tab and line breaks included),
// no line or paragraph separator, no lone half of a surrogate pair.
bool isOneLine(const QString &text);

// The message for a field whose text is not one clean line, naming the field by its caption
// as the screen shows it: "Поле «ФИО» содержит недопустимые символы."; empty when it is clean.
QString refusal(const QString &caption, const QString &text);

}  // namespace typedtext
