#pragma once
// A window standing in for the toolbar, which takes the focus at the end of
// every rebuild, and the waits for the toolkit to tell which window is
// active: for the tests of the windows that keep the focus across a
// command that rebuilds the toolbar.

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

namespace kvtest {

struct FocusTakingToolbar {
    QWidget window;
    /// What a rebuild does at its end.
    void takeFocus() {
        window.show();
        window.activateWindow();
        QCoreApplication::processEvents();
    }
    /// Lets the toolkit tell that `on` is the active window, for a while.
    static void settle(QWidget *on) {
        for (int i = 0; i < 20 && QApplication::activeWindow() != on; ++i)
            QCoreApplication::processEvents();
    }
    /// Shows `w` as the active window, as the user has it before a command.
    static void showActive(QWidget &w) {
        w.show();
        w.activateWindow();
        settle(&w);
    }
};

} // namespace kvtest
