#pragma once
// What the shared routines need of the minimised-mode window frmMinimize,
// which owns the program's item pop-up menu: fill it for the context item,
// and show it on a window at a point. frmMinimize installs itself here when
// it loads; until then the pop-up is simply not available.

class QWidget;

namespace kv {

class MinimizePort {
  public:
    virtual ~MinimizePort() = default;
    /// Fills the pop-up's entries for the current context item.
    virtual void DoButtonMenu() = 0;
    /// Shows the pop-up on `window` at (x, y) twips in its client area,
    /// operable with the right button, and returns when it has closed.
    virtual void ShowPopupMenu(QWidget *window, double xTwips, double yTwips) = 0;
};

/// The installed window, or nullptr.
MinimizePort *minimizePort();
/// Installs `port` (not owned); nullptr removes it.
void setMinimizePort(MinimizePort *port);

} // namespace kv
