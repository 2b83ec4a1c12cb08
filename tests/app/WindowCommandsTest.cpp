// The window commands: what they change in the options and what they ask
// of the toolbar and of the windows they open.
#include "app/Globals.h"
#include "app/Options.h"
#include "app/ShowForms_windows.h"
#include "app/WindowEntries.h"

#include <gtest/gtest.h>

namespace {

// Installs itself as the toolbar layout for as long as it lives and records each call as a word,
// in call order; the destructor uninstalls it so no later command reaches a destroyed object.
class RecordingLayout : public ShowForms::ToolbarLayout {
  public:
    RecordingLayout() { ShowForms::setToolbarLayout(this); }
    ~RecordingLayout() override { ShowForms::setToolbarLayout(nullptr); }
    QStringList calls;
    void MaximizeToolbar() override { calls << QStringLiteral("maximize"); }
    void RestoreToolbar() override { calls << QStringLiteral("restore"); }
    void xyzRemoveAppBar() override { calls << QStringLiteral("remove bar"); }
    void InitNewButtons() override { calls << QStringLiteral("rebuild"); }
};

} // namespace

TEST(WindowCommands, AutoHideReLaysTheToolbarOnlyInFullScreen) {
    // Each row gives the starting full-screen and auto-hide states and the toolbar calls expected:
    // outside full screen there are none, and in full screen turning auto hide on asks for a
    // restore while turning it off asks for a maximize.
    const struct {
        bool fullScreen, autoHideBefore;
        QStringList calls;
    } cases[] = {
        {false, false, {}},
        {false, true, {}},
        {true, false, {"restore"}},
        {true, true, {"maximize"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "full screen " << c.fullScreen << ", auto hide " << c.autoHideBefore);
        // A fresh layout for each row, so calls starts empty.
        RecordingLayout layout;
        kv::Globals &g = kv::G();
        g.FullScreen = c.fullScreen ? kv::True : kv::False;
        g.AutoHide = c.autoHideBefore ? kv::True : kv::False;
        // Option 3 is set to agree with the global flag, so the checks below can see both flip
        // together from the same start.
        Korvane2::SetOption(3, c.autoHideBefore);
        ShowForms::ToggleAutoHide();
        EXPECT_EQ(g.AutoHide == kv::True, !c.autoHideBefore);
        EXPECT_EQ(Korvane2::OptionOn(3), !c.autoHideBefore);
        EXPECT_EQ(layout.calls, c.calls);
    }
}

TEST(WindowCommands, LargeIconsRemoveTheBarBeforeTheRebuild) {
    RecordingLayout layout;
    // The order in calls matters: the bar must be removed before the buttons are rebuilt.
    ShowForms::ToggleLargeIcons();
    EXPECT_EQ(layout.calls, (QStringList{"remove bar", "rebuild"}));
    EXPECT_EQ(kv::G().FullScreen, kv::True);
}

TEST(WindowCommands, AboutAndCustomizeOpenTheirWindowsByName) {
    QStringList opened;
    // Each entry's callback appends its own name, so opened shows which windows opened and in what
    // order.
    for (const char *name : {"frmAbout", "frmCust"})
        kv::setWindowEntry(QString::fromLatin1(name),
                           [&opened, name] { opened << QString::fromLatin1(name); });
    ShowForms::ShowAboutWindow();
    ShowForms::ShowCustomizeWindow();
    // A second Customize call must open the window again, not be ignored.
    ShowForms::ShowCustomizeWindow();
    // Entries are cleared before the checks because their callbacks hold a reference to opened,
    // which ends with this test.
    kv::clearWindowEntries();
    EXPECT_EQ(opened, (QStringList{"frmAbout", "frmCust", "frmCust"}));
}
