#include "customize/KeyboardMenuBar.h"

#include <QApplication>
#include <QEvent>

namespace kvcust {

KeyboardMenuBar::KeyboardMenuBar(QWidget *parent) : QMenuBar(parent) {
    // The widget of this window the bar took the focus from. A change
    // through no widget (the window deactivated and activated again) or
    // from another window keeps the one remembered.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now == this && old && old != this && old->window() == window())
            m_cameFrom = old;
    });
}

bool KeyboardMenuBar::event(QEvent *event) {
    const bool handled = QMenuBar::event(event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
        // While the bar holds the keys one of its menus is highlighted or
        // open; with neither, it has let them go.
        if (hasFocus() && !activeAction() && !QApplication::activePopupWidget())
            giveFocusBack();
        break;
    default:
        break;
    }
    return handled;
}

void KeyboardMenuBar::giveFocusBack() {
    QWidget *to = m_cameFrom;
    if (!to || to->window() != window() || !to->isVisible() || !to->isEnabled())
        to = m_fallback;
    if (to)
        to->setFocus(Qt::MenuBarFocusReason);
}

} // namespace kvcust
