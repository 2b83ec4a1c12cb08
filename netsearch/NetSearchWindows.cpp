/*
 * Connects the launcher's Net Search port, the "frmNetSearch" and "frmAbout" window entries, and
 * the exit's unloader table to the two windows. The port and the entry both open Net Search
 * through ShowNetSearchWindow.
 */
#include "netsearch/NetSearchWindows.h"

#include "app/NetSearchPort.h"
#include "app/WindowEntries.h"
#include "netsearch/frmAbout.h"
#include "netsearch/frmNetSearch.h"

namespace kvnetsearch {
namespace {

class NetSearchOpener : public kv::NetSearchPort {
  public:
    void showNetSearch() override { ShowNetSearchWindow(); }
};

// raise puts the window on top of the stack, and activateWindow gives it the keyboard focus.
void bringToFront(QWidget &window) {
    window.raise();
    window.activateWindow();
}

} // namespace

void ShowNetSearchWindow() {
    // Loading it runs its load once; an open window is only shown again
    // (restored when a search left it minimised).
    frmNetSearch &window = platform::form<frmNetSearch>();
    window.Minimised->showNormal();
    bringToFront(window);
}

void InstallWindows(std::map<QString, std::function<void()>> &exitUnloaders) {
    // The object is static so that the pointer given to setNetSearchPort stays valid for the
    // program's lifetime.
    static NetSearchOpener opener;
    kv::setNetSearchPort(&opener);
    kv::setWindowEntry(QStringLiteral("frmNetSearch"), [] { ShowNetSearchWindow(); });
    kv::setWindowEntry(QStringLiteral("frmAbout"), [] { OpenAboutWindow(); });
    exitUnloaders[QStringLiteral("frmNetSearch")] = [] { platform::unload<frmNetSearch>(); };
}

void OpenAboutWindow() {
    // isLoaded is checked first because calling form alone would load the window just to test
    // whether it is visible.
    if (platform::isLoaded<frmAbout>() && platform::form<frmAbout>().isVisible()) {
        bringToFront(platform::form<frmAbout>());
        return;
    }
    frmAbout &about = platform::form<frmAbout>();
    about.InitAbout();
    about.show();
}

} // namespace kvnetsearch
