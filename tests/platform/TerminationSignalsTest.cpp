// SIGTERM, SIGINT and SIGHUP ask for the exit; it runs from the outermost
// event loop once no operation runs events inside it, and meanwhile every
// box that waits for the user is closed with its cancel answer.
#include "platform/DoEvents.h"
#include "platform/TerminationSignals.h"
#include "platform/UiServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Turns of the outermost event loop (the test itself pumps, outside any
// pump) until `done` holds; at most 100.
void outermostTurnsUntil(const std::function<bool()> &done) {
    for (int round = 0; round < 100 && !done(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Counts the modal windows and pop-up menus shown, and answers one that
// still waits after many turns of its loop (the signal did not close it)
// as the user would cancel it, so that no test hangs.
class BoxWatch : public QObject {
  public:
    BoxWatch() {
        qApp->installEventFilter(this);
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] {
            QWidget *box = QApplication::activePopupWidget();
            if (!box)
                box = QApplication::activeModalWidget();
            if (!box || ++m_turns < 500)
                return;
            stillOpen = true;
            if (auto *dialog = qobject_cast<QDialog *>(box); dialog && !QApplication::activePopupWidget())
                dialog->reject();
            else
                box->close();
        });
        m_tick.start();
    }
    ~BoxWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;
    bool stillOpen = false;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow() && (w->isModal() || w->windowType() == Qt::Popup))
                ++shown;
        }
        return false;
    }

  private:
    QTimer m_tick;
    int m_turns = 0;
};

class TerminationSignals : public testing::Test {
  protected:
    ~TerminationSignals() override { platform::resetTermination(); }
};

} // namespace

TEST_F(TerminationSignals, EachAsksForTheExitOnceAndItRunsFromTheEventLoop) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        int requests = 0, exits = 0;
        bool requestedAtExit = false;
        platform::runOnTerminationSignals(
            [&] {
                ++exits;
                requestedAtExit = platform::terminationRequested();
            },
            [&] { ++requests; });
        ASSERT_EQ(std::raise(sig), 0); // without the handler, the test process would end here
        EXPECT_EQ(requests + exits, 0) << "called inside the signal handler";
        outermostTurnsUntil([&] { return exits > 0; });
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(requestedAtExit);
        // A second signal, as a logout that repeats itself, changes nothing.
        ASSERT_EQ(std::raise(sig), 0);
        outermostTurnsUntil([] { return false; });
        EXPECT_EQ(requests, 1);
        EXPECT_EQ(exits, 1);
    }
}

TEST_F(TerminationSignals, AnExitAskedForInsideAPumpWaitsForTheOperationsEnd) {
    QStringList log;
    platform::runOnTerminationSignals([&] { log << QStringLiteral("exit"); });
    // An operation of a handler: it runs events at its steps (DoEvents, and
    // a wait with a loop of its own), meets two signals there, and goes on.
    QTimer::singleShot(0, [&] {
        log << QStringLiteral("operation");
        ASSERT_EQ(std::raise(SIGTERM), 0);
        platform::DoEvents();
        EXPECT_TRUE(platform::terminationRequested());
        ASSERT_EQ(std::raise(SIGTERM), 0);
        platform::DoEvents();
        {
            platform::PumpScope wait;
            QCoreApplication::processEvents();
        }
        platform::DoEvents();
        log << QStringLiteral("operation over");
    });
    outermostTurnsUntil([&] { return log.contains(QStringLiteral("exit")); });
    EXPECT_EQ(log, (QStringList{"operation", "operation over", "exit"}));
}

TEST_F(TerminationSignals, BoxesOpenAtTheSignalCloseWithTheirCancelAnswerAndNoNewOneShows) {
    platform::setUiServices(nullptr); // the real boxes, with loops of their own
    struct Case {
        const char *name;
        std::function<QString()> open; // shows the box, gives its answer
        QString cancelled;
        bool askedThroughUi = true; // else shown again, and closed at once
    };
    const auto box = [](int style) {
        return [style] { return QString::number(platform::ui().msgBox(QStringLiteral("Go on?"), style)); };
    };
    const Case cases[] = {
        {"Yes/No/Cancel box", box(platform::mb::YesNoCancel), QString::number(platform::mb::Cancel)},
        {"Yes/No box", box(platform::mb::YesNo), QString::number(platform::mb::No)},
        {"OK box", box(platform::mb::OKOnly | platform::mb::Critical), QString::number(platform::mb::OK)},
        {"pop-up menu",
         [] {
             return QString::number(platform::ui().popupMenu(
                 {{QStringLiteral("Cut")}, {QStringLiteral("Delete")}}, QPoint(10, 10)));
         },
         QStringLiteral("-1")},
        {"input box", [] { return platform::ui().inputBox(QStringLiteral("Name?"), {}, QStringLiteral("x")); },
         QString()},
        {"file picker",
         [] {
             return platform::ui()
                 .openFiles({QStringLiteral("Pick"), QDir::tempPath(), QStringLiteral("All Files|*.*"), false})
                 .join(u'|');
         },
         QString()},
        {"folder picker",
         [] { return platform::ui().browseFolder({QStringLiteral("Folder"), QDir::tempPath()}); }, QString()},
        // The tip dialog's kind: an application-modal window, no dialog,
        // whose wait ends when it closes.
        {"modal window with a loop of its own",
         [] {
             QWidget window;
             window.setWindowModality(Qt::ApplicationModal);
             QEventLoop loop;
             struct Closed : QObject {
                 QEventLoop *loop;
                 bool eventFilter(QObject *, QEvent *e) override {
                     if (e->type() == QEvent::Close)
                         loop->quit();
                     return false;
                 }
             } closed;
             closed.loop = &loop;
             window.installEventFilter(&closed);
             window.show();
             loop.exec();
             return QStringLiteral("closed");
         },
         QStringLiteral("closed"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList log;
        platform::runOnTerminationSignals([&] { log << QStringLiteral("exit"); });
        BoxWatch watch;
        // The signal comes while the box waits for the user.
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        EXPECT_EQ(c.open(), c.cancelled);
        EXPECT_FALSE(watch.stillOpen) << "the box waited for the user";
        EXPECT_EQ(watch.shown, 1);
        EXPECT_TRUE(log.isEmpty()) << "the exit ran inside the box";
        // The operation goes on and would ask again: nobody is there.
        EXPECT_EQ(c.open(), c.cancelled);
        EXPECT_FALSE(watch.stillOpen) << "the box waited for the user";
        EXPECT_EQ(watch.shown, c.askedThroughUi ? 1 : 2) << "a box shown while the exit waits";
        log << QStringLiteral("operation over");
        outermostTurnsUntil([&] { return log.contains(QStringLiteral("exit")); });
        EXPECT_EQ(log, (QStringList{"operation over", "exit"}));
        platform::resetTermination();
    }
}

TEST_F(TerminationSignals, ABoxOverADialogClosesBothAndTheExitWaitsForTheirOperations) {
    platform::setUiServices(nullptr);
    QStringList log;
    platform::runOnTerminationSignals([&] { log << QStringLiteral("exit"); });
    BoxWatch watch;
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        // A box the dialog asks; the signal comes while both wait.
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        log << QStringLiteral("box ") +
                   QString::number(platform::ui().msgBox(QStringLiteral("Sure?"), platform::mb::YesNo));
    });
    log << QStringLiteral("dialog ") + QString::number(dialog.exec());
    EXPECT_FALSE(watch.stillOpen);
    outermostTurnsUntil([&] { return log.contains(QStringLiteral("exit")); });
    EXPECT_EQ(log, (QStringList{"box 7", "dialog 0", "exit"}));
}
