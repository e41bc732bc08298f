#include "reports/preview_size.h"

#include <QDialog>
#include <QPageLayout>

#include "ui/screen_fit.h"

namespace {

// Room around the page: the toolbar's side, the scroll bar and the page's shadow.
constexpr int Around = 120;
// Taller than any screen: the window is cut to the screen's height.
constexpr int AsTallAsTheScreen = 10000;

}  // namespace

void openPreviewLarge(QDialog &preview, const QPageLayout &page) {
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowFlags(screenfit::LargeWindow);
    // The page's full width in the screen's pixels at 100 %.
    const int pageWidth = page.fullRectPixels(preview.logicalDpiX()).width();
    screenfit::askSize(&preview, {pageWidth + Around, AsTallAsTheScreen});
}
