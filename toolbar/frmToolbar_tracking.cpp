// Menu mode: a press on a menu button opens its menu, the open menu follows
// the pointer along the buttons, a release over the menu hands the click to
// it, a second click on the button closes it, and the hover tip of a button
// whose menu opened comes and goes on its deadlines.
//
// The tracking timer runs only while there is something to follow: menu
// mode, an open menu, a pending tip deadline or an item drag. Each tick asks
// the X server for the pointer and its buttons alone; which of our windows
// lies under it is known from their geometry.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_text.h"
#include "app/MenuRecord.h"
#include "app/MinimizePort.h"
#include "app/frmHelp.h"
#include "platform/InputCodes.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/MenuWindowPort.h"
#include "toolbar/frmMinimize.h"

#include <utility>

using platform::pxToTwipsX;
using platform::pxToTwipsY;
using platform::skipOnError;
using platform::twipsToPxX;
using platform::twipsToPxY;

namespace {

// The tip shows a title as it stands: it gives "&" no meaning.
QString tipText(const QStringList &titles, int n) { return titles.value(n); }

/// The button number the menu window's tag holds; 0 for none or no number.
int menuTagNumber() { return kvtoolbar::menuWindow().tag().toInt(); }

using Korvane2::isTipWindow;

} // namespace

void frmToolbar::connectTracking() {
    Timer2.onTimer = [this] { Timer2_Timer(); };
    // The separator gaps are grips for moving the toolbar: a press on one
    // goes to the gap's handlers, which keep the moves and the release.
    picToolbar->onMouseDown = [this](int button, int shift, double x, double y) {
        // A click makes the toolbar the active window, as a click on any
        // window does; its menu mode relies on that.
        platform::requestActivation(this);
        m_sepGrab = SeparatorAt(x);
        if (m_sepGrab) {
            lblSep_MouseDown(int16_t(m_sepGrab), int16_t(button), int16_t(shift),
                             float(x - lblSep[m_sepGrab].Left), float(y));
            return;
        }
        picToolbar_MouseDown(int16_t(button), int16_t(shift), float(x), float(y));
        // Just before a press on the button whose menu is open, the pointer
        // stood there with no button held, as a move there arms the close:
        // the release closes the menu. The move itself may never come, as
        // the toolkit passes over a move to the place it saw last, and the
        // moves it takes late come as one.
        if (kvtoolbar::menuWindow().visible() && CurButton == menuTagNumber()) {
            CloseArmed = kv::True;
            CloseArmedButton = CurButton;
        }
    };
    picToolbar->onMouseMove = [this](int button, int shift, double x, double y) {
        const int sep = button ? m_sepGrab : SeparatorAt(x);
        if (sep)
            lblSep_MouseMove(int16_t(sep), int16_t(button), int16_t(shift), float(x - lblSep[sep].Left),
                             float(y));
        else
            picToolbar_MouseMove(int16_t(button), int16_t(shift), float(x), float(y));
    };
    picToolbar->onMouseUp = [this](int button, int shift, double x, double y) {
        const int sep = std::exchange(m_sepGrab, 0);
        if (sep)
            lblSep_MouseUp(int16_t(sep), int16_t(button), int16_t(shift), float(x - lblSep[sep].Left),
                           float(y));
        else
            picToolbar_MouseUp(int16_t(button), int16_t(shift), float(x), float(y));
    };
    // The second click of a double click on a button presses it again.
    picToolbar->onDoubleClick = [this](int, int, double x, double) {
        if (ButtonAt(x))
            picToolbar_MouseDown(platform::button::Left, 0, 1, 1);
    };

    picSingleButton->onMouseDown = [this](int button, int shift, double x, double y) {
        platform::requestActivation(this);
        picSingleButton_MouseDown(int16_t(button), int16_t(shift), float(x), float(y));
    };
    picSingleButton->onMouseMove = [this](int button, int shift, double x, double y) {
        picSingleButton_MouseMove(int16_t(button), int16_t(shift), float(x), float(y));
    };
    picSingleButton->onMouseUp = [this](int button, int shift, double x, double y) {
        picSingleButton_MouseUp(int16_t(button), int16_t(shift), float(x), float(y));
    };
    picSingleButton->onDoubleClick = [this](int, int, double, double) { picSingleButton_DblClick(); };

    // The pointer's coming onto the single buttons is a move there, so that
    // a button left and come back to is the button under the pointer again,
    // with its tip. During an item drag the tracking timer follows the
    // pointer instead. (A press on a menu button reads the pointer itself.)
    picSingleButton->onEnter = [this](int button, int shift, double x, double y) {
        if (!kv::G().ItemDragActive)
            picSingleButton_MouseMove(int16_t(button), int16_t(shift), float(x), float(y));
    };
}

