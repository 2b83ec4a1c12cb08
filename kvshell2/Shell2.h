#pragma once
// Inside the shell library KVSHELL2: the items of the special folders as a
// Linux desktop has them, their context menus and the commands those
// menus run. The exported C functions (Exports.cpp) are thin wrappers over
// this; tests call it directly and replace the two outward seams, the menu
// presenter and the desktop actions, with doubles.

#include "platform/SpecialFolderNames.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kvshell2 {

// The special-folder numbers the program passes, from the table the
// program and both shell libraries share.
namespace csidl = platform::csidl;

/// One item of a special folder.
struct Item {
    enum class Kind { Path, Application, Uri };
    Kind kind = Kind::Path;
    QString name;     // caption, unique within its listing, free of '|' and line breaks
    QString target;   // the file or folder, the desktop entry, or the address
    QString identity; // its icon in the system image list
};

/// The folder's items in listing order; empty for an unknown number.
QList<Item> listFolder(int folder);
/// The item of that name (ignoring case and surrounding blanks).
std::optional<Item> findItem(int folder, const QString &name);

/// The mount table the Drives and Network listings read, in the kernel's
/// format (/proc/self/mounts); an empty name restores that one. A test seam.
void setMountTable(const QString &file);

/// Writes the listing file the program reads of special folder `folder`:
/// one line per item, "*", the name, "|" and its icon number, each line
/// ended by CR LF. An item whose number holds for this run only gets its
/// own icon spec instead ("CSIDL_DESKTOP\notes.txt"), which names its icon
/// in every run.
bool writeListing(const QString &file, int32_t folder, const QList<Item> &items);

// Context menus -----------------------------------------------------------

/// One entry of a context menu; children make it a submenu.
struct MenuEntry {
    QString caption;
    int id = 0; // 0 for a submenu or a separator ("-")
    QList<MenuEntry> children;
};

/// What the library shows the user: its menus, and the report of a start
/// it refused.
class MenuPresenter {
  public:
    virtual ~MenuPresenter() = default;
    /// Shows a menu at a screen point and returns the chosen id, 0 for none.
    virtual int choose(const QList<MenuEntry> &menu, const QPoint &screenPos) = 0;
    /// Tells the user `text` in a message box and waits until it is closed.
    virtual void tell(const QString &text) = 0;
};

/// An application that opens a file, for "Open With".
struct AppChoice {
    QString id;   // the desktop entry's id ("org.gnome.gedit.desktop")
    QString name; // its display name
};

/// What the menus do to the desktop. Every command starts its program
/// directly with its arguments; nothing passes through a shell.
class DesktopActions {
  public:
    virtual ~DesktopActions() = default;
    /// Opens the item as the program opens what a menu item names, through
    /// the program's own shell (platform::DesktopShell): a desktop entry or
    /// shortcut (desktopentry::isEntryFile) starts its target, a program
    /// file starts in its folder, a document, folder or address opens with
    /// its default application. `withFile` (may be empty) is handed on as
    /// the one file. True once started; an Open that starts nothing is told
    /// by the presenter, once, in the program's words where the shell gave
    /// a reason (platform::refusalReport), else the file or address and
    /// why (notStartedReport).
    virtual bool open(const Item &item, const QString &withFile) = 0;
    virtual QList<AppChoice> appsFor(const QString &path) = 0;
    /// Opens `path` with the application chosen from appsFor's list. True
    /// once started; one that starts nothing is told by the presenter,
    /// once, naming it as the list showed it (platform::notOpenedWithReport).
    virtual bool openWith(const AppChoice &app, const QString &path) = 0;
    virtual void copyText(const QString &text) = 0;
    virtual void showProperties(const Item &item) = 0;
};

/// The one report of an Open that started nothing: `what` (the item's
/// file or address, or the name of an item its folder does not hold) in
/// the bounded form of every report, and the reason.
QString notStartedReport(const QString &what, const QString &reason);

MenuPresenter &presenter();
DesktopActions &actions();
/// Installs doubles (not owned); nullptr restores the real ones.
void setPresenter(MenuPresenter *p);
void setActions(DesktopActions *a);

/// Builds the context menu of an item, shows it at `screenPos` and runs
/// the chosen command. True when a command ran.
bool runContextMenu(const Item &item, const QPoint &screenPos);

/// The item standing for a file-system path given by the program.
Item itemForPath(const QString &path);

// The exported functions' workings (see Exports.cpp for the contract).
int32_t doExplorerMenu(int32_t owner, char *path, int32_t x, int32_t y);
int32_t doSpecialFolder(int32_t owner, int32_t folder, int32_t mode, int32_t x, int32_t y, char *text,
                        char *item, int32_t *value);

} // namespace kvshell2
