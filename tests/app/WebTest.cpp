// Web links: the browser search, opening addresses by each way, the
// browser error, the registry reader, bookmark titles and the web-link icon.
#include "app/Korvane2_web.h"

#include "app/Globals.h"
#include "platform/Dde.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Registry.h"
#include "platform/ShellExecute.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/XdgSandbox.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using kv::G;
using platform::ShellDouble;
namespace se = platform::se;

namespace {

// The message every failed OpenUrl call shows in a critical box; ScriptedUi checks the shown text
// against it word for word.
const QString BrowserError = QStringLiteral(
"Unable to communicate with your default browser. Korvane works with the web browser your desktop opens "
    "web pages with, such as Firefox or Chromium. If you have one of those installed and set as your default "
    "browser but you still cannot use it with Korvane, then choose it in the Customize window with Options, "
    "\"Use Alternative Internet Browser\".");

// A registry store filled from text, installed for one test.
struct RegistryFixture : platform::FileRegistry {
    // Loads the registry text and installs this store for the platform layer; the destructor sets
    // null again when the test ends, so each test sees only its own keys.
    explicit RegistryFixture(const QByteArray &text = {}) : FileRegistry(QString()) {
        load(text);
        platform::setRegistry(this);
    }
    ~RegistryFixture() override { platform::setRegistry(nullptr); }
};

// A DDE registry of its own for one test.
struct DdeFixture : platform::DdeRegistry {
    // Installs an empty DDE registry for the test and removes it again on destruction; services
    // are added with add().
    DdeFixture() { platform::setDde(this); }
    ~DdeFixture() { platform::setDde(nullptr); }
};

// Each test gets a fresh program folder, registry and DDE registry; file() gives a path inside
// that folder.
class WebTest : public testing::Test {
  protected:
    QString file(const QString &name) const { return folder.path(name); }
    kvtest::ProgramFolder folder;
    RegistryFixture registry;
    DdeFixture dde;
};

// --- FindDefaultBrowser -------------------------------------------------

TEST_F(WebTest, AlternativeBrowserWithBothLinesIsUsedByDdeAndKeepsItsCase) {
    // Written as OpenURL.INI here but openurl.ini elsewhere, so the file is found in either case.
    // With both a Command and an Application line the file decides alone: DDE with that service
    // and the WWW_OpenURL topic, the path kept with its spaces and mixed case, and the shell never
    // asked.
    folder.write(QStringLiteral("OpenURL.INI"),
                 "Command=/opt/My Browsers/NetScape/Netscape\r\nApplication=NSShell\r\n");
    ShellDouble shell;
    Korvane2::FindDefaultBrowser();
    EXPECT_EQ(G().UseDde, 1);
    EXPECT_EQ(G().UseUrlFile, 0);
    EXPECT_EQ(G().BrowserPath, QStringLiteral("/opt/My Browsers/NetScape/Netscape"));
    EXPECT_EQ(G().BrowserDdeService, QStringLiteral("NSShell"));
    EXPECT_EQ(G().BrowserDdeTopic, QStringLiteral("WWW_OpenURL"));
    EXPECT_TRUE(shell.asked.isEmpty()) << "the shell was asked although the file decides";
}

TEST_F(WebTest, HtmlProgramDecidesTheService) {
    struct Case {
        const char *name;
        QString program;
        QByteArray registry;
        QByteArray openUrl;
        QString service;
    } cases[] = {
        {"IExplore without keys",
         QStringLiteral("/opt/IExplore/iexplore"),
         {},
         {},
         QStringLiteral("IExplore")},
        {"Netscape without keys",
         QStringLiteral("/opt/netscape/Netscape"),
         {},
         {},
         QStringLiteral("NSShell")},
        {"Netscape key",
         QStringLiteral("/opt/netscape/Netscape"),
         "[HKEY_CLASSES_ROOT\\NetscapeMarkup\\shell\\open\\ddeexec\\Application]\n@= NSMarkup \n",
         {},
         QStringLiteral("NSMarkup")},
        {"htmlfile key as second choice",
         QStringLiteral("/opt/IExplore/iexplore"),
         "[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\ddeexec\\Application]\n@=HtmlSvc\n",
         {},
         QStringLiteral("HtmlSvc")},
        {"other program with http key",
         QStringLiteral("/usr/share/applications/firefox.desktop"),
         "[HKEY_CLASSES_ROOT\\http\\shell\\open\\ddeexec\\Application]\n@=Firefox\n",
         {},
         QStringLiteral("Firefox")},
        // A command line alone is no alternative browser.
        {"openurl.ini without Application",
         QStringLiteral("/opt/IExplore/iexplore"),
         {},
         "Command=/usr/bin/other\r\n",
         QStringLiteral("IExplore")},
    };
    // Each case starts from reset globals and a fresh program folder, so no state left by a
    // previous case can choose the service.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::resetGlobals();
        kvtest::ProgramFolder pf;
        if (!c.openUrl.isEmpty())
            pf.write(QStringLiteral("openurl.ini"), c.openUrl);
        // Loading must replace the previous keys: otherwise the last case would still see the
        // htmlfile key and get HtmlSvc instead of IExplore.
        registry.load(c.registry);
        ShellDouble shell;
        // Only the probe page has an association, so the HTML program alone decides; the two
        // trailing spaces must be trimmed, as BrowserPath is compared with the program without
        // them.
        shell.onFind = [&](const QString &f, QString &program) {
            if (!f.endsWith(QStringLiteral("temphtml.htm")))
                return se::NoAssociation;
            // The probe page written for the search must hold exactly the blank page.
            EXPECT_EQ(platform::fs::read(f).value_or(QByteArray()), QByteArray("<HTML> </HTML>\r\n"));
            program = c.program + QStringLiteral("  ");
            return se::Started;
        };
        Korvane2::FindDefaultBrowser();
        EXPECT_EQ(G().UseDde, 1);
        EXPECT_EQ(G().UseUrlFile, 0);
        EXPECT_EQ(G().BrowserDdeService, c.service);
        EXPECT_EQ(G().BrowserPath, c.program);
        // The probe page is removed again once the search ends.
        EXPECT_FALSE(pf.exists(QStringLiteral("temphtml.htm")));
    }
}

