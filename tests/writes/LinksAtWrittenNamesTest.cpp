// Every file Korvane writes, with a symbolic link standing at its name: to
// a file of the user's, to a named pipe, and to nothing. Anyone who may
// write a shared program folder can put such a link there. The files of the
// user's set-up (the settings, the menu files, ...) are written through it,
// as they always were; every other file is Korvane's own, and its write
// replaces the link and leaves what the link led to as it was. Each writer
// runs as the program runs it, twice in a row, with the real shell
// libraries where they write.
#include "app/Globals.h"
#include "app/Korvane2_launcher.h"
#include "app/Korvane2_links.h"
#include "app/Korvane2_web.h"
#include "app/MenuRecord.h"
#include "app/Options.h"
#include "app/ShowForms_iconlib.h"
#include "app/ShowForms_mainmenu.h"
#include "app/StoredListings.h"
#include "app/frmStartup.h"
#include "dialogs/IconLibraryFiles.h"
#include "menus/MenuIcons.h"
#include "menus/frmQMenu.h"
#include "platform/Com.h"
#include "platform/FileSeam.h"
#include "platform/FormRegistry.h"
#include "platform/KvError.h"
#include "platform/ShellExecute.h"
#include "tests/kvshell2/TempDesktop.h"
#include "tests/support/OddFiles.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

namespace fs = platform::fs;
using kvtest::Standing;
using kvtest::standing;

const QByteArray UsersBytes = "the user's own file\n";

// Where the links lead: a file of the user's, a named pipe, and a name
// where nothing stands, all outside the program folder.
struct Outside {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("notes.txt"));
    QString pipe = dir.filePath(QStringLiteral("pipe"));
    QString nowhere = dir.filePath(QStringLiteral("nothing-yet"));
    Outside() {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(UsersBytes);
        kvtest::makePipe(pipe);
    }
};

enum class Rule { Replaced, WrittenThrough };
enum class Planted { LinkToFile, LinkToPipe, LinkToNothing };

QString plantedName(Planted p) {
    return QLatin1String(p == Planted::LinkToFile   ? "a link to a file of the user's"
                         : p == Planted::LinkToPipe ? "a link to a named pipe"
                                                    : "a link to nothing");
}

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A menu button's file whose second entry lists the Desktop.
const QVector<kv::MenuRecord> DesktopMenu = {
    {QStringLiteral("Desktop"), {}, {}},
    {QStringLiteral("Desktop Items"), {}, QStringLiteral("CSIDL_DESKTOP")}};

// Opens the menu of `menu` as the toolbar does, and closes it again.
void openMenu(const QString &menu) {
    frmQMenu &m = platform::form<frmQMenu>();
    m.ResetQMenu();
    m.Move(1500, 420);
    m.ShowMenu(QStringLiteral("2"), menu);
    platform::unloadAllForms();
}

// One archive entry of the icon library: its contents are one byte
// longer than the length it states.
QByteArray libraryEntry(const QByteArray &name, const QByteArray &contents) {
    QByteArray out = name.leftJustified(20, ' ', true);
    char length[4];
    qToLittleEndian<qint32>(qint32(contents.size()) - 1, length);
    return out + QByteArray(length, 4) + contents;
}

// Chooses a web-link item: the desktop opens web pages with nothing and
// Internet shortcuts with a browser, so the address goes by a shortcut.
void chooseWebLink() {
    platform::ShellDouble shell;
    shell.onFind = [](const QString &file, QString &program) {
        if (!file.endsWith(QLatin1String(".url")))
            return platform::se::NoAssociation;
        program = QStringLiteral("/usr/bin/kvbrowser");
        return platform::se::Started;
    };
    Korvane2::RunItem(QStringLiteral("https://example.com/page"));
    ASSERT_FALSE(shell.executed.isEmpty());
    EXPECT_TRUE(shell.executed.back().file.endsWith(QLatin1String("tempurl.url")));
}

// The splash picture's name in the cache.
QString splashPicture() {
    const QString path = platform::form<frmStartup>().LookCachePath();
    platform::unload<frmStartup>();
    return path;
}

