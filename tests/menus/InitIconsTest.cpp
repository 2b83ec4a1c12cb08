// The icon preload of a toolbar build and its clean-up of the ShellLink
// folder.
#include "tests/menus/MenuFixture.h"

#include <QFile>
#include <sys/stat.h>

using kv::MenuRecord;
using kvtest::MenuFixture;
namespace fs = platform::fs;

// Adds helpers for the ShellLink folder; links() writes under the fixture folder's ShellLink/
// while linkFolder() reads kv::G().ShellLinkDir, and the cases rely on these being the same
// folder.
class IconPreload : public MenuFixture {
  protected:
    QString link(const QString &name) const { return fs::join(kv::G().ShellLinkDir, name); }
    // Every shortcut gets the same minimal desktop-entry body, so only its name decides whether
    // the clean-up keeps it.
    void links(const QStringList &names) {
        for (const QString &n : names)
            folder.write(QStringLiteral("ShellLink/") + n, "[Desktop Entry]\n");
    }
    QStringList linkFolder() const { return fs::list(kv::G().ShellLinkDir, QStringLiteral("*")); }
};

TEST_F(IconPreload, FillsTheCacheFromEveryVisibleMenu) {
    for (const char *name :
         {"korvane", "one.txt", "two.txt", "prog", "unique.xyz", "d/a.doc", "d/ro.pdf", "d/s/b.odt"})
        folder.write(QLatin1String(name), "x");
    // Mode 0444 makes ro.pdf read-only, and the expectations below require its "pdf" key to stay
    // out of the cache.
    chmod(QFile::encodeName(folder.path("d/ro.pdf")).constData(), 0444);
    // The "/S" folder entry reaches d/s/b.odt in a subfolder, so "odt" is expected in the cache
    // along with "doc" from d/a.doc.
    menu(QStringLiteral("BMENU001.MNU"),
         {{"One", folder.path("one.txt"), {}},
          {"Two", folder.path("two.txt"), {}},
          {"Prog", folder.path("prog"), {}},
          {"Folder", {}, folder.path("d") + QStringLiteral("/*.*/S")},
          {"Not listed", folder.path("prog"), folder.path("d") + QStringLiteral("/*.*/x")}});
    // The raw record " / H " marks this button as hidden, so unique.xyz must not put "xyz" into
    // the cache.
    ASSERT_TRUE(writeRaw(folder.path("Menus/BMENU002.MNU"),
                         {{"Hidden", {}, QStringLiteral(" / H ")}, {"U", folder.path("unique.xyz"), {}}}));
    QList<bool> busy;
    // The hook logs each busy state the toolbar is given, and it is cleared before the checks so
    // that later tests see no hook.
    frmQMenu::toolbarBusyHook() = [&](bool b) { busy << b; };
    frmQMenu &m = qmenu();
    m.InitIcons();
    frmQMenu::toolbarBusyHook() = nullptr;

    EXPECT_EQ(busy, (QList<bool>{true, false}));
    EXPECT_FALSE(m.IconPreloadBusy);
    // The program's own icon takes cell 0; documents share their type's cell.
    EXPECT_EQ(m.Icons.IconFileCache.value(folder.path("korvane").toLower(), -1), 0);
    for (const char *key : {"txt", "doc", "odt"})
        EXPECT_TRUE(m.Icons.IconFileCache.contains(QLatin1String(key))) << key;
    EXPECT_TRUE(m.Icons.IconFileCache.contains(folder.path("prog").toLower()));
    // Not preloaded: a hidden button's items, a read-only file.
    EXPECT_FALSE(m.Icons.IconFileCache.contains(QStringLiteral("xyz")));
    EXPECT_FALSE(m.Icons.IconFileCache.contains(QStringLiteral("pdf")));
    // Each cached index takes one 16-pixel cell of the strip; for example, five entries make a
    // strip 80 pixels wide.
    EXPECT_EQ(m.Icons.stripWidth(), 16 * int(m.Icons.IconIndexCache.size()));

    // The next build draws the documents from the strip.
    askedImages.clear();
    // After askedImages is cleared, rebuilding F2 must draw cell 1 from the strip without asking
    // for that image again.
    open(QStringLiteral("F2"), folder.path("Menus/BMENU001.MNU"));
    EXPECT_FALSE(askedImages.contains(1));
    EXPECT_EQ(iconPixel(1).rgb(), colorOf(1).rgb());

    // Skipped while the Customize window switches the icon size.
    kv::G().SkipIconPreload = kv::True;
    // With SkipIconPreload set, the new mp3 item must leave the strip width unchanged.
    const int cells = m.Icons.stripWidth();
    folder.write(QStringLiteral("three.mp3"), "x");
    menu(QStringLiteral("BMENU003.MNU"), {{"Three", folder.path("three.mp3"), {}}});
    m.InitIcons();
    EXPECT_EQ(m.Icons.stripWidth(), cells);
}

TEST_F(IconPreload, DeletesOnlyShortcutsNothingNames) {
    struct Case {
        const char *what;
        bool unreadableMenu, customizeOpen;
        QStringList present, kept;
    };
    // readme.txt is not a shortcut, and orphan.lnk is the one shortcut that no menu or button
    // names, so the first case deletes only it.
    const QStringList all{"button.lnk", "hidden.lnk", "keep.lnk", "orphan.lnk", "readme.txt"};
    const Case cases[] = {
        {"named and unnamed", false, false, all, {"button.lnk", "hidden.lnk", "keep.lnk", "readme.txt"}},
        {"no shortcut", false, false, {"readme.txt"}, {"readme.txt"}},
        {"a menu file unreadable", true, false, all, all},
        {"Customize open", false, true, all, all},
    };
    // Emptying the link folder at the start of each case keeps the previous case's files out of
    // the result.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &n : linkFolder())
            fs::remove(link(n));
        links(c.present);
        menu(QStringLiteral("BMENU001.MNU"), {{"Keep", {}, link("keep.lnk")}});
        ASSERT_TRUE(writeRaw(folder.path("Menus/BMENU002.MNU"),
                             {{"Hidden", {}, QStringLiteral("/h")}, {"Item", {}, link("hidden.lnk")}}));
        // A single-button .BTN file also names a shortcut, so button.lnk is kept.
        ASSERT_TRUE(writeRaw(folder.path("Menus/BMENU001.BTN"), {{"Single", {}, link("button.lnk")}}));
        menu(QStringLiteral("BMENU003.MNU"), {{"Other", {}, {}}});
        const QString unreadable = folder.path("Menus/BMENU003.MNU");
        // The hook fails every read of BMENU003; in that case the expected result keeps every
        // file.
        if (c.unreadableMenu)
            fs::setFailureHook(
                [unreadable](fs::Op op, const QString &p) { return op == fs::Op::Read && p == unreadable; });
        kv::G().CustomizeOpen = c.customizeOpen ? kv::True : kv::False;
        qmenu().InitIcons();
        // The hook and CustomizeOpen are reset before the check so that a failed expectation
        // cannot carry them into the next case.
        fs::clearFailureHook();
        kv::G().CustomizeOpen = kv::False;
        EXPECT_EQ(linkFolder(), c.kept);
    }
}
