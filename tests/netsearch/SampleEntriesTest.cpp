/*
 * These tests cover frmAbout's first-start sample entries: IncludeCommonFiles writes numbered
 * button (.BTN) and menu (.MNU) record files into the program folder's Menus directory, and GetExe
 * names the program that opens an extension. Each test builds a throwaway desktop of desktop
 * entries, links and scripts, and fills `defaults` to steer the shell double's default-program
 * lookups. It then runs the code and decodes the written files back into MenuRecords. The
 * comparison is field by field through the operator== below. SetUp registers the shell-link
 * library before every test, and one test unregisters it to reach the error path.
 */
#include "app/Globals.h"
#include "app/MenuRecord.h"
#include "netsearch/frmAbout.h"
#include "platform/Com.h"
#include "platform/KvError.h"
#include "platform/ShellExecute.h"
#include "tests/kvshell2/TempDesktop.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedUi.h"

#include "platform/FileSeam.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using kv::MenuRecord;

namespace {

// The FileName a separator record carries; tests look for it, or for its absence, between groups
// of entries.
const QString Sep = QStringLiteral("MenuLineSeparator");

} // namespace

namespace kv {
// Defined in kv beside MenuRecord so that EXPECT_EQ finds it through argument-dependent lookup;
// all three stored fields must match.
bool operator==(const MenuRecord &a, const MenuRecord &b) {
    return a.FileTitle == b.FileTitle && a.FileName == b.FileName && a.FileExe == b.FileExe;
}
// Lets gtest print a mismatched record as {title | name | exe} instead of raw bytes; it is also
// found by argument-dependent lookup.
void PrintTo(const MenuRecord &r, std::ostream *os) {
    *os << "{" << r.FileTitle.toStdString() << " | " << r.FileName.toStdString() << " | "
        << r.FileExe.toStdString() << "}";
}
} // namespace kv

