// The toolbar's keyboard: Left and Right put the pointer on the
// neighbouring button (wrapping), Enter opens and closes, Esc closes, and
// the menu's keys and characters go to the menu window by their codes.
#include "tests/toolbar/MenuModeFixture.h"

#include "platform/InputCodes.h"

#include <QKeyEvent>

namespace key = platform::key;

class ToolbarKeyboard : public kvtest::MenuModeFixture {
  protected:
    static void press(QWidget &w, int qtKey, const QString &text = {}) {
        QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&w, &e);
    }
};

TEST_F(ToolbarKeyboard, ArrowsPutThePointerOnTheNeighbouringButtonAndWrap) {
    struct Case {
        int tpp, from;
        int16_t key;
        QPoint to; // the middle of the neighbour, screen pixels
    };
    // Buttons every 24 px, 23 px wide, the window from 6 px above the
    // screen 24 px down: middles at 11.5 + 24 (n - 1) px, rounded to even
    // halves, and 6 px down.
    for (const Case &c : {Case{15, 2, key::Left, {12, 6}}, Case{15, 1, key::Left, {84, 6}},
                          Case{15, 4, key::Right, {12, 6}}, Case{15, 2, key::Right, {60, 6}},
                          Case{12, 1, key::Left, {84, 6}}, Case{12, 3, key::Right, {84, 6}}}) {
        frmToolbar &tb = buildAt(c.tpp);
        open(tb, c.from);
        tb.Form_KeyDown(c.key, 0);
        EXPECT_EQ(Korvane2::CursorPos(), c.to) << c.tpp << " " << c.from << " " << c.key;
        // The tracking shows the neighbour's menu at its next tick.
        ASSERT_TRUE(tb.Timer2.fire());
        EXPECT_EQ(fake.m_tag, QString::number(c.to.x() / 24 + 1));
        tb.ResetMenu();
    }
}

TEST_F(ToolbarKeyboard, KeysWaitForTheActiveToolbarAndACurrentButton) {
    frmToolbar &tb = build();
    open(tb, 2);
    const QPoint before = Korvane2::CursorPos();
    activate(&fake.self); // the menu window has the focus
    for (const int16_t k : {key::Left, key::Right, key::Return})
        tb.Form_KeyDown(k, 0);
    EXPECT_EQ(Korvane2::CursorPos(), before);
    EXPECT_TRUE(tb.MenuMode);

    activate(&tb);
    tb.Form_KeyDown(key::Escape, 0);
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(fake.m_visible);
    // After Esc no button is current: the arrows and Enter do nothing.
    for (const int16_t k : {key::Left, key::Right, key::Return})
        tb.Form_KeyDown(k, 0);
    EXPECT_EQ(Korvane2::CursorPos(), before);
    EXPECT_FALSE(tb.MenuMode);
}

TEST_F(ToolbarKeyboard, EnterOpensTheButtonUnderThePointerAndClosesAgain) {
    frmToolbar &tb = build();
    pointAt(tb, 3);
    tb.picToolbar_MouseMove(0, 0, 0, 0); // hovering makes it current
    ASSERT_EQ(tb.CurButton, 3);
    press(tb, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(tb.MenuMode);
    EXPECT_TRUE(tb.IsButtonPressed(3));
    ASSERT_TRUE(tb.Timer2.fire());
    EXPECT_EQ(fake.m_tag, QStringLiteral("3"));
    press(tb, Qt::Key_Enter, QStringLiteral("\r"));
    EXPECT_FALSE(tb.MenuMode);
    EXPECT_FALSE(fake.m_visible);
    EXPECT_TRUE(fake.keyPresses.isEmpty());
}

TEST_F(ToolbarKeyboard, MenuKeysAndCharactersGoToTheOpenMenu) {
    frmToolbar &tb = build();
    open(tb, 2);
    struct Case {
        int qtKey;
        QString text;
        QList<int16_t> downs, presses; // what reaches the menu window
    };
    for (const Case &c : {
             Case{Qt::Key_F5, {}, {key::F5}, {}},
             Case{Qt::Key_Down, {}, {key::Down}, {}},
             Case{Qt::Key_Up, {}, {key::Up}, {}},
             Case{Qt::Key_PageUp, {}, {key::PageUp}, {}},
             Case{Qt::Key_PageDown, {}, {key::PageDown}, {}},
             Case{Qt::Key_Home, {}, {}, {}},
             Case{Qt::Key_End, {}, {}, {}},
             Case{Qt::Key_Space, QStringLiteral(" "), {}, {}},
             Case{Qt::Key_A, QStringLiteral("a"), {}, {97}},
             Case{Qt::Key_Exclam, QStringLiteral("!"), {}, {33}},
             Case{Qt::Key_AsciiTilde, QStringLiteral("~"), {}, {126}},
             Case{Qt::Key_Eacute, QStringLiteral("\u00e9"), {}, {}},
         }) {
        fake.keyDowns.clear();
        fake.keyPresses.clear();
        press(tb, c.qtKey, c.text);
        EXPECT_EQ(fake.keyDowns, c.downs) << c.qtKey;
        EXPECT_EQ(fake.keyPresses, c.presses) << c.qtKey;
        ASSERT_TRUE(fake.m_visible);
    }
}

TEST_F(ToolbarKeyboard, ArrowFromInsideTheMenuComesBackToTheToolbar) {
    frmToolbar &tb = build();
    open(tb, 2);
    // The menu window has the focus and hands Left back; the toolbar asks
    // to become active, which counts at once.
    kvtoolbar::resetZoneProbe();
    tb.CurButton = 0;
    int16_t left = key::Left;
    tb.ActivateKeyDown(left);
    EXPECT_EQ(tb.CurButton, 2);
    EXPECT_EQ(Korvane2::CursorPos(), QPoint(12, 6));

    // A tag that is no number leaves the key unanswered.
    fake.m_tag = QStringLiteral("x");
    const QPoint before = Korvane2::CursorPos();
    int16_t right = key::Right;
    tb.ActivateKeyDown(right);
    EXPECT_EQ(Korvane2::CursorPos(), before);
}