// The HTML program here matches no service and there are no registry keys, so the program found
// for the shortcut probe becomes the browser and the URL-file way is chosen; the probe shortcut
// must start with its section and an http address, and both probes are removed.
TEST_F(WebTest, WithoutAServiceTheInternetShortcutProgramDecides) {
    ShellDouble shell;
    QByteArray shortcutSeen;
    shell.onFind = [&](const QString &f, QString &program) {
        if (f.endsWith(QStringLiteral("tempurl.url"))) {
            shortcutSeen = platform::fs::read(f).value_or(QByteArray());
            program = QStringLiteral("/usr/share/applications/browser.desktop");
        } else {
            program = QStringLiteral("/usr/share/applications/editor.desktop");
        }
        return se::Started;
    };
    Korvane2::FindDefaultBrowser();
    EXPECT_EQ(G().UseDde, 0);
    EXPECT_EQ(G().UseUrlFile, 1);
    EXPECT_EQ(G().BrowserPath, QStringLiteral("/usr/share/applications/browser.desktop"));
    EXPECT_TRUE(shortcutSeen.startsWith("[InternetShortcut]\r\nURL=http://"));
    EXPECT_FALSE(folder.exists(QStringLiteral("tempurl.url")));
    EXPECT_FALSE(folder.exists(QStringLiteral("temphtml.htm")));
}

TEST_F(WebTest, NothingFoundLeavesBothFlagsOff) {
    ShellDouble shell; // nothing is associated with anything
    Korvane2::FindDefaultBrowser();
    EXPECT_EQ(G().UseDde, 0);
    EXPECT_EQ(G().UseUrlFile, 0);
    // One question for the probe page and one for the shortcut, then the search gives up with both
    // flags at 0.
    EXPECT_EQ(shell.asked.size(), 2);
}

// No ShellDouble is made, so the lookup goes through the sandboxed desktop, whose browser entry
// becomes BrowserPath and is reached by shortcut.
TEST_F(WebTest, OnTheDesktopTheBrowserIsReachedByInternetShortcut) {
    auto &box = kvtest::XdgSandbox::instance();
    Korvane2::FindDefaultBrowser();
    EXPECT_EQ(G().UseUrlFile, 1);
    EXPECT_EQ(G().UseDde, 0);
    EXPECT_EQ(G().BrowserPath, box.desktopFile(QStringLiteral("kvbrowser.desktop")));
}

// --- OpenUrl ------------------------------------------------------------

