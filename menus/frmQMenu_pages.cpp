// Pages of a long menu: the two arrow buttons under the page, their
// pictures and 3D frame, and the switch to another page, which renders a
// page's icons the first time it is shown and keeps them.
#include "menus/frmQMenu.h"

#include "app/Globals.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QGuiApplication>

using kvmenus::VLabel;
using platform::skipOnError;

// Lays out the two page arrows side by side below the page. With SlideCount zero there is a single
// page and no arrows. An arrow is disabled on the first or last page, and then takes the picture
// whose name ends in 2.
void frmQMenu::UpDownArrows() {
    if (SlideCount == 0)
        return;
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    const int ty = sm.twipsPerPixelY;
    for (kvmenus::VImage &img : imgButton)
        img.Visible = true;
    VLabel &up = LblButton[0];
    // Each arrow is half the form less 100 twips wide. On a form 3000 twips wide that is 1400, so
    // up spans 50 to 1450 and down starts one pixel further right.
    up.Width = Width() / 2 - 100;
    up.Left = 50;
    up.Height = 320;
    // The gap below the page is 50 twips plus 5 pixels when a pixel is over 14 twips high, else 7
    // pixels: 75 twips at 15 per pixel, 84 at 12.
    up.Top = PageHeight + 50 + (ty > 14 ? 5.0 * ty : 7.0 * ty);
    up.Caption.clear();
    up.Visible = true;
    up.Enabled = CurrentPage != 0;
    PlaceArrowImage(up.Enabled ? QStringLiteral("up") : QStringLiteral("up2"), 0);
    imgButton[0].Enabled = up.Enabled;
    VLabel &down = LblButton[1];
    down.Top = up.Top;
    down.Width = up.Width;
    down.Height = up.Height;
    down.Left = up.Left + up.Width + sm.twipsPerPixelX;
    down.Caption.clear();
    down.Visible = true;
    down.Enabled = CurrentPage != SlideCount;
    PlaceArrowImage(down.Enabled ? QStringLiteral("down") : QStringLiteral("down2"), 1);
    imgButton[1].Enabled = down.Enabled;
    update();
}

// Converts the picture's pixel size to twips and centres it on the arrow's label. A 16 by 16
// picture at 15 twips per pixel is 240 twips, so on a label at 50 that is 1400 wide its left edge
// lands at 630.
void frmQMenu::PlaceArrowImage(const QString &picture, int arrowButton) {
    const platform::ScreenMetrics &sm = platform::screenMetrics();
    kvmenus::VImage &img = imgButton[arrowButton];
    const VLabel &b = LblButton[arrowButton];
    img.Picture = kvmenus::ProgramPicture(picture);
    img.Width = double(img.Picture.width()) * sm.twipsPerPixelX;
    img.Height = double(img.Picture.height()) * sm.twipsPerPixelY;
    img.Left = b.Left + b.Width / 2 - img.Width / 2;
    img.Top = b.Top + b.Height / 2 - img.Height / 2;
    img.Visible = true;
}

// Callers set PreviousPage and CurrentPage first. This hides the old page's items, records the new
// page's item range that the pointer and key handlers search, and shows its items. Painting stays
// off until the end, and each step has its own skipOnError so that one failure leaves the rest to
// run.
void frmQMenu::ShowSlide() {
    PaintEnabled = false;
    // The items of another page: none of them is highlighted yet.
    skipOnError([&] { unhighlight(); });
    if (!CurPages)
        return;
    skipOnError([&] {
        const auto prev = CurPages->at(PreviousPage);
        for (int i = prev->FirstLabel; i <= prev->LastLabel && i < Lbl.size(); ++i)
            if (i >= 1)
                Lbl[i].Visible = false;
    });
    skipOnError([&] { PlaceArrowImage(CurrentPage == 0 ? QStringLiteral("up2") : QStringLiteral("up"), 0); });
    skipOnError([&] {
        PlaceArrowImage(CurrentPage == SlideCount ? QStringLiteral("down2") : QStringLiteral("down"), 1);
    });
    skipOnError([&] {
        const std::shared_ptr<kvmenus::clsMenu> page = CurPages->at(CurrentPage);
        PageFirstItem = page->FirstLabel;
        PageLastItem = page->LastLabel;
        // A page whose Init is not 1 has its icons rendered into a copy that replaces it in
        // CurPages; anything still holding the old pointer keeps the page as it was.
        if (page->Init != 1) {
            // The first showing of the page draws its icons, once.
            const bool hourglass = !kv::G().ItemDragActive;
            if (hourglass)
                QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            // Both arrows are off while the icons render and come back on afterwards;
            // LblButton_MouseUp sets each to its page limit once ShowSlide returns.
            LblButton[0].Enabled = LblButton[1].Enabled = false;
            imgButton[0].Enabled = imgButton[1].Enabled = false;
            Line1.Visible = Line2.Visible = true;
            for (int i = PageFirstItem; i <= PageLastItem; ++i)
                Lbl[i].Visible = true;
            // repaint draws the shown items at once, before the rendering, where update would only
            // queue the paint.
            repaint();
            auto rendered = std::make_shared<kvmenus::clsMenu>(*page);
            renderPageIcons(*rendered);
            (*CurPages)[CurrentPage] = rendered;
            LblButton[0].Enabled = LblButton[1].Enabled = true;
            imgButton[0].Enabled = imgButton[1].Enabled = true;
            if (hourglass)
                QGuiApplication::restoreOverrideCursor();
        }
        for (int i = PageFirstItem; i <= PageLastItem; ++i)
            Lbl[i].Visible = true;
    });
    skipOnError([&] { CurPagePicture = CurPages->at(CurrentPage)->MenuPicture; });
    PaintEnabled = true;
    repaint();
    SysImageList = 0;
}

