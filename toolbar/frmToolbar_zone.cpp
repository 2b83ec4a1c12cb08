// The zone timer: it watches the pointer and the windows around the
// toolbar, closes the menu when another program becomes active, shows what
// a drop left for it, brings the strip back when the pointer reaches it,
// rebuilds after a change of screen width, refreshes the date label and
// carries out Auto Hide. It ticks every 100 ms near the strip and every
// 300 ms while something else needs following (a countdown, a drag, a
// drop's work), each tick asking the desktop only for the pointer's place.
// Once nothing is left to follow it sleeps, and events wake it: the
// pointer entering the toolbar or the watched top edge, a new screen size,
// a change of the active window or of the toolbar's place, a drop. The
// date label's text follows the clock on a timer of its own that ticks at
// each minute's turn.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Options.h"
#include "app/ShowForms_windows.h"
#include "app/frmHelp.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/PointerButtons.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"
#include "toolbar/MenuWindowPort.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>

using platform::skipOnError;

namespace kvtoolbar {

ZoneProbe &zoneProbe() {
    static ZoneProbe probe;
    return probe;
}

void resetZoneProbe() { zoneProbe() = ZoneProbe{}; }

QWidget *activeWindow() {
    const ZoneProbe &p = zoneProbe();
    return p.activeWindow ? p.activeWindow() : platform::activeWindow();
}

int mouseButtons() {
    const ZoneProbe &p = zoneProbe();
    return p.mouseButtons ? p.mouseButtons() : platform::mouseButtonsDown();
}

bool pressOnItsWay() {
    const ZoneProbe &p = zoneProbe();
    return p.pressOnItsWay ? p.pressOnItsWay() : platform::pressOnItsWay();
}

} // namespace kvtoolbar

namespace {

const QString CustomizeOpenMessage =
    QStringLiteral("Dragging items onto the toolbar is not allowed if the Customize window is opened.");
const QString UnsupportedDropMessage = QStringLiteral(
    "Dragging items other than files, folders and Web links is not supported. Graphical objects and virtual "
    "objects such as My Computer or Recycle Bin cannot be dragged onto Korvane.");

using Korvane2::hideTip;
using Korvane2::loadedTip;

bool isTag(const QString &tag, const char *name) {
    return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// Hands a widget's events to a function.
class EventRelay final : public QObject {
  public:
    EventRelay(QObject *parent, std::function<bool(QEvent *)> handler)
        : QObject(parent), m_handler(std::move(handler)) {}
    bool eventFilter(QObject *, QEvent *event) override { return m_handler(event); }

  private:
    std::function<bool(QEvent *)> m_handler;
};

// The window commands reach the loaded toolbar through this.
class LoadedToolbarLayout final : public ShowForms::ToolbarLayout {
  public:
    void MaximizeToolbar() override {
        if (platform::isLoaded<frmToolbar>())
            platform::form<frmToolbar>().MaximizeToolbar();
    }
    void RestoreToolbar() override {
        if (platform::isLoaded<frmToolbar>())
            platform::form<frmToolbar>().RestoreToolbar();
    }
    void xyzRemoveAppBar() override {
        if (platform::isLoaded<frmToolbar>())
            platform::form<frmToolbar>().xyzRemoveAppBar();
    }
    void InitNewButtons() override {
        if (platform::isLoaded<frmToolbar>())
            platform::form<frmToolbar>().InitNewButtons();
    }
    void AutoHideChanged() override {
        if (platform::isLoaded<frmToolbar>())
            platform::form<frmToolbar>().wakeZoneTimer();
    }
};

} // namespace

std::function<QString(bool)> &frmToolbar::webLinkDialog() {
    static std::function<QString(bool)> dialog;
    return dialog;
}

void frmToolbar::installPlacementHandlers() {
    Timer1.onTimer = [this] { Timer1_Timer(); };
    installDropHandlers();
    static LoadedToolbarLayout layout;
    ShowForms::setToolbarLayout(&layout);
    // The surface shows the move pointer as the pointer passes over it;
    // the strips keep their own.
    setMouseTracking(true);
    picToolbar->setCursor(Qt::ArrowCursor);
    picSingleButton->setCursor(Qt::ArrowCursor);
    // Only mouse events reach the toolbar: the label also sees events while
    // the window is taken apart.
    lblDate->installEventFilter(new EventRelay(lblDate, [this](QEvent *e) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return dateLabelEvent(e);
        default:
            return false;
        }
    }));
    // Any change of the primary screen (a new size, another screen made
    // primary, an output off and on again) is read afresh; the next tick
    // compares it with the build's.
    platform::followPrimaryScreen(this, [this] { wakeZoneTimer(); });
    // Another window becoming active ends a rest at the resting place (Auto
    // Hide counts down again) and closes an open menu.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { wakeZoneTimer(); });
    TopEdge = std::make_unique<platform::PointerEdge>([this] { wakeZoneTimer(100); });
    MinuteTimer.setEnabled(false);
    MinuteTimer.onTimer = [this] {
        skipOnError([&] {
            if (!lblDate->isHidden() && kv::G().FullScreen && !kv::G().Minimized)
                UpdateLabelDate();
        });
        MinuteTimer.setEnabled(false);
        followClock();
    };
}