namespace {

// Each test gets a fresh temporary desktop, program folder, shell double and an empty `defaults`
// map; these members exist before SetUp runs.
class SampleEntries : public testing::Test {
  protected:
    void SetUp() override {
        // ASSERT_EQ ends the test at once if registration fails, so no later step runs without the
        // library.
        ASSERT_EQ(platform::com::DLLSelfRegister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
        // The desktop's default applications: by extension of the probe file.
        shell.onFind = [this](const QString &file, QString &program) {
            // Text after the last dot, so the probe "xyztemp.txt" maps to "txt"; a name without a
            // dot yields the whole name.
            const QString ext = file.section(u'.', -1);
            // With `defaults` left empty every lookup fails, which is how tests get no program
            // buttons.
            if (!defaults.contains(ext))
                return platform::se::NoAssociation;
            program = defaults.value(ext);
            return platform::se::Started;
        };
    }
    // A link as the shell-link library writes them: a desktop entry.
    QString link(const QString &relative, const QString &target) {
        // Name comes from the link's base name, e.g. "WinApp/WinApp Help.lnk" gives "WinApp Help";
        // the returned path is what the expected records carry as FileName and FileExe.
        return home.write(relative, "[Desktop Entry]\nType=Application\nName=" +
                                        QFileInfo(relative).completeBaseName().toUtf8() +
                                        "\nExec=" + target.toUtf8() + "\n");
    }
    // Writes a script and adds owner-execute so the link's target is a runnable file.
    QString program(const QString &relative) {
        const QString p = home.write(relative, "#!/bin/sh\n");
        QFile::setPermissions(p, QFile::permissions(p) | QFile::ExeOwner);
        return p;
    }
    // With no argument, the user's applications folder itself, with no trailing slash.
    QString apps(const QString &relative = {}) const {
        return home.path(QStringLiteral(".local/share/applications") +
                         (relative.isEmpty() ? "" : "/" + relative));
    }
    // Decodes every fixed-size record of one file under Menus, in file order.
    QVector<MenuRecord> read(const QString &name) const { return kv::readRecords(dir.path("Menus/" + name)); }
    /// The sample menu whose first record has `title`; none when missing.
    QVector<MenuRecord> menuTitled(const QString &title) const {
        // Used where a menu's number depends on what else was written; value(0) yields an empty
        // record for an empty file, so the title test cannot index out of range.
        for (const QString &name : kv::menuFiles(dir.path("Menus"), kv::MnuExt))
            if (const QVector<MenuRecord> menu = read(name); menu.value(0).FileTitle == title)
                return menu;
        return {};
    }

    kvtest::TempDesktop home;
    kvtest::ProgramFolder dir;
    platform::ShellDouble shell;
    QHash<QString, QString> defaults;
};

} // namespace

// The expectations show five buttons: the two modules, then one per default program for txt, htm
// and bmp. They also show five menus numbered 1 to 5 with no gaps. "iexplore" is retitled
// "Internet Explorer" and "image viewer" becomes "Image viewer".
TEST_F(SampleEntries, FirstStartWritesButtonsAndMenusWithoutGaps) {
    const QString editor =
        home.write("sys/share/applications/ed.desktop", "[Desktop Entry]\nName=Text Editor\n");
    const QString browser =
        home.write("sys/share/applications/web.desktop", "[Desktop Entry]\nName=iexplore\n");
    const QString viewer =
        home.write("sys/share/applications/img.desktop", "[Desktop Entry]\nName=image viewer\n");
    defaults = {{"txt", editor}, {"htm", browser}, {"bmp", viewer}};

    const QString calc =
        home.write(".local/share/applications/Calc.desktop", "[Desktop Entry]\nName=Calculator\n");
    // The Korvane entry and the desktop's cache and list files are expected nowhere in the menus.
    home.write(".local/share/applications/Korvane.desktop", "[Desktop Entry]\nName=Korvane\n");
    // The desktop's bookkeeping in the folder is no program.
    home.write(".local/share/applications/mimeinfo.cache", "[MIME Cache]\n");
    home.write(".local/share/applications/mimeapps.list", "[Default Applications]\n");
    // In Programs the user's top-level entries come first, then a separator, then entries taken
    // from subfolders, each group in alphabetical order.
    const QString paint = link(".local/share/applications/Paint.lnk", program("bin/paint"));
    // Of the WinApp folder's three links only WinApp is expected; of Tool only Main; Suite
    // contributes nothing.
    const QString winapp = link(".local/share/applications/WinApp/WinApp.lnk", program("opt/WinApp/app"));
    link(".local/share/applications/WinApp/WinApp Help.lnk", program("opt/WinApp/help"));
    link(".local/share/applications/WinApp/Uninstall.lnk", program("opt/WinApp/uninst"));
    link(".local/share/applications/Suite/Writer.lnk", program("opt/Suite/writer"));
    link(".local/share/applications/Suite/Sheets.lnk", program("opt/Suite/sheets"));
    link(".local/share/applications/Tool/Deep.lnk", program("opt/Tool/Sub/deep"));
    const QString main = link(".local/share/applications/Tool/Main.lnk", program("opt/Tool/main"));
    // Startup is not expected in any menu.
    link(".local/share/applications/Startup/Agent.lnk", program("opt/Agent/agent"));
    // Accessories has its own menu: Clock, a separator, then Disk from the System Tools subfolder;
    // the empty folder adds nothing.
    const QString clock = link(".local/share/applications/Accessories/Clock.lnk", program("bin/clock"));
    const QString disk =
        link(".local/share/applications/Accessories/System Tools/Disk.lnk", program("bin/disk"));
    home.mkdir(".local/share/applications/Accessories/Empty");

    frmAbout about;
    about.IncludeCommonFiles();

    // One file's name and its records in the order they are stored.
    struct Expected {
        QString file;
        QVector<MenuRecord> records;
    } expected[] = {
        {"BMENU001.BTN", {{"Net Search", "\\icons\\netsrch.ico", "NetSearch"}}},
        {"BMENU002.BTN", {{"Find Files", "\\icons\\filefind.ico", "FileFind"}}},
        {"BMENU003.BTN", {{"Text Editor", editor, editor}}},
        {"BMENU004.BTN", {{"Internet Explorer", browser, browser}}},
        {"BMENU005.BTN", {{"Image viewer", viewer, viewer}}},
        {"BMENU001.MNU",
         {{"Desktop", "\\icons\\desktop.ico", ""},
          {"Desktop Items", "\\icons\\desktop.ico", "CSIDL_DESKTOP"}}},
        {"BMENU002.MNU",
         {{"Programs", "\\icons\\PROGRAMS.ICO", ""},
          {"Calculator", calc, calc},
          {"Paint", paint, paint},
          {"Separator", Sep, ""},
          {"Main", main, main},
          {"WinApp", winapp, winapp}}},
        {"BMENU003.MNU",
         {{"Documents", "\\icons\\FOLDER21.ICO", ""},
          {"Recent Documents Folder", "\\icons\\FOLDER21.ICO", "CSIDL_RECENT/u"}}},
        {"BMENU004.MNU",
         {{"Accessories", "\\icons\\CLIP01.ICO", ""},
          {"Clock", clock, clock},
          {"Separator", Sep, ""},
          {"Disk", disk, disk}}},
        {"BMENU005.MNU",
         {{"Settings", "\\icons\\ctrpanel.ico", ""},
          {"Settings Items", "\\icons\\ctrpanel.ico", "CSIDL_CONTROLS"}}},
    };
    for (const Expected &e : expected)
        EXPECT_EQ(read(e.file), e.records) << e.file.toStdString();
    // Numbering stops after the last written file; there is no sixth button or menu.
    EXPECT_FALSE(dir.exists("Menus/BMENU006.BTN"));
    EXPECT_FALSE(dir.exists("Menus/BMENU006.MNU"));
    // The probe file lives in the program folder only while the lookups run.
    EXPECT_FALSE(dir.exists("xyztemp.txt")); // the probe files are gone
    // The records are the fixed 570-byte form.
    EXPECT_EQ(dir.read("Menus/BMENU001.MNU").size(), 2 * kv::RecordSize);
}

// A menu shipped in the program folder is copied into Menus as BMENU001.MNU. That pushes Desktop
// to 002 and Programs to 003.
TEST_F(SampleEntries, ProgramsWithFewFilesGetNoSeparatorAndAShippedMenuComesFirst) {
    // The shipped name is lowercase; the copy in Menus is read under its uppercase name.
    dir.write("bmenu001.mnu", kv::encodeRecord({"Shipped", "", ""}));
    home.write(".local/share/applications/One.desktop", "[Desktop Entry]\nName=One\n");
    home.write(".local/share/applications/Two.desktop", "[Desktop Entry]\nName=Two\n");
    link(".local/share/applications/Only/Only.lnk", program("opt/Only/only"));
    frmAbout about;
    about.IncludeCommonFiles();
    EXPECT_EQ(read("BMENU001.MNU"), (QVector<MenuRecord>{{"Shipped", "", ""}}));
    EXPECT_EQ(read("BMENU002.MNU").value(0).FileTitle, QStringLiteral("Desktop"));
    const QVector<MenuRecord> programs = read("BMENU003.MNU");
    // Title, One, Two and Only: four records, with Only, from a subfolder, last and no separator
    // record anywhere.
    ASSERT_EQ(programs.size(), 4);
    EXPECT_EQ(programs[3].FileTitle, QStringLiteral("Only"));
    for (const MenuRecord &r : programs)
        EXPECT_NE(r.FileName, Sep);
    // Without programs for the extensions, only the two modules are buttons.
    EXPECT_TRUE(dir.exists("Menus/BMENU002.BTN"));
    EXPECT_FALSE(dir.exists("Menus/BMENU003.BTN"));
}

// A single existing file in Menus stops all writing, so the shell is not even asked about
// extensions.
TEST_F(SampleEntries, AnyMenuFileAlreadyThereMeansNothingIsWritten) {
    dir.write("Menus/bmenu001.btn", kv::encodeRecord({"Mine", "", "/bin/true"}));
    frmAbout about;
    about.IncludeCommonFiles();
    EXPECT_EQ(QDir(dir.path("Menus")).entryList(QDir::Files), QStringList{"bmenu001.btn"});
    EXPECT_TRUE(shell.asked.isEmpty());
    // Nothing to write is no failure: the start takes the user's entries
    // without reporting an error.
    EXPECT_TRUE(about.SamplesComplete);
}

// Without the library the buttons are still written but no menu is, and the error is shown in an
// Information box.
TEST_F(SampleEntries, WithoutTheShellLinkLibraryTheErrorIsReportedAndTheButtonsStay) {
    ASSERT_EQ(platform::com::DLLSelfUnregister(QStringLiteral(KV_SHELL1_PATH)), kvcom::S_Ok);
    kvtest::ScriptedUi ui;
    // The expected text joins the fixed lead-in, a CRLF and the platform's description of
    // CannotCreateObject.
    ui.expectMsgBox(
        QStringLiteral(
            "The following error has occured while Korvane was trying to add sample entries.\r\n") +
        platform::errorDescription(platform::err::CannotCreateObject));
    frmAbout about;
    about.IncludeCommonFiles();
    EXPECT_TRUE(dir.exists("Menus/BMENU002.BTN"));
    EXPECT_FALSE(dir.exists("Menus/BMENU001.MNU"));
    EXPECT_EQ(ui.shownBoxes.value(0).style, platform::mb::Information);
}

// A write failing on the second button stops the run after the first button. It reports the file
// and the errno text, and leaves SamplesComplete false.
TEST_F(SampleEntries, AFileThatCannotBeWrittenIsNamedWithTheReason) {
    const QString second = kv::G().MenusDir + QStringLiteral("BMENU002.BTN");
    // The hook fails only writes to exactly this path; every other file operation goes through.
    platform::fs::setFailureHook([&](platform::fs::Op op, const QString &path) {
        return op == platform::fs::Op::Write && path == second;
    });
    kvtest::ScriptedUi ui;
    ui.expectMsgBox(
        QStringLiteral("The following error has occured while Korvane was trying to add sample entries.\r\n"
                       "Path/File access error\r\nFile \"%1\": %2.")
            .arg(second, QString::fromLocal8Bit(std::strerror(EIO))));
    frmAbout about;
    about.IncludeCommonFiles();
    // Cleared before the checks so that the failing hook cannot reach later tests.
    platform::fs::clearFailureHook();
    EXPECT_FALSE(about.SamplesComplete);
    EXPECT_TRUE(dir.exists("Menus/BMENU001.BTN"));
    EXPECT_FALSE(dir.exists("Menus/BMENU002.BTN"));
}

// GetExe takes an extension in `exe` and replaces it with the path of the program that opens it.
// It probes through xyztemp.<ext> in the program folder.
TEST_F(SampleEntries, GetExeNamesTheProgramThatOpensAnExtension) {
    struct Case {
        QString displayName; // Name= of the program's desktop entry, "" for none found
        QString title;
    } cases[] = {
        {"NOTEPAD.EXE", "NOTEPAD"}, {"notepad", "Notepad"}, {"text editor", "Text editor"}, {"", ""}};
    for (const Case &c : cases) {
        QString entry;
        defaults.clear();
        if (!c.displayName.isEmpty()) {
            // The same entry file is rewritten each round, and `defaults` is cleared before it, so
            // no case sees the previous one's program.
            entry = home.write("sys/share/applications/p.desktop",
                               "[Desktop Entry]\nName=" + c.displayName.toUtf8() + "\n");
            defaults.insert("txt", entry);
        }
        QString exe = QStringLiteral("txt"), title = QStringLiteral("untouched");
        frmAbout about;
        about.GetExe(exe, title);
        EXPECT_EQ(exe, entry);
        EXPECT_EQ(title, c.displayName.isEmpty() ? QStringLiteral("untouched") : c.title);
        EXPECT_EQ(shell.asked.constLast(), dir.path("xyztemp.txt"));
        EXPECT_FALSE(dir.exists("xyztemp.txt"));
    }
}

// With no Accessories folder of the user's, the menu lists installed applications in the Utility
// category, sorted without regard to case; a subfolder of the system folder counts too.
TEST_F(SampleEntries, WithoutAnAccessoriesFolderTheUtilityApplicationsAreTheAccessories) {
    const auto app = [&](const QString &relative, const QByteArray &name, const QByteArray &extra) {
        return home.write(relative,
                          "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra);
    };
    const QString calc = app("sys/share/applications/calc.desktop", "Calculator", "Categories=Utility;\n");
    const QString archiver =
        app("sys/share/applications/archive.desktop", "archiver", "Categories=GTK;Utility;Archiving;\n");
    const QString tool = app("sys/share/applications/extra/tool.desktop", "Tool", "Categories=Utility;\n");
    // Each of these is expected to be left out: the wrong category, NoDisplay, OnlyShowIn another
    // desktop, and a TryExec that cannot be found.
    app("sys/share/applications/game.desktop", "Game", "Categories=Game;\n");
    app("sys/share/applications/gone.desktop", "Gone", "Categories=Utility;\nNoDisplay=true\n");
    app("sys/share/applications/kde.desktop", "KDE Only", "Categories=Utility;\nOnlyShowIn=KDE;\n");
    app("sys/share/applications/needs.desktop", "Needs",
        "Categories=Utility;\nTryExec=no-such-program-here\n");
    // The user's entry of the same desktop id hides the system's.
    app("sys/share/applications/mine.desktop", "System Clock", "Categories=Utility;\n");
    app(".local/share/applications/mine.desktop", "My Clock", "Categories=Utility;\nHidden=true\n");

    frmAbout about;
    about.IncludeCommonFiles();
    QVector<MenuRecord> accessories;
    // The Accessories menu's number varies, so all six possible menu files are searched.
    for (int n = 1; n <= 6; ++n) {
        const QVector<MenuRecord> menu = read(kv::menuFileName(n, kv::MnuExt));
        if (!menu.isEmpty() && menu[0].FileTitle == QLatin1String("Accessories"))
            accessories = menu;
    }
    EXPECT_EQ(accessories, (QVector<MenuRecord>{{"Accessories", "\\icons\\CLIP01.ICO", ""},
                                                {"archiver", archiver, archiver},
                                                {"Calculator", calc, calc},
                                                {"Tool", tool, tool}}));
}

TEST_F(SampleEntries, PathsLongerThanTheirFieldAreLeftOut) {
    // File names of 240 bytes make paths longer than the 260-byte field.
    const QString tooLong = QString(240, u'L') + ".desktop";
    const QString calc =
        home.write(".local/share/applications/Calc.desktop", "[Desktop Entry]\nName=Calculator\n");
    home.write(".local/share/applications/" + tooLong, "[Desktop Entry]\nName=Long\n");
    const QByteArray utility =
        "[Desktop Entry]\nType=Application\nExec=/bin/true\nCategories=Utility;\nName=";
    const QString tool = home.write("sys/share/applications/tool.desktop", utility + "Tool");
    home.write("sys/share/applications/" + tooLong, utility + "Long Tool");
    // The txt program's entry path is too long, so it is expected to get no button either.
    defaults = {{"txt", home.write("sys/share/applications/" + QString(240, u'T') + ".desktop", "")},
                {"bmp", tool}};
    ASSERT_FALSE(kv::fitsField(apps(tooLong), kv::NameWidth));

    frmAbout about;
    about.IncludeCommonFiles();
    // The separator here divides the user's Calculator from the installed Tool; neither long entry
    // appears.
    EXPECT_EQ(menuTitled("Programs"), (QVector<MenuRecord>{{"Programs", "\\icons\\PROGRAMS.ICO", ""},
                                                           {"Calculator", calc, calc},
                                                           {"Separator", Sep, ""},
                                                           {"Tool", tool, tool}}));
    EXPECT_EQ(menuTitled("Accessories"),
              (QVector<MenuRecord>{{"Accessories", "\\icons\\CLIP01.ICO", ""}, {"Tool", tool, tool}}));
    // No button for the text program; the bitmap program's follows the modules.
    EXPECT_EQ(read("BMENU003.BTN").value(0).FileExe, tool);
    EXPECT_FALSE(dir.exists("Menus/BMENU004.BTN"));
}

// Installed applications fill Programs after the user's entries. Korvane and NoDisplay entries are
// left out, and one in a subfolder is kept.
TEST_F(SampleEntries, ProgramsOffersTheInstalledApplications) {
    const auto app = [&](const QString &relative, const QByteArray &name, const QByteArray &extra = {}) {
        return home.write(relative,
                          "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra);
    };
    const QString browser = app("sys/share/applications/web.desktop", "Web Browser", "Categories=Network;\n");
    const QString calc = app("sys/share/applications/calc.desktop", "calculator", "Categories=Utility;\n");
    const QString player = app("sys/share/applications/kde/player.desktop", "Player");
    app("sys/share/applications/gone.desktop", "Gone", "NoDisplay=true\n");
    app("sys/share/applications/Korvane.desktop", "Korvane");
    const struct {
        const char *what;
        bool ownEntry; // the data home's applications folder holds one entry
    } cases[] = {{"an empty applications folder of the user", false}, {"one entry of the user's", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Any leftover file in Menus would stop the next run from writing, so each round empties
        // it first.
        for (const QString &name : QDir(dir.path("Menus")).entryList(QDir::Files))
            QFile::remove(dir.path("Menus/" + name));
        // Recreated empty so that only the second round has an entry of the user's.
        QDir(apps()).removeRecursively();
        home.mkdir(".local/share/applications");
        QVector<MenuRecord> expected{{"Programs", "\\icons\\PROGRAMS.ICO", ""}};
        if (c.ownEntry) {
            // Listed once, as the user's, though the walk finds it too.
            const QString mine = app(".local/share/applications/mine.desktop", "Mine");
            // The separator follows the user's entries only when there are some; the first round
            // has none.
            expected << MenuRecord{"Mine", mine, mine} << MenuRecord{"Separator", Sep, ""};
        }
        expected << MenuRecord{"calculator", calc, calc} << MenuRecord{"Player", player, player}
                 << MenuRecord{"Web Browser", browser, browser};
        frmAbout about;
        about.IncludeCommonFiles();
        EXPECT_EQ(menuTitled("Programs"), expected);
        // Programs is menu 2 in both rounds, right after Desktop.
        EXPECT_EQ(read("BMENU002.MNU").value(0).FileTitle, QStringLiteral("Programs"));
        EXPECT_EQ(menuTitled("Accessories"), (QVector<MenuRecord>{{"Accessories", "\\icons\\CLIP01.ICO", ""},
                                                                  {"calculator", calc, calc}}));
    }
}

// A program that opens both txt and htm is expected to get one button, and the next program takes
// the following number.
TEST_F(SampleEntries, OneProgramForSeveralKindsGetsOneButton) {
    const QString both = home.write("sys/share/applications/both.desktop", "[Desktop Entry]\nName=Editor\n");
    const QString viewer = home.write("sys/share/applications/img.desktop", "[Desktop Entry]\nName=Viewer\n");
    defaults = {{"txt", both}, {"htm", both}, {"bmp", viewer}};
    frmAbout about;
    about.IncludeCommonFiles();
    EXPECT_EQ(read("BMENU003.BTN"), (QVector<MenuRecord>{{"Editor", both, both}}));
    EXPECT_EQ(read("BMENU004.BTN"), (QVector<MenuRecord>{{"Viewer", viewer, viewer}}));
    EXPECT_FALSE(dir.exists("Menus/BMENU005.BTN"));
}

TEST_F(SampleEntries, DocumentsMenuListsAnExistingRecentFolderElseTheRecentList) {
    // A data home whose recent folder fits a field by itself, but not with
    // the pattern and options of a folder spec after it.
    const QString base = home.path("d/");
    const QString deep =
        base + QString(kv::ExeWidth - 4 - base.size() - int(qstrlen("/RecentDocuments")), u'x');
    const struct {
        const char *what;
        QString dataHome;
        bool makeFolder;
        bool asFolder;
    } cases[] = {
        {"a recent-documents folder", home.path(".local/share"), true, true},
        {"no folder", home.path("fresh/share"), false, false},
        {"a folder whose spec would not fit", deep, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : QDir(dir.path("Menus")).entryList(QDir::Files))
            QFile::remove(dir.path("Menus/" + name));
        // Setting XDG_DATA_HOME points the recent-folder lookup at each case's data home.
        qputenv("XDG_DATA_HOME", c.dataHome.toUtf8());
        const QString recent = c.dataHome + "/RecentDocuments";
        if (c.makeFolder) {
            ASSERT_TRUE(QDir().mkpath(recent));
        }
        frmAbout about;
        about.IncludeCommonFiles();
        const QVector<MenuRecord> expected{
            {"Documents", "\\icons\\FOLDER21.ICO", ""},
            c.asFolder ? MenuRecord{"Recent Documents Folder", recent, recent + "/*.*/u"}
                       : MenuRecord{"Recent Documents Folder", "\\icons\\FOLDER21.ICO", "CSIDL_RECENT/u"}};
        EXPECT_EQ(menuTitled("Documents"), expected);
    }
}
