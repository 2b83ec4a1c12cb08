// The About window: the version label, the System and Drives pages from a
// machine of the test's making, and how the window opens and closes.
#include "netsearch/AboutText.h"
#include "netsearch/NetSearchWindows.h"
#include "netsearch/PrintSurface.h"
#include "netsearch/frmAbout.h"

#include "app/NetSearchPort.h"
#include "app/ShowForms_windows.h"
#include "app/WindowEntries.h"
#include "platform/SystemInfo.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/XdgSandbox.h" // PrintTo for QString

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <gtest/gtest.h>

using namespace kvnetsearch;
using platform::SystemInfoDouble;
using platform::VolumeSpace;

namespace {

// US English, the reference locale for grouping with commas and a decimal point; SetUp makes it
// the default so the window's text can be compared with SystemLines(machine, English).
const QLocale English(QLocale::English, QLocale::UnitedStates);

// A zero revision leaves only major.minor. A nonzero one is added with at least two digits: 7
// shows as ".07" and 12 as ".12". A zero minor stays a single "0", as in "3.0.12".
TEST(AboutText, VersionHasARevisionOnlyAboveZero) {
    struct Case {
        int major, minor, revision;
        QString text;
    } cases[] = {{3, 25, 0, QStringLiteral("Version 3.25")},
                 {3, 25, 7, QStringLiteral("Version 3.25.07")},
                 {3, 0, 12, QStringLiteral("Version 3.0.12")}};
    for (const Case &c : cases)
        EXPECT_EQ(VersionText(c.major, c.minor, c.revision), c.text);
}

// Machine names go through ProcessorTypeOf and then CpuTypeText. i586 and i686 both give Intel
// Pentium, while x86_64 and the empty name both fall to "(Unknown)". Each failure is tagged with
// the machine name.
TEST(AboutText, ProcessorTypesAndTheMachinesThatHaveThem) {
    struct Case {
        const char *machine;
        QString cpu;
    } cases[] = {{"i386", QStringLiteral("Intel 386")},     {"i486", QStringLiteral("Intel 486")},
                 {"i586", QStringLiteral("Intel Pentium")}, {"i686", QStringLiteral("Intel Pentium")},
                 {"mips", QStringLiteral("MIPS R4000")},    {"alpha", QStringLiteral("DEC Alpha 21064")},
                 {"x86_64", QStringLiteral("(Unknown)")},   {"", QStringLiteral("(Unknown)")}};
    for (const Case &c : cases)
        EXPECT_EQ(CpuTypeText(ProcessorTypeOf(QString::fromLatin1(c.machine))), c.cpu) << c.machine;
}

// A SystemInfoDouble with fixed values that every test starts from; a test changes only the fields
// it is about before asking for text or opening the window.
struct Machine : SystemInfoDouble {
    Machine() {
        kernelVersion = platform::KernelVersion{QStringLiteral("Linux"), QStringLiteral("6.1.0-18-amd64")};
        processor = QStringLiteral("Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
        // 16318412 KiB plus 1000 bytes. The page shows 16,318,412 KB, so the extra 0.98 KB is
        // dropped rather than rounded to the nearest kilobyte.
        memoryBytes = 16318412ull * 1024 + 1000;
        // One mount name holds a space, to show that the drive line joins names by two blanks with
        // no quoting.
        mounts = {QStringLiteral("/"), QStringLiteral("/home"), QStringLiteral("/media/Usb Stick")};
        system = QStringLiteral("/usr/");
        // A mixed-case path with a space, expected back unchanged on the Temp Directory line.
        temp = QStringLiteral("/tmp/Mixed Case/");
    }
};

// All eleven lines in order, blank separators included, and the trailing blank after "Linux". The
// release "6.1.0-18-amd64" becomes "6.1 (Build 0)": the first two fields, then the third read as a
// number, where "0-18-amd64" counts as 0.
TEST(AboutText, SystemPageHasElevenLinesInOrder) {
    Machine machine;
    const QStringList expected = {
        QStringLiteral("  Operating System        :  Linux "),
        QStringLiteral("  Kernel Version      :  6.1 (Build 0)"),
        QString(),
        QStringLiteral("  CPU Type        :  Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz"),
        QString(),
        QStringLiteral("  Total Physical Memory:  16,318,412 KB"),
        QString(),
        QStringLiteral("  Available Logical Drives:  /  /home  /media/Usb Stick"),
        QString(),
        QStringLiteral("  System Directory    :  /usr/"),
        QStringLiteral("  Temp Directory      :  /tmp/Mixed Case/"),
    };
    // SystemLines returns an optional list (other tests dereference it), so equality with a plain
    // list needs a value to be present.
    EXPECT_EQ(SystemLines(machine, English), expected);
}

TEST(AboutText, SystemValuesForOtherMachinesAndLocales) {
    struct Case {
        const char *name;
        QString release;
        QString processor;
        QString machineName;
        QLocale locale;
        int line;
        QString text;
    } cases[] = {
        {"three-part release",
         QStringLiteral("5.15.167"),
         {},
         {},
         English,
         1,
         QStringLiteral("  Kernel Version      :  5.15 (Build 167)")},
        {"odd release",
         QStringLiteral("weird"),
         {},
         {},
         English,
         1,
         QStringLiteral("  Kernel Version      :  0.0 (Build 0)")},
        {"no model name, i686",
         {},
         {},
         QStringLiteral("i686"),
         English,
         3,
         QStringLiteral("  CPU Type        :  Intel Pentium")},
        {"no model name, x86_64",
         {},
         {},
         QStringLiteral("x86_64"),
         English,
         3,
         QStringLiteral("  CPU Type        :  (Unknown)")},
        {"German grouping",
         {},
         QStringLiteral("cpu"),
         {},
         QLocale(QLocale::German, QLocale::Germany),
         5,
         QStringLiteral("  Total Physical Memory:  16.318.412 KB")},
        // The C locale omits grouping unless told; the pattern groups.
        {"C locale groups too",
         {},
         QStringLiteral("cpu"),
         {},
         QLocale::c(),
         5,
         QStringLiteral("  Total Physical Memory:  16,318,412 KB")},
    };
    // A new Machine per case, so one case's changes never reach the next.
    for (const Case &c : cases) {
        Machine machine;
        // An empty release keeps the default "6.1.0-18-amd64"; kernelVersion is an optional,
        // reached through ->.
        if (!c.release.isEmpty())
            machine.kernelVersion->release = c.release;
        // Both fields are overwritten even when the case leaves them empty. With no processor
        // text, the CPU line comes from the machine name through the processor-type table (i686
        // gives Intel Pentium).
        machine.processor = c.processor;
        machine.machineName = c.machineName;
        const auto lines = SystemLines(machine, c.locale);
        // ASSERT ends the whole test on an empty result, before at() could be called on it.
        ASSERT_TRUE(lines) << c.name;
        EXPECT_EQ(lines->at(c.line), c.text) << c.name;
    }
}

// Thirty mounts must all appear, each followed by a blank or ending the line, so none is dropped
// or cut short.
TEST(AboutText, EveryVolumeIsListedHoweverMany) {
    Machine machine;
    machine.mounts.clear();
    for (int i = 0; i < 30; ++i)
        machine.mounts << QStringLiteral("/srv/volume%1").arg(i);
    // Index 7 is the Available Logical Drives line.
    const QString drives = SystemLines(machine, English)->at(7);
    for (const QString &mount : machine.mounts)
        EXPECT_TRUE(drives.contains(mount + u' ') || drives.endsWith(mount)) << mount.toStdString();
    // The line grows past 256 characters instead of stopping at a fixed width.
    EXPECT_GT(drives.size(), 64 * 4);
}

TEST(AboutText, DrivesPageInMegabytesOfAMillionBytesWithTrueSizesAndZerosOnFailure) {
    struct Case {
        const char *name;
        std::optional<VolumeSpace> space;
        QLocale locale;
        QStringList lines;
    } cases[] = {
        {"three thousand megabytes",
         VolumeSpace{2, 500, 1000000, 3000000},
         English,
         {"  Total Size          :  3000.00 MB", "  Used Space       :  2000.00 MB",
          "  Free Space       :  1000.00 MB", "", "  No. of Sectors   :   2 ", "  Bytes per Sector :   500 ",
          "  No. of Clusters  :   3000000 ", "  Free Clusters    :   1000000 "}},
        {"twenty terabytes",
         VolumeSpace{8, 512, 2441406250ull, 4882812500ull},
         English,
         {"  Total Size          :  20000000.00 MB", "  Used Space       :  10000000.00 MB",
          "  Free Space       :  10000000.00 MB", "", "  No. of Sectors   :   8 ",
          "  Bytes per Sector :   512 ", "  No. of Clusters  :   4882812500 ",
          "  Free Clusters    :   2441406250 "}},
        {"decimal comma, no grouping",
         VolumeSpace{1, 4096, 10000, 1000000},
         QLocale(QLocale::German, QLocale::Germany),
         {"  Total Size          :  4096,00 MB", "  Used Space       :  4055,04 MB",
          "  Free Space       :  40,96 MB", "", "  No. of Sectors   :   1 ", "  Bytes per Sector :   4096 ",
          "  No. of Clusters  :   1000000 ", "  Free Clusters    :   10000 "}},
        {"cannot be read",
         std::nullopt,
         English,
         {"  Total Size          :  0.00 MB", "  Used Space       :  0.00 MB",
          "  Free Space       :  0.00 MB", "", "  No. of Sectors   :   0 ", "  Bytes per Sector :   0 ",
          "  No. of Clusters  :   0 ", "  Free Clusters    :   0 "}},
    };
    // Each case gets its own Machine, so a volume set up for one case is never seen by the next.
    for (const Case &c : cases) {
        Machine machine;
        // Only a readable case gives /data an entry; without one, GetDiskSpace must report
        // failure.
        if (c.space)
            machine.spaces = {{QStringLiteral("/data"), *c.space}};
        DiskFigures figures;
        figures.totalBytes = 99; // stale figures never survive a failed read
        // The return value is true exactly when the volume could be read.
        EXPECT_EQ(GetDiskSpace(machine, QStringLiteral("/data"), figures), c.space.has_value()) << c.name;
        // On failure all eight lines carry zeros, so the stale 99 set above must have been
        // cleared.
        EXPECT_EQ(DriveLines(figures, c.locale), c.lines) << c.name;
    }
}

// ---- the window --------------------------------------------------------------

class AboutWindow : public testing::Test {
  protected:
    // The mounts include the current folder so Drive1 can start on it. "/" is 2000 × 8 × 512 =
    // 8,192,000 bytes (8.19 MB). "/media/cd" gets no space entry, so reading it fails, which
    // stands for a drive with no medium.
    void SetUp() override {
        QLocale::setDefault(English);
        machine.mounts = {QStringLiteral("/"), QDir::currentPath(), QStringLiteral("/media/cd")};
        machine.spaces = {{QStringLiteral("/"), VolumeSpace{8, 512, 1000, 2000}},
                          {QDir::currentPath(), VolumeSpace{2, 500, 1000000, 3000000}}};
        // InstallWindows needs an unloader map; this one is discarded, and the exit path is tested
        // elsewhere.
        std::map<QString, std::function<void()>> unloaders;
        InstallWindows(unloaders);
    }
    // Restores the C locale and empties the window entries and the port, so no window or setting
    // carries into the next test.
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        kv::clearWindowEntries();
        kv::setNetSearchPort(nullptr);
    }
    // The main menu's About.
    static frmAbout &about() {
        // Opens the window the way the main menu does. EXPECT rather than ASSERT, so the form is
        // still returned when the check fails.
        ShowForms::ShowAboutWindow();
        EXPECT_TRUE(platform::isLoaded<frmAbout>());
        return platform::form<frmAbout>();
    }
    // Picks the tab by its data key, so text or order changes don't matter. An unknown key changes
    // nothing, and so does choosing the tab already current, since Qt does not signal a change to
    // the same index.
    static void choose(frmAbout &w, const char *key) {
        for (int i = 0; i < w.TabStrip1->count(); ++i)
            if (w.TabStrip1->tabData(i).toString() == QLatin1String(key))
                w.TabStrip1->setCurrentIndex(i);
    }
    // The product page counts as shown only when logo, title and version are all visible.
    static bool productShown(const frmAbout &w) {
        return w.picLogo->isVisible() && w.picTitle->isVisible() && w.lblVersion->isVisible();
    }

