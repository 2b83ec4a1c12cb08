#pragma once
// The shared globals, under the names every window knows them by. One
// object holds them all so that tests can reset the whole program state
// between cases with resetGlobals().
//
// Flags are 16-bit: -1 for true, 0 for false (UseDde and UseUrlFile hold
// 1 or 0). Record numbers and counts are 16-bit too.

#include "app/MenuRecord.h"
#include "app/StagedSet.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace kv {

constexpr int16_t True = -1;
constexpr int16_t False = 0;

struct Globals {
    // The program folder and its subfolders, each with a trailing '/'.
    QString AppDir, MenusDir, IconsDir, ShellLinkDir;

    // 32 characters of "0"/"1"; position n is OptionString[n - 1].
    QString OptionString = QString(32, u'0');
    // The option string as this run read it from kvane300.dat, then as it
    // last saved it: a save applies over what the file holds then only the
    // positions that differ from it (app/Options.cpp). Empty before the
    // read.
    QString OptionsAsRead;

    // Mode mirrors of option positions 14, 3, 4, 21 and 22 to 25.
    int16_t FullScreen = 0, AutoHide = 0, ToolbarMovable = 0, ShowDate = 0;
    int16_t ShowLongDate = 0, ShowLongDateTime = 0, ShowShortDate = 0, ShowShortDateTime = 0;
    int16_t Minimized = 0;

    // -1 while the start procedure runs; the splash screen takes progress
    // dots only then.
    int16_t StartingUp = 0;

    // The file whose icon stands for web links.
    QString WebIconFile;

    // The context item: the entry a pop-up command, a drag or the
    // Properties dialog acts on.
    QString ContextTitle, ContextFileName, ContextFileExe, ContextKey, ContextFile;
    int16_t ContextRecord = 0;
    // For an item listed from a folder entry (ContextRecord above
    // ListedItemBase): that entry's record as the menu read it when it
    // listed the item. The item's number names the entry's record only
    // while the file is unchanged; a command acts on the entry only while
    // that record still holds this one (Korvane2::ItemStillThere).
    MenuRecord ContextEntry;

    // The clipboard item, waiting to be pasted.
    QString ClipTitle, ClipFileName, ClipFileExe;

    // Open flags of the windows.
    int16_t NetSearchOpen = 0, CustomizeOpen = 0, PropertiesOpen = 0, LibraryOpen = 0, ToolbarLoaded = 0;

    // Interaction flags.
    int16_t ItemDragActive = 0, NoDropTarget = 0, DragOverToolbar = 0, ToolbarMouseHeld = 0;
    int16_t DropsDisabled = 0, SeparatorAbove = 0, SkipIconPreload = 0;

    // The window a drag came from, whose caption titles a dropped web link,
    // and the drag's kept read (kv::DragDataCache::keptRead) when it was
    // taken: while that read is kept, the drag goes on.
    QString DragSourceWindow;
    int16_t DragSourceKnown = 0;
    quint64 DragSourceRead = 0;

    int16_t SingleButtonCount = 0;
    // The single-button files the strip was last built from, as read then:
    // every write of them first checks that they are unchanged
    // (app/SingleButtonSet.h). None until the strip is built.
    std::optional<staged::ReadSet> SingleButtonsRead;

    // Set once a failed write was shown this run (later ones go to
    // standard error only); set when the settings file exists but cannot
    // be read, so that this run neither cleans up nor overwrites it.
    int16_t WriteFailureShown = 0;
    bool SettingsUnreadable = false;
    // The saves at exit that failed, one line each, for the box shown once
    // the event loop has ended.
    QStringList ExitSaveFailures;
    // The writes that failed while the start went on, one line each, for
    // the one box shown once the start has loaded its windows.
    QStringList StartWriteFailures;
    // Set when a signal (a kill, Ctrl+C, the end of the session) runs the
    // exit: it then asks nothing and shows no box; failures go to standard
    // error alone.
    bool ExitBySignal = false;
    // Set by the exit once every window is closed: an exit that ran while
    // the start still went on ends the program once the start is over.
    bool ExitDone = false;
    // The listed folders whose left-out files were told of this run.
    QSet<QString> LeftOutFoldersTold;

    // How web addresses are opened, found once per run.
    QString BrowserDdeService, BrowserPath;
    int16_t UseDde = 0, UseUrlFile = 0;
    QString BrowserDdeTopic;
    // The browser's user folder holding its bookmark file, found on first need.
    QString BookmarkFolder;
    // Whether a window captioned with "bookmarks" can be a Netscape
    // bookmarks window: 0 not known yet (asked again at the next test),
    // 1 Netscape's registry key is there, 2 the program that opens web pages
    // is another browser's. Settled once per run.
    int16_t NetscapeState = 0;
};

/// The one instance.
Globals &G();

/// The fields of the context item taken together, for the routines that
/// name one item, then another, then the first again.
struct ContextItem {
    QString title{}, icon{}, exe{}, key{}, file{};
    int16_t record = 0;
    MenuRecord entry{}; // a listed item's folder entry, as listed (ContextEntry)
};
/// The context item as it stands.
ContextItem contextItem();
/// Makes `item` the context item.
void setContextItem(const ContextItem &item);
/// Back to a fresh start's values.
void resetGlobals();

} // namespace kv
