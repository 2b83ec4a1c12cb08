// The Options menu: each entry's option position, ticks and effect.
#include "tests/customize/CustFixture.h"

#include "app/Korvane2_main.h"
#include "app/Options.h"
#include "platform/FileSeam.h"

#include <QAction>
#include <cerrno>
#include <cstring>

namespace {

using kvtest::CustFixture;

class CustOptions : public CustFixture {
  protected:
    // Entries are looked up by their menu name, so a case names the entry whose tick it checks
    // rather than its caption.
    bool ticked(frmCust &w, const char *name) {
        return w.optionEntry(QString::fromLatin1(name))->isChecked();
    }
};

// The cases run in order on one window, and each click starts from the state the previous ones
// left. The second RightPosition row therefore turns position 13 back off. A tick can run opposite
// to its position: with position 13 set, RightPosition shows unticked.
TEST_F(CustOptions, EntriesWriteTheirPositionsAndKeepTheirTicksInStep) {
    frmCust &w = open();
    const struct {
        const char *entry;
        int position;
        bool positionOn;     // the position after the click
        const char *tickOn;  // ticked after the click
        const char *tickOff; // unticked after the click ("" none)
        // These are the rebuild and position-adjust counts one click must add on the recording
        // toolbar, and no others.
        int rebuilds, adjusts;
    } cases[] = {
        {"mnuOptionRightPosition", 13, true, "", "mnuOptionRightPosition", 0, 1},
        {"mnuOptionRightPosition", 13, false, "mnuOptionRightPosition", "", 0, 1},
        {"mnuOptionLeftPosition", 27, true, "", "mnuOptionLeftPosition", 0, 1},
        {"mnuOptionStartupScreen", 9, true, "", "mnuOptionStartupScreen", 0, 0},
        {"mnuOptionShowExtension", 10, true, "mnuOptionShowExtension", "", 0, 0},
        {"mnuOptionWebLink", 18, true, "", "mnuOptionWebLink", 0, 0},
        {"mnuOptionSingleClick", 11, true, "mnuOptionSingleClick", "mnuOptionDoubleClick", 0, 0},
        {"mnuOptionDoubleClick", 11, false, "mnuOptionDoubleClick", "mnuOptionSingleClick", 0, 0},
        {"mnuOptionSystemPopup", 19, true, "mnuOptionSystemPopup", "mnuOptionKorvanePopup", 0, 0},
        {"mnuOptionToolbarHeightIcon", 28, true, "mnuOptionToolbarHeight", "mnuOptionToolbarHeightIcon", 1,
         0},
        {"mnuOptionToolbarHeightIcon", 28, false, "mnuOptionToolbarHeightIcon", "mnuOptionToolbarHeight", 1,
         0},
        {"mnuOptionToolbarMovable", 4, true, "mnuOptionToolbarMovable", "mnuOptionToolbarFixed", 1, 0},
        {"mnuOptionToolbarFixed", 4, false, "mnuOptionToolbarFixed", "mnuOptionToolbarMovable", 0, 1},
        {"mnuOptionHideToolbar", 15, true, "mnuOptionHideToolbar", "", 0, 0},
    };
    for (const auto &c : cases) {
        // The counts are taken before each click, so each case checks only its own rebuilds and
        // adjusts.
        const int rebuilds = toolbar.rebuilds, adjusts = toolbar.adjusts;
        w.OptionEntry_Click(QString::fromLatin1(c.entry));
        EXPECT_EQ(Korvane2::OptionOn(c.position), c.positionOn) << c.entry;
        // An empty name means the case has no tick of that kind to check.
        if (*c.tickOn) {
            EXPECT_TRUE(ticked(w, c.tickOn)) << c.entry;
        }
        if (*c.tickOff) {
            EXPECT_FALSE(ticked(w, c.tickOff)) << c.entry;
        }
        EXPECT_EQ(toolbar.rebuilds - rebuilds, c.rebuilds) << c.entry;
        EXPECT_EQ(toolbar.adjusts - adjusts, c.adjusts) << c.entry;
    }
    // The last click on ToolbarFixed leaves the global flag False as well as clearing position 4.
    EXPECT_EQ(kv::G().ToolbarMovable, kv::False);

    // Positions 5 to 7 are set first so that Reset has something to clear; the box it shows must
    // be queued before the click.
    for (int pos : {5, 6, 7})
        Korvane2::SetOption(pos, true);
    ui.expectMsgBox(QStringLiteral("Help tip dialog has been reset."));
    w.OptionEntry_Click(QStringLiteral("mnuOptionReset"));
    for (int pos : {5, 6, 7})
        EXPECT_FALSE(Korvane2::OptionOn(pos)) << pos;
}

TEST_F(CustOptions, TheBrowserChoiceIsWrittenBeforeItCounts) {
    frmCust &w = open();
    kv::Globals &g = kv::G();
    const QString netscape = QStringLiteral("/opt/Netscape/netscape");
    g.BrowserPath = QStringLiteral("/usr/bin/old");

    // A failed write keeps the old choice and the found browser.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        // Only writes whose path holds "openurl" fail. The expected box pairs error 75 with the
        // system's text for EIO and the full path of openurl.ini.
        return op == platform::fs::Op::Write && path.contains("openurl");
    });
    // The queued path answers the file dialog the click opens.
    ui.expectOpenFiles({netscape});
    ui.expectMsgBox(
        QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
            .arg(folder.path(QStringLiteral("openurl.ini")), QString::fromLocal8Bit(std::strerror(EIO))));
    w.OptionEntry_Click(QStringLiteral("mnuOptionAlternateBrowser"));
    platform::fs::clearFailureHook();
    // After the failed write, no file exists, the default browser stays ticked and the old
    // BrowserPath is kept.
    EXPECT_FALSE(folder.exists(QStringLiteral("openurl.ini")));
    EXPECT_TRUE(ticked(w, "mnuOptionDefaultBrowser"));
    EXPECT_EQ(g.BrowserPath, QStringLiteral("/usr/bin/old"));

    // A chosen program that is not a browser is refused with a box, and again no file is written.
    ui.expectOpenFiles({QStringLiteral("/opt/tools/kvnotes")});
    ui.expectMsgBox(QStringLiteral("Unsupported browser. Korvane works only with web browsers such as Firefox or "
                                   "Chromium, or a desktop entry that starts one."));
    w.OptionEntry_Click(QStringLiteral("mnuOptionAlternateBrowser"));
    EXPECT_FALSE(folder.exists(QStringLiteral("openurl.ini")));

    ui.expectOpenFiles({netscape});
    w.OptionEntry_Click(QStringLiteral("mnuOptionAlternateBrowser"));
    // Success writes two CRLF-ended lines. It also clears BrowserPath, since the file now carries
    // the choice.
    EXPECT_EQ(folder.read(QStringLiteral("openurl.ini")),
              QByteArray("Command=/opt/Netscape/netscape\r\nApplication=NSShell\r\n"));
    EXPECT_TRUE(ticked(w, "mnuOptionAlternateBrowser"));
    EXPECT_FALSE(ticked(w, "mnuOptionDefaultBrowser"));
    EXPECT_TRUE(g.BrowserPath.isEmpty());

    // Going back to the default browser deletes the file.
    w.OptionEntry_Click(QStringLiteral("mnuOptionDefaultBrowser"));
    EXPECT_FALSE(folder.exists(QStringLiteral("openurl.ini")));
    EXPECT_TRUE(ticked(w, "mnuOptionDefaultBrowser"));
}

