#pragma once

class QPageLayout;
class QDialog;

// The print preview opens large enough to read: as tall as the screen allows and as wide as
// the page at its natural size (never wider than the screen);
// afterwards at the size, place and maximised state the user left it at.
void openPreviewLarge(QDialog &preview, const QPageLayout &page);
