#pragma once
// The toolbar's menu mode under test: a menu window that records what the
// toolbar asks of it and gives the menus it builds the width a test
// chooses, an injected clock, pointer and active window.

#include "app/MinimizePort.h"
#include "app/frmHelp.h"
#include "platform/InputState.h"
#include "tests/toolbar/ToolbarFixture.h"
#include "toolbar/MenuWindowPort.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace kvtest {

class FakeMenu final : public kvtoolbar::MenuWindowPort {
  public:
    QString m_tag = QStringLiteral("0");
    bool m_visible = false, focusTimer = false;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    double builtWidth = 3000; // the width ShowMenu gives a menu
    QStringList shown;        // "key|file" per showMenu
    int resets = 0, focuses = 0;
    QList<float> moves;
    struct Up {
        int16_t button, shift;
        float x, y;
    };
    QList<Up> ups;
    QList<int16_t> keyPresses, keyDowns;
    QList<int16_t> drags;      // the shift of each item drop on the menu
    bool itemDropTaken = true; // an item dropped now would land (the main menu takes none)
    QWidget self;              // stands for the window when the test makes it active

    /// Back to a hidden, empty window.
    void reset() {
        m_tag = QStringLiteral("0");
        m_visible = focusTimer = false;
        m_left = m_top = m_width = m_height = 0;
        builtWidth = 3000;
        shown.clear();
        resets = focuses = 0;
        moves.clear();
        ups.clear();
        keyPresses.clear();
        keyDowns.clear();
        drags.clear();
        itemDropTaken = true;
    }

    QString tag() override { return m_tag; }
    void setTag(const QString &t) override { m_tag = t; }
    bool visible() override { return m_visible; }
    double left() override { return m_left; }
    double top() override { return m_top; }
    double width() override { return m_width; }
    double height() override { return m_height; }
    void move(double l, double t) override {
        m_left = l;
        m_top = t;
    }
    void showMenu(const QString &key, const QString &file) override {
        shown << key + u'|' + file;
        m_width = builtWidth;
        m_height = 3000;
    }
    void resetQMenu() override {
        ++resets;
        m_visible = false;
    }
    void showNoActivate() override { m_visible = true; }
    void hide() override { m_visible = false; }
    void setFocus() override { ++focuses; }
    void setFocusTimer(bool on) override { focusTimer = on; }
    void mouseMove(float y) override { moves << y; }
    void mouseUp(int16_t b, int16_t s, float x, float y) override { ups << Up{b, s, x, y}; }
    void keyPress(int16_t k) override { keyPresses << k; }
    void keyDown(int16_t k) override { keyDowns << k; }
    void itemDrag(int16_t shift) override { drags << shift; }
    bool takesItemDrop() override { return m_tag != QLatin1String("1") && itemDropTaken; }
    const QWidget *window() override { return &self; }
};

/// The popup side of the minimize window: records the fill and the show.
struct PopupDouble : kv::MinimizePort {
    QStringList calls;
    void DoButtonMenu() override { calls << QStringLiteral("fill ") + kv::G().ContextKey; }
    void ShowPopupMenu(QWidget *, double x, double y) override {
        calls << QStringLiteral("show %1 %2").arg(x).arg(y);
    }
};

/// A toolbar built from menu files, with a recording menu window, a clock,
/// a pointer and an active window of the test's choosing.
class MenuModeFixture : public ToolbarFixture {
  protected:
    MenuModeFixture() {
        kvtoolbar::setMenuWindow(&fake);
        platform::setMonotonicClockForTest([this] { return now; });
    }
    ~MenuModeFixture() override {
        kvtoolbar::setMenuWindow(nullptr);
        platform::setMonotonicClockForTest({});
        kvtoolbar::resetZoneProbe();
        Korvane2::setCursorPosForTest(std::nullopt);
    }

    /// Builds a toolbar of the main button and `count` menu buttons and
    /// makes it the active window.
    frmToolbar &build(int count = 3) {
        for (int i = 1; i <= count; ++i)
            menu(QStringLiteral("BMENU%1.MNU").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("T&%1").arg(i),
                 QString());
        frmToolbar &tb = toolbar();
        activate(&tb);
        return tb;
    }
    /// Starts over at a screen scale: no menus or forms, an empty menu
    /// window, then build().
    frmToolbar &buildAt(int twipsPerPixel) {
        platform::ScreenMetrics m;
        m.twipsPerPixelX = m.twipsPerPixelY = twipsPerPixel;
        platform::setScreenMetrics(m);
        clearMenus();
        platform::unloadAllForms();
        fake.reset();
        return build();
    }
    /// The pointer over the middle of button n.
    void pointAt(frmToolbar &tb, int n) {
        const auto &c = tb.lblButton[n];
        pointTo({platform::twipsToPxX(tb.Left() + c.Left + c.Width / 2),
                 platform::twipsToPxY(tb.Top() + tb.Height() / 2)});
    }
    static void activate(QWidget *w) {
        kvtoolbar::zoneProbe().activeWindow = [w] { return w; };
    }
    static void pointTo(QPoint p) { Korvane2::setCursorPosForTest(p); }
    static void click(frmToolbar &tb, int16_t button = 1) {
        tb.picToolbar_MouseDown(button, 0, 0, 0);
        tb.picToolbar_MouseUp(button, 0, 0, 0);
    }
    /// Opens button n's menu as a click and the next tick do.
    void open(frmToolbar &tb, int n) {
        pointAt(tb, n);
        click(tb);
        ASSERT_TRUE(tb.Timer2.fire());
        ASSERT_TRUE(fake.m_visible);
        ASSERT_EQ(fake.m_tag, QString::number(n));
    }

    FakeMenu fake;
    double now = 100.0;
};

} // namespace kvtest
