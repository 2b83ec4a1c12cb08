// One read of a drag's data for the whole drag, whichever of the program's
// widgets and windows it crosses; a drag that ends (dropped, released or
// cancelled over a window, cancelled while crossing into another window,
// or gone off the program's windows) leaves nothing for the next one, even
// when the next one's data comes in the same object, as the toolkit hands
// over every drag from another program.
#include "app/DropData.h"
#include "app/Pointer.h"
#include "tests/support/DropMime.h"

#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

const QString DragUriList = QStringLiteral("text/uri-list");

class DragData : public testing::Test {
  protected:
    DragData() {
        for (QWidget *w : {&left, &right}) {
            w->setAcceptDrops(true);
            w->show();
        }
        left.setGeometry(0, 0, 200, 100);
        right.setGeometry(300, 0, 200, 100);
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
    }
    ~DragData() override {
        Korvane2::setCursorPosForTest(std::nullopt);
        kv::DragDataCache::setStartsReportedForTest(std::nullopt);
    }

    // The toolkit's own leave of a window, as the drag leaves it or ends
    // over it (not a widget's, which comes at every edge inside it).
    static void windowLeft(QWidget &w) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(w.windowHandle(), &leave);
    }
    static void held(int buttons) {
        kv::DragDataCache::setButtonsForTest([buttons] { return buttons; });
    }

    QWidget left, right;
    kvtest::CountingMimeData data;
};

} // namespace

TEST_F(DragData, ADragIsReadOnceWhereverItGoesInTheProgram) {
    held(1);
    for (int i = 0; i < 30; ++i) {
        // Back and forth over the edge between the two windows: each
        // crossing leaves one window with the button held and the pointer
        // over the other.
        EXPECT_EQ(kv::dragData().read(data).files, QStringList{QStringLiteral("/tmp/a.txt")});
        QWidget &from = i % 2 ? right : left, &to = i % 2 ? left : right;
        Korvane2::setCursorPosForTest(to.geometry().center());
        windowLeft(from);
    }
    EXPECT_EQ(data.reads(DragUriList), 1);
    // The drop's handler reads it once more and ends the drag.
    (void)kv::dragData().read(data);
    kv::dragData().end();
    EXPECT_EQ(data.reads(DragUriList), 1);

    // The next drag, in the same object, reads afresh; another object is
    // another drag.
    (void)kv::dragData().read(data);
    EXPECT_EQ(data.reads(DragUriList), 2);
    kvtest::CountingMimeData other;
    other.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
    EXPECT_EQ(kv::dragData().read(other).files, QStringList{QStringLiteral("/tmp/b.txt")});
    EXPECT_EQ(other.reads(DragUriList), 1);
}

