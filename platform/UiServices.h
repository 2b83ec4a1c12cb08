#pragma once
// Every modal piece of user interface goes through one interface: message
// boxes, input boxes, beeps, pop-up menus and the file and folder pickers.
// The program uses the Qt implementation; tests install a scripted double
// that answers each box as the test says and fails on an unexpected one.

#include "platform/MessageBox.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace platform {

/// One entry of a pop-up menu. The entries are one flat list: an entry
/// with `subMenu` set opens a sub-menu that holds the entries right after
/// it whose `depth` is one more than its own, up to the next entry of its
/// own depth or less. A sub-menu entry is never chosen itself; a disabled
/// one keeps its whole sub-menu from being opened.
struct PopupItem {
    QString caption; // "-" alone is a separator
    bool enabled = true;
    bool checked = false;
    bool subMenu = false;
    int depth = 0;
};

struct OpenFileRequest {
    QString title;
    QString startFolder;
    QString filter; // "Programs|*.exe;*.com|All Files|*.*" pairs
    bool multiSelect = false;
};

struct BrowseFolderRequest {
    QString title;
    QString startFolder;
};

class UiServices {
  public:
    virtual ~UiServices() = default;

    /// Shows a modal message box (showMessageBox). `style` combines the mb
    /// button, icon and default-button values; an empty title shows the
    /// application title. Returns the mb answer of the button pressed.
    virtual int msgBox(const QString &prompt, int style = mb::OKOnly, const QString &title = {}) = 0;

    /// Asks for one line of text. Returns "" when the user cancels.
    virtual QString inputBox(const QString &prompt, const QString &title = {},
                             const QString &defaultText = {}) = 0;

    virtual void beep() = 0;

    /// Shows a pop-up menu (with its sub-menus) at a screen point and waits
    /// for the choice. Returns the index in `items` of the chosen entry, or
    /// -1 when none was chosen.
    virtual int popupMenu(const QList<PopupItem> &items, const QPoint &screenPos) = 0;

    /// The open-file picker. Returns the chosen paths, empty when cancelled.
    virtual QStringList openFiles(const OpenFileRequest &request) = 0;

    /// The folder picker. Returns the chosen folder, "" when cancelled.
    virtual QString browseFolder(const BrowseFolderRequest &request) = 0;
};

/// The services in force: the Qt implementation unless a test set others;
/// once a termination signal asked for the exit (TerminationSignals.h),
/// services that answer each box, picker and pop-up menu with its cancel
/// answer without showing it.
UiServices &ui();
/// Installs `services` (not owned) in place of the Qt implementation;
/// nullptr restores it.
void setUiServices(UiServices *services);

/// The application title that untitled message boxes show.
QString appTitle();
void setAppTitle(const QString &title);

/// Opens a file or folder dialog wide enough for its columns: at least
/// 760 x 460 pixels (within the screen), its detail columns (size, type,
/// date) as wide as their contents each time a folder has been read, and
/// the name column taking the rest.
void fitFileDialog(QFileDialog &dialog);

} // namespace platform