class LinksAtWrittenNames : public testing::Test {
  protected:
    void SetUp() override {
        m_cache = qgetenv("XDG_CACHE_HOME");
        m_cacheSet = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path(QStringLiteral(".cache"))));
        home.write(QStringLiteral("Desktop/notes.txt"), "x");
        kvmenus::MenuIconSource icons;
        icons.indexForPath = [](const QString &) { return -1; };
        icons.image = [](int) { return QImage(); };
        icons.specialFolderIndex = [](const QString &) { return 0; };
        kvmenus::setMenuIconSource(icons);
    }
    void TearDown() override {
        platform::unloadAllForms();
        kvmenus::resetMenuIconSource();
        m_cacheSet ? qputenv("XDG_CACHE_HOME", m_cache) : qunsetenv("XDG_CACHE_HOME");
    }
    // GIO reads the XDG folders once per process: one desktop for the test.
    kvtest::TempDesktop home;

  private:
    QByteArray m_cache;
    bool m_cacheSet = false;
};

} // namespace

TEST_F(LinksAtWrittenNames, OwnFilesReplaceTheLinkAndTheUsersSetUpIsWrittenThrough) {
    struct Row {
        const char *what;
        Rule rule;
        bool removedAfterUse;          // a scratch file the writer deletes once it has served
        std::function<QString()> name; // where the link stands, in this case's program folder
        std::function<void()> prepare; // before the link is put there
        std::function<void()> write;   // the program's writer
    };
    auto inFolder = [](const char *relative) {
        return [relative] { return kv::G().AppDir + QLatin1String(relative); };
    };
    auto inConfig = [this](const char *relative) {
        return [this, relative] { return home.path(QStringLiteral(".config/")) + QLatin1String(relative); };
    };
    const auto nothing = [] {};
    // The Desktop menu, listed by the shell library found in the program folder.
    const auto desktopMenu = [] {
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVSHELL2_FILE), kv::G().AppDir + "libKVSHELL2.so"));
        ASSERT_TRUE(kv::writeRecords(kv::G().MenusDir + "BMENU002.MNU", DesktopMenu));
    };
    const auto openDesktopMenu = [] { openMenu(kv::G().MenusDir + "BMENU002.MNU"); };
    const Row rows[] = {
        // Korvane's own files: listings, caches and scratch files.
        {"the Desktop menu's listing", Rule::Replaced, false, inFolder("Menus/BMENU002.mfd"), desktopMenu,
         openDesktopMenu},
        {"the Desktop's snapshot", Rule::Replaced, false, inFolder("Menus/BMENU002.DESKTOP"), desktopMenu,
         openDesktopMenu},
        {"the shell library's listing", Rule::Replaced, false, inFolder("sfdata.dat"), desktopMenu,
         openDesktopMenu},
        {"the shortcut a web link opens by", Rule::Replaced, false, inFolder("tempurl.url"), nothing,
         chooseWebLink},
        {"the page that asks for the browser", Rule::Replaced, true, inFolder("temphtml.htm"), nothing,
         chooseWebLink},
        {"the web-link icon's page", Rule::Replaced, false, inFolder("httpicon.htm"), nothing,
         [] { platform::skipOnError([] { Korvane2::InitWebLinkIcon(); }); }},
        {"an icon unpacked from the library", Rule::Replaced, false, inFolder("Icons/W95MBX01.ICO"),
         [] {
             QFile lib(kv::G().AppDir + ShowForms::IconLibraryFileName);
             ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
             lib.write(libraryEntry("W95MBX01.ICO", "icon-bytes"));
         },
         [] { ShowForms::UnpackIconLibrary(kv::G().IconsDir, kv::G().AppDir); }},
        {"the icon Library's name list", Rule::Replaced, false, inFolder("Icons/CAT15.ics"), nothing,
         [] {
             kvdialogs::library::writeCacheList(kv::G().IconsDir + "CAT15.ics", {QStringLiteral("a.ico")});
         }},
        {"the icon Library's picture", Rule::Replaced, false, inFolder("Icons/CAT15.dat"), nothing,
         [] { kvdialogs::library::writeCacheBitmap(kv::G().IconsDir + "CAT15.dat", "BM-picture"); }},
        {"the splash picture", Rule::Replaced, false, splashPicture,
         [] { ASSERT_TRUE(QDir().mkpath(QFileInfo(splashPicture()).absolutePath())); },
         [] {
             kv::G().StartingUp = kv::True;
             ShowForms::ShowStartupProgress();
             platform::unload<frmStartup>();
         }},
        {"a shortcut made for a folder without a path", Rule::Replaced, false,
         inFolder("ShellLink/Trash.lnk"), nothing,
         [] {
             EXPECT_EQ(Korvane2::CreateObjectShortcut(kv::G().ShellLinkDir + "Trash.lnk",
                                                      QStringLiteral("trash:///")),
                       kv::True);
         }},
        {"a probe of the first start", Rule::Replaced, false, inFolder("xyztemp.txt"), nothing,
         [] { fs::writeSafely(kv::G().AppDir + "xyztemp.txt", "Korvane\r\n"); }},

        // The user's set-up.
        {"the settings", Rule::WrittenThrough, false, inFolder("kvane300.dat"), nothing,
         [] { platform::skipOnError([] { Korvane2::SaveOptions(); }); }},
        {"the toolbar's position", Rule::WrittenThrough, false, inFolder("toolbarp.dat"), nothing,
         [] { fs::writeSafely(kv::G().AppDir + "toolbarp.dat", QByteArray(4, '\0')); }},
        {"the main menu", Rule::WrittenThrough, false, inFolder("mainmenu.dat"), nothing,
         [] { platform::skipOnError([] { ShowForms::WriteMainMenu(kv::G().AppDir); }); }},
        {"a menu button's file", Rule::WrittenThrough, false, inFolder("Menus/BMENU001.MNU"), nothing,
         [] { kv::writeRecords(kv::G().MenusDir + "BMENU001.MNU", DesktopMenu); }},
        {"a single button's file", Rule::WrittenThrough, false, inFolder("Menus/BMENU001.BTN"), nothing,
         [] {
             kv::writeRecords(kv::G().MenusDir + "BMENU001.BTN", {{QStringLiteral("Notes"), {}, {}}});
         }},
        {"the search engines", Rule::WrittenThrough, false, inFolder("netsrch.ini"),
         [] {
             QFile shipped(kv::G().AppDir + "anetsrch.org");
             ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
             shipped.write("[Engines]\r\n");
         },
         [] { fs::copy(kv::G().AppDir + "anetsrch.org", kv::G().AppDir + "netsrch.ini"); }},
        {"the Net Search history", Rule::WrittenThrough, false, inFolder("nsearch.dat"), nothing,
         [] { fs::writeSafely(kv::G().AppDir + "nsearch.dat", "query\r\n"); }},
        {"the alternative browser", Rule::WrittenThrough, false, inFolder("openurl.ini"), nothing,
         [] { fs::writeCanonical(kv::G().AppDir, QStringLiteral("openurl.ini"), "Command=/usr/bin/b\r\n"); }},
        {"the web-link icon chosen", Rule::WrittenThrough, false, inFolder("httpicon.ini"), nothing,
         [] {
             fs::writeCanonical(kv::G().AppDir, QStringLiteral("httpicon.ini"), "/usr/share/web.png\r\n");
         }},
        {"the start-up entry", Rule::WrittenThrough, false, inConfig("autostart/Korvane.desktop"),
         [this] { ASSERT_TRUE(QDir().mkpath(home.path(QStringLiteral(".config/autostart")))); },
         [this] {
             Korvane2::CreateShortcut(home.path(QStringLiteral(".config/autostart/Korvane.desktop")),
                                      kv::G().AppDir + "korvane", kv::G().AppDir);
         }},
        {"the shell-link library's registration", Rule::WrittenThrough, false,
         inConfig("korvane/servers.conf"), nothing,
         [] { platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)); }},
    };

    for (const Row &row : rows)
        for (const Planted planted : {Planted::LinkToFile, Planted::LinkToPipe, Planted::LinkToNothing}) {
            SCOPED_TRACE(std::string(row.what) + ", " + plantedName(planted).toStdString());
            kvtest::ProgramFolder folder;
            kvtest::ScriptedUi ui;
            // Korvane's own shell-link library, registered as a start does.
            ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
            kv::G().UseDde = kv::G().UseUrlFile = 0;
            Outside outside;
            row.prepare();
            const QString name = row.name();
            const QString target = planted == Planted::LinkToFile   ? outside.file
                                   : planted == Planted::LinkToPipe ? outside.pipe
                                                                    : outside.nowhere;
            QFile::remove(name);
            ASSERT_TRUE(QFile::link(target, name));
            const Standing file = standing(outside.file), pipe = standing(outside.pipe);

            row.write();
            row.write();

            EXPECT_TRUE(standing(outside.pipe) == pipe) << "the pipe was replaced";
            if (row.rule == Rule::Replaced) {
                EXPECT_EQ(standing(name).kind, row.removedAfterUse ? mode_t(0) : mode_t(S_IFREG))
                    << "the link still stands";
                EXPECT_TRUE(standing(outside.file) == file) << "the user's file was replaced";
                EXPECT_EQ(bytesOf(outside.file), UsersBytes);
                EXPECT_TRUE(standing(outside.nowhere) == Standing{}) << "a file was made where the link led";
            } else {
                EXPECT_TRUE(QFileInfo(name).isSymLink()) << "the link was replaced";
                if (planted == Planted::LinkToFile) {
                    EXPECT_NE(bytesOf(outside.file), UsersBytes) << "not written through the link";
                }
                EXPECT_EQ(standing(outside.nowhere).kind,
                          planted == Planted::LinkToNothing ? mode_t(S_IFREG) : mode_t(0));
            }
            QFile::remove(name); // the next case registers the library anew
        }
}