void frmToolbar::enterEvent(QEnterEvent *event) {
    platform::Form::enterEvent(event);
    wakeZoneTimer(100);
}

// ---- sleeping and waking ------------------------------------------------------------

void frmToolbar::wakeZoneTimer(int intervalMs) {
    if (!Timer1.Enabled())
        return;
    if (intervalMs > 0 && Timer1.Interval() != intervalMs)
        Timer1.setInterval(intervalMs);
    else
        Timer1.wake();
}

bool frmToolbar::ZoneIdle() const {
    const kv::Globals &g = kv::G();
    if (DropPending || g.DropsDisabled || g.DragOverToolbar || g.DragSourceKnown)
        return false;
    if (g.Minimized)
        return true; // its restore shows the toolbar, which wakes the timer
    if (MenuMode || kvtoolbar::menuWindow().visible())
        return false;
    if (const frmHelp *tip = loadedTip(); tip && tip->isVisible())
        return false;
    if (!m_pointerKnown || InZone == 1 || m_pointerWindow != ZoneWindow::None)
        return false;
    if (ScreenChangedSinceBuild())
        return false;
    if (!g.AutoHide)
        return Top() == ToolbarHomeTop;
    // Moved up (or hidden): the top edge is watched.
    if (Top() == platform::pixelsY(2) - Height())
        return true;
    // At rest while it is the active window: no countdown runs until
    // another window becomes active, which wakes the timer. Only a change
    // the toolkit has seen counts here, since only such a change is told.
    const kvtoolbar::ZoneProbe &probe = kvtoolbar::zoneProbe();
    const QWidget *active = probe.activeWindow ? probe.activeWindow() : QApplication::activeWindow();
    return active == this && Visible() && Top() == ToolbarHomeTop;
}

bool frmToolbar::ScreenChangedSinceBuild() const {
    // The layout counts from the primary screen's corner: a screen put in
    // another place (another one made primary) is a changed screen too.
    const platform::ScreenMetrics &m = platform::screenMetrics();
    return platform::screenWidthTwips() != BuildScreenWidth ||
           QPoint(m.screenLeftPx, m.screenTopPx) != BuildScreenOrigin;
}

int frmToolbar::MsToNextMinute(const QDateTime &now) {
    const QTime t = now.time();
    // A little past the turn, so that the clock reads the new minute.
    return 60000 - (t.second() * 1000 + t.msec()) + 20;
}

void frmToolbar::followEdge() {
    if (!TopEdge)
        return;
    const kv::Globals &g = kv::G();
    if (g.Minimized || !g.AutoHide || !Timer1.Enabled() || Top() == ToolbarHomeTop) {
        TopEdge->hide();
        return;
    }
    // The rows of the screen's top that lie in the zone (y < Top + Height
    // + 15 twips), over the strip's extent (Left < x < Left + Width).
    const double tppY = platform::screenMetrics().twipsPerPixelY;
    const int rows = std::max(1, int(std::ceil((Top() + Height() + 15) / tppY)));
    const int left = platform::twipsToPxX(Left());
    const int width = platform::twipsToPxX(Width());
    if (width <= 1) {
        TopEdge->hide();
        return;
    }
    TopEdge->show(platform::onDesktop(QRect(left + 1, 0, width - 1, rows)));
}

