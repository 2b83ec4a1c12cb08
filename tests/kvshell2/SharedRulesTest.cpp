// The program and both shell libraries read the same rules from the
// shared headers; these tests pin that each side gives the same answer.
#include "Shelldll/KvShellAbi.h"
#include "Shelldll/mShellLink.h"
#include "kvshell2/Shell2.h"
#include "platform/DesktopEntries.h"
#include "platform/Registry.h"
#include "platform/SystemImageList.h"
#include "platform/X11Windows.h"
#include "platform/XdgDirs.h"
#include "tests/kvshell2/TempDesktop.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace csidl = platform::csidl;

namespace {

// Collects each item's target path in the order the list gives them, so a comparison checks the
// order as well as the members.
QStringList targets(const QList<kvshell2::Item> &items) {
    QStringList out;
    for (const kvshell2::Item &it : items)
        out << it.target;
    return out;
}

// Builds the smallest application entry; `extra` is appended after the Exec line, so each of its
// lines must end in a newline.
QByteArray desktopEntry(const QByteArray &name, const QByteArray &extra) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra;
}

} // namespace

// Every store the program and the libraries keep for a user must sit in configHome() plus
// "/korvane", while AppData is configHome() itself.
TEST(SharedRules, EveryStoreOfTheConfigHomeIsInTheSameFolder) {
    kvtest::TempDesktop home;
    const struct {
        const char *what;
        std::optional<QByteArray> config;
        bool withHome;
    } cases[] = {
        {"variable set", home.path("cfg").toUtf8(), true},
        {"variable relative", QByteArray("cfg"), true},
        {"variable unset", std::nullopt, true},
        {"no HOME at all", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The same variables are set or cleared on each pass, so one case's settings never carry
        // over into the next.
        c.config ? qputenv("XDG_CONFIG_HOME", *c.config) : qunsetenv("XDG_CONFIG_HOME");
        c.withHome ? qputenv("HOME", home.root().toUtf8()) : qunsetenv("HOME");
        const QString config = platform::xdg::configHome();
        // Where HOME is missing, configHome() must not start at the root's "/.config".
        EXPECT_FALSE(config.startsWith(QStringLiteral("/.config")));
        EXPECT_EQ(kvcom::registrationFolder(), config + "/korvane");
        EXPECT_EQ(QFileInfo(platform::iconindex::userTableFile()).path(), config + "/korvane");
        EXPECT_EQ(QFileInfo(platform::FileRegistry::defaultPath()).path(), config + "/korvane");
        EXPECT_EQ(mShellLink::specialFolderPath(csidl::AppData), config);
    }
}

// The cases quote a path with a blank, let the later of two assignments win, allow blanks around
// "=" and unescape quotes; a relative value and a commented line both fall back to "Desktop" under
// the home.
TEST(SharedRules, BothLibrariesFindTheSameUserFolders) {
    const struct {
        const char *userDirs;
        const char *desktop; // below the home
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Work Desk\"\n", "Work Desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/first\"\nXDG_DESKTOP_DIR=\"$HOME/later\"\n", "later"},
        {"XDG_DESKTOP_DIR = \"$HOME/spaced \\\"q\\\"\"\n", "spaced \"q\""},
        {"XDG_DESKTOP_DIR=relative\n", "Desktop"},
        {"# XDG_DESKTOP_DIR=\"$HOME/commented\"\n", "Desktop"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userDirs);
        // A fresh home for each case, so an earlier user-dirs file cannot answer for this one.
        kvtest::TempDesktop home;
        home.write(".config/user-dirs.dirs", c.userDirs);
        const QString desk = home.path(QString::fromUtf8(c.desktop));
        // Writing note.txt also makes the folder, and the Desktop listing must then hold exactly
        // that one file.
        const QString file = home.write(QString::fromUtf8(c.desktop) + "/note.txt", "x");
        EXPECT_EQ(platform::xdg::desktopDir(), desk);
        EXPECT_EQ(mShellLink::specialFolderPath(csidl::DesktopDirectory), desk);
        EXPECT_EQ(targets(kvshell2::listFolder(csidl::DesktopDirectory)), QStringList{file});
    }
}

TEST(SharedRules, TheProgramAndTheShellLibraryShowTheSameApplicationsOfACategory) {
    kvtest::TempDesktop home;
    home.write("sys/share/applications/b.desktop", desktopEntry("Beta", "Categories=Settings;\n"));
    home.write("sys/share/applications/kde/a.desktop",
               desktopEntry("alpha", "Categories=Utility;Settings;\n"));
    // Hidden=true drops the entry, and Tool lacks the Settings category, so neither may appear.
    home.write("sys/share/applications/hidden.desktop",
               desktopEntry("Hidden", "Categories=Settings;\nHidden=true\n"));
    home.write("sys/share/applications/tool.desktop", desktopEntry("Tool", "Categories=Utility;\n"));
    // The user's entry of an id hides the system's, and a hidden one hides it too.
    home.write(".local/share/applications/b.desktop", desktopEntry("Beta Mine", "Categories=Settings;\n"));
    // By the desktop entry rules, this is the id of the system's kde/a.desktop; because it is
    // NoDisplay, "alpha" disappears as well.
    home.write(".local/share/applications/kde-a.desktop", desktopEntry("Gone", "NoDisplay=true\n"));
    home.write("sys/share/applications/c.desktop", desktopEntry("Gamma", "Categories=Settings;\n"));
    // The program's own list and the shell library's Controls folder must agree item for item and
    // in order.
    const QStringList program = platform::applicationsInCategory(QStringLiteral("Settings"));
    EXPECT_EQ(program, targets(kvshell2::listFolder(csidl::Controls)));
    // User Beta replaces system b.desktop, and c.desktop is unaffected; the order b, then c, is
    // pinned.
    EXPECT_EQ(program, (QStringList{home.path(".local/share/applications/b.desktop"),
                                    home.path("sys/share/applications/c.desktop")}));
}

TEST(SharedRules, TheSingleInstanceLockIsInTheRuntimeFolder) {
    kvtest::TempDesktop home;
    // The caller's runtime and temporary folder settings are kept here and put back at the end.
    const std::optional<QByteArray> saved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                                ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                : std::nullopt;
    // Without the variable the runtime folder is made in the temporary
    // folder: this test's own, never the machine's.
    const std::optional<QByteArray> savedTmp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    // With XDG_RUNTIME_DIR unset, the runtime folder is made under this test's TMPDIR.
    qputenv("TMPDIR", home.mkdir("tmp").toUtf8());
    // Three cases follow: an absolute folder, a relative value and none. The lock's folder must
    // equal runtimeDir() in each, so both sides treat a relative value alike.
    for (const std::optional<QByteArray> &runtime :
         {std::optional(home.mkdir("run").toUtf8()), std::optional(QByteArray("relative")),
          std::optional<QByteArray>()}) {
        SCOPED_TRACE(runtime.value_or("(unset)").toStdString());
        runtime ? qputenv("XDG_RUNTIME_DIR", *runtime) : qunsetenv("XDG_RUNTIME_DIR");
        const QString lock =
            platform::singleInstanceLockPath(QStringLiteral("korvane"), QStringLiteral(":0"));
        EXPECT_EQ(QFileInfo(lock).path(), platform::xdg::runtimeDir());
    }
    // Restored after the loop, whether the variable was set before or not.
    saved ? qputenv("XDG_RUNTIME_DIR", *saved) : qunsetenv("XDG_RUNTIME_DIR");
    savedTmp ? qputenv("TMPDIR", *savedTmp) : qunsetenv("TMPDIR");
}
