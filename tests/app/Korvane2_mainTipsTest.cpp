// The hover tip's placement and the tip dialog's check box.
#include "app/Globals.h"
#include "app/Options.h"
#include "app/frmHelp.h"
#include "app/frmTip.h"
#include "platform/FormRegistry.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct CursorAt {
    explicit CursorAt(QPoint p) { Korvane2::setCursorPosForTest(p); }
    ~CursorAt() { Korvane2::setCursorPosForTest(std::nullopt); }
};

} // namespace

TEST(HoverTip, StandsBelowThePointerAndInsideTheRightEdge) {
    platform::ScreenMetrics m;
    m.screenWidthPx = 800;
    platform::setScreenMetrics(m);
    {
        CursorAt pointer({100, 50});
        Korvane2::ShowToolTip(QStringLiteral("Programs"));
        const frmHelp &tip = platform::form<frmHelp>();
        EXPECT_TRUE(tip.isVisible());
        EXPECT_EQ(tip.geometry().topLeft(), QPoint(98, 68));
        EXPECT_EQ(tip.Label1->text(), QStringLiteral(" Programs "));
        EXPECT_EQ(tip.width(), tip.Label1->width() + 4);
    }
    {
        CursorAt pointer({795, 50});
        Korvane2::ShowToolTip(QStringLiteral("A tip near the right edge"));
        const frmHelp &tip = platform::form<frmHelp>();
        // 50 twips (3 to 4 px at 15 twips per pixel) inside the edge.
        const int right = tip.geometry().x() + tip.geometry().width();
        EXPECT_GE(right, 800 - 4);
        EXPECT_LE(right, 800 - 3);
    }
}

TEST(HoverTip, EmptyTextHidesAndPointerOnTheTipHidesIt) {
    Korvane2::ShowToolTip(QString());
    EXPECT_FALSE(platform::isLoaded<frmHelp>()); // nothing shown, nothing loaded

    CursorAt pointer({10, 10});
    Korvane2::ShowToolTip(QStringLiteral("Tip"));
    frmHelp &tip = platform::form<frmHelp>();
    ASSERT_TRUE(tip.isVisible());
    // The tip takes no pointer input: a press where it stands reaches the
    // window under it. A move over it, in a window of the program under it,
    // hides it; a move beside it does not.
    EXPECT_TRUE(tip.windowFlags().testFlag(Qt::WindowTransparentForInput));
    QWidget under;
    const auto moveTo = [&](QPoint global) {
        QMouseEvent move(QEvent::MouseMove, QPointF(global), QPointF(global), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&under, &move);
    };
    moveTo(tip.frameGeometry().topLeft() - QPoint(1, 1));
    EXPECT_TRUE(tip.isVisible());
    moveTo(tip.frameGeometry().center());
    EXPECT_FALSE(tip.isVisible());

    Korvane2::ShowToolTip(QStringLiteral("Tip"));
    ASSERT_TRUE(tip.isVisible());
    Korvane2::ShowToolTip(QString());
    EXPECT_FALSE(tip.isVisible());
}

TEST(HoverTip, ATitleShowsAsItStands) {
    // Titles come from menu files and drops: "&" and markup are text. A
    // title read as markup would shrink to its one visible letter.
    CursorAt pointer({10, 10});
    const auto widthOf = [](const QString &title) {
        Korvane2::ShowToolTip(title);
        return platform::form<frmHelp>().Label1->width();
    };
    const int plain = widthOf(QStringLiteral("<b>x</b>"));
    EXPECT_GT(plain, 2 * widthOf(QStringLiteral("x")));
    // Read as a mnemonic, "&&" would show as one "&".
    EXPECT_GT(widthOf(QStringLiteral("A&&B")), widthOf(QStringLiteral("A&B")));
    EXPECT_TRUE(Korvane2::tipShown());
    Korvane2::hideTip();
    EXPECT_FALSE(Korvane2::tipShown());
    EXPECT_TRUE(Korvane2::isTipWindow(Korvane2::loadedTip()));
    EXPECT_FALSE(Korvane2::isTipWindow(nullptr));
}

