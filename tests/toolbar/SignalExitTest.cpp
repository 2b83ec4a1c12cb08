// A logout or kill in the middle of the toolbar's work: the exit waits for
// the operation the signal met (a rebuild, a menu's command, a drop, a
// box) and then runs from the event loop, saving what every exit saves.
#include "tests/toolbar/ToolbarFixture.h"

#include "platform/DoEvents.h"
#include "platform/TerminationSignals.h"
#include "tests/support/DropMime.h"
#include "tests/support/SignalAtTheBox.h"
#include "toolbar/frmMinimize.h"
#include "toolbar/frmMinimize_host.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMessageBox>
#include <QTimer>
#include <csignal>

using kvtest::ToolbarFixture;

namespace {

class SignalExit : public ToolbarFixture {
  protected:
    SignalExit() {
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QString());
        menu(QStringLiteral("BMENU002.MNU"), QStringLiteral("Docs"), QString());
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Mail"), QStringLiteral("mail"));
        // A signal comes at the next icon the toolbar draws: in the middle
        // of the operation that draws it.
        kvtoolbar::IconSource source = kvtoolbar::iconSource();
        source.forPath = [this, drawn = source.forPath](const QString &path, int size) {
            signalHere();
            return drawn(path, size);
        };
        source.forIndex = [this, drawn = source.forIndex](int index, int size) {
            signalHere();
            return drawn(index, size);
        };
        kvtoolbar::setIconSource(source);
        frmMinimize::endProcess() = [this] {
            log << QStringLiteral("end");
            toolbarGoneAtEnd = !platform::isLoaded<frmToolbar>();
        };
        // The Customize window a refused drop names: its unload clears the flag.
        frmMinimize::unloaders()[QStringLiteral("frmCust")] = [] { kv::G().CustomizeOpen = kv::False; };
    }
    ~SignalExit() override {
        platform::resetTermination();
        frmMinimize::unloaders().clear();
        frmMinimize::endProcess() = [] { QCoreApplication::exit(0); };
    }

    void signalHere() {
        if (signalsToSend > 0) {
            --signalsToSend;
            std::raise(SIGTERM);
        }
    }
    // The program as it runs: toolbar, minimised-mode window, and the exit
    // on a termination signal.
    frmToolbar &startProgram() {
        frmToolbar &tb = toolbar();
        platform::form<frmMinimize>();
        kvtoolbar::exitOnTerminationSignals();
        return tb;
    }
    // Turns of the program's event loop until the exit has run.
    void outermostTurnsUntilTheEnd() { kvtest::outermostTurnsUntilTheEnd(log); }
    void expectEndedWithEverythingSaved() {
        EXPECT_EQ(log.count(QStringLiteral("end")), 1) << log.join(u' ').toStdString();
        EXPECT_TRUE(toolbarGoneAtEnd);
        EXPECT_FALSE(platform::isLoaded<frmMinimize>());
        EXPECT_FALSE(platform::isLoaded<frmQMenu>());
        EXPECT_EQ(folder.read(QStringLiteral("kvane300.dat")), kv::G().OptionString.toLatin1());
        EXPECT_TRUE(folder.exists(QStringLiteral("toolbarp.dat")));
    }
    // A drop of `paths` at x (pixels) on a strip, as the toolkit hands it over.
    static bool drop(frmToolbar &tb, bool singleStrip, int x, const QStringList &paths) {
        const auto data = kvtest::filesData(paths);
        QDropEvent e(QPointF(x, 4), Qt::CopyAction, data.get(), Qt::NoButton, Qt::NoModifier);
        e.ignore();
        tb.stripDragEvent(singleStrip, &e);
        return e.isAccepted();
    }

    QStringList log;
    bool toolbarGoneAtEnd = false;
    int signalsToSend = 0;
};

} // namespace

