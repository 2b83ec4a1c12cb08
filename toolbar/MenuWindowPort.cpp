/*
 * Implements MenuWindowPort for the program by forwarding each call to the frmQMenu form, which is
 * looked up anew on every call. menuWindow() returns the port installed through setMenuWindow when
 * there is one, and this file's QMenuPort otherwise. The port is held as a raw pointer and is not
 * owned. Only visible, takesItemDrop and window check that the form is loaded, so they answer
 * false or nullptr without reaching the form when it is not loaded.
 */
#include "toolbar/MenuWindowPort.h"

#include "menus/frmQMenu.h"
#include "platform/InputState.h"
#include "toolbar/frmToolbar.h"

namespace kvtoolbar {
namespace {

class QMenuPort final : public MenuWindowPort {
  public:
    static frmQMenu &m() { return platform::form<frmQMenu>(); }
    QString tag() override { return m().Tag; }
    void setTag(const QString &tag) override { m().Tag = tag; }
    bool visible() override { return platform::isLoaded<frmQMenu>() && m().Visible(); }
    double left() override { return m().placedLeft(); }
    double top() override { return m().Top(); }
    double width() override { return m().Width(); }
    double height() override { return m().Height(); }
    void move(double left, double top) override { m().Move(left, top); }
    void showMenu(const QString &key, const QString &file) override { m().ShowMenu(key, file); }
    void resetQMenu() override { m().ResetQMenu(); }
    void showNoActivate() override {
        m().ShowNoActivate();
        m().repaint();
    }
    void hide() override {
        // Hiding the window that has the focus would leave the focus to the
        // window manager's choice; it goes back to the toolbar instead, as
        // an owner window takes it back when its owned window hides.
        frmQMenu &w = m();
        // The toolbar is activated only when the menu is shown and active and the toolbar is
        // loaded and visible; in every other case hiding leaves the focus alone.
        if (w.isVisible() && platform::activeWindow() == &w && platform::isLoaded<frmToolbar>() &&
            platform::form<frmToolbar>().Visible())
            platform::requestActivation(&platform::form<frmToolbar>());
        // The activation is requested before the hide, while the menu is still the active window.
        w.Hide();
    }
    void setFocus() override { m().SetFocus(); }
    void setFocusTimer(bool on) override { m().Timer1.setEnabled(on); }
    void mouseMove(float y) override { m().xMouseMove(y); }
    void mouseUp(int16_t button, int16_t shift, float x, float y) override {
        m().xMouseUp(button, shift, x, y);
    }
    void keyPress(int16_t keyAscii) override { m().xKeyPress(keyAscii); }
    void keyDown(int16_t keyCode) override { m().ActivateKeyDown(keyCode); }
    void itemDrag(int16_t shift) override { m().DoItemDrag(shift); }
    bool takesItemDrop() override { return platform::isLoaded<frmQMenu>() && m().takesItemDrop(); }
    const QWidget *window() override { return platform::isLoaded<frmQMenu>() ? &m() : nullptr; }
};

// Static port used whenever g_port is null.
QMenuPort g_program;
MenuWindowPort *g_port = nullptr;

} // namespace

// A null g_port, the starting state or set by setMenuWindow(nullptr), selects the program's port.
MenuWindowPort &menuWindow() { return g_port ? *g_port : g_program; }
void setMenuWindow(MenuWindowPort *port) { g_port = port; }

} // namespace kvtoolbar
