// Showing a menu button's menu under it and closing it again, and the
// raised and pressed look of the menu buttons.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/ShowForms_mainmenu.h"
#include "app/frmHelp.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/InputState.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/MenuWindowPort.h"

namespace fs = platform::fs;
using kvtoolbar::SysColor;
using platform::skipOnError;

double frmToolbar::MonotonicSeconds() { return platform::monotonicSeconds(); }

void frmToolbar::SetButtonLook(int n, bool pressed) {
    if (n < 1 || n > MenuButtonCount || n >= lblButton.size() || n >= LinTB1.size() || n >= LinTB2.size())
        return;
    lblButton[n].Pressed = pressed;
    LinTB1[n].Color = pressed ? SysColor::ButtonShadow : SysColor::Highlight3D;
    LinTB2[n].Color = pressed ? SysColor::Highlight3D : SysColor::ButtonShadow;
    // The right line of a pressed button shows only where a gap follows.
    LinTB2[n].Visible =
        !pressed || n == MenuButtonCount ||
        lblButton[n].Left + lblButton[n].Width + 4 * platform::screenMetrics().twipsPerPixelX <
            lblButton[n + 1].Left;
    picToolbar->update();
}

void frmToolbar::PressButton(int n) {
    for (int i = 1; i <= MenuButtonCount; ++i)
        if (i != n)
            SetButtonLook(i, false);
    SetButtonLook(n, true);
}

bool frmToolbar::IsButtonPressed(int n) const {
    return n >= 1 && n < lblButton.size() && lblButton[n].Pressed;
}

void frmToolbar::ShowMenu(const int16_t &Btn) {
    if (Btn == 0)
        return;
    kv::Globals &g = kv::G();
    kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
    if (menu.tag().isEmpty())
        menu.setTag(QStringLiteral("0"));
    bool ok = false;
    const int shown = menu.tag().toInt(&ok);
    if (!ok || (shown == Btn && menu.visible()))
        return;

    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    skipOnError([] { Korvane2::ShowToolTip(QString()); });
    if (!MenuCleared) {
        // The X server repaints what the hidden menu uncovers by itself.
        skipOnError([&] { menu.hide(); });
        skipOnError([&] { menu.resetQMenu(); });
        MenuCleared = kv::True;
    }
    if (CurButton == Btn) {
        MenuMode = kv::True;
        const bool isMain = Btn >= lblButton.size() ||
                            lblButton[Btn].Tag.compare(QStringLiteral("QMenu"), Qt::CaseInsensitive) == 0;
        QString key = QStringLiteral("Q1");
        QString file;
        if (isMain) {
            // The main-menu file is written once after each build, when
            // the main menu first opens.
            if (!MainMenuWritten) {
                skipOnError([&] { ShowForms::WriteMainMenu(g.AppDir); });
                MainMenuWritten = kv::True;
            }
            file = fs::resolve(g.AppDir, ShowForms::MainMenuFileName);
        } else {
            key = QStringLiteral("F") + QString::number(Btn);
            file = lblButton[Btn].Tag;
        }
        const double buttonLeft = Btn < lblButton.size() ? lblButton[Btn].Left : 0;
        const double x =
            platform::roundHalfEven(Left() + buttonLeft + platform::screenMetrics().twipsPerPixelX);
        const double y = platform::roundHalfEven(Top() + Height());
        if (!file.trimmed().isEmpty()) {
            skipOnError([&] { menu.move(x, y); });
            skipOnError([&] { menu.showMenu(key, file); });
            MenuCleared = kv::False;
            if (menu.width() > 300) {
                menu.setTag(QString::number(Btn));
                // Input handled while the menu was built may have moved on.
                if (CurButton == Btn) {
                    skipOnError([&] { menu.showNoActivate(); });
                    menu.setFocusTimer(true);
                    if (!g.ToolbarMouseHeld)
                        skipOnError([&] { menu.setFocus(); });
                } else {
                    menu.hide();
                    menu.setFocusTimer(false);
                }
            } else {
                menu.hide();
                menu.setFocusTimer(false);
            }
        }
        if (!g.DragOverToolbar && !g.ToolbarMouseHeld)
            TipShowTime = MonotonicSeconds() + 1.0;
    }
    ReleaseTime = MonotonicSeconds() + 0.5;
    Timer1.setEnabled(true);
    Timer2.setEnabled(true);
}

void frmToolbar::ResetMenu() {
    if (!MenuMode)
        return;
    kv::Globals &g = kv::G();
    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    MenuMode = CloseArmed = kv::False;
    g.DragOverToolbar = g.ToolbarMouseHeld = kv::False;
    CurButton = CloseArmedButton = 0;
    // The tip of the menu's button goes with its menu, however it closed.
    if (TipHideTime > 0)
        skipOnError([] { Korvane2::hideTip(); });
    TipShowTime = TipHideTime = 0;
    skipOnError([&] { PressButton(0); });
    skipOnError([] {
        kvtoolbar::MenuWindowPort &menu = kvtoolbar::menuWindow();
        menu.setFocusTimer(false);
        menu.hide();
        menu.setTag(QStringLiteral("0"));
    });
    platform::DoEvents();
    // The tracking timer stays off until the next press on a menu button.
    Timer1.setEnabled(true);
}
