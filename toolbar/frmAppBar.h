#pragma once
// The full-screen application bar: a window nobody sees that reserves the
// band of the top screen edge under the toolbar, so that maximised windows
// stay below the strip. It exists only while the bar is registered; the
// toolbar loads it to register and unloads it after the removal.

#include "platform/FormRegistry.h"
#include "platform/TwipsGeometry.h"

#include <QSize>
#include <array>
#include <cstdint>
#include <optional>

class frmAppBar : public platform::Form, public platform::TwipsGeometry {
    Q_OBJECT
  public:
    frmAppBar();
    void Form_Load() override;

    /// What the registration told the desktop, kept until the removal.
    struct AppBarRecord {
        int cbSize = 36;
        quint32 hWnd = 0;
        int uCallbackMessage = 1124; // never handled: the registration stays as made
        int uEdge = 1;               // the top edge
        struct {
            int left = 0, top = 0, right = 0, bottom = 0; // pixels, right and bottom exclusive
        } rc;
        long lParam = 0;
    } AppBarData;

    /// Sizes the window to the band (the toolbar's height less 7 px, the
    /// screen's width) and registers it as the top-edge bar. Returns whether
    /// the desktop took the registration; only then is there a bar to remove.
    bool RegAppBar();
    /// Gives the band back.
    void RemoveAppBar();
    /// Sets the band of a registered bar again when the toolbar's height or
    /// the screen (its width, its place on the desktop) has changed since it
    /// was set. Returns whether the band changed.
    bool FitBand();

    /// Whether the window manager announced that it honours the band, as
    /// found at the registration (nothing when it could not be told).
    std::optional<bool> StrutsHonoured;

  private:
    void applyGeometry() override {}
    /// Sizes the window to the band; its size in pixels, width and height.
    QSize sizeToBand();
    /// The struts of the band last set.
    std::array<uint32_t, 12> m_struts{};
};