void frmToolbar::followClock() {
    const kv::Globals &g = kv::G();
    if (lblDate->isHidden() || !g.FullScreen || g.Minimized) {
        if (MinuteTimer.Enabled())
            MinuteTimer.setEnabled(false);
        return;
    }
    if (!MinuteTimer.Enabled()) {
        MinuteTimer.setInterval(MsToNextMinute(kvtoolbar::dateSource().currentDateTime()));
        MinuteTimer.setEnabled(true);
    }
}

// ---- where the pointer is ---------------------------------------------------------

frmToolbar::ZoneWindow frmToolbar::WindowAt(const QPoint &px) const {
    if (kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow(); menu.visible()) {
        const QRect r(platform::twipsToPxX(menu.left()), platform::twipsToPxY(menu.top()),
                      platform::twipsToPxX(menu.width()), platform::twipsToPxY(menu.height()));
        if (r.contains(px))
            return ZoneWindow::MenuWindow;
    }
    // The tip is a top-level window: its frame is placed on the desktop.
    if (const frmHelp *tip = loadedTip();
        tip && tip->isVisible() &&
        tip->frameGeometry().contains(platform::onDesktop(QRect(px, px)).topLeft()))
        return ZoneWindow::Tip;
    if (!Visible())
        return ZoneWindow::None;
    const QRect window(platform::twipsToPxX(Left()), platform::twipsToPxY(Top()),
                       platform::twipsToPxX(Width()), platform::twipsToPxY(Height()));
    if (!window.contains(px))
        return ZoneWindow::None;
    // The strips lie in the window's client area, clipped by it.
    const QPoint local = px - window.topLeft();
    const auto inStrip = [&](const kvtoolbar::ToolbarStrip *strip) {
        return strip->Visible() &&
               QRect(platform::twipsToPxX(strip->Left()), platform::twipsToPxY(strip->Top()),
                     platform::twipsToPxX(strip->Width()), platform::twipsToPxY(strip->Height()))
                   .contains(local);
    };
    if (inStrip(picSingleButton))
        return ZoneWindow::SingleStrip;
    if (inStrip(picToolbar))
        return ZoneWindow::MenuStrip;
    return ZoneWindow::Toolbar;
}

bool frmToolbar::InZoneAt(const QPoint &px) const {
    const double x = platform::pxToTwipsX(px.x());
    const double y = platform::pxToTwipsY(px.y());
    return x > Left() && x < Left() + Width() && y < Top() + Height() + 15;
}

// ---- the tick -----------------------------------------------------------------------

void frmToolbar::Timer1_Timer() {
    m_pointerKnown = false;
    m_pointerWindow = ZoneWindow::None;
    zoneTick();
    skipOnError([&] { followEdge(); });
    skipOnError([&] { followClock(); });
    if (ZoneIdle())
        Timer1.sleep();
}