TEST(TipDialog, OkStoresTheCheckBoxInItsOptionPosition) {
    enum How { Click, Esc, Enter };
    struct Case {
        const char *name;
        bool ticked;
        int fieldNum;
        How how;
        QString options;
    };
    const QString none(32, u'0');
    const QString pos6 = QString(5, u'0') + u'1' + QString(26, u'0');
    const Case cases[] = {
        {"ticked, OK", true, 6, Click, pos6},     {"ticked, Esc", true, 6, Esc, pos6},
        {"ticked, Enter", true, 6, Enter, pos6},  {"unticked clears", false, 6, Click, none},
        {"stored nowhere", true, 0, Click, none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kv::G().OptionString = c.ticked ? none : pos6;
        if (c.fieldNum == 0)
            kv::G().OptionString = none;
        frmTip &tip = platform::form<frmTip>();
        EXPECT_FALSE(tip.Check1->isChecked()); // every use starts unticked
        tip.lblTitle->setText(QStringLiteral("Title"));
        tip.lblTip->setText(QStringLiteral("Text"));
        tip.FieldNum = int16_t(c.fieldNum);
        QTimer::singleShot(0, [&] {
            frmTip &shown = platform::form<frmTip>();
            EXPECT_TRUE(shown.isVisible());
            shown.Check1->setChecked(c.ticked);
            if (c.how == Click) {
                shown.cmdOK->click();
            } else {
                QKeyEvent key(QEvent::KeyPress, c.how == Esc ? Qt::Key_Escape : Qt::Key_Return,
                              Qt::NoModifier);
                QCoreApplication::sendEvent(&shown, &key);
            }
        });
        tip.ShowModal(); // returns once OK has ended the dialog
        EXPECT_EQ(kv::G().OptionString, c.options);
        EXPECT_FALSE(platform::isLoaded<frmTip>());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Alt+D and Enter typed in one go, faster than the toolkit animates a
// button's letter: the tick counts. Twice Alt+D takes it off again.
TEST(TipDialog, ItsLetterTicksTheBoxAtOnce) {
    const struct {
        const char *name;
        int presses;
        QString options;
    } cases[] = {
        {"Alt+D, Enter", 1, QString(6, u'0') + u'1' + QString(25, u'0')},
        {"Alt+D twice, Enter", 2, QString(32, u'0')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        kv::G().OptionString = QString(32, u'0');
        frmTip &tip = platform::form<frmTip>();
        tip.FieldNum = 7;
        bool active = false;
        QTimer::singleShot(0, [&] {
            frmTip &shown = platform::form<frmTip>();
            shown.activateWindow();
            QCoreApplication::processEvents();
            active = QApplication::activeWindow() == &shown;
            // No event runs between the keys.
            QWindow *window = shown.windowHandle();
            for (int i = 0; i < c.presses; ++i) {
                QTest::simulateEvent(window, true, Qt::Key_Alt, Qt::NoModifier, QString(), false);
                QTest::simulateEvent(window, true, Qt::Key_D, Qt::AltModifier, QString(), false);
                QTest::simulateEvent(window, false, Qt::Key_D, Qt::AltModifier, QString(), false);
                QTest::simulateEvent(window, false, Qt::Key_Alt, Qt::AltModifier, QString(), false);
            }
            QTest::simulateEvent(window, true, Qt::Key_Return, Qt::NoModifier, QString(), false);
            // A tip not ended by its keys is ended here, so the test goes on.
            if (platform::isLoaded<frmTip>())
                platform::form<frmTip>().cmdOK_Click();
        });
        tip.ShowModal();
        EXPECT_TRUE(active);
        EXPECT_EQ(kv::G().OptionString, c.options);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(TipDialog, AMinimisedTipComesBackAndOkStillEndsIt) {
    kv::G().OptionString = QString(32, u'0');
    frmTip &tip = platform::form<frmTip>();
    tip.FieldNum = 5;
    bool restored = false;
    QTimer::singleShot(0, [&] {
        frmTip &shown = platform::form<frmTip>();
        // What the window manager's own minimise button does; the tip has no
        // taskbar entry, so it must come back.
        shown.showMinimized();
        QTimer::singleShot(0, [&] {
            frmTip &again = platform::form<frmTip>();
            restored = again.isVisible() && !again.isMinimized();
            again.Check1->setChecked(true);
            again.cmdOK->click();
        });
    });
    tip.ShowModal();
    EXPECT_TRUE(restored);
    EXPECT_EQ(kv::G().OptionString, QString(4, u'0') + u'1' + QString(27, u'0'));
    EXPECT_FALSE(platform::isLoaded<frmTip>());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TipDialog, ItsTextIsShownWholeAboveTheCheckBoxAndOk) {
    const struct {
        const char *what;
        QString text;
        bool designedSize;
    } cases[] = {
        {"a short text", QStringLiteral("Text"), true},
        {"a text longer than the panel",
         QStringLiteral("Use icons from other files for the toolbar buttons. ").repeated(12) + "\n\nLast line.",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        kv::G().OptionString = QString(32, u'0');
        frmTip &tip = platform::form<frmTip>();
        tip.lblTitle->setText(QStringLiteral("Title"));
        tip.lblTip->setText(c.text);
        QTimer::singleShot(0, [&] {
            frmTip &shown = platform::form<frmTip>();
            const QRect text = shown.lblTip->geometry(), panel = shown.Picture1->geometry();
            EXPECT_GE(text.height(), shown.lblTip->heightForWidth(text.width()));
            // The text ends inside the panel with room below it.
            EXPECT_LT(text.bottom() + platform::twipsToPxY(100), panel.height());
            for (const QWidget *below : {static_cast<QWidget *>(shown.Check1), static_cast<QWidget *>(shown.cmdOK)}) {
                EXPECT_GT(below->y(), panel.bottom());
                EXPECT_LT(below->geometry().bottom(), shown.height());
            }
            EXPECT_EQ(shown.height() == platform::twipsToPxY(3345), c.designedSize) << shown.height();
            shown.cmdOK->click();
        });
        tip.ShowModal();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
