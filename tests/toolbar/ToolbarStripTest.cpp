// The strip widget: persistent drawing, frame lines and mouse positions in twips.
#include "toolbar/ToolbarStrip.h"
#include "platform/Twips.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

using kvtoolbar::StripLine;
using kvtoolbar::SysColor;
using kvtoolbar::ToolbarStrip;

// Draws a 4x4 red image at (2,3), so pixel (3,4) lies inside it and (10,10) outside; widening the
// strip must keep that content, and only Cls clears it back to transparent.
TEST(ToolbarStrip, DrawingLastsUntilClsAndSurvivesGrowing) {
    ToolbarStrip strip;
    strip.setWidth(300);
    strip.setHeight(300);
    QImage red(4, 4, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    strip.drawImage(2, 3, red);
    strip.setWidth(3000); // widening keeps what was drawn
    EXPECT_EQ(strip.canvas().pixelColor(3, 4), QColor(Qt::red));
    EXPECT_EQ(strip.canvas().pixelColor(10, 10).alpha(), 0);
    strip.Cls();
    EXPECT_EQ(strip.canvas().pixelColor(3, 4).alpha(), 0);
}

// The first element of the set is a template and is skipped, and the third has its flag false, so
// only the middle line should show; pixels 2, 4 and 6 are where x 30, 60 and 90 fall at 15 twips
// per pixel.
TEST(ToolbarStrip, PaintsVisibleLinesButNotTemplates) {
    ToolbarStrip strip;
    strip.setWidth(300);
    strip.setHeight(150);
    QVector<StripLine> lines(3);
    lines[0] = {30, 0, 150, SysColor::DarkShadow3D, true}; // template: never painted
    lines[1] = {60, 0, 150, SysColor::DarkShadow3D, true};
    lines[2] = {90, 0, 150, SysColor::DarkShadow3D, false};
    strip.addLineSet(&lines); // element 0 is a template
    const QImage shot = strip.grab().toImage();
    const QColor dark = kvtoolbar::sysColor(SysColor::DarkShadow3D);
    const QColor face = kvtoolbar::sysColor(SysColor::ButtonFace);
    // Without distinct colours the painted and unpainted checks below could not tell a line from
    // the background.
    ASSERT_NE(dark.rgb(), face.rgb());
    EXPECT_EQ(shot.pixelColor(4, 5).rgb(), dark.rgb());
    EXPECT_EQ(shot.pixelColor(2, 5).rgb(), face.rgb());
    EXPECT_EQ(shot.pixelColor(6, 5).rgb(), face.rgb());
}

// At 12 twips per pixel, a press at pixel (10,3) must reach the handler as (120,36), with the
// right button as 2 and Control as shift value 2.
TEST(ToolbarStrip, MouseEventsArriveInTwips) {
    platform::ScreenMetrics m;
    m.twipsPerPixelX = m.twipsPerPixelY = 12;
    platform::setScreenMetrics(m);
    ToolbarStrip strip;
    int button = 0, shift = 0;
    double x = 0, y = 0;
    strip.onMouseDown = [&](int b, int s, double px, double py) {
        button = b;
        shift = s;
        x = px;
        y = py;
    };
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 3), QPointF(10, 3), Qt::RightButton,
                      Qt::RightButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(&strip, &press);
    EXPECT_EQ(button, 2);
    EXPECT_EQ(shift, 2);
    EXPECT_DOUBLE_EQ(x, 120);
    EXPECT_DOUBLE_EQ(y, 36);
}
