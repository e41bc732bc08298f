#pragma once

#include <QString>
#include <QTextStream>

// What the commands without a window (tabel export, tabel users) share on the terminal.
namespace terminal {

QTextStream &err();
QTextStream &out();

// A secret typed at the terminal without echo (the terminal is put back when the user breaks
// off with Ctrl-C); without a terminal, one line of standard input. The prompt goes to the
// error stream.
QString readHidden(const QString &prompt);

}  // namespace terminal
