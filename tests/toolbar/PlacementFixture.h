#pragma once
// The toolbar with the desktop around it under the test's control: the
// pointer, the active window, the mouse buttons, the clock and locale of
// the date label, and a recording stand-in for the reserved screen edge.

#include "app/frmHelp.h"
#include "platform/AppBar.h"
#include "tests/toolbar/ToolbarFixture.h"

#include <QCoreApplication>
#include <QWidget>

namespace kvtest {

/// Records what the toolbar asks of the desktop's reserved edge.
class RecordingAppBars : public platform::AppBars {
  public:
    RecordingAppBars() { platform::setAppBars(this); }
    ~RecordingAppBars() override { platform::setAppBars(nullptr); }

    QStringList calls;
    bool accept = true;                // the desktop takes a new bar
    std::optional<bool> struts = true; // what _NET_SUPPORTED says
    int widthPx = 0, heightPx = 0;     // the last band set

    bool newBar(QWidget &) override {
        calls << QStringLiteral("new");
        return accept;
    }
    bool setTopBand(QWidget &, int w, int h) override {
        calls << QStringLiteral("band");
        widthPx = w;
        heightPx = h;
        return true;
    }
    void removeBar(QWidget &) override { calls << QStringLiteral("remove"); }
    std::optional<bool> strutsSupported() override { return struts; }
    qsizetype count(const char *call) const { return calls.count(QLatin1String(call)); }
};

class PlacementFixture : public ToolbarFixture {
  protected:
    PlacementFixture() {
        kvtoolbar::ZoneProbe probe;
        probe.activeWindow = [this] { return active; };
        probe.mouseButtons = [this] { return buttons; };
        kvtoolbar::zoneProbe() = probe;
        pointerAt(QPoint(500, 500));
    }
    ~PlacementFixture() override {
        kvtoolbar::resetZoneProbe();
        kvtoolbar::resetDateSource();
        Korvane2::setCursorPosForTest(std::nullopt);
        frmToolbar::webLinkDialog() = nullptr;
    }

    static void pointerAt(const QPoint &px) { Korvane2::setCursorPosForTest(px); }
    /// Runs what the ticks left for the event loop.
    static void pump() { QCoreApplication::processEvents(); }
    static double px(double n) { return n * platform::screenMetrics().twipsPerPixelX; }
    static double pxY(double n) { return n * platform::screenMetrics().twipsPerPixelY; }
    /// The toolbar's window rectangle in screen pixels.
    static QRect pixels(const frmToolbar &tb) {
        return QRect(platform::twipsToPxX(tb.Left()), platform::twipsToPxY(tb.Top()),
                     platform::twipsToPxX(tb.Width()), platform::twipsToPxY(tb.Height()));
    }
    /// One menu button and one single button.
    frmToolbar &buildWithSingle() {
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("A"), QString());
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("S"), QStringLiteral("icon"));
        return toolbar();
    }

    QWidget *active = nullptr; // another program's window is active
    int buttons = 0;
    RecordingAppBars bars;
};

} // namespace kvtest
