#include "admin/terminal.h"

#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <iostream>
#include <string>

namespace terminal {

namespace {

// The terminal as it was before echo was turned off; put back if the user breaks off.
termios savedTerminal;

void restoreTerminal(int sig) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

QTextStream &err() {
    static QTextStream s(stderr);
    return s;
}

QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

QString readHidden(const QString &prompt) {
    std::string line;
    if (!isatty(STDIN_FILENO)) {
        std::getline(std::cin, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return QString::fromStdString(line);
    }
    err() << prompt << Qt::flush;
    const bool quiet = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
    if (quiet) {
        termios silent = savedTerminal;
        silent.c_lflag &= ~tcflag_t(ECHO);
        std::signal(SIGINT, restoreTerminal);
        std::signal(SIGTERM, restoreTerminal);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::getline(std::cin, line);
    if (quiet) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    err() << Qt::endl;
    return QString::fromStdString(line);
}

}  // namespace terminal
