#include "platform/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <optional>

namespace platform {
namespace {
std::optional<ScreenMetrics> g_metrics;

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
    if (!g_metrics)
        g_metrics = readScreen();
    return *g_metrics;
}

void setScreenMetrics(const ScreenMetrics &metrics) { g_metrics = metrics; }
void resetScreenMetrics() { g_metrics.reset(); }

QRect onDesktop(const QRect &layoutPx) {
    return layoutPx.translated(screenMetrics().screenLeftPx, screenMetrics().screenTopPx);
}

QPoint inLayout(const QPoint &desktopPx) {
    return desktopPx - QPoint(screenMetrics().screenLeftPx, screenMetrics().screenTopPx);
}

int roundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

int pxToTwipsX(double px) { return roundHalfEven(px * screenMetrics().twipsPerPixelX); }
int pxToTwipsY(double px) { return roundHalfEven(px * screenMetrics().twipsPerPixelY); }
int twipsToPxX(double twips) { return roundHalfEven(twips / screenMetrics().twipsPerPixelX); }
int twipsToPxY(double twips) { return roundHalfEven(twips / screenMetrics().twipsPerPixelY); }

} // namespace platform