TEST_F(CustOptions, TheCustomWebIconCountsOnlyOnceItsFileIsWritten) {
    frmCust &w = open();
    const QString icon = folder.path(QStringLiteral("Icons/web.png"));
    // Writes to the icon file fail here, so position 12 must stay off and the toolbar must not be
    // rebuilt.
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Write && path.contains("httpicon");
    });
    ui.expectOpenFiles({icon});
    ui.expectMsgBox(
        QStringLiteral("Error: Path/File access error - 75\r\nFile \"%1\": %2.")
            .arg(folder.path(QStringLiteral("httpicon.ini")), QString::fromLocal8Bit(std::strerror(EIO))));
    w.OptionEntry_Click(QStringLiteral("mnuOptionCustomHTML"));
    platform::fs::clearFailureHook();
    EXPECT_FALSE(Korvane2::OptionOn(12));
    EXPECT_TRUE(ticked(w, "mnuOptionDefaultHTML"));
    EXPECT_FALSE(ticked(w, "mnuOptionCustomHTML"));
    EXPECT_EQ(toolbar.rebuilds, 0);

    ui.expectOpenFiles({icon});
    w.OptionEntry_Click(QStringLiteral("mnuOptionCustomHTML"));
    // The file holds the chosen icon's path and a CRLF. Position 12 is set and the toolbar rebuilt
    // once.
    EXPECT_EQ(folder.read(QStringLiteral("httpicon.ini")), (icon + QStringLiteral("\r\n")).toUtf8());
    EXPECT_TRUE(Korvane2::OptionOn(12));
    EXPECT_TRUE(ticked(w, "mnuOptionCustomHTML"));
    EXPECT_EQ(toolbar.rebuilds, 1);

    // The default icon clears position 12 and rebuilds again, but leaves the icon file on disk.
    w.OptionEntry_Click(QStringLiteral("mnuOptionDefaultHTML"));
    EXPECT_FALSE(Korvane2::OptionOn(12));
    EXPECT_TRUE(folder.exists(QStringLiteral("httpicon.ini")));
    EXPECT_EQ(toolbar.rebuilds, 2);
}