TEST_F(WebTest, AnsweredDdeGetsTheAddressAndNothingStarts) {
    folder.write(QStringLiteral("openurl.ini"), "Command=/opt/ie/IExplore\r\nApplication=IExplore\r\n");
    auto browser = std::make_shared<platform::DdeServiceDouble>();
    dde.add(QStringLiteral("IExplore"), browser);
    ShellDouble shell;
    // A double quote in the address is sent as %22 inside the quoted address, followed by the
    // fixed ",,-1,0,,,," fields; the answering service gets exactly one command and nothing is
    // executed.
    Korvane2::OpenUrl(QStringLiteral("http://example.com/a\"b"));
    EXPECT_EQ(browser->commands, QStringList{QStringLiteral("\"http://example.com/a%22b\",,-1,0,,,,")});
    EXPECT_TRUE(shell.executed.isEmpty());
    EXPECT_EQ(G().UseDde, 1);
}

TEST_F(WebTest, UnansweredDdeStartsTheBrowserMaximisedWithTheAddress) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    // A browser path in mixed case: the file system tells the cases apart.
    const QString program =
        box.makeProgram(folder.path(QStringLiteral("Browsers/MyWeb")), QStringLiteral("WebBrowser"));
    folder.write(QStringLiteral("openurl.ini"),
                 "Command=" + program.toUtf8() + "\r\nApplication=IExplore\r\n");
    // Spaces, quotes and the ampersand reach the browser unchanged as one argument.
    const QString address = QStringLiteral("https://example.com/a b?q=\"x\"&y=1");
    Korvane2::OpenUrl(address);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("WebBrowser"));
    EXPECT_EQ(launch->arguments, QStringList{address});
    // The browser starts in its own folder, taken from the command path.
    EXPECT_EQ(launch->folder, folder.path(QStringLiteral("Browsers/MyWeb")));
    EXPECT_EQ(G().UseDde, 1) << "the next address tries DDE again";
}

// The browser command fails with FileNotFound each time, and what follows depends on the HTML
// program found for the probe page. If it starts, DDE stays chosen after two executions; if it
// fails, the shortcut is executed as a third; with no HTML program the shortcut follows the
// browser directly.
TEST_F(WebTest, UnansweredDdeFallsBackToTheHtmlProgramThenToTheShortcut) {
    struct Case {
        const char *name;
        int htmlCode;    // the shell's answer about temphtml.htm
        int secondStart; // the start of the HTML program
        int16_t useDde, useUrlFile;
        int executions; // browser, HTML program, shortcut
    } cases[] = {
        {"HTML program starts", se::Started, se::Started, 1, 0, 2},
        {"HTML program fails", se::Started, se::AccessDenied, 0, 1, 3},
        {"no HTML program", se::NoAssociation, 0, 0, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::resetGlobals();
        kvtest::ProgramFolder pf;
        pf.write(QStringLiteral("openurl.ini"), "Command=/opt/ie/IExplore\r\nApplication=IExplore\r\n");
        ShellDouble shell;
        shell.onFind = [&](const QString &, QString &program) {
            // Only a code above 32 comes with a program path, so NoAssociation gives none.
            program = c.htmlCode > 32 ? QStringLiteral("/opt/other/browser") : QString();
            return c.htmlCode;
        };
        shell.onExecute = [&](const ShellDouble::Call &call) {
            if (call.file == QStringLiteral("/opt/ie/IExplore"))
                return se::FileNotFound;
            if (call.file == QStringLiteral("/opt/other/browser"))
                return c.secondStart;
            return se::Started;
        };
        Korvane2::OpenUrl(QStringLiteral("http://example.com/"));
        EXPECT_EQ(G().UseDde, c.useDde);
        EXPECT_EQ(G().UseUrlFile, c.useUrlFile);
        ASSERT_EQ(shell.executed.size(), c.executions);
        EXPECT_EQ(shell.executed[0].arguments, QStringList{QStringLiteral("http://example.com/")});
        // The first execution is the browser command, started maximised in its folder, given with
        // a trailing slash, and with the address as its only argument.
        EXPECT_EQ(shell.executed[0].folder, QStringLiteral("/opt/ie/"));
        EXPECT_EQ(shell.executed[0].showCmd, platform::sw::ShowMaximized);
        if (c.useUrlFile) {
            EXPECT_TRUE(shell.executed.back().file.endsWith(QStringLiteral("tempurl.url")));
        }
        EXPECT_FALSE(pf.exists(QStringLiteral("temphtml.htm")));
    }
}

// With the URL-file way, the shortcut holds the address unchanged on one URL line with CRLF ends,
// and it stays in the program folder after kvbrowser is started with the address.
TEST_F(WebTest, InternetShortcutOpensTheAddressAndStaysOnDisk) {
    auto &box = kvtest::XdgSandbox::instance();
    box.clearLaunches();
    const QString address = QStringLiteral("http://example.com/path with space?a=\"1\"");
    Korvane2::OpenUrl(address);
    const auto launch = box.waitForLaunch();
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, QStringLiteral("kvbrowser"));
    EXPECT_EQ(launch->arguments, QStringList{address});
    EXPECT_EQ(folder.read(QStringLiteral("tempurl.url")),
              "[InternetShortcut]\r\nURL=" + address.toUtf8() + "\r\n");
    EXPECT_EQ(G().UseUrlFile, 1);
}

