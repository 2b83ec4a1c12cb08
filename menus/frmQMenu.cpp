#include "menus/frmQMenu.h"

#include "app/Globals.h"
#include "platform/Twips.h"

frmQMenu::frmQMenu()
    : platform::Form(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                  Qt::X11BypassWindowManagerHint) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
}

void frmQMenu::Form_Load() {
    setWindowTitle(QString());
    // The window handle must exist right after the load: the toolbar makes
    // it a topmost window at once.
    (void)winId();
    Tag = QStringLiteral("0");
    Timer1.setInterval(100);
    Timer1.setEnabled(true);
}

void frmQMenu::applyGeometry() { setGeometry(pixelRect()); }

void frmQMenu::ShowNoActivate() {
    m_shown = true;
    // A window without size would still leave a speck on the screen.
    if (m_width > 0 && m_height > 0)
        show();
}

void frmQMenu::Hide() {
    m_shown = false;
    hide();
}

void frmQMenu::SetFocus() {
    if (m_shown) {
        activateWindow();
        setFocus();
    }
}

void frmQMenu::InitIcons() {
    // There are no icon caches to fill until menus are drawn.
    if (kv::G().SkipIconPreload)
        return;
}

void frmQMenu::ResetQMenu() {
    Hide();
    Timer1.setEnabled(false);
    CurrentKey.clear();
    CurrentFile.clear();
}

void frmQMenu::ShowMenu(const QString &mKey, const QString &mFile) {
    if (mFile.isEmpty() || mKey.mid(1) == QLatin1String("0"))
        return;
    CurrentKey = mKey;
    CurrentFile = mFile;
    if (!MenuInfoCache.contains(mKey)) {
        ++BuildCount;
        MenuPageCache.use().insert(mKey, mFile);
        MenuItemCache.use().insert(mKey, mFile);
        MenuInfoCache.use().insert(mKey, mFile);
        MenuFolderCache.use().insert(mKey, mFile);
    }
    // Nothing is drawn, so the window stays without size.
    setWidth(0);
    setHeight(0);
}

void frmQMenu::xMouseMove(float) {}

void frmQMenu::xMouseUp(int16_t, int16_t, float, float) { kv::G().ToolbarMouseHeld = kv::False; }

void frmQMenu::xKeyPress(int16_t) { kv::G().ToolbarMouseHeld = kv::False; }

void frmQMenu::ActivateKeyDown(int16_t) { kv::G().ToolbarMouseHeld = kv::False; }

void frmQMenu::DoItemDrag(int16_t) {}

void frmQMenu::xMainMenu(int16_t) { Hide(); }