    // Tests change this Machine before calling about(), for example to remove the kernel version.
    Machine machine;
    // Scripted message boxes: each expectMsgBox must be registered before the step that shows the
    // box.
    kvtest::ScriptedUi ui;
};

// The window opens fixed in size, on the first tab, with the product page and not the drive panel.
TEST_F(AboutWindow, OpensOnTheProductPage) {
    frmAbout &w = about();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("  About"));
    // Equal minimum and maximum size means the window cannot be resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    QStringList tabs;
    for (int i = 0; i < w.TabStrip1->count(); ++i)
        tabs << w.TabStrip1->tabText(i) + u'=' + w.TabStrip1->tabData(i).toString();
    EXPECT_EQ(tabs, (QStringList{"Korvane=korvane", "System=system", "Drives=drives"}));
    EXPECT_EQ(w.TabStrip1->currentIndex(), 0);
    EXPECT_TRUE(productShown(w));
    EXPECT_FALSE(w.pnlInfo->isVisible());
    // A revision, when present, has two or more digits, matching the padding VersionText applies.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+(\\.\\d\\d+)?$"))
                    .match(w.lblVersion->text())
                    .hasMatch())
        << w.lblVersion->text().toStdString();
}

// The System tab prints SystemLines into PicKorvane in place of the logo, title and version; going
// back to the first tab clears the printed lines and shows the product again.
TEST_F(AboutWindow, SystemPagePrintsInPlaceOfTheProductAndGoesAwayAgain) {
    frmAbout &w = about();
    choose(w, "system");
    // Compared with the English text because SetUp made English the default locale.
    EXPECT_EQ(w.PicKorvane->lines(), *SystemLines(machine, English));
    EXPECT_TRUE(w.PicKorvane->isVisible());
    EXPECT_FALSE(w.picLogo->isVisible() || w.picTitle->isVisible() || w.lblVersion->isVisible());
    EXPECT_FALSE(w.pnlInfo->isVisible());
    choose(w, "korvane");
    EXPECT_TRUE(w.PicKorvane->lines().isEmpty());
    EXPECT_TRUE(productShown(w));
}

