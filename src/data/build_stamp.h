#pragma once

#include <QString>

// Build stamp of the running program: compile date as YYYYMMDD and compile time as seconds
// since midnight, computed from the compiler's date text ("Dec 12 2026", "Jan  5 2026") and
// time text ("13:05:09"). A "?" in the date text (an unknown date) gives 1, 1 and 1900.
struct BuildStamp {
    int date = 0;
    int time = 0;
};

BuildStamp buildStampFromTexts(const QString &dateText, const QString &timeText);
// The stamp of this build.
BuildStamp currentBuildStamp();
