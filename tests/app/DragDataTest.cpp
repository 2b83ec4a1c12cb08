// One read of a drag's data for the whole drag, whichever of the program's
// widgets and windows it crosses; a drag that ends (dropped, released or
// cancelled over a window, or gone off the program's windows) leaves
// nothing for the next one, even when the next one's data comes in the same
// object, as the toolkit hands over every drag from another program.
#include "app/DropData.h"
#include "app/Pointer.h"
#include "tests/support/DropMime.h"

#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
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
    ~DragData() override { Korvane2::setCursorPosForTest(std::nullopt); }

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
