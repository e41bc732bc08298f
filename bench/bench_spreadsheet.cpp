// Writing a month's timesheet to a workbook: 300 rows by 36 columns, as the piece-work
// timesheet exports it (names as text, day hours, hours, money and money per hour as numbers),
// written, fitted and finished into its file. Prints the figures; never fails.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/prompter.h"
#include "output/spreadsheet_export.h"

namespace {

// Counts what the export would have shown instead of showing it.
class QuietPrompter : public Prompter {
public:
    // Counts every message the export tries to show during all runs; the total is printed at the
    // end.
    int shown = 0;
    void message(const QString &, const QString &, Icon) override { ++shown; }
    // Every yes/no question the export asks is answered no.
    bool askYesNo(const QString &, const QString &) override { return false; }
};

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const int rows = 300, cols = 36, runs = 7;
    // The seed is taken from the first argument when one is given. toUInt yields 0 for a
    // non-numeric argument, so such an argument gives seed 0, not the default.
    const quint32 seed = argc > 1 ? QByteArray(argv[1]).toUInt() : 20240601;

    // A stand-in spreadsheet program, so no real one starts; only the writing is measured.
    QTemporaryDir bin;
    {
        QFile f(bin.filePath(QStringLiteral("soffice")));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // PATH holds only this directory, so any lookup of the name soffice finds the script, which
    // exits 0.
    qputenv("PATH", QFile::encodeName(bin.path()));
    QTemporaryDir tmp;
    // Files created under TMPDIR go into tmp, which is deleted along with it when main returns.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));

    // The seeded generator makes the same table for the same seed, so results can be compared
    // between runs.
    QRandomGenerator rng(seed);
    std::vector<std::vector<QString>> table(rows, std::vector<QString>(cols));
    for (int r = 0; r < rows; ++r) {
        table[r][0] = QStringLiteral("Работник %1 Иванович").arg(r + 1);
        // The second column is "ночь" in about one row of three and empty otherwise.
        table[r][1] = rng.bounded(3) == 0 ? QStringLiteral("ночь") : QString();
        int hours = 0;
        for (int d = 0; d < 31; ++d) {
            // A day has 0 hours with chance 1/4, otherwise 8 to 11 hours; a bounded(4) draw of 2
            // gives 10.
            const int h = rng.bounded(4) == 0 ? 0 : 8 + int(rng.bounded(4));
            hours += h;
            table[r][2 + d] = h ? QString::number(h) : QString();
        }
        table[r][33] = QString::number(hours);
        // For 200 hours: 200 × 312.75 gives "62550,00", with the point changed to a comma.
        table[r][34] = QString::number(hours * 312.75, 'f', 2).replace('.', ',');
        // The rate is 312.75 plus a whole number from 0 to 99.
        table[r][35] = QString::number(312.75 + rng.bounded(100), 'f', 2).replace('.', ',');
    }

    QuietPrompter prompter;
    // Cleared after the runs, while prompter is still alive.
    Prompter::install(&prompter);
    std::vector<double> writeMs, totalMs;
    qint64 size = 0;
    for (int run = 0; run < runs; ++run) {
        // A fresh ExcelApp each run, so no workbook carries over between runs.
        ExcelApp xl;
        QElapsedTimer t;
        t.start();
        OpenWorkbook(xl, QString());
        ShowExcel(xl, false);
        // The column comes before the row: the title is in row 1, column numbers are in row 2, and
        // table row r is sheet row r+3.
        WriteCell(xl, 1, 1, 1, QStringLiteral("Сдельный табель за Июнь 2024"), true, false, true);
        for (int c = 0; c < cols; ++c)
            WriteCell(xl, 1, c + 1, 2, QString::number(c + 1), true, true, true);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                WriteCell(xl, 1, c + 1, r + 3, table[r][c], c < 2, true, false);
        // Taken before ShowExcel(xl, true), so the write time leaves out what that call does;
        // totalMs includes it.
        writeMs.push_back(t.nsecsElapsed() / 1e6);
        ShowExcel(xl, true);
        totalMs.push_back(t.nsecsElapsed() / 1e6);
        // Only the last run's file size is reported.
        size = QFileInfo(xl.lastFile()).size();
    }
    Prompter::install(nullptr);

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // With 7 runs this is index 3, the fourth smallest time.
        return v[v.size() / 2];
    };
    std::printf("spreadsheet export: %d rows x %d columns, seed %u, %d runs\n", rows, cols, seed,
                runs);
    std::printf("  writing cells      median %7.2f ms\n", median(writeMs));
    std::printf("  cells + file done  median %7.2f ms (min %.2f, max %.2f)\n", median(totalMs),
                *std::min_element(totalMs.begin(), totalMs.end()),
                *std::max_element(totalMs.begin(), totalMs.end()));
    std::printf("  workbook size      %lld bytes; messages shown: %d\n",
                static_cast<long long>(size), prompter.shown);
    return 0;
}
