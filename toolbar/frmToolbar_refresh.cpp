// The refresh methods: how every writer of the menu files brings the
// toolbar and the menus up to date, and the snapshot that hides a rebuild.
#include "toolbar/frmToolbar.h"

#include "app/Globals.h"
#include "app/Korvane2_main.h"
#include "app/Options.h"
#include "app/ShowForms_mainmenu.h"
#include "menus/frmQMenu.h"
#include "platform/DoEvents.h"
#include "platform/FileSeam.h"
#include "platform/KvError.h"
#include "platform/Twips.h"
#include "toolbar/frmMinimize.h"

#include <QGuiApplication>
#include <cmath>

namespace fs = platform::fs;
using platform::skipOnError;

namespace {

using platform::screenWidthTwips;

// The button number a menu key names: "Q1" and "B1" give 1, "F5" gives 5.
std::optional<int> keyNumber(const QString &key) {
    bool ok = false;
    const double value = key.mid(1).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::abs(value) > 32767)
        return std::nullopt;
    return platform::roundHalfEven(value);
}

[[noreturn]] void fail(int number) { throw platform::KvError(number, platform::errorDescription(number)); }

} // namespace

void frmToolbar::SetPicture1() {
    const platform::ScreenMetrics &m = platform::screenMetrics();
    ToolbarRightGap = float(screenWidthTwips() - (Left() + Width()));
    const int w = platform::roundHalfEven(Width() / m.twipsPerPixelX);
    const int h = platform::roundHalfEven(Height() / m.twipsPerPixelY);
    Picture1->hide();
    Picture1->setGeometry(0, 0, w, platform::twipsToPxY(picToolbar->Height()));
    // The window's current image, copied before the strips are torn down.
    m_snapshot = grab(QRect(0, 0, std::max(1, w), std::max(1, h)));
    if (m_snapshot.isNull())
        fail(platform::err::InvalidProcedureCall);
    Picture1->setPixmap(m_snapshot);
    Picture1->raise();
    Picture1->show();
    platform::DoEvents();
}

void frmToolbar::ResetPicture1() {
    Picture1->hide();
    if (!kv::G().FullScreen) {
        // The right edge keeps its distance from the screen's right edge,
        // whatever width the rebuild gave the window.
        setLeft(screenWidthTwips() - Width() - ToolbarRightGap);
        SavedLeft = float(Left());
    }
    Picture1->clear();
    m_snapshot = QPixmap();
    AdjustToolbarPosition();
    platform::DoEvents();
}

void frmToolbar::RefreshToolbar() {
    skipOnError([&] { SetPicture1(); });
    skipOnError([&] { DoToolbarButtons(); });
    skipOnError([&] {
        DoSingleButtons();
        AdjustSingleButtons();
    });
    skipOnError([&] {
        picToolbar->update();
        update();
        ShowNoActivate();
    });
    skipOnError([&] { AdjustToolbarPosition(); });
    skipOnError([&] { ResetPicture1(); });
}

void frmToolbar::InitNewButtons() {
    // The build shows the hourglass itself when it takes long enough.
    skipOnError([&] { Timer1.setEnabled(false); });
    skipOnError([&] { SetPicture1(); });
    skipOnError([&] {
        picToolbar->setVisible(false);
        picSingleButton->setVisible(false);
    });
    skipOnError([] { Korvane2::SaveOptions(); });
    skipOnError([&] { UpdateToolbarPosition(); });
    skipOnError([] { Korvane2::startHost().InitWebLinkIcon(); });
    skipOnError([&] { UnloadItems(); });
    skipOnError([&] { InitToolbar(); });
    skipOnError([&] {
        if (!platform::isLoaded<frmMinimize>())
            return;
        frmMinimize &minimize = platform::form<frmMinimize>();
        // A rebuild brings the toolbar back from the taskbar. Minimised mode
        // is what the window manager's state said, not the toolkit's guess.
        if (minimize.MinimizedMode())
            minimize.Form_Resize();
        minimize.setTop(Top());
        minimize.setLeft(Left());
        minimize.setWidth(Width());
        minimize.setHeight(Height());
    });
    skipOnError([&] { ResetPicture1(); });
    skipOnError([&] { Timer1.setEnabled(true); });
}

void frmToolbar::UnloadItems() {
    skipOnError([&] { Timer1.setEnabled(false); });
    skipOnError([&] { ResetMenu(); });
    kv::G().SingleButtonCount = 0;
    skipOnError([&] { clearMenuButtons(); });
    skipOnError([] {
        frmQMenu &menu = platform::form<frmQMenu>();
        menu.MenuPageCache.drop();
        menu.MenuItemCache.drop();
        menu.MenuInfoCache.drop();
        menu.MenuFolderCache.drop();
    });
    MenuButtonCount = 0;
}

void frmToolbar::OpenMenu(QString mnuKey) {
    try {
        if (mnuKey.isEmpty())
            mnuKey = LastMenuKey;
        if (mnuKey.isEmpty())
            return;
        const auto number = keyNumber(mnuKey);
        if (!number)
            return;
        const int n = *number;
        if (n == 0)
            return;
        if (n < 1 || n > MenuButtonCount || n >= lblButton.size())
            fail(platform::err::InvalidProcedureCall);

        // Button n pressed, without raising the others.
        SetButtonLook(n, true);

        frmQMenu &menu = platform::form<frmQMenu>();
        menu.ResetQMenu();
        QString key, file;
        if (lblButton[n].Tag == QLatin1String("QMenu")) {
            key = QStringLiteral("Q1");
            file = fs::resolve(kv::G().AppDir, ShowForms::MainMenuFileName);
        } else {
            key = QStringLiteral("F") + QString::number(n);
            file = lblButton[n].Tag;
        }
        if (file.trimmed().isEmpty())
            return;
        menu.Tag = QString::number(n);
        menu.Timer1.setEnabled(false);
        menu.Move(Left() + lblButton[n].Left + platform::screenMetrics().twipsPerPixelX, Top() + Height());
        menu.ShowMenu(key, file);
        menu.Timer1.setEnabled(true);
        menu.ShowNoActivate();
        MenuMode = kv::True;
        Timer2.setEnabled(true);
        activateWindow();
        kv::G().ToolbarMouseHeld = kv::False;
    } catch (const std::exception &) {
        // The first failing step ends the method quietly.
    }
}

void frmToolbar::RefreshMenu(QString mKey) {
    try {
        ShowToolbar();
        if (mKey.isEmpty())
            mKey = LastMenuKey;
        if (mKey.isEmpty())
            return;
        const auto number = keyNumber(mKey);
        if (!number)
            fail(platform::err::InvalidProcedureCall);
        if (*number == 0)
            return;
        Timer1.setEnabled(false);
        Timer2.setEnabled(false);
        RemoveQMenu(mKey);
        OpenMenu(mKey);
        platform::form<frmQMenu>().SetFocus();
    } catch (const std::exception &) {
        // Any failure ends the method; the timers run again in every case.
    }
    Timer1.setEnabled(true);
    Timer2.setEnabled(true);
}

void frmToolbar::RemoveQMenu(const QString &mKey) {
    frmQMenu *menu = nullptr;
    skipOnError([&] { menu = &platform::form<frmQMenu>(); });
    if (!menu)
        return;
    skipOnError([&] { menu->MenuPageCache.remove(mKey); });
    skipOnError([&] { menu->MenuItemCache.remove(mKey); });
    skipOnError([&] { menu->MenuInfoCache.remove(mKey); });
    skipOnError([&] { menu->MenuFolderCache.remove(mKey); });
    menu->Tag = QStringLiteral("0");
}