// Setting UseUrlFile skips the search. CR and LF in the address are written as %0D and %0A, so the
// shortcut keeps a single URL line and reading it back gives the encoded address.
TEST_F(WebTest, ALineBreakInTheAddressCannotAddLinesToTheShortcut) {
    G().UseUrlFile = 1;
    ShellDouble shell;
    Korvane2::OpenUrl(QStringLiteral("http://a.example/x\r\nIconFile=/evil\nURL=http://b.example/"));
    const QByteArray text = folder.read(QStringLiteral("tempurl.url"));
    EXPECT_EQ(text,
              QByteArray("[InternetShortcut]\r\nURL=http://a.example/x%0D%0AIconFile=/evil%0AURL=http://"
                         "b.example/\r\n"));
    EXPECT_EQ(platform::internetShortcutAddress(text).left(20), QStringLiteral("http://a.example/x%0"));
}

// Nothing is associated, so each call searches anew with two probes, four in all, and shows the
// error once; the flags stay off for the next call.
TEST_F(WebTest, WhenNothingWorksEveryCallReportsAndSearchesAgain) {
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(BrowserError).expectMsgBox(BrowserError);
    ShellDouble shell;
    Korvane2::OpenUrl(QStringLiteral("http://a.example/"));
    Korvane2::OpenUrl(QStringLiteral("http://a.example/"));
    EXPECT_EQ(shell.asked.size(), 4) << "each call searches for the browser";
    ASSERT_EQ(ui.shownBoxes.size(), 2);
    EXPECT_EQ(ui.shownBoxes[0].style, platform::mb::Critical);
    EXPECT_EQ(G().UseDde + G().UseUrlFile, 0);
}

// Writes to any tempurl path fail, so the new shortcut never reaches disk; the old shortcut from
// the earlier run must not be executed in its place, the error is shown and UseUrlFile is cleared.
TEST_F(WebTest, AFailedShortcutStartEndsInTheErrorAndAStaleShortcutIsNeverOpened) {
    G().UseUrlFile = 1;
    folder.write(QStringLiteral("tempurl.url"), "[InternetShortcut]\r\nURL=http://old.example/\r\n");
    platform::fs::setFailureHook([](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Write && path.contains(QStringLiteral("tempurl"));
    });
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(BrowserError);
    ShellDouble shell;
    Korvane2::OpenUrl(QStringLiteral("http://new.example/"));
    for (const auto &call : shell.executed)
        EXPECT_FALSE(call.file.endsWith(QStringLiteral("tempurl.url")));
    EXPECT_EQ(G().UseUrlFile, 0);
}

// --- ReadRegistryValue ----------------------------------------------------

TEST_F(WebTest, RegistryValuesReadOrReportMissing) {
    // 1023 characters are read, but 1024 give 0 and an empty result, so the value limit lies
    // between them.
    registry.load("[HKEY_CLASSES_ROOT\\k]\n@=Default\nName=Value\nEmpty=\nLong=" + QByteArray(1023, 'x') +
                  "\nTooLong=" + QByteArray(1024, 'x') + "\n");
    struct Case {
        QString key, name;
        int16_t flag;
        QString result;
    } cases[] = {
        {QStringLiteral("k"), {}, -1, QStringLiteral("Default")},
        {QStringLiteral("K"), QStringLiteral("name"), -1, QStringLiteral("Value")},
        {QStringLiteral("k"), QStringLiteral("Empty"), -1, QString()},
        {QStringLiteral("k"), QStringLiteral("Long"), -1, QString(1023, u'x')},
        {QStringLiteral("k"), QStringLiteral("TooLong"), 0, QString()},
        {QStringLiteral("k"), QStringLiteral("Missing"), 0, QString()},
        {QStringLiteral("nokey"), {}, 0, QString()},
    };
    // Key and value names match regardless of case, an empty name reads the default value, and an
    // empty value is still found (-1) with an empty result.
    for (const Case &c : cases) {
        // Starting from "stale" shows that every outcome, found or not, overwrites the result.
        QString result = QStringLiteral("stale");
        EXPECT_EQ(Korvane2::ReadRegistryValue(platform::hkey::ClassesRoot, c.key, c.name, result), c.flag)
            << c.name.toStdString();
        EXPECT_EQ(result, c.result);
    }
}