// With no kernel version, choosing System shows one Information box and prints nothing.
TEST_F(AboutWindow, SystemPageWithoutAKernelVersionSaysSoAndPrintsNothing) {
    machine.kernelVersion.reset();
    frmAbout &w = about();
    ui.expectMsgBox(QStringLiteral("Error Getting Version Information"));
    choose(w, "system");
    EXPECT_EQ(ui.shownBoxes.back().style, platform::mb::Information);
    EXPECT_TRUE(w.PicKorvane->lines().isEmpty());
}

// Drive1 lists the mounts in their order and starts on the current folder's volume (3000.00 MB).
// Index 0 ("/") shows 8.19 MB. Index 2 has no space entry, so it shows zeros and no box: none is
// scripted.
TEST_F(AboutWindow, DrivesPageStartsAtTheCurrentFoldersVolumeAndFollowsTheChoice) {
    frmAbout &w = about();
    QStringList drives;
    for (int i = 0; i < w.Drive1->count(); ++i)
        drives << w.Drive1->itemText(i);
    EXPECT_EQ(drives, machine.mounts);
    EXPECT_EQ(w.Drive1->currentText(), QDir::currentPath());
    choose(w, "drives");
    EXPECT_TRUE(w.pnlInfo->isVisible());
    EXPECT_FALSE(w.pnlKorvane->isVisible());
    // value(0) gives an empty string rather than failing if nothing was printed.
    EXPECT_EQ(w.picInfo->lines().value(0), QStringLiteral("  Total Size          :  3000.00 MB"));

    const struct {
        int index;
        QString total;
    } choices[] = {{0, QStringLiteral("  Total Size          :  8.19 MB")},
                   {2, QStringLiteral("  Total Size          :  0.00 MB")}}; // no medium: zeros, no message
    for (const auto &c : choices) {
        // Setting the index is followed by an explicit Drive1_Change call; the test does not rely
        // on a signal to refresh the panel.
        w.Drive1->setCurrentIndex(c.index);
        w.Drive1_Change();
        EXPECT_EQ(w.picInfo->lines().value(0), c.total);
        // Every choice prints the full eight lines, the failed read included.
        EXPECT_EQ(w.picInfo->lines().size(), 8);
    }
}