void frmToolbar::zoneTick() {
    kv::Globals &g = kv::G();
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();

    // Another program's window became active: the open menu closes.
    skipOnError([&] {
        QWidget *active = kvtoolbar::activeWindow();
        if (!active || (active != this && active != loadedTip() && active != menu.window()))
            ResetMenu();
    });
    if (g.Minimized) {
        skipOnError([] { hideTip(); });
        return;
    }
    // Once its drag has ended, the next drag takes its source window afresh.
    forgetEndedDragSource();

    if (DropPending) {
        skipOnError([] { hideTip(); });
        skipOnError([&] { ResetMenu(); });
        skipOnError([&] { platform::requestActivation(this); });
        // Each drop is handled once: its flag and tag are taken before
        // anything is shown, and the box or dialog comes from the event loop
        // once this tick has returned, so the timer keeps ticking meanwhile.
        const QString tag = Timer1.Tag;
        Timer1.Tag.clear();
        DropPending = kv::False;
        QTimer::singleShot(0, this, [this, tag] { runDropWork(tag); });
        if (isTag(tag, "MSG") || isTag(tag, "MSG2"))
            return;
    }

    // The drop targets take drags again once no button is held.
    if (g.DropsDisabled && (kvtoolbar::mouseButtons() & 3) == 0)
        g.DropsDisabled = kv::False;

    // A menu that an outside drag opened closes when the drag has gone.
    if (g.DragOverToolbar) {
        skipOnError([&] {
            const ZoneWindow under = WindowAt(platform::inLayout(Korvane2::CursorPos()));
            if (under != ZoneWindow::MenuStrip && under != ZoneWindow::MenuWindow &&
                (kvtoolbar::mouseButtons() & 3) == 0) {
                MenuMode = kv::True;
                ResetMenu();
            }
        });
    }

    QPoint pointer;
    ZoneWindow under = ZoneWindow::None;
    skipOnError([&] {
        pointer = platform::inLayout(Korvane2::CursorPos());
        under = WindowAt(pointer);
        m_pointerWindow = under;
        m_pointerKnown = true;
        if (InZoneAt(pointer)) {
            ShowToolbar();
            if (Timer1.Interval() != 100)
                Timer1.setInterval(100);
            InZone = 1;
            HideCountdown = 0;
        } else {
            InZone = 0;
            if (HideCountdown < 1)
                HideCountdown = 3;
        }
    });
    skipOnError([&] {
        if (ScreenChangedSinceBuild())
            InitNewButtons();
    });
    skipOnError([&] {
        if (Top() != ToolbarHomeTop && !g.AutoHide)
            setTop(ToolbarHomeTop);
    });
    skipOnError([&] {
        if (!lblDate->isHidden() && g.FullScreen)
            UpdateLabelDate();
    });
    if (g.SingleButtonCount >= 1 && under == ZoneWindow::SingleStrip)
        return;
    if (under != ZoneWindow::MenuStrip && under != ZoneWindow::SingleStrip && under != ZoneWindow::Toolbar) {
        CurButton = 0;
        CurSingleButton = 0;
        skipOnError([] { hideTip(); });
        if (Timer1.Interval() != 300)
            Timer1.setInterval(300);
    }

    // Auto Hide, while the pointer is away from the strip.
    const bool restingActive = kvtoolbar::activeWindow() == this && Visible() && Top() == ToolbarHomeTop;
    const double movedUpTop = platform::pixelsY(2) - Height();
    if (restingActive || InZone == 1 || !g.AutoHide || !Visible() || Top() == movedUpTop || menu.visible())
        return;
    menu.setTag(QStringLiteral("0"));
    skipOnError([] { hideTip(); });
    if (HideCountdown != 1) {
        HideCountdown = int16_t(HideCountdown - 1);
        return;
    }
    skipOnError([&] {
        const QPoint p = platform::inLayout(Korvane2::CursorPos());
        const double x = platform::pxToTwipsX(p.x());
        const double y = platform::pxToTwipsY(p.y());
        if (x > Left() && x < Left() + Width() && y < Top() + Height())
            return;
        Timer1.setInterval(300);
        // Only the strip's bottom 2 px stay on the screen.
        setHeight(Height() + platform::pixelsY(5));
        setTop(platform::pixelsY(2) - Height());
        if (Korvane2::OptionOn(15))
            HideWindow();
    });
}

void frmToolbar::runDropWork(const QString &tag) {
    kv::Globals &g = kv::G();
    if (isTag(tag, "MSG")) {
        skipOnError([] {
            platform::ui().msgBox(CustomizeOpenMessage, platform::mb::Information, platform::appTitle());
        });
        g.DragSourceKnown = kv::False;
        skipOnError([] { ShowForms::ShowCustomizeWindow(); });
        return;
    }
    if (isTag(tag, "MSG2")) {
        skipOnError([] {
            platform::ui().msgBox(UnsupportedDropMessage, platform::mb::Information, platform::appTitle());
        });
        g.DragSourceKnown = kv::False;
        return;
    }
    // A web link is waiting: through the Web Link dialog, or stored at once
    // when option 18 says so.
    QString dialogTag;
    skipOnError([&] {
        if (const auto &dialog = webLinkDialog())
            dialogTag = dialog(!Korvane2::OptionOn(18));
    });
    if (!isTag(dialogTag, "SingleButtons"))
        return;
    skipOnError([&] {
        picSingleButton->setWidth(picSingleButton->Width() +
                                  IconSize * platform::screenMetrics().twipsPerPixelX);
    });
    skipOnError([&] { DoSingleButtons(); });
    skipOnError([&] { AdjustSingleButtons(); });
    skipOnError([&] { AdjustToolbarPosition(); });
    g.ClipTitle.clear();
    g.ClipFileName.clear();
    g.ClipFileExe.clear();
}