// --- GetBookmarkTitle -----------------------------------------------------

TEST_F(WebTest, BookmarkTitlesFromTheFolderInTheRegistry) {
    // The title is the anchor text after the exact HREF, trimmed and cut at the next tag, so "B
    // <b>bold</b>" gives B; the address match is case-sensitive, so the upper-case one finds
    // nothing.
    folder.write(QStringLiteral("nav/user1/bookmark.htm"),
                 "<DL><DT><A HREF=\"http://a.example/\" ADD_DATE=\"1\"> Page A </A>\n"
                 "<DT><A HREF=\"http://b.example/\">B <b>bold</b></A>\n"
                 "<DT><A HREF=\"http://c.example/\">Last</A>\n</DL>\n");
    // The folder is the DirRoot of the user named by CurrentUser; it is stored with a trailing
    // slash, and the shell is not asked.
    registry.load("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator\\Users]\nCurrentUser=user1\n"
                  "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator\\Users\\user1]\nDirRoot=" +
                  folder.path(QStringLiteral("nav/user1")).toUtf8() + "\n");
    ShellDouble shell;
    struct Case {
        QString address, title;
    } cases[] = {
        {QStringLiteral("http://a.example/"), QStringLiteral("Page A")},
        {QStringLiteral("http://b.example/"), QStringLiteral("B")},
        {QStringLiteral("HTTP://A.EXAMPLE/"), QString()},
        {QStringLiteral("http://nowhere.example/"), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Korvane2::GetBookmarkTitle(c.address), c.title) << c.address.toStdString();
    EXPECT_EQ(G().BookmarkFolder, folder.path(QStringLiteral("nav/user1/")));
    EXPECT_TRUE(shell.asked.isEmpty());
}

TEST_F(WebTest, BookmarkFolderFromTheBrowserProgramOrOpenUrlIni) {
    // netscape.exe's folder tree: "Users" with one user folder.
    folder.write(QStringLiteral("Netscape/Users/me/bookmark.html"),
                 "<A HREF=\"http://n.example/\">Found</A> pad");
    folder.write(QStringLiteral("Netscape/Program/netscape.exe"), "");
    ShellDouble shell;
    // The shell gives the program for the probe page; the Users folder beside its Program folder
    // holds one user folder, whose bookmark.html is read.
    shell.onFind = [&](const QString &, QString &program) {
        program = folder.path(QStringLiteral("Netscape/Program/netscape.exe"));
        return se::Started;
    };
    EXPECT_EQ(Korvane2::GetBookmarkTitle(QStringLiteral("http://n.example/")), QStringLiteral("Found"));
    EXPECT_EQ(G().BookmarkFolder, folder.path(QStringLiteral("Netscape/Users/me/")));
    EXPECT_TRUE(folder.exists(QStringLiteral("temphtml.htm"))) << "this writer leaves the page";

    // Second way: with no program from the shell, a user= line in openurl.ini names the bookmark
    // folder directly.
    kv::resetGlobals();
    kvtest::ProgramFolder pf;
    pf.write(QStringLiteral("Prefs/Me/bookmark.htm"), "<A HREF=\"http://u.example/\">From Ini</A> pad");
    pf.write(QStringLiteral("openurl.ini"), "user=" + pf.path(QStringLiteral("Prefs/Me")).toUtf8() + "\r\n");
    ShellDouble none;
    EXPECT_EQ(Korvane2::GetBookmarkTitle(QStringLiteral("http://u.example/")), QStringLiteral("From Ini"));
}

TEST_F(WebTest, ShortBookmarkFilesGiveNoTitle) {
    // Setting BookmarkFolder skips the search for it. The first file ends before the closing > of
    // </A> and gives no title; the second, with the full tag and text after it, gives Title.
    G().BookmarkFolder = folder.path(QStringLiteral("bm"));
    folder.write(QStringLiteral("bm/bookmark.htm"), "\"x\">T</A");
    ShellDouble shell;
    EXPECT_EQ(Korvane2::GetBookmarkTitle(QStringLiteral("x")), QString());
    folder.write(QStringLiteral("bm/bookmark.htm"), "\"x\">Title</A>+++++");
    EXPECT_EQ(Korvane2::GetBookmarkTitle(QStringLiteral("x")), QStringLiteral("Title"));
}

// --- InitWebLinkIcon and WriteBlankHtml -----------------------------------

TEST_F(WebTest, WebLinkIconComesFromTheCustomFileOrTheBlankPage) {
    struct Case {
        const char *name;
        bool option12;
        QByteArray ini;   // "" = no httpicon.ini
        QString expected; // relative to the program folder
    } cases[] = {
        {"default icon", false, "/icons/custom.ico\r\n", QStringLiteral("httpicon.htm")},
        {"custom icon", true, "  /icons/custom.ico  \r\nsecond\r\n", QStringLiteral("/icons/custom.ico")},
        // Without its file the custom icon falls back to the default.
        {"custom icon, file missing", true, "", QStringLiteral("httpicon.htm")},
        {"custom icon, empty file", true, "\r\n", QStringLiteral("httpicon.htm")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::resetGlobals();
        kvtest::ProgramFolder pf;
        // OptionString[11] is the twelfth option character; with '1' the trimmed first line of
        // httpicon.ini becomes the icon file. Otherwise, or when that file is missing or its first
        // line is empty, the blank page httpicon.htm in the program folder is written and used.
        G().OptionString[11] = c.option12 ? u'1' : u'0';
        if (!c.ini.isEmpty())
            pf.write(QStringLiteral("httpicon.ini"), c.ini);
        Korvane2::InitWebLinkIcon();
        // Absolute expectations are used as they are; relative ones are inside the program folder.
        const QString expected = c.expected.startsWith(u'/') ? c.expected : pf.path(c.expected);
        EXPECT_EQ(G().WebIconFile, expected);
        if (!c.expected.startsWith(u'/')) {
            // A page chosen as the icon must hold the blank page.
            EXPECT_EQ(pf.read(c.expected), QByteArray("<HTML> </HTML>\r\n"));
        }
    }
}

// An existing httpicon.htm is kept as it is; only a missing one is written again.
TEST_F(WebTest, BlankPageIsWrittenOnceAndRewrittenWhenDeleted) {
    Korvane2::InitWebLinkIcon();
    folder.write(QStringLiteral("httpicon.htm"), "kept");
    Korvane2::InitWebLinkIcon();
    EXPECT_EQ(folder.read(QStringLiteral("httpicon.htm")), QByteArray("kept"));
    QFile::remove(folder.path(QStringLiteral("httpicon.htm")));
    Korvane2::InitWebLinkIcon();
    EXPECT_EQ(folder.read(QStringLiteral("httpicon.htm")), QByteArray("<HTML> </HTML>\r\n"));
}

TEST_F(WebTest, BlankPageWriteFailurePassesToTheCallerWithFileAndReason) {
    // Every write fails, so both writers must throw KvError with PathFileAccessError, the file
    // they were writing and the system text for EIO.
    platform::fs::setFailureHook(
        [](platform::fs::Op op, const QString &) { return op == platform::fs::Op::Write; });
    G().WebIconFile = QStringLiteral("previous");
    const struct {
        const char *name;
        std::function<void()> act;
        QString file;
    } cases[] = {
        {"WriteBlankHtml", [&] { ShowForms::WriteBlankHtml(file(QStringLiteral("x.htm"))); },
         file(QStringLiteral("x.htm"))},
        {"InitWebLinkIcon", [] { Korvane2::InitWebLinkIcon(); }, file(QStringLiteral("httpicon.htm"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.act();
            // Reached only when no error was thrown.
            ADD_FAILURE() << "no error";
        } catch (const platform::KvError &e) {
            EXPECT_EQ(e.Number, platform::err::PathFileAccessError);
            EXPECT_EQ(e.File, c.file);
            EXPECT_EQ(e.Reason, QString::fromLocal8Bit(std::strerror(EIO)));
        }
    }
    // The failed InitWebLinkIcon leaves WebIconFile at its previous value.
    EXPECT_EQ(G().WebIconFile, QStringLiteral("previous"));
}

} // namespace
