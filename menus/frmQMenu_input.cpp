// Following the pointer and the keys: the highlight under the pointer,
// the arrow and page keys, the letter search, Enter, the input the
// toolbar hands on while a menu is open, and the focus timer.
#include "menus/frmQMenu.h"

#include "app/Globals.h"
#include "app/Pointer.h"
#include "platform/InputCodes.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "platform/UiServices.h"

#include <QApplication>

using platform::skipOnError;
namespace key = platform::key;

namespace {

// Bands are compared in single precision, as the layout holds them.
float single(double v) { return float(v); }

} // namespace

void frmQMenu::plainCaption(int i) {
    if (i >= 1 && i < Lbl.size())
        Lbl[i].ForeColor = QPalette::ButtonText;
}

void frmQMenu::unhighlight() {
    plainCaption(HighlightedItem);
    HighlightedItem = 0;
    Shape1.Visible = false;
    HideBox();
    update();
}

void frmQMenu::pageStep(int arrow) { LblButton_MouseUp(arrow, 1, 0, 1, 1); }

int frmQMenu::itemAtY(double Y) const {
    const float y = single(Y);
    const int ty = platform::screenMetrics().twipsPerPixelY;
    for (int i = PageFirstItem; i <= PageLastItem && i < Lbl.size(); ++i) {
        if (i < 1)
            continue;
        if (single(Lbl[i].Top - ItemGap + ty) <= y && y <= single(Lbl[i].Top + Lbl[i].Height))
            return i;
    }
    return 0;
}

void frmQMenu::Form_MouseMove(int16_t Button, int16_t Shift, float X, float Y) {
    if (MenuBuilding) {
        // The build lets events run (its boxes, the icons' rendering): the
        // pointer's last place is taken once it has ended, so the item under
        // a pointer, or a drag, that stood still since is highlighted.
        m_heldMove = HeldMove{Button, Shift, X, Y};
        return;
    }
    if (LineLeft.Visible) {
        HideUpDownButton();
        HoverArrow = 100;
    }
    if (X < 0 || X > Width() || Y < 0 || Y > Height()) {
        unhighlight();
        KeyPosition = 0;
        HoverArrow = 100;
        PointerLeft = 1;
        return;
    }
    HighlightHeld = false;
    if (PageFirstItem < 1 || PageLastItem >= Lbl.size() || PageLastItem < PageFirstItem) {
        unhighlight();
        return;
    }
    if (single(Y) < single(Lbl[PageFirstItem].Top - ItemGap) ||
        single(Y) > single(Lbl[PageLastItem].Top + Lbl[PageLastItem].Height)) {
        unhighlight();
        KeyPosition = 0;
    }
    const int i = itemAtY(Y);
    if (i == 0) {
        unhighlight();
        return;
    }
    // Nothing changes for the item already highlighted, unless it is an
    // enabled one left without its bar.
    if (i == HighlightedItem && (Shape1.Visible || !Lbl[i].Enabled))
        return;
    plainCaption(HighlightedItem);
    Lbl[i].ForeColor = QPalette::HighlightedText;
    KeyPosition = i;
    HighlightedItem = i;
    if (Lbl[i].Enabled) {
        DrawBox(i);
        Shape1.Visible = true;
    } else {
        Shape1.Visible = false;
        HideBox();
    }
    update();
}

void frmQMenu::Lbl_MouseMove(int Index, int16_t Button, int16_t Shift, float, float Y) {
    if (PointerLeft == 1)
        return;
    Form_MouseMove(Button, Shift, 0, float(Y + Lbl[Index].Top));
}

void frmQMenu::Lbl_MouseUp(int Index, int16_t Button, int16_t Shift, float X, float Y) {
    if (kv::G().ItemDragActive == kv::True || PointerLeft != 1)
        Form_MouseUp(Button, Shift, float(X + Lbl[Index].Left), float(Y + Lbl[Index].Top));
}

void frmQMenu::Form_KeyDown(int16_t KeyCode, int16_t) {
    ToolbarPort &tb = toolbarPort();
    if (KeyCode == key::Escape) {
        Timer1.setEnabled(false);
        // The keyboard goes back to the toolbar, as to the program's next
        // window; on X11 closing the focused menu would hand it to no
        // window at all, so the toolbar takes it while the menu is up.
        if (QWidget *toolbar = tb.Window ? tb.Window() : nullptr)
            platform::requestActivation(toolbar);
        if (tb.ResetMenu)
            tb.ResetMenu();
        return;
    }
    if (KeyCode == key::F5) {
        RefreshQMenu();
        return;
    }
    if (KeyCode == key::Left || KeyCode == key::Right) {
        if (tb.ActivateKeyDown)
            tb.ActivateKeyDown(KeyCode);
        return;
    }
    HighlightHeld = true;
    // The keyboard holds the highlight from now on, wherever the pointer
    // is; the focus timer would say so only at its next tick, and an Enter
    // typed before it would be lost.
    PointerLeft = 0;
    if ((KeyCode == key::PageDown || KeyCode == key::End) && CurrentPage == SlideCount)
        return;
    if ((KeyCode == key::PageUp || KeyCode == key::Home) && CurrentPage == 0)
        return;
    if (KeyCode == key::Up || KeyCode == key::Down) {
        KeyPosition += KeyCode == key::Up ? -1 : 1;
        // The position wraps within the page shown.
        if (KeyPosition < PageFirstItem)
            KeyPosition = PageLastItem;
        if (KeyPosition > PageLastItem)
            KeyPosition = PageFirstItem;
        if (KeyPosition < 1 || KeyPosition >= Lbl.size())
            return;
        plainCaption(HighlightedItem);
        Lbl[KeyPosition].ForeColor = QPalette::HighlightedText;
        HighlightedItem = KeyPosition;
        if (Lbl[HighlightedItem].Enabled)
            DrawBox(HighlightedItem);
        else
            Shape1.Visible = false;
        update();
        return;
    }
    if (SlideCount > 0) {
        const bool paging =
            KeyCode == key::PageUp || KeyCode == key::PageDown || KeyCode == key::End || KeyCode == key::Home;
        if (paging) {
            plainCaption(HighlightedItem);
            HighlightedItem = 0;
            HideBox();
            KeyPosition = PageLastItem;
        }
        if (KeyCode == key::PageUp && LblButton[0].Enabled) {
            picMouseMove(LblButton[0]);
            pageStep(0);
        } else if (KeyCode == key::PageDown && LblButton[1].Enabled) {
            picMouseMove(LblButton[1]);
            pageStep(1);
        } else if (KeyCode == key::Home && CurrentPage > 0) {
            ClearMenu();
            CurrentPage = 1;
            pageStep(0);
        } else if (KeyCode == key::End && CurrentPage < SlideCount) {
            ClearMenu();
            CurrentPage = SlideCount - 1;
            pageStep(1);
        }
    }
    HoverArrow = 100;
}