class FakeStart : public Korvane2::StartHost {
  public:
    FakeStart() { Korvane2::setStartHost(this); }
    ~FakeStart() override { Korvane2::setStartHost(nullptr); }
    QString folder;
    bool AnotherInstanceRunning() override { return false; }
    void InitWebLinkIcon() override {}
    void RegisterShellLinkLibrary(const QString &) override {}
    void LoadToolbar() override {}
    void LoadMinimizeWindow() override {}
    QString StartupFolder() override { return folder; }
    // A "shortcut" here is an empty file created at the link path. Success is whether that file
    // could be opened for writing.
    bool CreateShortcut(const QString &link, const QString &, const QString &) override {
        QFile f(link);
        return f.open(QIODevice::WriteOnly);
    }
    void ShowHelp(const QString &, int) override {}
};

TEST_F(CustOptions, StartAtLoginIsSetAndRemovedAndAMissingFolderIsSaid) {
    FakeStart start;
    frmCust &w = open();
    // With no folder set, setting start at login reports the missing folder.
    ui.expectMsgBox(QStringLiteral("The autostart folder cannot be found."));
    w.OptionEntry_Click(QStringLiteral("mnuOptionSet"));

    start.folder = folder.path(QStringLiteral("autostart"));
    QDir().mkpath(start.folder);
    const QString link = start.folder + QStringLiteral("/Korvane.desktop");
    ui.expectMsgBox(QStringLiteral("Korvane has been set as a startup program"));
    w.OptionEntry_Click(QStringLiteral("mnuOptionSet"));
    EXPECT_TRUE(QFile::exists(link));
    ui.expectMsgBox(QStringLiteral("Korvane has been removed from the autostart folder. Next time you log in, "
                                   "Korvane will not run."));
    w.OptionEntry_Click(QStringLiteral("mnuOptionRemove"));
    EXPECT_FALSE(QFile::exists(link));
    // A second removal only reports that the link is absent. The Remove entry is left unticked.
    ui.expectMsgBox(QStringLiteral("Korvane is not in the autostart folder."));
    w.OptionEntry_Click(QStringLiteral("mnuOptionRemove"));
    EXPECT_FALSE(ticked(w, "mnuOptionRemove"));
}

} // namespace