TEST_F(DragData, ALeaveEndsTheDragUnlessItGoesOnOverAnotherWindowOfTheProgram) {
    // Where the display reports no drag starts, the leave is judged by the
    // buttons and the pointer's place.
    kv::DragDataCache::setStartsReportedForTest(false);
    struct Case {
        const char *name;
        int buttons;         // held at the leave
        const QWidget *over; // the window under the pointer, null for none of ours
        bool kept;
    };
    const Case cases[] = {
        {"into another window, the button held", 1, &right, true},
        {"released over the window", 0, &left, false},
        {"released over another window", 0, &right, false},
        {"cancelled over the window, the button still held", 1, &left, false},
        {"gone off the program's windows", 2, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::CountingMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        (void)kv::dragData().read(dragged);
        held(c.buttons);
        Korvane2::setCursorPosForTest(c.over ? c.over->geometry().center() : QPoint(700, 500));
        windowLeft(left);
        // The next entry, of this drag or of the next one in the same object.
        (void)kv::dragData().read(dragged);
        EXPECT_EQ(dragged.reads(DragUriList), c.kept ? 1 : 2);
        kv::dragData().end();
    }
}

TEST_F(DragData, WhereDragStartsAreReportedALeaveForgetsNothingAndTheNextStartDoes) {
    // On X11 every drag's start reaches the program in order with the drags'
    // own events, however far behind it is. A drag leaves the left window
    // for the right one; the program gets round to the leave only once the
    // pointer has gone on, and the pointer's place then says nothing of
    // where the drag went.
    kv::DragDataCache::setStartsReportedForTest(true);
    struct Case {
        const char *name;
        int buttons;         // held when the leave is handled
        const QWidget *over; // under the pointer then, null for none of ours
    };
    const Case cases[] = {
        {"the pointer back over the window left", 1, &left},
        {"the pointer already off the program's windows", 1, nullptr},
        {"the button let go for the drop that follows", 0, &right},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::CountingMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
        kv::dragData().dragStarted();
        (void)kv::dragData().read(dragged);
        held(c.buttons);
        Korvane2::setCursorPosForTest(c.over ? c.over->geometry().center() : QPoint(700, 500));
        windowLeft(left);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(right.windowHandle(), &enter);
        EXPECT_EQ(kv::dragData().read(dragged).files, QStringList{QStringLiteral("/tmp/a.txt")});
        EXPECT_EQ(dragged.reads(DragUriList), 1);
        kv::dragData().end();
    }

    // A drag gone off the program's windows and dropped in another program:
    // nothing the program sees ends it, and the next drag's start forgets
    // it. Twice, each next drag in the same data object.
    held(1);
    kvtest::CountingMimeData dragged;
    for (int drag = 1; drag <= 3; ++drag) {
        SCOPED_TRACE(drag);
        const QStringList files{QStringLiteral("/tmp/drag%1.txt").arg(drag)};
        dragged.setUrls({QUrl::fromLocalFile(files.front())});
        kv::dragData().dragStarted();
        EXPECT_EQ(kv::dragData().read(dragged).files, files);
        Korvane2::setCursorPosForTest(QPoint(700, 500));
        windowLeft(left);
        EXPECT_EQ(dragged.reads(DragUriList), drag);
    }
}

TEST_F(DragData, ADropAnyWidgetTakesEndsTheDragOnceItIsHandled) {
    (void)kv::dragData().read(data);
    // Dropped on a widget that reads the drop itself (a text box): the
    // toolkit's drop of the window ends the drag once it is handled.
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(left.windowHandle(), &drop);
    (void)kv::dragData().read(data);
    EXPECT_EQ(data.reads(DragUriList), 1) << "still the dropped drag's data while its drop is handled";
    QCoreApplication::processEvents();
    (void)kv::dragData().read(data);
    EXPECT_EQ(data.reads(DragUriList), 2);
}

namespace {

// An event of the pointer itself, which no drag sends: while another
// program drags, it holds the pointer, and the program's windows get none.
void pointerEvent(QWindow *window, QEvent::Type type) {
    const QPointF at(20, 20), global = window->mapToGlobal(at.toPoint());
    if (type == QEvent::Enter) {
        QEnterEvent enter(at, at, global);
        QCoreApplication::sendEvent(window, &enter);
        return;
    }
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, at, at, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

TEST_F(DragData, ADragCancelledWhileCrossingIntoAnotherWindowLeavesNothingForTheNextDrag) {
    struct Case {
        const char *name;
        QEvent::Type pointer;
        bool overLeft;    // the event reaches the window left, else the one the pointer is over
        bool beforeLeave; // the source let the pointer go before it told of the leave
    };
    const Case cases[] = {
        {"the pointer's enter where it is, once the source lets it go", QEvent::Enter, false, false},
        {"the pointer's enter of the window left", QEvent::Enter, true, false},
        {"a move", QEvent::MouseMove, false, false},
        {"a press", QEvent::MouseButtonPress, false, false},
        {"a release", QEvent::MouseButtonRelease, false, false},
        {"the pointer's enter before the source's leave", QEvent::Enter, false, true},
    };
    const QStringList first{QStringLiteral("/tmp/first.txt")}, second{QStringLiteral("/tmp/second.txt")};
    // The pointer's events end the drag whether or not the display reports
    // drag starts (the next drag's start, which would, is left out here).
    for (int round = 0; round < 4; ++round) {
        const bool startsReported = round >= 2;
        kv::DragDataCache::setStartsReportedForTest(startsReported);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << ", round " << round + 1 << (startsReported ? ", starts reported" : ""));
            kvtest::CountingMimeData dragged;
            dragged.setUrls({QUrl::fromLocalFile(first.front())});
            held(1);
            Korvane2::setCursorPosForTest(right.geometry().center());
            EXPECT_EQ(kv::dragData().read(dragged).files, first);
            // The drag is cancelled with the button held, the pointer already
            // over the other window, before the source saw it go there: the
            // window left is told of the leave, and no window of the program
            // ever sees the drag enter or drop.
            QWindow *reached = (c.overLeft ? left : right).windowHandle();
            if (c.beforeLeave)
                pointerEvent(reached, c.pointer);
            windowLeft(left);
            if (!c.beforeLeave)
                pointerEvent(reached, c.pointer);
            // The next drag, of other files, in the same data object.
            dragged.setUrls({QUrl::fromLocalFile(second.front())});
            EXPECT_EQ(kv::dragData().read(dragged).files, second);
            EXPECT_EQ(dragged.reads(DragUriList), 2);
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &dragged, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(right.windowHandle(), &drop);
            EXPECT_EQ(kv::dragData().read(dragged).files, second) << "what the drop takes";
            QCoreApplication::processEvents();
        }

        // A drag that goes on into the other window is told of its entry
        // there: its own events never end it, and it is read once.
        SCOPED_TRACE(testing::Message() << "crossing on, round " << round + 1);
        kvtest::CountingMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(first.front())});
        held(1);
        for (int i = 0; i < 4; ++i) {
            QWidget &from = i % 2 ? right : left, &to = i % 2 ? left : right;
            EXPECT_EQ(kv::dragData().read(dragged).files, first);
            Korvane2::setCursorPosForTest(to.geometry().center());
            windowLeft(from);
            QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to.windowHandle(), &enter);
            QDragMoveEvent move(QPoint(21, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(to.windowHandle(), &move);
        }
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dragged, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(left.windowHandle(), &drop);
        EXPECT_EQ(kv::dragData().read(dragged).files, first);
        EXPECT_EQ(dragged.reads(DragUriList), 1);
        QCoreApplication::processEvents();
    }
}
