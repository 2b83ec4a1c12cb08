#pragma once
// The toolbar's way to the menu window: the few properties and operations
// its menu mode uses, in the menu window's twips. The program's port talks
// to frmQMenu; tests install one that records what the toolbar asked.

#include <QString>
#include <cstdint>

class QWidget;

namespace kvtoolbar {

class MenuWindowPort {
  public:
    virtual ~MenuWindowPort() = default;

    /// The number of the button whose menu the window holds, as text.
    virtual QString tag() = 0;
    virtual void setTag(const QString &tag) = 0;
    virtual bool visible() = 0;
    virtual double left() = 0;
    virtual double top() = 0;
    virtual double width() = 0;
    virtual double height() = 0;
    /// Moves the window, keeping its size.
    virtual void move(double left, double top) = 0;
    /// Builds or restores the menu and sizes the window; does not show it.
    virtual void showMenu(const QString &key, const QString &file) = 0;
    /// Hides the window and empties it.
    virtual void resetQMenu() = 0;
    /// Shows the window without taking the focus and paints it at once.
    virtual void showNoActivate() = 0;
    virtual void hide() = 0;
    virtual void setFocus() = 0;
    /// Switches the window's focus timer on or off.
    virtual void setFocusTimer(bool on) = 0;
    /// The pointer's height over the menu, a left-button move there.
    virtual void mouseMove(float y) = 0;
    virtual void mouseUp(int16_t button, int16_t shift, float x, float y) = 0;
    virtual void keyPress(int16_t keyAscii) = 0;
    virtual void keyDown(int16_t keyCode) = 0;
    virtual void itemDrag(int16_t shift) = 0;
    /// Whether an item dragged with Ctrl and released now would land in
    /// the menu (itemDrag would place it).
    virtual bool takesItemDrop() { return true; }
    /// The window itself, to compare with the active window.
    virtual const QWidget *window() = 0;
};

/// The port in force: frmQMenu unless a test installed another.
MenuWindowPort &menuWindow();
/// Installs `port` (not owned); nullptr restores the program's.
void setMenuWindow(MenuWindowPort *port);

} // namespace kvtoolbar
