// The highlight bar and the icon frame, disabled items with their etched
// captions, and the main menu's item states.
#include "menus/frmQMenu.h"

#include "app/Globals.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QApplication>

using kvmenus::VLabel;
using platform::skipOnError;

namespace {

// The main menu's items by number (separators not counted).
constexpr int AutoHideItem = 3;
constexpr int NormalItem = 6;
constexpr int FullScreenItem = 7;
constexpr int MinimizeItem = 8;
constexpr int ExitItem = 9;

} // namespace

// Places the highlight bar 4 pixels below the item's top less ItemGap. An item without an icon
// gets the bar from the left edge and no frame. Otherwise the bar starts at HighlightLeft, and a
// raised frame 19 pixels wide, starting 5 twips in, surrounds the icon.
void frmQMenu::DrawBox(int p) {
    if (p < 1 || p >= Lbl.size())
        return;
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    const int tx = sm.twipsPerPixelX, ty = sm.twipsPerPixelY;
    Shape1.Top = Lbl[p].Top - ItemGap + 4.0 * ty;
    Shape1.Visible = true;
    if (GetIconName(p).isEmpty()) {
        Shape1.Left = 0;
        HideBox();
        update();
        return;
    }
    Shape1.Left = HighlightLeft;
    const double B = Shape1.Top, H = Shape1.Height;
    mLineLeft = {5, B, 5, B + H - 2.0 * ty, QPalette::Light, true};
    mLineRight = {5 + 19.0 * tx, B, 5 + 19.0 * tx, B + H - 1.0 * ty, QPalette::Dark, true};
    mLineTop = {5, B, 5 + 19.0 * tx, B, QPalette::Light, true};
    mLineDown = {5, B + H - 2.0 * ty, 5 + 19.0 * tx + 5, B + H - 2.0 * ty, QPalette::Dark, true};
    if (QApplication::activeWindow() != this)
        skipOnError([&] { SetFocus(); });
    update();
}

void frmQMenu::HideBox() {
    mLineLeft.Visible = mLineRight.Visible = mLineTop.Visible = mLineDown.Visible = false;
    update();
}

// Etches a disabled item by showing a light copy one pixel right and down, behind it, in the slot
// past the page's items. With PageLastItem 9 and two copies made, the copy goes to 12, and Lbl
// grows by one when that slot is missing.
void frmQMenu::DisableLabel(int k) {
    if (k < 1 || k >= Lbl.size())
        return;
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    Lbl[k].Enabled = false;
    const int j = PageLastItem + EtchedCopies + 1;
    if (j >= Lbl.size()) {
        Lbl.resize(j + 1, VLabel(Lbl[0])); // a copy: resizing frees the element
        ++LoadedLabels;
    }
    VLabel &copy = Lbl[j];
    copy.Caption = Lbl[k].Caption;
    copy.Width = Lbl[k].Width;
    copy.Height = Lbl[k].Height;
    copy.Left = Lbl[k].Left + sm.twipsPerPixelX;
    copy.Top = Lbl[k].Top + sm.twipsPerPixelY;
    copy.ForeColor = QPalette::Light;
    // These are Lbl indices matching xMainMenu's cases: 6 restores the toolbar, 7 makes it full
    // screen, 8 minimizes and 9 exits.
    copy.Enabled = true;
    copy.Behind = true;
    copy.Tag.clear();
    copy.Visible = true;
    ++EtchedCopies;
    update();
}

// Enabling any item hides every etched copy and resets their count, not just the copy of k.
void frmQMenu::EnableLabel(int k) {
    if (k >= 1 && k < Lbl.size())
        Lbl[k].Enabled = true;
    for (int i = PageLastItem + 1; i <= PageLastItem + EtchedCopies && i < Lbl.size(); ++i) {
        Lbl[i].Visible = false;
        Lbl[i].Behind = false;
    }
    EtchedCopies = 0;
    update();
}

// The enables come first and the disables per state after them. An EnableLabel after a
// DisableLabel wipes that copy, which is why Minimize is disabled again in full screen.
void frmQMenu::CheckLabels() {
    const kv::Globals &g = kv::G();
    EnableLabel(FullScreenItem);
    EnableLabel(MinimizeItem);
    EnableLabel(ExitItem);
    if (g.AutoHide == kv::True) {
        DrawItemIcon(QStringLiteral("xCircle"), AutoHideItem);
        if (AutoHideItem < Lbl.size())
            Lbl[AutoHideItem].Tag = QString(QChar(0)) + QStringLiteral("xCircle") + QChar(0);
        DisableLabel(MinimizeItem);
    } else {
        shpCircle.Visible = false;
        if (AutoHideItem < Lbl.size())
            Lbl[AutoHideItem].Tag = QString(QChar(0));
        EnableLabel(MinimizeItem);
    }
    if (g.FullScreen == kv::False)
        DisableLabel(NormalItem);
    if (g.FullScreen == kv::True) {
        EnableLabel(NormalItem);
        DisableLabel(FullScreenItem);
        DisableLabel(MinimizeItem);
    }
    repaint();
}
