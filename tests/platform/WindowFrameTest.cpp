// A window's outer size kept from the frame the window manager draws, and
// the frame a fixed window asks for.
#include "platform/WindowFrame.h"

#include "platform/Twips.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using platform::FrameExtents;
using platform::OuterFrame;
namespace mwm = platform::mwm;

TEST(WindowFrame, FixedWindowsAskForNoResizeAndNoMaximise) {
    struct Case {
        OuterFrame::Kind kind;
        bool minimise, close;
    } cases[] = {{OuterFrame::FixedDialog, false, true},
                 {OuterFrame::FixedWithMinimise, true, true},
                 {OuterFrame::FixedNoControlBox, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        const quint32 functions = OuterFrame::functionsFor(c.kind);
        const quint32 decorations = OuterFrame::decorationsFor(c.kind);
        EXPECT_EQ(bool(functions & mwm::FuncClose), c.close);
        EXPECT_EQ(bool(decorations & mwm::DecorMenu), c.close); // the control box
        EXPECT_TRUE(functions & mwm::FuncMove);
        EXPECT_FALSE(functions & (mwm::FuncResize | mwm::FuncMaximize));
        EXPECT_FALSE(decorations & (mwm::DecorResizeH | mwm::DecorMaximize));
        EXPECT_TRUE(decorations & mwm::DecorTitle);
        EXPECT_EQ(bool(functions & mwm::FuncMinimize), c.minimise);
        EXPECT_EQ(bool(decorations & mwm::DecorMinimize), c.minimise);
    }
    EXPECT_TRUE(OuterFrame::functionsFor(OuterFrame::Sizable) & mwm::FuncResize);
}

TEST(WindowFrame, TheClientFollowsTheFrameTheWindowManagerReports) {
    QWidget window;
    auto *frame = new OuterFrame(&window, OuterFrame::FixedDialog);
    frame->setOuterSize(QSize(405, 200));
    const FrameExtents usual = platform::usualFrameExtents();
    EXPECT_EQ(window.size(), QSize(405 - usual.left - usual.right, 200 - usual.top - usual.bottom));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(frame->frameReported());

    // A 1-px border and a 19-px caption; then a theme with a thick border.
    for (const FrameExtents &reported : {FrameExtents{1, 1, 20, 1}, FrameExtents{4, 4, 24, 4}}) {
        frame->onFrameReported(reported);
        EXPECT_EQ(window.size(),
                  QSize(405 - reported.left - reported.right, 200 - reported.top - reported.bottom));
        EXPECT_EQ(window.minimumSize(), window.size());
        EXPECT_EQ(frame->outerSize(), QSize(405, 200));
    }
    EXPECT_TRUE(frame->frameReported());
}

TEST(WindowFrame, ASizableWindowKeepsTheSizeTheUserGaveIt) {
    QWidget window;
    auto *frame = new OuterFrame(&window, OuterFrame::Sizable);
    frame->setOuterSize(QSize(536, 420));
    EXPECT_LT(window.minimumSize().width(), window.maximumSize().width());
    frame->onFrameReported({1, 1, 20, 5});
    EXPECT_EQ(window.size(), QSize(534, 395)); // untouched: the outer size is kept
    window.resize(600, 500);                   // the user drags the border
    frame->onFrameReported({2, 2, 22, 6});
    EXPECT_EQ(window.size(), QSize(600, 500));
    EXPECT_EQ(frame->outerSize(), QSize(604, 528));
}

TEST(WindowFrame, ADialogWithoutMinimiseButtonComesBackWhenMinimised) {
    struct Case {
        OuterFrame::Kind kind;
        bool comesBack;
    } cases[] = {{OuterFrame::FixedDialog, true},
                 {OuterFrame::FixedNoControlBox, true},
                 {OuterFrame::FixedWithMinimise, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.kind));
        QWidget window;
        auto *frame = new OuterFrame(&window, c.kind);
        frame->setOuterSize(QSize(300, 200));
        window.show();
        window.showMinimized(); // what the window manager's own button does
        ASSERT_TRUE(window.isMinimized());
        QApplication::processEvents();
        EXPECT_EQ(window.isMinimized(), !c.comesBack);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST(WindowFrame, AFrameReportedWhileMinimisedSizesTheWindowOnceItIsNormalAgain) {
    // Placing a minimised window takes it out of the minimised state on
    // X11: a window manager that frames the window anew while it stands in
    // the taskbar must not bring it back. Twice, as a window is minimised
    // after each search.
    QWidget window;
    auto *frame = new OuterFrame(&window, OuterFrame::FixedWithMinimise);
    frame->setOuterSize(QSize(405, 200));
    window.show();
    for (const FrameExtents &reported : {FrameExtents{4, 4, 24, 4}, FrameExtents{1, 1, 20, 1}}) {
        const QSize before = window.size();
        window.showMinimized();
        frame->onFrameReported(FrameExtents{0, 0, 0, 0}); // let go,
        frame->onFrameReported(reported);                 // and framed again
        QApplication::processEvents();
        EXPECT_TRUE(window.isMinimized());
        EXPECT_EQ(window.size(), before);
        window.showNormal();
        QApplication::processEvents();
        EXPECT_EQ(window.size(),
                  QSize(405 - reported.left - reported.right, 200 - reported.top - reported.bottom));
        EXPECT_EQ(frame->outerSize(), QSize(405, 200));
    }
}
