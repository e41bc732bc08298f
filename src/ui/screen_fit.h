#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <Qt>
#include <functional>

class QScreen;
class QWidget;

// Windows fit the screen they open on: the size a window asks for where it fits the screen's
// available area (the taskbar left out), otherwise as much as that area holds, the frame and
// title bar always inside it; the large windows (those with a maximise button) come back at
// the size, place and maximised state they were closed with on that screen.
namespace screenfit {

// The flags of a large window (journal, timesheets, long lists): a title bar with minimise,
// maximise and close buttons; its size and place are remembered.
inline constexpr Qt::WindowFlags LargeWindow =
    Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

// The part of a screen windows may take: the screen without its taskbar and docks. Tests put
// a source of their own here (a screen with a taskbar); an empty one asks the screen itself.
void setAreaSource(std::function<QRect(const QScreen *)> source);
QRect availableArea(const QScreen *screen);

// Sizes, places and maximised state are kept in the program's settings from this call on.
// Off until then, so that windows shown by tests leave nothing behind.
void rememberPlaces(bool on);

// Before a window is shown (the modal runner calls it for every window): its remembered place
// on the screen it opens on, or the size it asks for centred over the window it opens from,
// fitted into the screen's available area. A fixed-size window that does not fit becomes
// resizable, and a window whose content cannot shrink that far shows it in a scroll area; a
// fixed-size window that fits again is fixed again. Once shown, the frame the window manager
// drew is checked again, and the place is remembered when the window is closed.
void fitBeforeShow(QWidget *window);

// The size the window asks for the next time it opens (its own size unless asked otherwise),
// for screens whose size depends on what they show.
void askSize(QWidget *window, const QSize &size);

// For a window whose content may want more width than the window's own (a timesheet's days):
// lacking answers, with the window shown, how much width the content lacks. Once shown, the
// window grows by that much as far as its screen allows, unless it came back at a size the
// user left it at.
void growForContent(QWidget *window, std::function<int()> lacking);

// What a window's frame adds around it: as drawn once the window was shown, else as another
// shown window's frame, else an estimate with room for a title bar.
QMargins frameMargins(const QWidget *window);

}  // namespace screenfit
