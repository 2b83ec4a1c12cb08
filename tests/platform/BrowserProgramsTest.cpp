// Which programs count as web browsers, and of which family.
#include "platform/BrowserPrograms.h"

#include "tests/support/XdgSandbox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::BrowserFamily;

// browserFamilyByName judges only the text of the path, so these cases pin its rule: folder and
// letter case do not matter ("C:/Programs/FIREFOX.EXE" is Mozilla) and a dashed suffix such as
// "-esr" still counts. A name that only begins like a browser's ("firefoxdriver", "chromedriver",
// "operator") does not count, and the empty string gives None.
TEST(BrowserPrograms, KnownNamesGiveTheirFamily) {
    const struct {
        const char *program;
        BrowserFamily family;
    } cases[] = {
        {"/usr/bin/firefox", BrowserFamily::Mozilla},
        {"/usr/lib/firefox-esr/firefox-esr", BrowserFamily::Mozilla},
        {"librewolf", BrowserFamily::Mozilla},
        {"/usr/bin/seamonkey", BrowserFamily::Mozilla},
        {"/opt/waterfox/waterfox-bin", BrowserFamily::Mozilla},
        {"/usr/bin/chromium", BrowserFamily::Other},
        {"/usr/bin/google-chrome-stable", BrowserFamily::Other},
        {"/usr/bin/brave-browser", BrowserFamily::Other},
        {"/usr/bin/vivaldi-stable", BrowserFamily::Other},
        {"/usr/bin/microsoft-edge", BrowserFamily::Other},
        {"/usr/bin/epiphany", BrowserFamily::Other},
        {"/usr/bin/konqueror", BrowserFamily::Other},
        {"/usr/bin/qutebrowser", BrowserFamily::Other},
        {"C:/Programs/FIREFOX.EXE", BrowserFamily::Mozilla},
        // Not browsers, though their names begin like one.
        {"/usr/bin/gedit", BrowserFamily::None},
        {"/usr/bin/firefoxdriver", BrowserFamily::None},
        {"/usr/bin/chromedriver", BrowserFamily::None},
        {"/usr/bin/operator", BrowserFamily::None},
        {"", BrowserFamily::None},
    };
    // Each program is passed in as Latin-1 and also labels its failure, so a failing case names
    // itself.
    for (const auto &c : cases)
        EXPECT_EQ(platform::browserFamilyByName(QString::fromLatin1(c.program)), c.family) << c.program;
}

TEST(BrowserPrograms, ALinkCountsAsTheBrowserItLeadsTo) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("firefox-esr"));
    QFile f(target);
    // An empty file is enough, because only the target's name is judged.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString link = dir.filePath(QStringLiteral("x-www-browser"));
    ASSERT_TRUE(QFile::link(target, link));
    // By its own name "x-www-browser" is None, so the Mozilla answer below can only come from
    // browserFamily following the link to "firefox-esr".
    EXPECT_EQ(platform::browserFamilyByName(link), BrowserFamily::None);
    EXPECT_EQ(platform::browserFamily(link), BrowserFamily::Mozilla);
}

TEST(BrowserPrograms, ADesktopEntryThatOpensWebPagesMakesABrowser) {
    // The sandbox is one shared instance whose root holds a bin folder and the desktop entries
    // these checks rely on.
    const kvtest::XdgSandbox &sandbox = kvtest::XdgSandbox::instance();
    const QString bin = sandbox.root() + QStringLiteral("/bin/");
    // kvbrowser's entry handles http and https; kvtext's only plain text.
    EXPECT_EQ(platform::browserFamily(bin + QStringLiteral("kvbrowser")), BrowserFamily::Other);
    EXPECT_EQ(platform::browserFamily(bin + QStringLiteral("kvtext")), BrowserFamily::None);
    // browserFamily takes the entry's own path as well as the program it starts.
    EXPECT_EQ(platform::browserFamily(sandbox.desktopFile(QStringLiteral("kvbrowser.desktop"))),
              BrowserFamily::Other);
    EXPECT_EQ(platform::browserFamily(sandbox.desktopFile(QStringLiteral("kvtext.desktop"))),
              BrowserFamily::None);
    // desktopEntryProgram gives the full path of the program named on the entry's Exec line.
    EXPECT_EQ(platform::desktopEntryProgram(sandbox.desktopFile(QStringLiteral("kvbrowser.desktop"))),
              bin + QStringLiteral("kvbrowser"));
    // A program no entry starts, with no browser's name.
    EXPECT_EQ(platform::browserFamily(bin + QStringLiteral("kvnothing")), BrowserFamily::None);
}

// Each case writes a minimal entry from an Exec line and a MimeType list. Web types (http, https,
// text/html) with the address passed as %u make a browser, and the program's name then picks
// Mozilla or Other. So "env MOZ_X=1 …/firefox %u" is Mozilla, while "%f", which passes a file,
// gives None.
TEST(BrowserPrograms, AnEntryVouchesOnlyForAProgramItStartsWithTheAddressAlone) {
    QTemporaryDir dir;
    const struct {
        const char *exec, *types;
        BrowserFamily family;
    } cases[] = {
        {"/opt/fx/kvfox --new-window %u", "x-scheme-handler/http;", BrowserFamily::Other},
        {"env MOZ_X=1 /opt/fx/firefox %u", "text/html;", BrowserFamily::Mozilla},
        // The address would go to the launcher in front of the browser.
        {"/usr/bin/flatpak run org.mozilla.firefox @@u %u @@", "x-scheme-handler/http;", BrowserFamily::None},
        {"/opt/fx/kvviewer %f", "text/html;", BrowserFamily::None},
        // A quoted path keeps its blanks.
        {"\"/opt/My Browser/mybrowser\" %u", "x-scheme-handler/https;", BrowserFamily::Other},
        {"\"/opt/My Fox/firefox\" --new-window %u", "text/html;", BrowserFamily::Mozilla},
    };
    // n counts up from 1, so entry5.desktop is the fifth case, the quoted "/opt/My
    // Browser/mybrowser".
    int n = 0;
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("entry%1.desktop").arg(++n));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The entry is built as raw bytes, with exec and types appended exactly as written.
        f.write(QByteArray("[Desktop Entry]\nType=Application\nName=Web\nExec=") + c.exec +
                "\nMimeType=" + c.types + "\n");
        f.close();
        EXPECT_EQ(platform::browserFamily(path), c.family) << c.exec;
    }
    // Reading entry5 back shows the quotes are dropped and the blank inside the path is kept.
    EXPECT_EQ(platform::desktopEntryProgram(dir.filePath(QStringLiteral("entry5.desktop"))),
              QStringLiteral("/opt/My Browser/mybrowser"));
}

} // namespace
