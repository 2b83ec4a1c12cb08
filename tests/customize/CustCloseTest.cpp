// Closing the window: the save question, and the program's exit.
#include "tests/customize/CustFixture.h"

#include "app/WindowEntries.h"
#include "customize/CustomizeEntry.h"
#include "platform/DoEvents.h"
#include "platform/TerminationSignals.h"
#include "tests/support/SignalAtTheBox.h"
#include "toolbar/frmMinimize.h"
#include "toolbar/frmMinimize_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <csignal>

namespace {

using kvtest::CustFixture;
using kvtest::menu;

// The exact question text. ui.expectMsgBox scripts the answer given to it.
const QString Question = QStringLiteral("Do you want to save your changes before you exit?");

class CustClose : public CustFixture {
  protected:
    // Inserting a menu item next to M1 makes the tree dirty, which is what makes closing ask the
    // save question.
    frmCust &openChanged() {
        frmCust &w = open();
        select(w, "M1");
        w.mnuPopupInsertMenuItem_Click();
        return w;
    }
    // The close started by cmdCancel_Click completes only once pending events run, so tests call
    // this after it.
    static void pump() { QCoreApplication::processEvents(); }
};

// Cancel keeps the window and CustomizeOpen. No closes without writing the file or rebuilding the
// toolbar. Yes writes BMENU001.MNU and rebuilds the toolbar exactly once.
TEST_F(CustClose, TheQuestionComesOnlyForAChangedTree) {
    const struct {
        int answer;
        bool stays;
        int rebuilds;
    } cases[] = {
        {platform::mb::Cancel, true, 0}, {platform::mb::No, false, 0}, {platform::mb::Yes, false, 1}};
    for (const auto &c : cases) {
        writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("One"), 1));
        const QByteArray before = menuBytes(QStringLiteral("BMENU001.MNU"));
        // toolbar.rebuilds keeps counting across the cases, so each case checks the difference
        // from this baseline.
        const int rebuilds = toolbar.rebuilds;
        frmCust &w = openChanged();
        ui.expectMsgBox(Question, c.answer);
        w.cmdCancel_Click();
        pump();
        EXPECT_EQ(platform::isLoaded<frmCust>(), c.stays) << c.answer;
        EXPECT_EQ(kv::G().CustomizeOpen, c.stays ? kv::True : kv::False);
        EXPECT_EQ(toolbar.rebuilds - rebuilds, c.rebuilds);
        EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")) != before, c.answer == platform::mb::Yes);
        platform::unloadAllForms();
        // The window is unloaded and the menu file removed, so the next case starts from the same
        // single menu.
        QFile::remove(folder.path(QStringLiteral("Menus/BMENU001.MNU")));
    }
    // Unchanged: nothing asked; reopened, the state starts afresh.
    frmCust &w = open();
    w.cmdCancel_Click();
    pump();
    EXPECT_FALSE(platform::isLoaded<frmCust>());
    frmCust &again = open();
    EXPECT_EQ(again.Dirty, 0);
    EXPECT_TRUE(again.UndoList.isEmpty());
}