void frmQMenu::Form_KeyPress(int16_t KeyAscii) {
    if (KeyAscii == key::Return) {
        if (HighlightedItem >= 1 && HighlightedItem < Lbl.size())
            Form_MouseUp(1, 0, float(Lbl[HighlightedItem].Left), float(Lbl[HighlightedItem].Top));
        return;
    }
    if (KeyAscii < 33 || KeyAscii > 126)
        return;
    if (KeyPosition == 0)
        KeyPosition = PageFirstItem;
    const QChar letter = QChar(KeyAscii).toLower();
    const auto starts = [&](int i) {
        return i < CurCharArray.size() && !CurCharArray[i].isEmpty() &&
               CurCharArray[i].at(0).toLower() == letter;
    };
    int found = 0;
    for (int i = std::max(KeyPosition, 0); i <= ItemCount && !found; ++i)
        if (starts(i))
            found = i;
    for (int i = 0; i <= ItemCount && !found; ++i)
        if (starts(i))
            found = i;
    if (!found) {
        platform::ui().beep();
        return;
    }
    // The item may stand on another page: that page is shown first.
    const int page = CurCharArray[found].mid(1).toInt();
    if (page < CurrentPage) {
        ClearMenu();
        CurrentPage = page + 1;
        pageStep(0);
    } else if (page > CurrentPage) {
        ClearMenu();
        CurrentPage = page - 1;
        pageStep(1);
    }
    plainCaption(HighlightedItem);
    Lbl[found].ForeColor = QPalette::HighlightedText;
    HighlightedItem = found;
    DrawBox(found);
    KeyPosition = found + 1;
    update();
}

void frmQMenu::Form_Deactivate() {
    // The item under a drag from another program is where its drop goes.
    // The focus moves between the toolbar and the menu as the drag crosses
    // them (each asks for it as the drag reaches it), and the X server hands
    // it over at its own pace: a change that comes after the drag's last
    // position would leave the item dark, and the source sends no further
    // position while the pointer rests on it.
    if (DragHovering)
        return;
    unhighlight();
    plainCaption(KeyPosition);
    KeyPosition = 0;
}

void frmQMenu::Timer1_Timer() {
    ToolbarPort &tb = toolbarPort();
    const QWidget *toolbar = tb.Window ? tb.Window() : nullptr;
    // A pop-up menu or a dialog of ours over the menu keeps it open.
    const bool ownPopup = QApplication::activePopupWidget() || QApplication::activeModalWidget();
    const QWidget *active = platform::activeWindow();
    if (!ownPopup && active != this && (!toolbar || active != toolbar)) {
        if (tb.ResetMenu)
            tb.ResetMenu();
        return;
    }
    if (toolbar && active == toolbar)
        return;
    const QPoint at = Korvane2::CursorPos();
    const bool overMenu = isVisible() && frameGeometry().contains(at);
    if (overMenu || HighlightHeld) {
        PointerLeft = 0;
    } else {
        HideBox();
        Shape1.Visible = false;
        plainCaption(HighlightedItem);
        HighlightedItem = 0;
        KeyPosition = 0;
        PointerLeft = 1;
        update();
    }
    if (SlideCount > 0 && !overMenu) {
        HideUpDownButton();
        HoverArrow = 100;
    }
}

void frmQMenu::xMouseMove(float y) { Form_MouseMove(1, 0, 1.0f, y); }

void frmQMenu::xMouseUp(int16_t Button, int16_t Shift, float x, float y) {
    kv::G().ToolbarMouseHeld = kv::False;
    skipOnError([&] { SetFocus(); });
    Form_MouseUp(Button, Shift, x, y);
}

void frmQMenu::xKeyPress(int16_t KeyAscii) {
    kv::G().ToolbarMouseHeld = kv::False;
    skipOnError([&] { SetFocus(); });
    Form_KeyPress(KeyAscii);
}

void frmQMenu::ActivateKeyDown(int16_t nKey) {
    kv::G().ToolbarMouseHeld = kv::False;
    skipOnError([&] { SetFocus(); });
    KeyPosition = 0;
    Form_KeyDown(nKey, 0);
}

void frmQMenu::RefreshQMenu() {
    plainCaption(HighlightedItem);
    plainCaption(KeyPosition);
    Shape1.Visible = false;
    HideBox();
    if (toolbarPort().RefreshMenu)
        toolbarPort().RefreshMenu(CurMenuKey);
}
