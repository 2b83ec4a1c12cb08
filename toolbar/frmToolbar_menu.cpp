// Showing a menu button's menu under it and closing it again, and the
// raised and pressed look of the menu buttons.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/ShowForms_mainmenu.h"
#include "app/frmHelp.h"
#include "menus/frmQMenu.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"

#include <QElapsedTimer>

namespace fs = platform::fs;
using kvtoolbar::SysColor;
using platform::skipOnError;

double frmToolbar::MonotonicSeconds() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0, which stands for "no deadline".
    return 1.0 + clock.nsecsElapsed() / 1e9;
}

void frmToolbar::PressButton(int n) {
    for (int i = 1; i <= MenuButtonCount && i < LinTB1.size(); ++i) {
        LinTB1[i].Color = SysColor::Highlight3D;
        LinTB2[i].Color = SysColor::ButtonShadow;
        LinTB2[i].Visible = true;
    }
    if (n >= 1 && n <= MenuButtonCount && n < LinTB1.size()) {
        LinTB1[n].Color = SysColor::ButtonShadow;
        LinTB2[n].Color = SysColor::Highlight3D;
        // The right line of a pressed button shows only where a gap follows.
        if (n != MenuButtonCount)
            LinTB2[n].Visible =
                lblButton[n].Left + lblButton[n].Width + 4 * platform::screenMetrics().twipsPerPixelX <
                lblButton[n + 1].Left;
    }
    picToolbar->update();
}

bool frmToolbar::IsButtonPressed(int n) const {
    return n >= 1 && n < LinTB1.size() && LinTB1[n].Color == SysColor::ButtonShadow;
}

void frmToolbar::ShowMenu(const int16_t &Btn) {
    if (Btn == 0)
        return;
    kv::Globals &g = kv::G();
    frmQMenu &menu = platform::form<frmQMenu>();
    if (menu.Tag.isEmpty())
        menu.Tag = QStringLiteral("0");
    bool ok = false;
    const int shown = menu.Tag.toInt(&ok);
    if (!ok || (shown == Btn && menu.Visible()))
        return;

    Timer1.setEnabled(false);
    Timer2.setEnabled(false);
    skipOnError([] { Korvane2::ShowToolTip(QString()); });
    if (!MenuCleared) {
        skipOnError([&] {
            menu.Hide();
            menu.ResetQMenu();
        });
        MenuCleared = kv::True;
    }
    if (CurButton == Btn) {
        MenuMode = kv::True;
        QString key = QStringLiteral("Q1");
        QString file = fs::resolve(g.AppDir, ShowForms::MainMenuFileName);
        if (Btn < lblButton.size() &&
            lblButton[Btn].Tag.compare(QStringLiteral("QMenu"), Qt::CaseInsensitive) != 0) {
            key = QStringLiteral("F") + QString::number(Btn);
            file = lblButton[Btn].Tag;
        } else if (!MainMenuWritten) {
            // The main-menu file is written once after each build, when
            // the main menu first opens.
            skipOnError([&] { ShowForms::WriteMainMenu(g.AppDir); });
            MainMenuWritten = kv::True;
            file = fs::resolve(g.AppDir, ShowForms::MainMenuFileName);
        }
        const double buttonLeft = Btn < lblButton.size() ? lblButton[Btn].Left : 0;
        const double x =
            platform::roundHalfEven(Left() + buttonLeft + platform::screenMetrics().twipsPerPixelX);
        const double y = platform::roundHalfEven(Top() + Height());
        if (!file.trimmed().isEmpty()) {
            skipOnError([&] { menu.Move(x, y); });
            skipOnError([&] { menu.ShowMenu(key, file); });
            MenuCleared = kv::False;
            if (menu.Width() > 300) {
                menu.Tag = QString::number(Btn);
                // Input handled while the menu was built may have moved on.
                if (CurButton == Btn) {
                    menu.ShowNoActivate();
                    menu.update();
                    menu.Timer1.setEnabled(true);
                    if (!g.ToolbarMouseHeld)
                        menu.SetFocus();
                } else {
                    menu.Hide();
                    menu.Timer1.setEnabled(false);
                }
            } else {
                menu.Hide();
                menu.Timer1.setEnabled(false);
            }
        }
        if (!g.DragOverToolbar && !g.ToolbarMouseHeld)
            TipShowTime = float(MonotonicSeconds() + 1.0);
    }
    ReleaseTime = float(MonotonicSeconds() + 0.5);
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
    TipShowTime = TipHideTime = 0;
    skipOnError([&] { PressButton(0); });
    skipOnError([] {
        frmQMenu &menu = platform::form<frmQMenu>();
        menu.Timer1.setEnabled(false);
        menu.Hide();
        menu.Tag = QStringLiteral("0");
    });
    platform::DoEvents();
    // The tracking timer stays off until the next press on a menu button.
    Timer1.setEnabled(true);
}