TEST_F(CustClose, CancelAtTheProgramsExitKeepsTheProgramRunning) {
    // The window is opened through its installed entry rather than the fixture's open(), so the
    // toolbar's exit consults its exit question.
    kvcust::installCustomizeWindow();
    EXPECT_TRUE(kv::openWindow(QStringLiteral("frmCust")));
    frmCust &w = platform::form<frmCust>();
    w.Timer1.fire();
    select(w, "QM2");
    w.mnuPopupAddButton_Click();
    ASSERT_EQ(w.Dirty, 1);
    int ended = 0;
    // The process end is replaced by a counter so the test keeps running, then restored at the end
    // of the test.
    frmMinimize::endProcess() = [&] { ++ended; };
    platform::form<frmMinimize>();
    // Net Search and the Properties dialog are open too: the question comes
    // before either closes.
    kv::Globals &g = kv::G();
    QStringList closed;
    g.NetSearchOpen = g.PropertiesOpen = kv::True;
    for (const QString &window : {QStringLiteral("frmNetSearch"), QStringLiteral("frmProperties")})
        frmMinimize::unloaders()[window] = [&closed, &g, window] {
            closed << window;
            (window == QStringLiteral("frmNetSearch") ? g.NetSearchOpen : g.PropertiesOpen) = kv::False;
        };

    ui.expectMsgBox(Question, platform::mb::Cancel);
    // Cancel vetoes the whole exit. The toolbar's unload returns false, nothing else closes and
    // the process is not ended.
    EXPECT_FALSE(platform::unload<frmMinimize>());
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(closed.isEmpty()) << closed.join(u' ').toStdString();
    EXPECT_EQ(g.NetSearchOpen, kv::True);
    EXPECT_EQ(g.PropertiesOpen, kv::True);
    EXPECT_TRUE(platform::isLoaded<frmCust>());
    EXPECT_TRUE(platform::isLoaded<frmMinimize>());

    ui.expectMsgBox(Question, platform::mb::No); // asked once
    // On the second attempt No lets everything go: Net Search closes, then Properties, then the
    // process ends once. The two boxes shown are one question per attempt.
    EXPECT_TRUE(platform::unload<frmMinimize>());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(closed, (QStringList{"frmNetSearch", "frmProperties"}));
    EXPECT_FALSE(platform::isLoaded<frmCust>());
    EXPECT_EQ(ui.shownBoxes.size(), 2);
    // Restores the global exit hooks and window entries so later tests get the normal behaviour.
    frmMinimize::endProcess() = [] { QCoreApplication::exit(0); };
    for (const char *window : {"frmCust", "frmNetSearch", "frmProperties"})
        frmMinimize::unloaders().erase(QString::fromLatin1(window));
    frmMinimize::exitQuestions().erase(QStringLiteral("frmCust"));
    kv::clearWindowEntries();
}

TEST_F(CustClose, AnExitBySignalAsksNothingAndSavesNothing) {
    kvcust::installCustomizeWindow();
    writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("One"), 1));
    const QByteArray before = menuBytes(QStringLiteral("BMENU001.MNU"));
    openChanged();
    int ended = 0;
    frmMinimize::endProcess() = [&] { ++ended; };
    platform::form<frmMinimize>();
    // With ExitBySignal set, unloading the dirty window shows no box and saves nothing. It only
    // prints a notice to stderr that the changes were not saved.
    kv::G().ExitBySignal = true;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(platform::unload<frmMinimize>()); // no box: the script fails on any
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(platform::isLoaded<frmCust>());
    EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), before);
    EXPECT_NE(said.find("changes in the Customize window were not saved"), std::string::npos) << said;
    frmMinimize::endProcess() = [] { QCoreApplication::exit(0); };
    frmMinimize::unloaders().erase(QStringLiteral("frmCust"));
    frmMinimize::exitQuestions().erase(QStringLiteral("frmCust"));
    kv::clearWindowEntries();
}

} // namespace

namespace {

TEST_F(CustClose, OpeningClosesThePropertiesDialogAndASecondOpeningRaisesTheWindow) {
    int propertiesClosed = 0;
    kv::G().PropertiesOpen = kv::True;
    // The Properties unloader counts its calls. Opening Customize must close Properties exactly
    // once.
    frmMinimize::unloaders()[QStringLiteral("frmProperties")] = [&] {
        ++propertiesClosed;
        kv::G().PropertiesOpen = kv::False;
    };
    frmCust &w = open();
    EXPECT_EQ(propertiesClosed, 1);
    select(w, "QM2");
    w.mnuPopupAddButton_Click();
    // A second show request reuses the loaded form, so the added button, and Dirty = 1, survive.
    frmCust::ShowCustomizeWindow(); // raises the open window, keeping its tree
    EXPECT_EQ(&platform::form<frmCust>(), &w);
    EXPECT_EQ(w.Dirty, 1);
    frmMinimize::unloaders().erase(QStringLiteral("frmProperties"));
}

} // namespace

