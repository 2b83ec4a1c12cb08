// The single buttons' clicks: the hit test with its tips, one or two clicks
// to start a button (option 11), right clicks choosing between the
// program's pop-up and the desktop's context menu (option 19 and Ctrl),
// and the date label's zone at the strip's right end.
#include "toolbar/frmToolbar.h"

#include "app/FolderSpec.h"
#include "app/Globals.h"
#include "app/Korvane2_launcher.h"
#include "app/Korvane2_text.h"
#include "app/MinimizePort.h"
#include "app/Options.h"
#include "app/ShowForms_contextmenu.h"
#include "app/frmHelp.h"
#include "app/sFolder.h"
#include "platform/DoEvents.h"
#include "platform/InputCodes.h"
#include "platform/KvError.h"
#include "platform/UiServices.h"
#include "toolbar/frmMinimize.h"

using Korvane2::hideTip;
using platform::skipOnError;

namespace {

const QString NoCommandMessage = QStringLiteral(
    "No executable file found under this button. Check your configuration in the Customize page.");

bool isSeparatorIcon(const QString &icon) {
    return icon.compare(QLatin1String("MenuLineSeparator"), Qt::CaseInsensitive) == 0;
}

} // namespace

void frmToolbar::picSingleButton_MouseMove(int16_t, int16_t, float X, float Y) {
    const kv::Globals &g = kv::G();
    skipOnError([&] {
        if (cursor().shape() != Qt::ArrowCursor && !g.ItemDragActive)
            unsetCursor();
    });
    // No menu button's tip is pending any more.
    TipShowTime = TipHideTime = 0;
    OverDateLabel = overDateLabel(X) ? kv::True : kv::False;
    const int16_t at = int16_t(SingleButtonAt(X, Y));
    if (at == 0) {
        hideTip();
        CurSingleButton = 0;
        return;
    }
    if (at == CurSingleButton)
        return;
    QString text = SingleButtonTitle.value(at);
    if (text.trimmed().isEmpty())
        text = QStringLiteral("No Title");
    if (isSeparatorIcon(SingleButtonIcon.value(at)))
        text.clear();
    hideTip();
    CurSingleButton = at;
    skipOnError([&] { Korvane2::ShowToolTip(text); });
    if (Timer1.Interval() != 100)
        Timer1.setInterval(100);
}

void frmToolbar::picSingleButton_MouseDown(int16_t Button, int16_t Shift, float X, float Y) {
    kv::Globals &g = kv::G();
    // A press acts on the button under it, whatever cleared the last hit
    // test since the pointer last moved (the zone timer does when the
    // pointer is away, and its coming back to the same place need bring
    // no move).
    if (!g.ItemDragActive)
        picSingleButton_MouseMove(0, Shift, X, Y);
    if (Button == platform::button::Left && Shift == platform::shift::Ctrl && CurSingleButton >= 1 &&
        !g.ItemDragActive) {
        // Ctrl and the left button pick the button up: it is carried to a
        // place on the strip, a menu button or an item of an open menu,
        // whose menus open under it on the way.
        const int n = CurSingleButton;
        g.ItemDragActive = kv::True;
        Timer2.setEnabled(true);
        MenuMode = kv::True;
        g.ContextRecord = 1;
        g.ContextFileName = SingleButtonIcon.value(n);
        g.ContextTitle = SingleButtonTitle.value(n);
        g.ContextFileExe = SingleButtonExe.value(n);
        g.ContextFile = SingleButtonFile.value(n);
        g.ContextKey = QStringLiteral("SingleButtons");
        kv::nameListedSpecialItem(g.ContextFileName, g.ContextFileExe, g.ContextTitle);
        g.ClipTitle = g.ContextTitle;
        g.ClipFileName = g.ContextFileName;
        g.ClipFileExe = g.ContextFileExe;
        skipOnError([] { platform::form<frmMinimize>().BeginItemDrag(); });
        return;
    }
    if (g.ItemDragActive)
        return; // a press during a drag does nothing
    // A press on the single buttons closes the open menu.
    skipOnError([&] { ResetMenu(); });
    hideTip();
    CurButton = 0;
}

void frmToolbar::picSingleButton_DblClick() {
    if (!Korvane2::OptionOn(11))
        RunSingleButton();
}

void frmToolbar::RunSingleButton() {
    skipOnError([&] { ResetMenu(); });
    hideTip();
    platform::DoEvents();
    if (OverDateLabel) {
        skipOnError([&] { lblDate_DblClick(); });
        return;
    }
    if (CurSingleButton <= 0)
        return;
    const QString command = SingleButtonExe.value(CurSingleButton);
    if (isSeparatorIcon(SingleButtonIcon.value(CurSingleButton))) {
        CurSingleButton = 0;
        return;
    }
    setCursor(Qt::WaitCursor);
    if (!command.isEmpty()) {
        skipOnError([&] { Korvane2::RunItem(command); });
    } else {
        unsetCursor();
        platform::ui().msgBox(NoCommandMessage, platform::mb::Information);
    }
    unsetCursor();
}

void frmToolbar::picSingleButton_MouseUp(int16_t Button, int16_t Shift, float X, float Y) {
    kv::Globals &g = kv::G();
    if (Button == platform::button::Left && g.ItemDragActive) {
        skipOnError([&] { platform::form<frmMinimize>().EndItemDrag(Shift); });
        return;
    }
    skipOnError([&] { ResetMenu(); });
    const float px = float(X + picSingleButton->Left());
    if (Button == platform::button::Left && Korvane2::OptionOn(11))
        RunSingleButton();
    if (Button == platform::button::Right && !lblDate->isHidden() &&
        X >= platform::pxToTwipsX(lblDate->x()) - 100) {
        skipOnError([&] { lblDate_MouseUp(platform::button::Right, 0, px, Y); });
        return;
    }
    if (CurSingleButton > 0 && isSeparatorIcon(SingleButtonIcon.value(CurSingleButton)))
        CurSingleButton = 0;
    if (Button != platform::button::Right)
        return;
    if (CurSingleButton == 0) {
        // Where no button is, the toolbar's own pop-up.
        skipOnError([&] { Form_MouseUp(platform::button::Right, 0, px, Y); });
        return;
    }
    const int n = CurSingleButton;
    g.ContextRecord = 1;
    g.ContextFileName = SingleButtonIcon.value(n);
    g.ContextTitle = SingleButtonTitle.value(n);
    g.ContextFileExe = SingleButtonExe.value(n);
    g.ContextFile = SingleButtonFile.value(n);
    g.ContextKey = QStringLiteral("SingleButtons");

    // Option 19 swaps which of the two menus Ctrl asks for.
    const bool ctrl = (Shift & platform::shift::Ctrl) != 0;
    const bool shellMenu = Korvane2::OptionOn(19) ? ctrl : !ctrl;
    if (!shellMenu) {
        skipOnError([&] {
            if (kv::MinimizePort *popup = kv::minimizePort()) {
                popup->DoButtonMenu();
                popup->ShowPopupMenu(this, px, Y);
            }
        });
    } else if (g.ContextFileExe.startsWith(QLatin1String("CSIDL_"), Qt::CaseInsensitive)) {
        skipOnError([&] {
            CursorPoint = Korvane2::CursorPos();
            sFolder::OpenSpecialFolderItem(g.ContextFileExe, QString(), 2, CursorPoint.x(), CursorPoint.y(),
                                           quintptr(winId()), 0, QString());
        });
    } else {
        skipOnError([&] { ShowForms::ShowItemContextMenu(this, g.ContextFileExe, px, Y); });
    }
}