void frmToolbar::GetCurButton() {
    kv::Globals &g = kv::G();
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
    const int16_t previous = CurButton;
    CurButton = 0;
    CursorPoint = platform::inLayout(Korvane2::CursorPos());
    const ZoneWindow under = WindowAt(CursorPoint);
    const double pointerX = pxToTwipsX(CursorPoint.x());
    const double x = pointerX - Left();
    const double y = pxToTwipsY(CursorPoint.y());

    CurButton = int16_t(ButtonAt(x));
    const QWidget *active = kvtoolbar::activeWindow();
    if (CurButton == 0 && active && (active == this || active == menu.window())) {
        if (pointerX < Left())
            CurButton = 1;
        else if (pointerX > Left() + picToolbar->Width())
            CurButton = MenuButtonCount;
    }
    if (CurButton == 0 &&
        (under == ZoneWindow::MenuStrip || under == ZoneWindow::Toolbar || under == ZoneWindow::SingleStrip))
        CurButton = previous;
    if (y > Top() + Height() + 2 * platform::screenMetrics().twipsPerPixelY)
        CurButton = 0;
    if (g.DragOverToolbar)
        g.ToolbarMouseHeld = kv::False;
    if (under == ZoneWindow::MenuWindow && (g.ToolbarMouseHeld || g.ItemDragActive))
        skipOnError([&] { menu.mouseMove(float(y - menu.top() - 50)); });
    if (menu.visible() && CurButton == 0) {
        if (under == ZoneWindow::MenuWindow && kvtoolbar::activeWindow() != menu.window())
            skipOnError([&] { menu.setFocus(); });
        CurButton = int16_t(menuTagNumber());
    }
}

int16_t frmToolbar::dragCurButton() const { return CurButton; }

void frmToolbar::ShowToolbarPopup() {
    skipOnError([] { Korvane2::ShowToolTip(QString()); });
    // A later click on the button whose menu was open opens it again.
    CloseArmed = kv::False;
    CloseArmedButton = 0;
    const QPoint at = platform::inLayout(Korvane2::CursorPos());
    if (kv::MinimizePort *popup = kv::minimizePort())
        popup->ShowPopupMenu(this, pxToTwipsX(at.x()) - Left(), pxToTwipsY(at.y()) - ToolbarHomeTop);
}

void frmToolbar::picToolbar_MouseDown(int16_t Button, int16_t, float, float) {
    GetCurButton();
    if (Button != 1)
        return;
    PressButton(CurButton);
    MenuMode = kv::True;
    // The menu itself opens at the next tick.
    if (!Timer2.Enabled())
        Timer2.setEnabled(true);
}

void frmToolbar::picToolbar_MouseMove(int16_t Button, int16_t Shift, float X, float Y) {
    kv::Globals &g = kv::G();
    if (cursor().shape() != Qt::ArrowCursor && !g.ItemDragActive)
        unsetCursor();
    const bool held = Button != 0;
    if (held && !g.ToolbarMouseHeld)
        skipOnError([] { Korvane2::ShowToolTip(QString()); });
    g.ToolbarMouseHeld = held ? kv::True : kv::False;
    const int16_t previous = CurButton;
    GetCurButton();
    if (held && CloseArmedButton != CurButton) {
        CloseArmed = kv::False;
        CloseArmedButton = 0;
    }
    if (!held && kvtoolbar::menuWindow().visible()) {
        CloseArmedButton = CurButton;
        CloseArmed = kv::True;
    }
    if (CurButton != previous && !MenuMode)
        skipOnError([&] { Korvane2::ShowToolTip(tipText(ButtonTitles, CurButton)); });
    if (Timer1.Interval() != 100)
        Timer1.setInterval(100);
    if (MenuMode)
        picToolbar_MouseDown(1, Shift, X, Y);
}

void frmToolbar::picToolbar_MouseUp(int16_t Button, int16_t Shift, float, float) {
    kv::Globals &g = kv::G();
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
    g.ToolbarMouseHeld = kv::False;
    if (Button == platform::button::Left && g.ItemDragActive) {
        skipOnError([&] { platform::form<frmMinimize>().EndItemDrag(Shift); });
        return;
    }
    CursorPoint = platform::inLayout(Korvane2::CursorPos());
    const ZoneWindow under = WindowAt(CursorPoint);

    if (under == ZoneWindow::MenuWindow) {
        // A press on a button dragged into its menu: the release counts
        // only once the menu has been up for half a second.
        if (MonotonicSeconds() <= ReleaseTime)
            return;
        const double x = pxToTwipsX(CursorPoint.x()) - menu.left();
        const double y = pxToTwipsY(CursorPoint.y()) - menu.top() - 50;
        skipOnError([&] { menu.mouseUp(Button, Shift, float(x), float(y)); });
        return;
    }
    GetCurButton();
    if (CloseArmed && CloseArmedButton == CurButton) {
        // The second click on the button of the open menu.
        ResetMenu();
        return;
    }
    CloseArmed = kv::True;
    CloseArmedButton = CurButton;

    if (Button == 2) {
        if (CurButton >= 2) {
            LastMenuKey = QStringLiteral("F") + QString::number(CurButton);
            g.ContextKey = QStringLiteral("B") + QString::number(CurButton);
            g.ContextRecord = 1;
            g.ContextFileName.clear();
            g.ContextTitle.clear();
            g.ContextFileExe.clear();
            g.ContextFile = CurButton < lblButton.size() ? lblButton[CurButton].Tag : QString();
            if (g.ContextFile.isEmpty())
                return;
            if (const auto record = kv::readRecord(g.ContextFile, 1)) {
                g.ContextFileName = record->FileName.trimmed();
                g.ContextTitle = record->FileTitle.trimmed();
                g.ContextFileExe = record->FileExe.trimmed();
            }
        } else if (CurButton == 1) {
            g.ContextKey = LastMenuKey = QStringLiteral("B1");
            g.ContextRecord = 0;
            g.ContextFile.clear();
            g.ContextTitle.clear();
            g.ContextFileName.clear();
            g.ContextFileExe.clear();
        }
        ResetMenu();
        // The button's pop-up menu, filled for the context item, at the pointer.
        skipOnError([&] {
            if (kv::MinimizePort *popup = kv::minimizePort()) {
                popup->DoButtonMenu();
                ShowToolbarPopup();
            }
        });
        return;
    }
    if (Button == 1) {
        // The open menu's button stays pressed and its menu stays open.
        const int keep = menu.visible() ? menuTagNumber() : 0;
        for (int i = 1; i <= MenuButtonCount; ++i)
            if (i != keep)
                SetButtonLook(i, false);
    }
}