// Each of the four ways of closing unloads the form. The next opening is a new one on the first
// tab, even though Drives was chosen before closing.
TEST_F(AboutWindow, OkEscAndTheCloseBoxCloseItAndTheNextOpeningIsNew) {
    struct Case {
        const char *name;
        std::function<void(frmAbout &)> close;
    } cases[] = {
        {"OK", [](frmAbout &w) { w.cmdOK->click(); }},
        {"Esc in the drive list",
         [](frmAbout &w) {
             // Esc is sent straight to a child control, to show the key closes the window from the
             // drive list and from the tabs alike.
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w.Drive1, &esc);
         }},
        {"Esc on the tabs",
         [](frmAbout &w) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(w.TabStrip1, &esc);
         }},
        {"close box", [](frmAbout &w) { w.close(); }},
    };
    for (const Case &c : cases) {
        frmAbout &w = about();
        // Drives is chosen first, so a reset to the first tab on the next opening is visible.
        choose(w, "drives");
        c.close(w);
        EXPECT_FALSE(platform::isLoaded<frmAbout>()) << c.name;
        frmAbout &next = about();
        EXPECT_EQ(next.TabStrip1->currentIndex(), 0) << c.name;
        EXPECT_TRUE(productShown(next)) << c.name;
        // Unloads the reopened window so the next case starts with none loaded.
        platform::unload<frmAbout>();
    }
}

// Opening again while shown returns the same instance with its tab and printed lines kept, instead
// of laying it out afresh.
TEST_F(AboutWindow, OpeningWhileShownRaisesItWithoutLayingItOutAgain) {
    frmAbout &w = about();
    choose(w, "system");
    frmAbout &again = about();
    EXPECT_EQ(&again, &w);
    EXPECT_EQ(again.TabStrip1->currentIndex(), 1);
    EXPECT_FALSE(again.PicKorvane->lines().isEmpty());
}

// platform::form loads the window without laying it out: TabStrip1 is still null and nothing is
// visible until about() lays out and shows that same instance.
TEST_F(AboutWindow, LoadedHiddenForTheSampleEntriesItMakesNoControls) {
    frmAbout &hidden = platform::form<frmAbout>();
    EXPECT_EQ(hidden.TabStrip1, nullptr);
    EXPECT_FALSE(hidden.isVisible());
    // The main menu's About then lays the same instance out and shows it.
    frmAbout &shown = about();
    EXPECT_EQ(&shown, &hidden);
    EXPECT_TRUE(shown.isVisible());
    EXPECT_TRUE(productShown(shown));
}

} // namespace
