#pragma once

class QPageLayout;
class QPrintPreviewDialog;

// The print preview opens large enough to read: as tall as the screen allows and as wide as
// the page at its natural size (never wider than the screen), the page fitted to the width;
// afterwards at the size, place and maximised state the user left it at.
void openPreviewLarge(QPrintPreviewDialog &preview, const QPageLayout &page);
