#include "platform/Twips.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace platform {
namespace {
std::optional<ScreenMetrics> g_metrics;
std::optional<QRect> g_workAreaForTest;

// Watches whichever screen is the primary one: the toolkit replaces the
// screen object when an output goes off and comes back (the old object is
// removed, a new one added and made primary), so a connection to the
// screen found at the start would hear nothing of the new one.
class PrimaryScreenWatch final : public QObject {
  public:
    explicit PrimaryScreenWatch(QGuiApplication *app) : QObject(app) {
        connect(app, &QGuiApplication::screenAdded, this, [this] { changed(); });
        connect(app, &QGuiApplication::screenRemoved, this, [this] { changed(); });
        connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { changed(); });
        follow();
    }
    void add(QObject *context, std::function<void()> onChange) {
        m_listeners.push_back({context, std::move(onChange)});
    }
    void addAreaListener(QObject *context, std::function<void()> onChange) {
        m_areaListeners.push_back({context, std::move(onChange)});
    }
    /// The work area changed: a panel or dock came, went or was resized.
    void areaChanged() { tell(m_areaListeners); }
    static PrimaryScreenWatch *instance() {
        static QPointer<PrimaryScreenWatch> watch;
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!watch && app)
            watch = new PrimaryScreenWatch(app);
        return watch;
    }

  private:
    struct Listener {
        QPointer<QObject> context;
        std::function<void()> onChange;
    };
    void follow() {
        QScreen *primary = QGuiApplication::primaryScreen();
        if (primary == m_screen)
            return;
        if (m_screen)
            disconnect(m_screen, nullptr, this, nullptr);
        m_screen = primary;
        if (!primary)
            return;
        connect(primary, &QScreen::geometryChanged, this, [this] { changed(); });
        connect(primary, &QScreen::logicalDotsPerInchChanged, this, [this] { changed(); });
        // The toolkit reads _NET_WORKAREA again at each change of it.
        connect(primary, &QScreen::availableGeometryChanged, this, [this] { areaChanged(); });
    }
    void changed() {
        follow();
        g_metrics.reset();
        tell(m_listeners);
        // Another screen has a work area of its own.
        tell(m_areaListeners);
    }
    static void tell(std::vector<Listener> &listeners) {
        std::erase_if(listeners, [](const Listener &l) { return !l.context; });
        // A listener may add another meanwhile: each runs from a copy.
        const std::vector<Listener> copy = listeners;
        for (const Listener &l : copy)
            if (l.context)
                l.onChange();
    }
    QPointer<QScreen> m_screen;
    std::vector<Listener> m_listeners;
    std::vector<Listener> m_areaListeners;
};

ScreenMetrics readScreen() {
    ScreenMetrics m;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QScreen *screen = app ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return m;
    // 1440 / logical DPI: 15 at 96 DPI, 12 at 120 DPI.
    const double dpi = screen->logicalDotsPerInchY();
    if (dpi > 0) {
        m.twipsPerPixelY = roundHalfEven(1440.0 / dpi);
        m.twipsPerPixelX = roundHalfEven(1440.0 / screen->logicalDotsPerInchX());
    }
    const QRect whole = screen->geometry();
    m.screenWidthPx = whole.width();
    m.screenHeightPx = whole.height();
    m.screenLeftPx = whole.x();
    m.screenTopPx = whole.y();
    return m;
}
} // namespace

const ScreenMetrics &screenMetrics() {
    if (!g_metrics) {
        // Kept only while the screen read stays the primary one as it was.
        PrimaryScreenWatch::instance();
        g_metrics = readScreen();
    }
    return *g_metrics;
}

void followPrimaryScreen(QObject *context, std::function<void()> onChange) {
    if (PrimaryScreenWatch *watch = PrimaryScreenWatch::instance())
        watch->add(context, std::move(onChange));
}

void followWorkArea(QObject *context, std::function<void()> onChange) {
    if (PrimaryScreenWatch *watch = PrimaryScreenWatch::instance())
        watch->addAreaListener(context, std::move(onChange));
}

void setScreenMetrics(const ScreenMetrics &metrics) { g_metrics = metrics; }
void resetScreenMetrics() { g_metrics.reset(); }

QRect onDesktop(const QRect &layoutPx) {
    return layoutPx.translated(screenMetrics().screenLeftPx, screenMetrics().screenTopPx);
}

QPoint inLayout(const QPoint &desktopPx) {
    return desktopPx - QPoint(screenMetrics().screenLeftPx, screenMetrics().screenTopPx);
}

int roundHalfEven(double value) {
    // A value beyond int's range (a damaged stored position) stops at its
    // end instead of wrapping to the other; NaN counts as 0.
    if (std::isnan(value))
        return 0;
    const double rounded = std::nearbyint(value);
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

QRect workAreaPx() {
    const ScreenMetrics &m = screenMetrics();
    const QRect screenRect(0, 0, m.screenWidthPx, m.screenHeightPx);
    if (g_workAreaForTest)
        return *g_workAreaForTest;
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QScreen *screen = app ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return screenRect;
    // What the window manager reserves at each edge, taken off the screen
    // the layout knows.
    const QRect whole = screen->geometry(), free = screen->availableGeometry();
    if (free.isEmpty() || !whole.contains(free))
        return screenRect;
    const QRect area = screenRect.adjusted(free.left() - whole.left(), free.top() - whole.top(),
                                           free.right() - whole.right(), free.bottom() - whole.bottom());
    return area.isEmpty() ? screenRect : area;
}

void setWorkAreaForTest(const std::optional<QRect> &area) {
    if (area == g_workAreaForTest)
        return;
    g_workAreaForTest = area;
    if (PrimaryScreenWatch *watch = PrimaryScreenWatch::instance())
        watch->areaChanged();
}

int screenWidthTwips() { return pxToTwipsX(screenMetrics().screenWidthPx); }
int screenHeightTwips() { return pxToTwipsY(screenMetrics().screenHeightPx); }
double pixelsX(double n) { return n * screenMetrics().twipsPerPixelX; }
double pixelsY(double n) { return n * screenMetrics().twipsPerPixelY; }

int pxToTwipsX(double px) { return roundHalfEven(px * screenMetrics().twipsPerPixelX); }
int pxToTwipsY(double px) { return roundHalfEven(px * screenMetrics().twipsPerPixelY); }
int twipsToPxX(double twips) { return roundHalfEven(twips / screenMetrics().twipsPerPixelX); }
int twipsToPxY(double twips) { return roundHalfEven(twips / screenMetrics().twipsPerPixelY); }

} // namespace platform
