#pragma once
// The Customize window's menu bar. Alt alone, or Alt with a menu's letter,
// gives the menu bar the keys; Escape (or Alt again) takes them back, and
// the focus returns to the widget that had it. Qt's own menu bar forgets
// that widget when a menu's letter is typed while it holds the keys already
// (Alt, then Alt+O; or Alt+F, Escape, Alt+O): it then keeps the focus itself
// after the last Escape, and no key reaches the window until a click. This
// one remembers the widget itself and hands the focus back to it whenever
// the bar lets the keys go while still holding the focus; to `fallback`
// (setFallback) when that widget can no longer take it, or none had it.

#include <QMenuBar>
#include <QPointer>

namespace kvcust {

class KeyboardMenuBar : public QMenuBar {
    Q_OBJECT
  public:
    explicit KeyboardMenuBar(QWidget *parent);
    /// The widget that takes the focus back when the one it came from
    /// cannot.
    void setFallback(QWidget *fallback) { m_fallback = fallback; }

  protected:
    bool event(QEvent *event) override;

  private:
    void giveFocusBack();
    QPointer<QWidget> m_cameFrom;
    QPointer<QWidget> m_fallback;
};

} // namespace kvcust
