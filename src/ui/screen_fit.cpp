#include "ui/screen_fit.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <optional>

namespace screenfit {

namespace {

std::function<QRect(const QScreen *)> areaSource;
bool remembering = false;

// What the window asked for, the size it was given, a fixed size lifted because it did not
// fit, and whether its content was put into a scroll area.
const char *const AskedProp = "tabelAskedSize";
const char *const GivenProp = "tabelGivenSize";
const char *const FixedProp = "tabelLiftedFixedSize";
const char *const ScrolledProp = "tabelScrolled";
const char *const WatchedProp = "tabelPlaceWatched";
const char *const RecalledProp = "tabelPlaceRecalled";

QHash<const QWidget *, std::function<int()>> &lackingWidths() {
    static QHash<const QWidget *, std::function<int()>> lacking;
    return lacking;
}

// Room for a title bar and borders where no frame has been seen yet.
const QMargins EstimatedFrame(4, 30, 4, 4);

QSettings store() {
    return QSettings(QStringLiteral("tabel"), QStringLiteral("tabel"));
}

QString windowKey(const QWidget *w) {
    const QString name = w->objectName();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

// A screen by its name and size: the laptop's panel and the office monitor keep their own.
QString screenKey(const QScreen *s) {
    QString name = s->name();
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return QStringLiteral("%1_%2x%3")
        .arg(name)
        .arg(s->geometry().width())
        .arg(s->geometry().height());
}

QString groupOf(const QWidget *w, const QScreen *s) {
    return QStringLiteral("windows/") + windowKey(w) + QLatin1Char('/') + screenKey(s);
}

bool remembers(const QWidget *w) {
    return remembering && (w->windowFlags() & Qt::WindowMaximizeButtonHint);
}

QSize roomIn(const QRect &area, const QMargins &m) {
    return QSize(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
}

// The client rectangle r moved (and cut) so that its frame lies inside area.
QRect inside(QRect r, const QRect &area, const QMargins &m) {
    r.setSize(r.size().boundedTo(roomIn(area, m)));
    const int left = area.left() + m.left(), top = area.top() + m.top();
    const int right = area.right() - m.right() - r.width() + 1;
    const int bottom = area.bottom() - m.bottom() - r.height() + 1;
    r.moveTo(std::clamp(r.x(), left, std::max(left, right)),
             std::clamp(r.y(), top, std::max(top, bottom)));
    return r;
}

// The window the user works in when another opens: it lies under the new one.
QWidget *opener(const QWidget *w) {
    QWidget *active = QApplication::activeWindow();
    if (active && active != w && active->isVisible())
        return active;
    return nullptr;
}

QScreen *openingScreen(const QWidget *w) {
    if (QWidget *o = opener(w))
        return o->screen();
    if (QScreen *s = QGuiApplication::screenAt(QCursor::pos()))
        return s;
    return QGuiApplication::primaryScreen();
}

struct Place {
    QRect rect;  // the client area, not maximised
    bool maximised = false;
};

// The place a window was closed at on this screen; a place off every screen now (screens
// rearranged or gone) is forgotten.
std::optional<Place> recall(const QWidget *w, const QScreen *s, const QMargins &m) {
    QSettings st = store();
    st.beginGroup(groupOf(w, s));
    if (!st.contains(QStringLiteral("rect")))
        return std::nullopt;
    const Place p{st.value(QStringLiteral("rect")).toRect(),
                  st.value(QStringLiteral("maximized")).toBool()};
    const QRect framed = p.rect.marginsAdded(m);
    bool seen = false;
    for (const QScreen *any : QGuiApplication::screens()) {
        const QRect area = availableArea(any);
        const QRect common = area.intersected(framed);
        // The title bar on the screen and enough of the window to take hold of it.
        if (framed.top() >= area.top() && framed.top() <= area.bottom() &&
            common.width() >= std::min(100, framed.width()) &&
            common.height() >= std::min(50, framed.height()))
            seen = true;
    }
    if (!p.rect.isValid() || !seen) {
        st.endGroup();
        st.remove(groupOf(w, s));
        return std::nullopt;
    }
    return p;
}

void remember(const QWidget *w) {
    if (!remembers(w) || !w->screen())
        return;
    const bool maximised = w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const QRect normal = maximised ? w->normalGeometry() : w->geometry();
    QSettings st = store();
    st.beginGroup(groupOf(w, w->screen()));
    if (normal.isValid())
        st.setValue(QStringLiteral("rect"), normal);
    st.setValue(QStringLiteral("maximized"), maximised);
}

// A fixed size the screen cannot hold is lifted; a lifted one that fits again comes back.
void fixOrLift(QWidget *w, const QSize &room) {
    const bool fixed = w->minimumSize() == w->maximumSize();
    const QSize size = fixed ? w->minimumSize() : w->property(FixedProp).toSize();
    if (!size.isValid())
        return;
    const bool fits = size.width() <= room.width() && size.height() <= room.height();
    if (fits && !fixed) {
        w->setFixedSize(size);
        w->setProperty(FixedProp, QVariant());
    } else if (!fits && fixed) {
        w->setProperty(FixedProp, size);
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// Content that cannot shrink into the room scrolls: the window's layout, with its widgets,
// moves into a scroll area that fills the window.
void scrollIfTooLarge(QWidget *w, const QSize &room) {
    QLayout *layout = w->layout();
    if (!layout || w->property(ScrolledProp).toBool())
        return;
    const QSize least = layout->totalMinimumSize();
    if (least.width() <= room.width() && least.height() <= room.height())
        return;
    auto *content = new QWidget;
    content->setObjectName(w->objectName() + QStringLiteral("_content"));
    content->setLayout(layout);
    auto *scroll = new QScrollArea(w);
    scroll->setObjectName(w->objectName() + QStringLiteral("_scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(w);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    w->setProperty(ScrolledProp, true);
}

// Once shown, a window whose content lacks width grows, within its screen.
void growIfLacking(QWidget *w) {
    const auto it = lackingWidths().constFind(w);
    if (it == lackingWidths().cend() || !w->isVisible() || w->property(RecalledProp).toBool() ||
        (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const int lacking = (*it)();
    if (lacking <= 0)
        return;
    const QRect area = availableArea(w->screen());
    QRect r = w->geometry();
    r.setWidth(std::min(r.width() + lacking, roomIn(area, frameMargins(w)).width()));
    r.moveCenter(QPoint(w->geometry().center().x(), r.center().y()));
    w->setGeometry(inside(r, area, frameMargins(w)));
    // Grown for this content: the next opening asks for the window's own size again.
    w->setProperty(GivenProp, w->size());
}

// Once shown, the window manager's frame is known: a window it left reaching out of the
// available area is brought back in.
void bringInside(QWidget *w) {
    if (!w->isVisible() || (w->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect area = availableArea(w->screen());
    if (area.contains(w->frameGeometry()))
        return;
    const QRect r = inside(w->geometry(), area, frameMargins(w));
    if (r == w->geometry())
        return;
    w->setGeometry(r);
    w->setProperty(GivenProp, w->size());
}

class PlaceWatch : public QObject {
public:
    explicit PlaceWatch(QWidget *w) : QObject(w), m_window(w) { w->installEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override {
        if (o != m_window || e->spontaneous())
            return false;
        if (e->type() == QEvent::Show) {
            for (int delay : {0, 200}) {
                QTimer::singleShot(delay, m_window, [w = QPointer<QWidget>(m_window), delay] {
                    if (!w)
                        return;
                    if (delay == 0)
                        growIfLacking(w);
                    bringInside(w);
                });
            }
        } else if (e->type() == QEvent::Hide) {
            remember(m_window);
        }
        return false;
    }

private:
    QWidget *m_window;
};

}  // namespace

void setAreaSource(std::function<QRect(const QScreen *)> source) {
    areaSource = std::move(source);
}

QRect availableArea(const QScreen *screen) {
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 1024, 768);
    return areaSource ? areaSource(screen) : screen->availableGeometry();
}

void rememberPlaces(bool on) {
    remembering = on;
}

QMargins frameMargins(const QWidget *window) {
    const auto drawn = [](const QWidget *w) {
        if (!w->isVisible() || !w->windowHandle())
            return QMargins();
        return w->windowHandle()->frameMargins();
    };
    QMargins m = drawn(window);
    if (!m.isNull())
        return m;
    for (const QWidget *other : QApplication::topLevelWidgets()) {
        if (other == window || other->windowType() == Qt::Popup ||
            other->windowType() == Qt::ToolTip)
            continue;
        m = drawn(other);
        if (!m.isNull())
            return m;
    }
    return EstimatedFrame;
}

void growForContent(QWidget *window, std::function<int()> lacking) {
    lackingWidths().insert(window, std::move(lacking));
    QObject::connect(window, &QObject::destroyed, [window] { lackingWidths().remove(window); });
}

void askSize(QWidget *window, const QSize &size) {
    window->setProperty(AskedProp, size);
    window->resize(size);
    window->setProperty(GivenProp, window->size());
}

void fitBeforeShow(QWidget *w) {
    if (!w || !w->isWindow())
        return;
    QScreen *screen = openingScreen(w);
    const QRect area = availableArea(screen);
    const QMargins frame = frameMargins(w);
    const QSize room = roomIn(area, frame);

    // What the window asks for: the size it was last asked for, unless it set another itself.
    QSize asked = w->property(AskedProp).toSize();
    const QSize lifted = w->property(FixedProp).toSize();
    if (!asked.isValid() || w->size() != w->property(GivenProp).toSize()) {
        // A window never sized takes the size its content asks for, as Qt would show it.
        asked = lifted.isValid()                   ? lifted
                : w->testAttribute(Qt::WA_Resized) ? w->size()
                                                   : w->sizeHint();
    }
    w->setProperty(AskedProp, asked);

    fixOrLift(w, room);
    scrollIfTooLarge(w, room);

    // A layout's least size wins over a smaller asked size, within the room.
    QSize size = asked;
    if (w->layout() && w->minimumSize() != w->maximumSize())
        size = size.expandedTo(w->layout()->totalMinimumSize().boundedTo(room));
    QRect r(QPoint(), size);
    const QWidget *from = opener(w);
    r.moveCenter(from ? from->frameGeometry().center() : area.center());
    bool maximised = false, recalled = false;
    if (remembers(w)) {
        if (const auto p = recall(w, screen, frame)) {
            r = p->rect;
            maximised = p->maximised;
            recalled = true;
        }
    }
    w->setProperty(RecalledProp, recalled);
    r = inside(r, area, frame);
    w->setWindowState(w->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
    w->setGeometry(r);
    w->setProperty(GivenProp, w->size());
    if (maximised)
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
    if (!w->property(WatchedProp).toBool()) {
        new PlaceWatch(w);
        w->setProperty(WatchedProp, true);
    }
}

}  // namespace screenfit
