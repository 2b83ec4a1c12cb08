#pragma once
// The menu window: one frameless window that shows the menu of a toolbar
// button under it.
//
// This class is a placeholder that honours the interface the toolbar and
// the shared services call (shown, moved, hidden and focused by the
// toolbar; its tag, focus timer and menu caches), but builds and draws no
// menu: ShowMenu only records the key in the caches and leaves the window
// empty and narrow, so the toolbar never shows it. The real menu window
// replaces the bodies, keeping these signatures.

#include "menus/MenuCache.h"
#include "platform/FormRegistry.h"
#include "platform/KvTimer.h"
#include "platform/TwipsGeometry.h"

#include <QString>
#include <QVariant>
#include <cstdint>

class frmQMenu : public platform::Form, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    frmQMenu();

    void Form_Load() override;

    // ---- window geometry, twips ------------------------------------------
    bool Visible() const { return m_shown; }
    /// Shows the window without taking the focus.
    void ShowNoActivate();
    void Hide();
    void SetFocus();

    /// The number of the toolbar button whose menu the window holds: "0"
    /// for none, "1" for the main menu.
    QString Tag = QStringLiteral("0");
    /// The focus timer, 100 ms, on at load.
    platform::KvTimer Timer1;

    // ---- menu caches, keyed by menu key -----------------------------------
    kvmenus::MenuCache<QVariant> MenuPageCache, MenuItemCache, MenuInfoCache, MenuFolderCache;

    // ---- operations the toolbar and the shared services call --------------
    /// Preloads the icons of every menu; does nothing while SkipIconPreload
    /// is set. Leaves both toolbar strips as it found them.
    void InitIcons();
    /// Hides the window and forgets the menu it showed; keeps Tag and caches.
    void ResetQMenu();
    /// Makes mKey the current menu, built from mFile; sizes the window but
    /// does not show it.
    void ShowMenu(const QString &mKey, const QString &mFile);
    void xMouseMove(float y);
    void xMouseUp(int16_t Button, int16_t Shift, float x, float y);
    void xKeyPress(int16_t KeyAscii);
    void ActivateKeyDown(int16_t nKey);
    void DoItemDrag(int16_t Shift);
    void xMainMenu(int16_t z);

    /// The key and file of the menu last asked for ("" after ResetQMenu).
    QString CurrentKey, CurrentFile;
    /// How many times ShowMenu built a menu rather than restoring it.
    int BuildCount = 0;

  private:
    void applyGeometry() override;
    bool m_shown = false;
};
