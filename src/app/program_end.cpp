#include "app/program_end.h"

#include <QCoreApplication>

namespace {
int requests = 0;
}

void endProgram() {
    ++requests;
    QCoreApplication::exit(0);
}

int programEndRequests() {
    return requests;
}