// A listing is read back only where a file stands at its name itself: a
// link there is neither read nor taken for the listing, even one leading
// to a file that holds exactly what the menu would write.
TEST_F(LinksAtWrittenNames, AListingIsReadOnlyWhereItsOwnFileStands) {
    kvtest::ProgramFolder folder;
    kvtest::ScriptedUi ui;
    Outside outside;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KVSHELL2_FILE), kv::G().AppDir + "libKVSHELL2.so"));
    const QString menu = kv::G().MenusDir + "BMENU002.MNU", listing = kv::G().MenusDir + "BMENU002.mfd",
                  snapshot = kv::G().MenusDir + "BMENU002.DESKTOP";
    ASSERT_TRUE(kv::writeRecords(menu, DesktopMenu));
    openMenu(menu);
    const QByteArray listed = bytesOf(listing);
    ASSERT_FALSE(listed.isEmpty());
    ASSERT_FALSE(bytesOf(snapshot).isEmpty());

    // The same bytes elsewhere, and a link to them at each listing's name.
    for (const QString &own : {listing, snapshot}) {
        const QString copy = outside.dir.filePath(QFileInfo(own).fileName());
        ASSERT_TRUE(QFile::copy(own, copy));
        ASSERT_TRUE(QFile::remove(own));
        ASSERT_TRUE(QFile::link(copy, own));
    }
    QStringList told;
    fs::setSkipHook([&](const QString &path, const QString &reason) { told << path + u' ' + reason; });
    EXPECT_FALSE(kv::storedListing(snapshot).has_value());
    EXPECT_EQ(told, QStringList{snapshot + QStringLiteral(" It is a link, not a file")});
    fs::setSkipHook(nullptr);

    openMenu(menu);
    EXPECT_FALSE(QFileInfo(listing).isSymLink()) << "the unchanged listing was taken from the link";
    EXPECT_FALSE(QFileInfo(snapshot).isSymLink());
    EXPECT_EQ(bytesOf(listing), listed);
    EXPECT_EQ(bytesOf(outside.dir.filePath(QStringLiteral("BMENU002.mfd"))), listed);
}