TEST_F(SignalExit, ASignalInsideTheToolbarsWorkEndsTheProgramOnceThatWorkIsOver) {
    struct Case {
        const char *name;
        std::function<void(frmToolbar &)> operation;
        QStringList titles; // the single buttons once the operation is over
    };
    const Case cases[] = {
        {"Update Toolbar, twice",
         [this](frmToolbar &tb) {
             for (int round = 0; round < 2; ++round) {
                 signalsToSend = 1;
                 tb.InitNewButtons();
                 EXPECT_TRUE(tb.Visible());
                 EXPECT_TRUE(tb.picSingleButton->isEnabled()) << "the icon preload ended";
             }
         },
         {"Mail"}},
        {"the main menu's Refresh All, twice",
         [this](frmToolbar &) {
             for (int round = 0; round < 2; ++round) {
                 signalsToSend = 1;
                 platform::form<frmQMenu>().xMainMenu(2);
             }
         },
         {"Mail"}},
        {"an item chosen in a menu, twice",
         [this](frmToolbar &tb) {
             for (int round = 0; round < 2; ++round) {
                 tb.OpenMenu(QStringLiteral("F2"));
                 frmQMenu &m = qmenu();
                 ASSERT_GE(m.ItemCount, 1);
                 const float y = float(m.Lbl[1].Top + m.Lbl[1].Height / 2);
                 m.Form_MouseMove(0, 0, 50, y);
                 ASSERT_EQ(m.HighlightedItem, 1);
                 // The signal comes as the item is let go: the menu's
                 // closing runs events, where it meets the signal.
                 std::raise(SIGTERM);
                 m.Form_MouseUp(1, 0, 50, y);
                 EXPECT_FALSE(m.Visible());
             }
         },
         {"Mail"}},
        {"files dropped on the single buttons, twice",
         [this](frmToolbar &tb) {
             for (const char *name : {"one.txt", "two.txt"}) {
                 const QString file = folder.path(QString::fromLatin1(name));
                 folder.write(QString::fromLatin1(name), "x");
                 signalsToSend = 1;
                 const int free = platform::twipsToPxX(tb.picSingleButton->Width()) - 2;
                 EXPECT_TRUE(drop(tb, true, free, {file}));
                 // The drop's work runs from the event loop, where the
                 // signal meets it.
                 QCoreApplication::processEvents();
             }
         },
         {"Mail", "one", "two"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clearMenus();
        menu(QStringLiteral("BMENU001.MNU"), QStringLiteral("Apps"), QString());
        single(QStringLiteral("BMENU001.BTN"), QStringLiteral("Mail"), QStringLiteral("mail"));
        log.clear();
        toolbarGoneAtEnd = false;
        frmToolbar &tb = startProgram();
        QTimer::singleShot(0, [&] {
            c.operation(tb);
            EXPECT_TRUE(platform::terminationRequested()) << "no signal met the operation";
            log << QStringLiteral("operation over");
            EXPECT_EQ(tb.SingleButtonTitle.mid(1, c.titles.size()), c.titles);
        });
        outermostTurnsUntilTheEnd();
        EXPECT_EQ(log, (QStringList{"operation over", "end"}));
        expectEndedWithEverythingSaved();
        platform::unloadAllForms();
        platform::resetTermination();
    }
}

TEST_F(SignalExit, ABoxOpenAtTheSignalClosesWithItsAnswerAndTheExitFollowsItsOperation) {
    frmToolbar &tb = startProgram();
    platform::setUiServices(nullptr); // the real box, with its own loop
    frmMinimize::endProcess() = [this] {
        log << (QApplication::activeModalWidget() ? QStringLiteral("end under a box") : QStringLiteral("end"));
        toolbarGoneAtEnd = !platform::isLoaded<frmToolbar>();
    };
    // Two files dropped while Customize is open are refused; each is told
    // in a box from the event loop after the zone timer's next tick.
    kv::G().CustomizeOpen = kv::True;
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(drop(tb, false, 4, {folder.path(QStringLiteral("Menus/BMENU001.MNU"))}));
        tb.Timer1.fire();
    }
    // The signal comes while the first box waits for the user; a box the
    // signal does not close is answered after a while.
    const kvtest::SignalAtTheBox user(log, QStringLiteral("box"), 1,
                                      [](QMessageBox &box) { return box.buttons().value(0); });
    outermostTurnsUntilTheEnd();
    EXPECT_EQ(log, (QStringList{"box", "end"}));
    expectEndedWithEverythingSaved();
}
