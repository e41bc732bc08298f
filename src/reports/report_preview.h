#pragma once

#include "reports/banded_report.h"

class QWidget;

// Shows a prepared report in the print preview, from which the user prints it; modal through
// the modal runner. Answers when the preview has been closed.
int previewReport(const report::Report &report, QWidget *parent = nullptr);