namespace {

// A logout or kill while Customize saves or asks: the save ends first, the
// program then ends from its event loop, asking nothing.
class CustSignalExit : public CustClose {
  protected:
    // The shared fixture records each event in log. Ending the process logs whether a modal box
    // was still up. Every toolbar rebuild raises SIGTERM and then runs events, so the signal lands
    // in the middle of the update after a save.
    CustSignalExit() {
        kvcust::installCustomizeWindow();
        writeMenu(QStringLiteral("BMENU001.MNU"), menu(QStringLiteral("One"), 1));
        before = menuBytes(QStringLiteral("BMENU001.MNU"));
        frmMinimize::endProcess() = [this] {
            log << (QApplication::activeModalWidget() ? QStringLiteral("end under a box") : QStringLiteral("end"));
        };
        platform::form<frmMinimize>();
        kvtoolbar::exitOnTerminationSignals();
        // The toolbar's update after a save runs events, and a signal comes there.
        toolbar.onRebuild = [this] {
            std::raise(SIGTERM);
            platform::DoEvents();
            log << QStringLiteral("toolbar updated");
        };
    }
    // Clears the termination state and restores the hooks the constructor replaced, so the next
    // test does not inherit a pending signal.
    ~CustSignalExit() override {
        platform::resetTermination();
        frmMinimize::endProcess() = [] { QCoreApplication::exit(0); };
        frmMinimize::unloaders().erase(QStringLiteral("frmCust"));
        frmMinimize::exitQuestions().erase(QStringLiteral("frmCust"));
        kv::clearWindowEntries();
    }
    void outermostTurnsUntilTheEnd() { kvtest::outermostTurnsUntilTheEnd(log); }
    QStringList log;
    QByteArray before;
};

TEST_F(CustSignalExit, UpdateToolbarMetByASignalEndsItsSaveThenTheProgram) {
    frmCust &w = openChanged();
    // Both saves run inside the event loop. The signal raised by the first save's toolbar update
    // does not stop the second save, and the window stays loaded until the callback returns. The
    // program ends only after that, not under a box, and prints no "not saved" notice.
    QTimer::singleShot(0, [&] {
        w.cmdSave_Click();
        EXPECT_EQ(w.Dirty, 0);
        w.cmdSave_Click(); // Update Toolbar again, as a user does
        EXPECT_TRUE(platform::isLoaded<frmCust>());
        log << QStringLiteral("saved");
    });
    testing::internal::CaptureStderr();
    outermostTurnsUntilTheEnd();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, (QStringList{"toolbar updated", "toolbar updated", "saved", "end"}));
    EXPECT_NE(menuBytes(QStringLiteral("BMENU001.MNU")), before);
    EXPECT_FALSE(platform::isLoaded<frmCust>());
    EXPECT_EQ(kv::G().CustomizeOpen, kv::False);
    EXPECT_EQ(said.find("not saved"), std::string::npos) << said;
}

TEST_F(CustSignalExit, ClosingWithYesMetByASignalSavesClosesThenEnds) {
    openChanged();
    ui.expectMsgBox(Question, platform::mb::Yes);
    // Answering Yes saves and updates the toolbar, where the signal arrives. The program then
    // ends, with one rebuild in all.
    platform::form<frmCust>().cmdCancel_Click(); // the close box: asked from the event loop
    outermostTurnsUntilTheEnd();
    EXPECT_EQ(log, (QStringList{"toolbar updated", "end"}));
    EXPECT_NE(menuBytes(QStringLiteral("BMENU001.MNU")), before);
    EXPECT_FALSE(platform::isLoaded<frmCust>());
    EXPECT_EQ(toolbar.rebuilds, 1);
}

TEST_F(CustSignalExit, TheSaveQuestionOpenAtTheSignalIsCancelledAndNothingIsSaved) {
    openChanged();
    // With the scripted services removed, the save question is a real modal box.
    platform::setUiServices(nullptr); // the real box, with its own loop
    // The signal comes while the question waits; a box it does not close
    // is answered Cancel after a while.
    // A logout that repeats itself: two signals.
    const kvtest::SignalAtTheBox user(log, QStringLiteral("asked"), 2,
                                      [](QMessageBox &box) { return box.buttons().constLast(); });
    platform::form<frmCust>().cmdCancel_Click();
    testing::internal::CaptureStderr();
    outermostTurnsUntilTheEnd();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, (QStringList{"asked", "end"}));
    EXPECT_EQ(menuBytes(QStringLiteral("BMENU001.MNU")), before);
    EXPECT_EQ(toolbar.rebuilds, 0);
    EXPECT_FALSE(platform::isLoaded<frmCust>());
    EXPECT_NE(said.find("changes in the Customize window were not saved"), std::string::npos) << said;
}

} // namespace