void frmQMenu::LblButton_MouseDown(int Index, int16_t Button, int16_t, float, float) {
    kv::G().ToolbarMouseHeld = kv::False;
    skipOnError([&] { SetFocus(); });
    if (Button == 1)
        picMouseDown();
}

void frmQMenu::LblButton_DblClick(int) { picDblClick(); }

// HoverArrow names the arrow whose frame is drawn, so further moves over the same arrow do
// nothing; 100 stands for none. Reaching an arrow drops the item highlight.
void frmQMenu::LblButton_MouseMove(int Index, int16_t Button, int16_t, float, float) {
    if (Button != 0)
        return;
    kv::G().ToolbarMouseHeld = kv::False;
    if (HoverArrow == Index)
        return;
    picMouseMove(LblButton[Index]);
    HoverArrow = Index;
    if (HighlightedItem >= 1 && HighlightedItem < Lbl.size())
        Lbl[HighlightedItem].ForeColor = QPalette::ButtonText;
    HighlightedItem = 0;
    Shape1.Visible = false;
    HideBox();
    update();
}

// The frame comes back up on any release, but the page changes only for button 1 released inside
// the label's own bounds. Form_KeyDown's pageStep passes the point (1,1) to meet that test.
void frmQMenu::LblButton_MouseUp(int Index, int16_t Button, int16_t, float X, float Y) {
    picMouseUp();
    if (SlideCount == 0)
        return;
    const VLabel &b = LblButton[Index];
    if (Button == 1 && X >= 0 && X < b.Width && Y >= 0 && Y < b.Height) {
        if (Index == 0 && CurrentPage > 0) {
            PreviousPage = CurrentPage;
            --CurrentPage;
            ShowSlide();
        } else if (Index == 1 && CurrentPage < SlideCount) {
            PreviousPage = CurrentPage;
            ++CurrentPage;
            ShowSlide();
        }
        LblButton[0].Enabled = imgButton[0].Enabled = CurrentPage > 0;
        LblButton[1].Enabled = imgButton[1].Enabled = CurrentPage < SlideCount;
        if ((Index == 0 && CurrentPage == 0) || (Index == 1 && CurrentPage == SlideCount))
            HideUpDownButton();
    }
    // The menu opens on this page the next time.
    if (kvmenus::MenuCacheEntry *e = Caches.find(CurMenuKey); e && e->info)
        e->info->CurMenu = CurrentPage;
    update();
}

// Draws a raised frame: light left and top edges, dark right and bottom, the bottom one a pixel up
// and a pixel longer. Form_MouseMove hides it while LineLeft is visible.
void frmQMenu::picMouseMove(const VLabel &b) {
    const int tx = platform::screenMetrics().twipsPerPixelX;
    const int ty = platform::screenMetrics().twipsPerPixelY;
    const double L = b.Left, T = b.Top, W = b.Width, H = b.Height;
    LineLeft = {L, T, L, T + H, QPalette::Light, true};
    LineTop = {L, T, L + W, T, QPalette::Light, true};
    LineRight = {L + W, T, L + W, T + H, QPalette::Dark, true};
    LineDown = {L, T + H - ty, L + W + tx, T + H - ty, QPalette::Dark, true};
    update();
}

void frmQMenu::picMouseDown() {
    LineLeft.BorderColor = LineTop.BorderColor = QPalette::Dark;
    LineRight.BorderColor = LineDown.BorderColor = QPalette::Light;
    update();
}

void frmQMenu::picDblClick() { picMouseDown(); }

void frmQMenu::picMouseUp() {
    LineLeft.BorderColor = LineTop.BorderColor = QPalette::Light;
    LineRight.BorderColor = LineDown.BorderColor = QPalette::Dark;
    update();
}

void frmQMenu::HideUpDownButton() {
    LineLeft.Visible = LineTop.Visible = LineRight.Visible = LineDown.Visible = false;
    update();
}
