// After one of the program's windows was hidden, the wait for the window
// manager to hand the focus on: it lasts while the window manager still
// names the hidden window active, and not at all otherwise.
#include "platform/X11Windows.h"

#include "platform/UiServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct ActiveForAWhile : platform::DesktopWindows {
    quint32 id = 0;
    int activeFor = 0; // asks that still find `id` active
    int asks = 0;
    quint32 activeWindow() override { return ++asks <= activeFor ? id : 0; }
    std::optional<platform::TopLevelWindow> findByTitle(const QString &) override { return std::nullopt; }
    void sendSizeRestored(quint32) override {}
    void activate(quint32) override {}
};

TEST(FocusHandOn, WaitsWhileTheHiddenWindowIsStillTheActiveOne) {
    QWidget dialog;
    (void)dialog.winId();
    ActiveForAWhile desktop;
    desktop.id = quint32(dialog.internalWinId());
    ASSERT_NE(desktop.id, 0u);
    platform::setDesktopWindows(&desktop);
    for (const int activeFor : {0, 3}) {
        SCOPED_TRACE(activeFor);
        desktop.asks = 0;
        desktop.activeFor = activeFor;
        platform::waitForFocusHandedOn(&dialog, 5000);
        EXPECT_EQ(desktop.asks, activeFor + 1);
    }
    // Another window active: no wait at all.
    desktop.asks = 0;
    desktop.activeFor = 5;
    desktop.id = desktop.id + 1;
    platform::waitForFocusHandedOn(&dialog, 5000);
    EXPECT_EQ(desktop.asks, 1);
    platform::setDesktopWindows(nullptr);
}

struct FallbackLate : ActiveForAWhile {
    int waitingFor = 0; // asks that still find the focus waiting
    int waitAsks = 0;
    bool focusAwaitsWindowManager() override { return ++waitAsks <= waitingFor; }
};

TEST(FocusHandOn, AMessageBoxReturnsOnceTheWindowManagerHasHandedTheFocusOn) {
    // The window manager hands the focus on from a closed box a moment
    // later: a window of ours that took the focus right after the box (a
    // menu built again) would lose it to that hand-on.
    platform::setUiServices(nullptr);
    FallbackLate desktop;
    platform::setDesktopWindows(&desktop);
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        desktop.waitAsks = 0;
        desktop.waitingFor = 3;
        box->buttons().value(0)->click();
    });
    answer.start();
    EXPECT_EQ(platform::ui().msgBox(QStringLiteral("Done."), platform::mb::OKOnly), platform::mb::OK);
    answer.stop();
    EXPECT_EQ(desktop.waitAsks, 4) << "returned while the focus still waited for the window manager";
    platform::setDesktopWindows(nullptr);
}

} // namespace