void frmToolbar::Timer2_Timer() {
    kv::Globals &g = kv::G();
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();

    auto raiseFrom2 = [this] {
        for (int i = 2; i <= MenuButtonCount; ++i)
            SetButtonLook(i, false);
    };

    // A press made before the pointer moved on may not have reached the
    // program yet: it acts on what stood under it then (an item of the open
    // menu picked up or clicked), so the tick lets it come first and follows
    // the pointer at the next one.
    if (kvtoolbar::pressOnItsWay())
        return;

    if (g.ItemDragActive) {
        // Menus spring open under a dragged item; the main menu takes none.
        GetCurButton();
        const ZoneWindow under = WindowAt(platform::inLayout(Korvane2::CursorPos()));
        if (under == ZoneWindow::MenuStrip) {
            if (CurButton >= 2) {
                if (!IsButtonPressed(CurButton))
                    picToolbar_MouseDown(1, 0, 0, 0);
                ShowMenu(CurButton);
            } else if (CurButton == 1) {
                skipOnError([&] { menu.hide(); });
                raiseFrom2();
            }
        } else if (under == ZoneWindow::SingleStrip) {
            if (menu.visible()) {
                skipOnError([&] { menu.hide(); });
                raiseFrom2();
            }
            // The strip sees no moves while the drag holds the pointer: its
            // hit test and tip follow from here.
            const QPoint at = platform::inLayout(Korvane2::CursorPos());
            skipOnError([&] {
                picSingleButton_MouseMove(platform::button::Left, 0,
                                          float(pxToTwipsX(at.x()) - Left() - picSingleButton->Left()),
                                          float(pxToTwipsY(at.y()) - Top() - picSingleButton->Top()));
            });
        }
        return;
    }

    const double now = MonotonicSeconds();
    if (TipHideTime > 0 && now > TipHideTime) {
        skipOnError([] { Korvane2::ShowToolTip(QString()); });
        TipHideTime = 0;
    }
    if (TipShowTime > 0 && now > TipShowTime) {
        if (WindowAt(platform::inLayout(Korvane2::CursorPos())) == ZoneWindow::MenuStrip &&
            !g.ToolbarMouseHeld) {
            skipOnError([&] { Korvane2::ShowToolTip(tipText(ButtonTitles, CurButton)); });
            TipHideTime = now + 1.5;
        } else {
            TipHideTime = 0;
        }
        TipShowTime = 0;
    }
    if (menu.visible()) {
        const QWidget *active = kvtoolbar::activeWindow();
        if (active != this && active != menu.window() && !isTipWindow(active)) {
            // Another program became active: the menu closes.
            MenuMode = kv::True;
            ResetMenu();
            Timer1.setEnabled(true);
            return;
        }
        if (!MenuMode)
            MenuMode = kv::True;
    }
    if (!MenuMode) {
        // Nothing left to follow: the timer rests until the next press.
        if (TipShowTime == 0 && TipHideTime == 0)
            Timer2.setEnabled(false);
        return;
    }
    GetCurButton();
    if (g.DragOverToolbar && CurButton == 1)
        return;
    if (CurButton <= 0) {
        if (menu.visible()) {
            const int shown = menuTagNumber();
            for (int n = 1; n <= MenuButtonCount; ++n) {
                if (IsButtonPressed(n) && n != shown) {
                    ShowMenu(int16_t(n));
                    break;
                }
            }
        } else {
            ResetMenu();
        }
        return;
    }
    if (!IsButtonPressed(CurButton))
        picToolbar_MouseDown(1, 0, 0, 0);
    ShowMenu(CurButton);
}
